// FileOutputStream: IOutputStream over a POSIX file descriptor, unbuffered (each
// Write is one write call; callers gather their data). Log tag "FileOutputStream".
//
// Two-phase: construct, then one successful Construct (by path or by descriptor).
// Every operation but Construct on a stream that is not constructed fails with
// E_INVALID_STATE (8): Write and Tell and GetFileDescriptor give -1, Seek false.
// A second Construct fails with 4. A failed Construct leaves the stream
// unconstructed; it may be constructed again.
//
// Ownership: a stream opened by path owns its descriptor: the destructor syncs and
// closes it unless Close was called. An adopted descriptor is closed only by Close
// (which syncs it first), never by the destructor. After Close the stream performs
// no further I/O (8): its descriptor number may belong to another file by then.
#pragma once

#include "document/IOutputStream.h"

namespace Zent {

class String;
class FileOutputStreamImpl;

class FileOutputStream : public IOutputStream {
 public:
  FileOutputStream();
  virtual ~FileOutputStream();

  FileOutputStream(const FileOutputStream&) = delete;
  FileOutputStream& operator=(const FileOutputStream&) = delete;

  // Drops the kept path, fsyncs and closes the descriptor; close's result (failures
  // of fsync and close are not reported otherwise). Not constructed or closed
  // already: -1 with 8.
  int Close() override;
  // One write of length bytes from buffer + offset: the count written (a short count
  // is returned as it is), -1 on failure ("Write - Write failure. errno = %d", 11).
  // A null buffer or a negative offset or length: -1 with 7.
  int Write(unsigned char* buffer, int offset, int length) override;
  int Write(unsigned char* buffer, int length) override;
  // lseek by 0 from the current position; -1 when that fails (no code).
  int Tell() override;
  // lseek with the origin as given; false on failure ("Seek - Seek failure. errno =
  // %d", 11).
  bool Seek(int offset, int origin) override;
  // Nothing is buffered: true.
  bool Flush() override;

  // Opens (creating, and truncating) the UTF-8 path write-only, permission bits 0777
  // less the umask. Null path: 7; memory: 2; open fails: "Construct - Fail to open
  // file(%s). errno = %d" (log-safe path), 11.
  virtual bool Construct(const String* path);
  // Adopts an open descriptor without checking it.
  virtual bool Construct(int descriptor);
  // The descriptor; -1 with 8 when not constructed.
  virtual int GetFileDescriptor();

  // As Construct(path), truncating the file only when truncate is true (otherwise
  // writing starts at offset 0 over the old bytes).
  bool Construct(const String* path, bool truncate);

 private:
  FileOutputStreamImpl* impl_;
};

}  // namespace Zent
