// File: a buffered stdio file, and static wrappers over access, unlink and rename.
//
// Two-phase: Construct opens the file. When the file cannot be opened the File
// counts as constructed (a second Construct fails with 4) but holds no stream, and
// its operations behave as on a file that is not open. Paths are UTF-8; the String
// forms convert with String::GetUTF8 first. Log tag "ZentBase_File"; paths appear in
// messages only in engineering mode.
#pragma once

#include <stdio.h>

namespace Zent {

class String;
class FileImpl;

class File {
 public:
  File();
  // Unless keepOpen was given and the file was not closed yet: flush, fsync when
  // writable, close (as Close() does, but a destructor cannot report a failure -
  // callers that must know whether the data reached the disk call Close()).
  // With keepOpen the stream is left to whoever owns its descriptor.
  virtual ~File();

  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens path with a stdio mode ("rb", "wb", "ab", "r+b", ...). Constructed
  // already: 4 (after the error log line); null path or mode: 7 (no log line);
  // a String that yields no UTF-8: "OpenFile() - pathSize < 0", 7; memory:
  // "OpenFile() - Out of memory!!", 2; the file cannot be opened:
  // "OpenFile - Fail to open file(%s). errno = %d" (engineering mode) or
  // "OpenFile - Fail to open file. errno = %d", then the error log line, 11.
  bool Construct(const String* path, const char* mode, bool keepOpen = false);
  bool Construct(const char* path, const char* mode);

  // Items read or written (as fread / fwrite); 0 when the file is not open.
  unsigned long Read(void* buffer, unsigned long size, unsigned long count);
  unsigned long Write(const void* buffer, unsigned long size, unsigned long count);
  // 0 or -1 (fseek); -1 when not open.
  int Seek(long offset, int origin);
  // Position (ftell); -1 when not open.
  long Tell();
  // Non-zero at end of file; -1 when not open.
  int Eof();
  // The stream's error indicator; -1 when not open.
  int Error();
  // The stdio stream, null when not open (or after Close). Owned by the File.
  FILE* GetFilePointer();

  // Flushes the stream and, when writable, fsyncs its descriptor. A failure (a full
  // disk, a write error pending on the stream) logs and records 11 and gives false;
  // false with 8 when not open.
  bool Flush();
  // Flush (with fsync when writable) and close now. Any failure of the flush, the
  // sync or the close - or a write error recorded on the stream - gives false with
  // 11 (after the error log line): the data may not be on the disk. The stream is
  // closed either way. Not open: false with 8. With keepOpen the stream is only
  // flushed (and synced), never closed, and the File lets go of it.
  bool Close();

  // The system call's result (0 or -1); the call's own failure records no code.
  // A String that yields no UTF-8: -1 with 7; memory: -1 with 2. An empty String is
  // a valid argument and reaches the system call.
  static int IsAccessible(const String* path, int mode);
  static int IsAccessible(const char* path, int mode);
  static int Unlink(const String* path);
  static int Unlink(const char* path);
  static int Rename(const String* from, const String* to);
  static int Rename(const char* from, const char* to);

 private:
  FileImpl* impl_;
};

}  // namespace Zent
