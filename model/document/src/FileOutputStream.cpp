#include "document/FileOutputStream.h"

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>

#include "Utf8Text.h"
#include "base/Error.h"
#include "base/String.h"

#define LOG_TAG "FileOutputStream"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

namespace Zent {

class FileOutputStreamImpl {
 public:
  explicit FileOutputStreamImpl(FileOutputStream* owner) : owner(owner) {}
  ~FileOutputStreamImpl() { delete path; }

  FileOutputStream* owner;
  int descriptor = -1;
  // Present only while the stream holds a descriptor it opened itself.
  String* path = nullptr;
  bool closed = false;
};

FileOutputStream::FileOutputStream() : impl_(nullptr) {}

FileOutputStream::~FileOutputStream() {
  if (impl_ != nullptr && impl_->path != nullptr) Close();
  delete impl_;
}

bool FileOutputStream::Construct(const String* path) { return Construct(path, true); }

bool FileOutputStream::Construct(const String* path, bool truncate) {
  if (impl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (path == nullptr || path->GetLength() < 0) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  FileOutputStreamImpl* impl = new (std::nothrow) FileOutputStreamImpl(this);
  String* copy = new (std::nothrow) String();
  if (impl == nullptr || copy == nullptr || !copy->Construct(path)) {
    delete impl;
    delete copy;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  impl->path = copy;

  unsigned long code = 0;
  char* utf8 = NewUtf8Text(path, &code);
  if (utf8 == nullptr) {
    delete impl;
    NATIVE_ERROR(code);
    return false;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  int fd = open(utf8, flags, 0777);
  int err = errno;
  delete[] utf8;
  if (fd < 0) {
    char safe[kLogSafePathBufferSize];
    LOGE("Construct - Fail to open file(%s). errno = %d", MakeLogSafePath(path, safe, sizeof(safe)),
         err);
    delete impl;
    NATIVE_ERROR(E_IO);
    return false;
  }
  impl->descriptor = fd;
  impl_ = impl;
  return true;
}

bool FileOutputStream::Construct(int descriptor) {
  if (impl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  FileOutputStreamImpl* impl = new (std::nothrow) FileOutputStreamImpl(this);
  if (impl == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  impl->descriptor = descriptor;
  impl_ = impl;
  return true;
}

int FileOutputStream::Close() {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  delete impl_->path;
  impl_->path = nullptr;
  impl_->closed = true;
  fsync(impl_->descriptor);
  return close(impl_->descriptor);
}

int FileOutputStream::Write(unsigned char* buffer, int offset, int length) {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  if (buffer == nullptr || offset < 0 || length < 0) {
    NATIVE_ERROR(E_INVALID_ARG);
    return -1;
  }
  ssize_t written = write(impl_->descriptor, buffer + offset, static_cast<size_t>(length));
  if (written < 0) {
    LOGE("Write - Write failure. errno = %d", errno);
    NATIVE_ERROR(E_IO);
    return -1;
  }
  return static_cast<int>(written);
}

int FileOutputStream::Write(unsigned char* buffer, int length) { return Write(buffer, 0, length); }

int FileOutputStream::Tell() {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  off_t position = lseek(impl_->descriptor, 0, SEEK_CUR);
  if (position < 0 || position > 0x7FFFFFFF) return -1;
  return static_cast<int>(position);
}

bool FileOutputStream::Seek(int offset, int origin) {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  if (lseek(impl_->descriptor, offset, origin) == -1) {
    LOGE("Seek - Seek failure. errno = %d", errno);
    NATIVE_ERROR(E_IO);
    return false;
  }
  return true;
}

bool FileOutputStream::Flush() {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  return true;
}

int FileOutputStream::GetFileDescriptor() {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  return impl_->descriptor;
}

}  // namespace Zent
