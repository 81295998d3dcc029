/*
 * Thin wrappers over POSIX and stdio calls for syncing, resizing, opening, deleting and copying
 * files, taking either String or plain char paths. The two copy functions take the same course:
 * check the arguments, treat equal paths as done, move blocks through a heap buffer, and close the
 * destination before reporting. They signal failure through Error::SetError plus false, while the
 * descriptor wrappers hand back the system call's own result and ZentDeleteFile only logs.
 */
#include "content/ModelFile.h"

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "ModelCommonLog.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "content/LogSafeText.h"

namespace Zent {

namespace {

constexpr size_t kCopyBlockSize = 8192;

}  // namespace

int SyncFileSystem() {
  sync();
  return 0;
}

int SyncFile(int descriptor) { return fsync(descriptor); }

// fflush must come first: it moves stdio's buffered bytes into the kernel, and fsync can push only
// what the kernel already holds. Neither result is reported.
void FlushFile(FILE* stream) {
  if (!stream) return;
  fflush(stream);
  fsync(fileno(stream));
}

void FlushFile(File* file) {
  if (!file) return;
  FlushFile(file->GetFilePointer());
}

// A 64-bit length reaches ftruncate whole only with a 64-bit off_t (large-file
// builds on 32-bit targets).
static_assert(sizeof(off_t) == sizeof(int64_t), "64-bit file offsets needed");

// Shortening discards the tail and lengthening reads back as zeros. The descriptor must be open
// for writing, and its file offset does not move.
int ChangeFileSize(int descriptor, int64_t length) {
  return ftruncate(descriptor, static_cast<off_t>(length));
}

// There is no O_TRUNC, so writing less than an existing file holds leaves its old tail in place.
int CreateAccessFlag(bool write) { return write ? (O_WRONLY | O_CREAT) : O_RDONLY; }

// The caller owns the returned descriptor. A path that cannot be converted gives -1 without open
// being called, so errno then says nothing about the path.
int OpenFile(const String* path, int flags, int mode) {
  StringUtf8 utf8;
  if (!utf8.Construct(path)) return -1;
  return open(utf8.Get(), flags, static_cast<mode_t>(mode));
}

// Without O_CREAT the mode of 0 is ignored, and a missing file is a failure.
int OpenFile(const String* path) { return OpenFile(path, O_RDWR, 0); }

int64_t LastEditTime(const struct stat* status) {
  if (!status) return 0;
  // Widening to 64 bits before multiplying keeps a 32-bit time_t from overflowing. The result is
  // in microseconds: 2 s and 1500 ns give 2000001.
  return static_cast<int64_t>(status->st_atim.tv_sec) * 1000000 +
         static_cast<int64_t>(status->st_atim.tv_nsec) / 1000;
}

void ZentDeleteFile(const String* path) {
  if (!path || path->GetUTF8Size() < 1) return;
  std::unique_ptr<char[]> utf8(new (std::nothrow) char[path->GetUTF8Size()]);
  if (!utf8 || !path->GetUTF8(utf8.get(), path->GetUTF8Size())) return;
  if (unlink(utf8.get()) == 0) {
    __android_log_print(ANDROID_LOG_DEBUG, kModelCommonTag, "ZentDeleteFile - Delete file[%s].",
                        _UTF8_FILE(path));
  } else {
    // Saved before logging, since the calls made there may change errno.
    int err = errno;
    __android_log_print(ANDROID_LOG_DEBUG, kModelCommonTag,
                        "ZentDeleteFile - Fail to delete file[%s]. errno = %d", _UTF8_FILE(path),
                        err);
  }
}

bool ZentCopyFile(const String* dest, const String* src) {
  if (!dest || !src || dest->GetUTF8Size() < 1 || src->GetUTF8Size() < 1) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // Opening one path with "wb" after "rb" would empty the file before it was read.
  if (dest->CompareTo(src) == 0) return true;

  std::unique_ptr<char[]> block(new (std::nothrow) char[kCopyBlockSize]);
  if (!block) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  File in;
  if (!in.Construct(src, "rb") || !in.GetFilePointer()) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "ZentCopyFile2 - Source File not opened!!! [%s], errno[%d]",
                        _UTF8_FILE(src), err);
    Error::SetError(E_IO);
    return false;
  }
  File out;
  // "wb" truncates the destination, so the source is opened first: a missing source leaves an
  // existing destination untouched.
  if (!out.Construct(dest, "wb") || !out.GetFilePointer()) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "ZentCopyFile2 - Destination File not opened!!! [%s], errno[%d]",
                        _UTF8_FILE(dest), err);
    Error::SetError(E_IO);
    return false;
  }
  bool ok = true;
  for (;;) {
    // With an element size of 1 the counts are bytes. A 20000-byte file arrives as 8192, 8192 and
    // 3616, then 0.
    unsigned long got = in.Read(block.get(), 1, kCopyBlockSize);
    // Zero means either end of file or a read error, and only Error() tells them apart. An empty
    // source therefore succeeds.
    if (got == 0) {
      ok = in.Error() == 0;
      break;
    }
    if (out.Write(block.get(), 1, got) != got) {
      ok = false;
      break;
    }
  }
  // A short write or a failed flush means dest does not hold the source.
  if (!out.Close()) ok = false;
  if (!ok) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "ZentCopyFile2 - Fail to copy file [%s], errno[%d]", _UTF8_FILE(dest), err);
    Error::SetError(E_IO);
    return false;
  }
  return true;
}

// Same contract as the String overload, but with raw FILE handles, so each exit after an open has
// to close them by hand.
bool ZentCopyFile(const char* dest, const char* src) {
  if (!dest || !src) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (strcmp(dest, src) == 0) return true;

  std::unique_ptr<char[]> block(new (std::nothrow) char[kCopyBlockSize]);
  if (!block) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  FILE* in = fopen(src, "rb");
  if (!in) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "ZentCopyFile1 - Source File not opened!!! [%s], errno[%d]",
                        _CHAR_FILE(src), err);
    Error::SetError(E_IO);
    return false;
  }
  FILE* out = fopen(dest, "wb");
  if (!out) {
    // Taken before fclose(in), which could overwrite the reason the open failed.
    int err = errno;
    fclose(in);
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "ZentCopyFile1 - Destination File not opened!!! [%s], errno[%d]",
                        _CHAR_FILE(dest), err);
    Error::SetError(E_IO);
    return false;
  }
  bool ok = true;
  for (;;) {
    size_t got = fread(block.get(), 1, kCopyBlockSize, in);
    if (got == 0) {
      ok = ferror(in) == 0;
      break;
    }
    if (fwrite(block.get(), 1, got, out) != got) {
      ok = false;
      break;
    }
  }
  fclose(in);
  // Small writes may still sit in stdio's buffer, so a full disk can first show up here.
  if (fflush(out) != 0 || ferror(out)) ok = false;
  int err = errno;
  // Runs even after an earlier failure, to release the stream. Its own errno replaces the saved
  // one only if closing fails.
  if (fclose(out) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "ZentCopyFile1 - Fail to copy file [%s], errno[%d]", _CHAR_FILE(dest), err);
    Error::SetError(E_IO);
    return false;
  }
  return true;
}

}  // namespace Zent
