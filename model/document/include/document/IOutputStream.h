// IOutputStream: a byte sink that reports and moves its position. The note
// archive's stream writer and the note save write through it.
//
// What the archive code needs of an implementation: Write(buffer, length), Tell and
// Seek with origin 0 must work, and the stream must allow seeking back into bytes
// already written and overwriting them (each member's local header is patched after
// its data).
//
// Not deletable through this interface: the owner deletes the concrete stream.
#pragma once

namespace Zent {

class IOutputStream {
 public:
  // Ends the stream (for a file: sync and close). The system call's result.
  virtual int Close() = 0;
  // Writes length bytes from buffer + offset; the count written, or -1.
  virtual int Write(unsigned char* buffer, int offset, int length) = 0;
  virtual int Write(unsigned char* buffer, int length) = 0;
  // The current position, or -1.
  virtual int Tell() = 0;
  // Moves the position; origin as IInputStream's (0 start, 1 current, 2 end).
  virtual bool Seek(int offset, int origin) = 0;
  virtual bool Flush() = 0;

 protected:
  ~IOutputStream() = default;
};

}  // namespace Zent
