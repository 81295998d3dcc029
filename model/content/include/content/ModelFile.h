// Thin wrappers over POSIX file calls, and copying and deleting single files.
//
// Log tag "Model_Common"; paths appear in messages through _UTF8_FILE / _CHAR_FILE.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

namespace Zent {

class String;
class File;

// Flushes every file system (sync). Always 0; callers ignore the result.
int SyncFileSystem();

// fsync of descriptor; its result (0 or -1).
int SyncFile(int descriptor);

// fflush of the stream, then fsync of its descriptor. A null or closed file: nothing.
// Failures are not reported.
void FlushFile(File* file);
void FlushFile(FILE* stream);

// ftruncate of descriptor to length; its result (0 or -1).
int ChangeFileSize(int descriptor, int64_t length);

// open(2) flags: O_WRONLY | O_CREAT when write, O_RDONLY otherwise.
int CreateAccessFlag(bool write);

// open(2) of the UTF-8 path with flags and mode; the descriptor, or -1. A null path
// or one that yields no UTF-8: -1 with E_INVALID_ARG (7); memory: -1 with
// E_OUT_OF_MEMORY (2). The system call's own failure records no code. The
// one-argument form opens with O_RDWR.
int OpenFile(const String* path, int flags, int mode);
int OpenFile(const String* path);

// The record's last access time (not its modification time) in microseconds:
// seconds * 1,000,000 + nanoseconds / 1000. Null: 0.
int64_t LastEditTime(const struct stat* status);

// Unlinks the file. A null path (or one that yields no UTF-8) is ignored. Logs
// "ZentDeleteFile - Delete file[%s]." or "ZentDeleteFile - Fail to delete file[%s].
// errno = %d" at debug level; records no code.
void ZentDeleteFile(const String* path);

// Copies src to dest (created or truncated) in 8192-byte blocks; the same path
// (case-sensitive) gives true at once without touching either file. Failures:
// a null path or one that yields no UTF-8: 7; src not opened:
// "ZentCopyFile2 - Source File not opened!!! [%s], errno[%d]", 11; dest not opened:
// "ZentCopyFile2 - Destination File not opened!!! [%s], errno[%d]", 11; a read or
// write that fails or comes up short, or dest not reaching the disk:
// "ZentCopyFile2 - Fail to copy file [%s], errno[%d]", 11; memory: 2. What was
// written of dest before a failure stays.
bool ZentCopyFile(const String* dest, const String* src);

// The same for char paths through stdio, with the messages
// "ZentCopyFile1 - Source File not opened!!! [%s], errno[%d]",
// "ZentCopyFile1 - Destination File not opened!!! [%s], errno[%d]" and
// "ZentCopyFile1 - Fail to copy file [%s], errno[%d]". A null path: 7.
bool ZentCopyFile(const char* dest, const char* src);

}  // namespace Zent
