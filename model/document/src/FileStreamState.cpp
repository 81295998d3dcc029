/*
 * Opens, reads, writes, positions and closes a POSIX descriptor for the input and output streams.
 * A state gets its descriptor by opening a path or by adopting one; transfer, tell and seek then
 * pass the same usability test before they touch it. Closing sets the flag that makes this test
 * refuse later calls.
 */
#include "FileStreamState.h"

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>

#include "base/Error.h"
#include "base/String.h"
#include "base/StringUtf8.h"

namespace Zent {

// Frees only the path copy; the descriptor stays open unless CloseFileStream ran first.
FileStreamState::~FileStreamState() { delete path; }

bool FileStreamUsable(const char* tag, const FileStreamState* state) {
  if (state == nullptr || state->closed) {
    ZENT_NATIVE_ERROR(tag, E_INVALID_STATE);
    return false;
  }
  return true;
}

bool OpenFileStreamPath(const char* tag, FileStreamState* state, const String* path, int flags) {
  String* copy = new (std::nothrow) String();
  if (state == nullptr || copy == nullptr || !copy->Construct(path)) {
    delete copy;
    ZENT_NATIVE_ERROR(tag, E_OUT_OF_MEMORY);
    return false;
  }
  // From here state owns the copy, so the failure returns below leave it to the state's
  // destructor.
  state->path = copy;

  int fd = -1;
  int err = 0;
  {
    StringUtf8 utf8;
    const unsigned long code = utf8.Make(path);
    if (code != 0) {
      ZENT_NATIVE_ERROR(tag, code);
      return false;
    }
    fd = open(utf8.Get(), flags, 0777);
    // Saved before utf8 goes out of scope, because its destructor may change errno before the log
    // line uses it.
    err = errno;
  }
  if (fd < 0) {
    char safe[kLogSafePathBufferSize];
    __android_log_print(ANDROID_LOG_ERROR, tag, "Construct - Fail to open file(%s). errno = %d",
                        MakeLogSafePath(path, safe, sizeof(safe)), err);
    ZENT_NATIVE_ERROR(tag, E_IO);
    return false;
  }
  state->descriptor = fd;
  return true;
}

int TransferFileStream(const char* tag, const FileStreamState* state, unsigned char* buffer,
                       int offset, int length, bool write) {
  if (!FileStreamUsable(tag, state)) return -1;
  if (buffer == nullptr || offset < 0 || length < 0) {
    ZENT_NATIVE_ERROR(tag, E_INVALID_ARG);
    return -1;
  }
  ssize_t count = write ? ::write(state->descriptor, buffer + offset, static_cast<size_t>(length))
                        : read(state->descriptor, buffer + offset, static_cast<size_t>(length));
  if (count < 0) {
    if (write) {
      __android_log_print(ANDROID_LOG_ERROR, tag, "Write - Write failure. errno = %d", errno);
    } else {
      __android_log_print(ANDROID_LOG_ERROR, tag, "Read - Read failure. errno = %d", errno);
    }
    ZENT_NATIVE_ERROR(tag, E_IO);
    return -1;
  }
  // The count cannot exceed length, itself an int, so the cast loses nothing. It can be smaller
  // than length, so callers must not assume a full transfer.
  return static_cast<int>(count);
}

int CloseFileStream(FileStreamState* state, bool sync) {
  delete state->path;
  state->path = nullptr;
  state->closed = true;
  // fsync needs an open descriptor, so it comes before close.
  if (sync) fsync(state->descriptor);
  return close(state->descriptor);
}

int TellFileStream(const char* tag, const FileStreamState* state) {
  if (!FileStreamUsable(tag, state)) return -1;
  off_t position = lseek(state->descriptor, 0, SEEK_CUR);
  // A position of 2147483648 would not fit the int result, so it gives -1 just as a failed lseek
  // does.
  if (position < 0 || position > 0x7FFFFFFF) return -1;
  return static_cast<int>(position);
}

bool SeekFileStream(const char* tag, const FileStreamState* state, int offset, int origin) {
  if (!FileStreamUsable(tag, state)) return false;
  if (lseek(state->descriptor, offset, origin) == -1) {
    __android_log_print(ANDROID_LOG_ERROR, tag, "Seek - Seek failure. errno = %d", errno);
    ZENT_NATIVE_ERROR(tag, E_IO);
    return false;
  }
  return true;
}

}  // namespace Zent
