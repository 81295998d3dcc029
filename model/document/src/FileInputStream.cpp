/*
 * Gives read access to a file through a descriptor, opened from a path or handed in by the caller.
 * One of the Construct overloads must succeed first; it sets impl_, the state that the other calls
 * pass to helpers shared with the output stream. Failures come back as -1 or false.
 */
#include "document/FileInputStream.h"

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>

#include "FileStreamState.h"
#include "base/Error.h"
#include "base/String.h"

#define LOG_TAG "Model_FileInputStream"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

namespace Zent {

// The descriptor state of an input stream; everything it keeps is shared with
// the output stream.
class FileInputStreamImpl : public FileStreamState {};

FileInputStream::FileInputStream() : impl_(nullptr) {}

// Close is called only for a state that holds a path; without one, the state is deleted and the
// caller must have called Close where it is wanted.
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
  FileInputStreamImpl* impl = new (std::nothrow) FileInputStreamImpl();
  if (!OpenFileStreamPath(LOG_TAG, impl, path, O_RDONLY | O_CLOEXEC)) {
    delete impl;
    return false;
  }
  // Set only after the open succeeded, so a failed Construct can be tried again.
  impl_ = impl;
  return true;
}

bool FileInputStream::Construct(int descriptor) {
  return AdoptFileDescriptor(LOG_TAG, &impl_, descriptor);
}

int FileInputStream::Close() {
  if (!FileStreamUsable(LOG_TAG, impl_)) return -1;
  return CloseFileStream(impl_, false);
}

// offset is a position in buffer, not in the file; reading goes on from the current file position.
int FileInputStream::Read(unsigned char* buffer, int offset, int length) {
  return TransferFileStream(LOG_TAG, impl_, buffer, offset, length, false);
}

int FileInputStream::Read(unsigned char* buffer, int length) { return Read(buffer, 0, length); }

int FileInputStream::Tell() { return TellFileStream(LOG_TAG, impl_); }

bool FileInputStream::Seek(int offset, int origin) {
  return SeekFileStream(LOG_TAG, impl_, offset, origin);
}

// Returns the distance moved, negative for a negative count. lseek may pass the end of a regular
// file: from 100 in a 120-byte file, Skip(50) returns 50 and the next read finds nothing. Pipes
// cannot seek and give -1.
int FileInputStream::Skip(int count) {
  if (!FileStreamUsable(LOG_TAG, impl_)) return -1;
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
  if (!FileStreamUsable(LOG_TAG, impl_)) return -1;
  return impl_->descriptor;
}

}  // namespace Zent
