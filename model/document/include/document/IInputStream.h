// IInputStream: a byte source that reports and moves its position. The end-tag
// reader and the archive's stream reader read through it.
//
// What the archive code needs of an implementation: Read(buffer, length), Tell and
// Seek with origin INPUT_STREAM_SEEK_SET must work.
//
// Not deletable through this interface: the owner deletes the concrete stream.
#pragma once

namespace Zent {

class IInputStream {
 public:
  // Seek origins: the POSIX values, passed to the system unchanged.
  enum {
    INPUT_STREAM_SEEK_SET = 0,  // from the start
    INPUT_STREAM_SEEK_CUR = 1,  // from the current position
    INPUT_STREAM_SEEK_END = 2,  // from the end
  };

  // Ends the stream. The system call's result.
  virtual int Close() = 0;
  // Reads up to length bytes into buffer + offset; the count read, 0 at the end,
  // or -1.
  virtual int Read(unsigned char* buffer, int offset, int length) = 0;
  virtual int Read(unsigned char* buffer, int length) = 0;
  // The current position, or -1.
  virtual int Tell() = 0;
  virtual bool Seek(int offset, int origin) = 0;
  // Moves by count bytes from the current position (negative: backward); the
  // distance moved, or -1.
  virtual int Skip(int count) = 0;

 protected:
  ~IInputStream() = default;
};

}  // namespace Zent
