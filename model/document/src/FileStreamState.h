// What FileInputStream and FileOutputStream keep about their descriptor, and the
// steps the two take alike. Each step logs with the stream's own tag, so a
// stream's log lines read the same whichever file the step lives in.
#pragma once

#include <new>

#include "base/Error.h"

namespace Zent {

class String;

class FileStreamState {
 public:
  FileStreamState() = default;
  ~FileStreamState();
  FileStreamState(const FileStreamState&) = delete;
  FileStreamState& operator=(const FileStreamState&) = delete;

  int descriptor = -1;
  // Present only while the stream holds a descriptor it opened itself.
  String* path = nullptr;
  bool closed = false;
};

// True for a state that is constructed and not closed; otherwise records 8 (with
// its log line under tag) and gives false.
bool FileStreamUsable(const char* tag, const FileStreamState* state);

// Keeps a copy of path in state (null when its allocation failed) and opens the
// path's UTF-8 form with flags. On failure records the code with its log line under
// tag (2 for memory, the UTF-8 form's code, or "Construct - Fail to open
// file(%s). errno = %d" and 11) and gives false; the caller still owns state.
bool OpenFileStreamPath(const char* tag, FileStreamState* state, const String* path, int flags);

// Construct(int descriptor) of either stream: a new Impl (a FileStreamState) in
// *slot holding descriptor unchecked. 4 when *slot is already set, 2 when memory
// runs out.
template <class Impl>
bool AdoptFileDescriptor(const char* tag, Impl** slot, int descriptor) {
  if (*slot != nullptr) {
    ZENT_NATIVE_ERROR(tag, E_ALREADY_CONSTRUCTED);
    return false;
  }
  Impl* impl = new (std::nothrow) Impl();
  if (impl == nullptr) {
    ZENT_NATIVE_ERROR(tag, E_OUT_OF_MEMORY);
    return false;
  }
  impl->descriptor = descriptor;
  *slot = impl;
  return true;
}

// One read (or, with write set, one write) call of length bytes at buffer +
// offset: the count, or -1 with 8 for an unusable state, 7 for a null buffer or
// a negative offset or length, and "Read - Read failure. errno = %d" (or the
// Write form) with 11 when the call fails.
int TransferFileStream(const char* tag, const FileStreamState* state, unsigned char* buffer,
                       int offset, int length, bool write);

// Drops the kept path, marks the state closed and closes the descriptor (after an
// fsync when sync is set); close's result. The caller checked the state.
int CloseFileStream(FileStreamState* state, bool sync);

// The current position, or -1 when it cannot be told or passes 2^31 - 1.
int TellFileStream(const char* tag, const FileStreamState* state);

// "Seek - Seek failure. errno = %d", 11 on failure.
bool SeekFileStream(const char* tag, const FileStreamState* state, int offset, int origin);

}  // namespace Zent
