/*
 * Wraps a stdio stream in an object that can be opened once, and offers path operations that do
 * not touch that stream. Construct creates a FileImpl record and opens the stream into it; the
 * reading, writing and positioning calls use it until Close takes it away, while the record itself
 * lives until the destructor. Data passes through the stdio buffer first, then Flush or Close
 * pushes it to the kernel and syncs it to storage if the mode allowed writing.
 */
#include "base/File.h"

#include <android/log.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "base/Error.h"
#include "base/String.h"
#include "base/StringUtf8.h"

namespace Zent {

namespace {

const char kTag[] = "ZentBase_File";

#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, kTag, __VA_ARGS__)

// fsync cannot apply to pipes, sockets or character devices; that is not a lost
// write.
bool SyncFailed(int fd) { return fsync(fd) != 0 && errno != EINVAL && errno != EROFS; }

// Makes a String path's UTF-8 copy, checked for the String forms: "<fn>() - pathSize
// < 0" and 7 when the String has no text, "<fn>() - Out of memory!!" and 2 when the
// copy failed. Records the code without a native error line.
bool MakePathText(StringUtf8* text, const String* path, const char* fn) {
  unsigned long code = text->Make(path);
  // Any code other than a bad argument is reported as lack of memory, so callers see one of two
  // codes.
  if (code == E_INVALID_ARG) {
    LOGE("%s() - pathSize < 0", fn);
  } else if (code != 0) {
    LOGE("%s() - Out of memory!!", fn);
    code = E_OUT_OF_MEMORY;
  }
  if (code != 0) Zent::Error::SetError(code);
  return code == 0;
}

int Utf8SizeOf(const String* text) { return text ? text->GetUTF8Size() : 0; }

}  // namespace

class FileImpl {
 public:
  // Null after a failed open and after Close; the methods test for this before using the stream.
  FILE* stream = nullptr;
  bool writable = false;
  // When set, neither Close nor the destructor calls fclose, so whoever took the pointer from
  // GetFilePointer has to close it.
  bool keepOpen = false;
};

File::File() : impl_(nullptr) {}

File::~File() {
  if (impl_ && impl_->stream && !impl_->keepOpen) {
    // Flushing comes before fsync, which sees only data that has left the stdio buffer. Failures
    // are not reported here; a caller that needs to know must call Close.
    fflush(impl_->stream);
    if (impl_->writable) fsync(fileno(impl_->stream));
    fclose(impl_->stream);
  }
  delete impl_;
}

namespace {

// The checks both Construct forms make first: 4 (with its log line) on a File
// constructed already, then 7 for a null path or mode.
bool MayConstruct(const FileImpl* impl, const void* path, const char* mode) {
  // The record decides, not the stream, so a File cannot be opened again after Close or a failed
  // open.
  if (impl) {
    ZENT_NATIVE_ERROR(kTag, E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (!path || !mode) {
    Zent::Error::SetError(E_INVALID_ARG);
    return false;
  }
  return true;
}

// Creates the record and opens the stream; the record stays even when the open
// fails, so the File counts as constructed.
bool Open(FileImpl** slot, const char* path, const char* mode, bool keepOpen) {
  FileImpl* impl = new (std::nothrow) FileImpl();
  if (!impl) {
    LOGE("OpenFile() - Out of memory!!");
    Zent::Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  *slot = impl;
  impl->keepOpen = keepOpen;
  // A plus sign makes even a read mode writable: "r+" counts, "rb" does not.
  impl->writable = strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+');
  impl->stream = fopen(path, mode);
  if (!impl->stream) {
    // Saved at once, because the calls before the log line may change errno.
    int err = errno;
    if (IsBuildTypeEngMode()) {
      LOGE("OpenFile - Fail to open file(%s). errno = %d", path, err);
    } else {
      LOGE("OpenFile - Fail to open file. errno = %d", err);
    }
    ZENT_NATIVE_ERROR(kTag, E_IO);
    return false;
  }
  return true;
}

}  // namespace

bool File::Construct(const String* path, const char* mode, bool keepOpen) {
  if (!MayConstruct(impl_, path, mode)) return false;
  StringUtf8 text;
  // A path that fails here leaves no record behind, so Construct may be tried again on the same
  // File.
  if (!MakePathText(&text, path, "OpenFile")) return false;
  return Open(&impl_, text.Get(), mode, keepOpen);
}

bool File::Construct(const char* path, const char* mode) {
  if (!MayConstruct(impl_, path, mode)) return false;
  return Open(&impl_, path, mode, false);
}

unsigned long File::Read(void* buffer, unsigned long size, unsigned long count) {
  if (!impl_ || !impl_->stream) return 0;
  // Counts whole items, not bytes: with size 4, count 10 and 22 bytes left, it returns 5.
  return fread(buffer, size, count, impl_->stream);
}

unsigned long File::Write(const void* buffer, unsigned long size, unsigned long count) {
  if (!impl_ || !impl_->stream) return 0;
  // Items counted here may still sit in the buffer, so a full disk may show up only at Flush or
  // Close.
  return fwrite(buffer, size, count, impl_->stream);
}

int File::Seek(long offset, int origin) {
  if (!impl_ || !impl_->stream) return -1;
  return fseek(impl_->stream, offset, origin);
}

long File::Tell() {
  if (!impl_ || !impl_->stream) return -1;
  return ftell(impl_->stream);
}

int File::Eof() {
  if (!impl_ || !impl_->stream) return -1;
  // Nonzero only once a read has hit the end. The -1 above is nonzero too, so a File without a
  // stream also ends a loop that tests for true.
  return feof(impl_->stream);
}

int File::Error() {
  if (!impl_ || !impl_->stream) return -1;
  return ferror(impl_->stream);
}

FILE* File::GetFilePointer() {
  if (!impl_) return nullptr;
  return impl_->stream;
}

bool File::Flush() {
  if (!impl_ || !impl_->stream) {
    ZENT_NATIVE_ERROR(kTag, E_INVALID_STATE);
    return false;
  }
  // The stream's error mark is sticky, so a write that failed earlier makes this fail even when
  // nothing is left to flush.
  bool failed = fflush(impl_->stream) != 0 || ferror(impl_->stream) != 0;
  if (!failed && impl_->writable) failed = SyncFailed(fileno(impl_->stream));
  if (failed) {
    LOGE("Flush - Fail to flush file. errno = %d", errno);
    ZENT_NATIVE_ERROR(kTag, E_IO);
    return false;
  }
  return true;
}

bool File::Close() {
  if (!impl_ || !impl_->stream) {
    ZENT_NATIVE_ERROR(kTag, E_INVALID_STATE);
    return false;
  }
  FILE* stream = impl_->stream;
  // Detached before any step can fail, so a second Close is refused and the destructor does not
  // close the stream again.
  impl_->stream = nullptr;
  // A write error earlier on the stream means data was lost even if the flush works.
  bool failed = fflush(stream) != 0;
  failed = ferror(stream) != 0 || failed;
  // Must run before fclose, which closes the descriptor. It is tried even after a failed flush, to
  // save what did reach the kernel.
  if (impl_->writable && SyncFailed(fileno(stream))) failed = true;
  // Kept because fclose may overwrite errno; the value is replaced only if fclose itself fails.
  int err = errno;
  if (!impl_->keepOpen && fclose(stream) != 0) {
    failed = true;
    err = errno;
  }
  if (failed) {
    LOGE("Close - Fail to close file. errno = %d", err);
    ZENT_NATIVE_ERROR(kTag, E_IO);
    return false;
  }
  return true;
}

int File::IsAccessible(const String* path, int mode) {
  StringUtf8 text;
  if (!MakePathText(&text, path, "IsAccessible")) return -1;
  return access(text.Get(), mode);
}

int File::IsAccessible(const char* path, int mode) {
  if (!path) {
    // Needs the namespace, since inside File the plain name Error means the method.
    Zent::Error::SetError(E_INVALID_ARG);
    return -1;
  }
  return access(path, mode);
}

int File::Unlink(const String* path) {
  StringUtf8 text;
  if (!MakePathText(&text, path, "Unlink")) return -1;
  return unlink(text.Get());
}

int File::Unlink(const char* path) {
  if (!path) {
    Zent::Error::SetError(E_INVALID_ARG);
    return -1;
  }
  return unlink(path);
}

int File::Rename(const String* from, const String* to) {
  StringUtf8 oldText;
  StringUtf8 newText;
  const unsigned long oldCode = oldText.Make(from);
  const unsigned long newCode = newText.Make(to);
  // Both copies are made before either is judged, so the log can describe both paths; a bad
  // argument takes precedence over lack of memory.
  if (oldCode == E_INVALID_ARG || newCode == E_INVALID_ARG) {
    LOGE("Rename() - pathSize < 0 : old %d, new %d", Utf8SizeOf(from), Utf8SizeOf(to));
    Zent::Error::SetError(E_INVALID_ARG);
    return -1;
  }
  if (oldCode != 0 || newCode != 0) {
    LOGE("Rename() - Out of memory!! : old %p (length : %d), new %p (length : %d)",
         static_cast<const void*>(oldText.Get()), Utf8SizeOf(from),
         static_cast<const void*>(newText.Get()), Utf8SizeOf(to));
    Zent::Error::SetError(E_OUT_OF_MEMORY);
    return -1;
  }
  // An existing file at the new path is replaced, and a move to another file system fails with
  // EXDEV rather than copying.
  return rename(oldText.Get(), newText.Get());
}

int File::Rename(const char* from, const char* to) {
  if (!from || !to) {
    Zent::Error::SetError(E_INVALID_ARG);
    return -1;
  }
  return rename(from, to);
}

}  // namespace Zent
