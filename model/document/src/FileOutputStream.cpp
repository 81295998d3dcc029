/*
 * Gives write access to a file through a descriptor, opened from a path or handed in by the
 * caller. As with the input stream, a successful Construct sets impl_, and the remaining calls
 * hand that state to the shared helpers, which report failure as -1 or false.
 */
#include "document/FileOutputStream.h"

#include <fcntl.h>

#include <new>

#include "FileStreamState.h"
#include "base/Error.h"
#include "base/String.h"

#define LOG_TAG "FileOutputStream"
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

namespace Zent {

// The descriptor state of an output stream; everything it keeps is shared with
// the input stream.
class FileOutputStreamImpl : public FileStreamState {};

FileOutputStream::FileOutputStream() : impl_(nullptr) {}

// Close is called only for a state that holds a path; a stream without one needs an explicit Close
// if the descriptor is to be closed through it.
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
  // Without truncate an existing file keeps its bytes, and as O_APPEND is not set, writing starts
  // at offset 0 and replaces them in place; seek to the end first to add data.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  FileOutputStreamImpl* impl = new (std::nothrow) FileOutputStreamImpl();
  if (!OpenFileStreamPath(LOG_TAG, impl, path, flags)) {
    delete impl;
    return false;
  }
  impl_ = impl;
  return true;
}

bool FileOutputStream::Construct(int descriptor) {
  return AdoptFileDescriptor(LOG_TAG, &impl_, descriptor);
}

int FileOutputStream::Close() {
  if (!FileStreamUsable(LOG_TAG, impl_)) return -1;
  return CloseFileStream(impl_, true);
}

int FileOutputStream::Write(unsigned char* buffer, int offset, int length) {
  return TransferFileStream(LOG_TAG, impl_, buffer, offset, length, true);
}

int FileOutputStream::Write(unsigned char* buffer, int length) { return Write(buffer, 0, length); }

int FileOutputStream::Tell() { return TellFileStream(LOG_TAG, impl_); }

bool FileOutputStream::Seek(int offset, int origin) {
  return SeekFileStream(LOG_TAG, impl_, offset, origin);
}

// Writes nothing out and does not call fsync; the result only tells whether the stream is usable.
bool FileOutputStream::Flush() { return FileStreamUsable(LOG_TAG, impl_); }

int FileOutputStream::GetFileDescriptor() {
  if (!FileStreamUsable(LOG_TAG, impl_)) return -1;
  return impl_->descriptor;
}

}  // namespace Zent
