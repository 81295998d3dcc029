#include "document/FileInputStream.h"

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>

#include "Utf8Text.h"
#include "base/Error.h"
#include "base/String.h"

#define LOG_TAG "Model_FileInputStream"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

namespace Zent {

class FileInputStreamImpl {
 public:
  explicit FileInputStreamImpl(FileInputStream* owner) : owner(owner) {}
  ~FileInputStreamImpl() { delete path; }

  FileInputStream* owner;
  int descriptor = -1;
  // Present only while the stream holds a descriptor it opened itself.
  String* path = nullptr;
  bool closed = false;
};

FileInputStream::FileInputStream() : impl_(nullptr) {}

FileInputStream::~FileInputStream() {
  if (impl_ != nullptr && impl_->path != nullptr) Close();
  delete impl_;
}

bool FileInputStream::Construct(const String* path) {
  if (impl_ != nullptr) {
    Error::SetError(E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (path == nullptr || path->GetLength() < 0 || path->IsEmpty()) {
    LOGE("Construct - (filePath == NULL || filePath->IsEmpty() == true)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  FileInputStreamImpl* impl = new (std::nothrow) FileInputStreamImpl(this);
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
  int fd = open(utf8, O_RDONLY | O_CLOEXEC, 0777);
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

bool FileInputStream::Construct(int descriptor) {
  if (impl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  FileInputStreamImpl* impl = new (std::nothrow) FileInputStreamImpl(this);
  if (impl == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  impl->descriptor = descriptor;
  impl_ = impl;
  return true;
}

int FileInputStream::Close() {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  delete impl_->path;
  impl_->path = nullptr;
  impl_->closed = true;
  return close(impl_->descriptor);
}

int FileInputStream::Read(unsigned char* buffer, int offset, int length) {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  if (buffer == nullptr || offset < 0 || length < 0) {
    NATIVE_ERROR(E_INVALID_ARG);
    return -1;
  }
  ssize_t count = read(impl_->descriptor, buffer + offset, static_cast<size_t>(length));
  if (count < 0) {
    LOGE("Read - Read failure. errno = %d", errno);
    NATIVE_ERROR(E_IO);
    return -1;
  }
  return static_cast<int>(count);
}

int FileInputStream::Read(unsigned char* buffer, int length) { return Read(buffer, 0, length); }

int FileInputStream::Tell() {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  off_t position = lseek(impl_->descriptor, 0, SEEK_CUR);
  if (position < 0 || position > 0x7FFFFFFF) return -1;
  return static_cast<int>(position);
}

bool FileInputStream::Seek(int offset, int origin) {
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

int FileInputStream::Skip(int count) {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  off_t before = lseek(impl_->descriptor, 0, SEEK_CUR);
  off_t after = before < 0 ? -1 : lseek(impl_->descriptor, count, SEEK_CUR);
  if (after < 0) {
    LOGE("Skip - Skip failure. errno = %d", errno);
    NATIVE_ERROR(E_IO);
    return -1;
  }
  return static_cast<int>(after - before);
}

int FileInputStream::GetFileDescriptor() const {
  if (impl_ == nullptr || impl_->closed) {
    NATIVE_ERROR(E_INVALID_STATE);
    return -1;
  }
  return impl_->descriptor;
}

}  // namespace Zent
