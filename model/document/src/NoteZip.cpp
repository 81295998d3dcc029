/*
 * Builds zip archives in two ways: from a list of members gathered beforehand, or straight from an
 * input path. Construct stores the root path and must succeed before the list can be edited or
 * zipped; Add and Delete change the list, and __ZipMembers later writes it, in list order, into an
 * archive that a Zip call has opened. The Zip call that takes an input path uses neither the root
 * nor the list. An archive that was opened is closed even when writing a member failed, and both
 * outcomes decide the result.
 */
#include "document/NoteZip.h"

#include <android/log.h>
#include <errno.h>

#include <new>

#include "base/Error.h"
#include "base/List.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "document/IOutputStream.h"
#include "document/ZipOSAdapter.h"
#include "document/ZipWriter.h"

#define LOG_TAG "Model_Zip"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

namespace Zent {

namespace {

// One queued entry. Its path is handed to the adapter together with the root, and compress is a
// wish that __ZipMembers can still turn down.
struct ZipMember {
  String path;
  bool compress = false;
};

bool IsNullOrEmpty(const String* text) { return text == nullptr || text->GetLength() <= 0; }

}  // namespace

class NoteZipImpl {
 public:
  explicit NoteZipImpl(NoteZip* owner) : owner(owner) {}
  ~NoteZipImpl() { FreeMembers(); }

  // The list holds untyped pointers, so each one is cast back to ZipMember before the delete;
  // otherwise the String inside would not be destroyed. Emptying the list afterwards keeps it
  // usable for new members and leaves no dangling pointers.
  void FreeMembers() {
    int count = members.GetCount();
    for (int i = 0; i < count; ++i) delete static_cast<ZipMember*>(members.Get(i));
    members.RemoveAll();
  }

  NoteZip* owner;
  String root;
  List members;
};

NoteZip::NoteZip() : impl_(nullptr) {}

NoteZip::~NoteZip() { delete impl_; }

bool NoteZip::Construct(const String* root) {
  if (impl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (root == nullptr) {
    LOGE("Construct - (inputRootPath == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  NoteZipImpl* impl = new (std::nothrow) NoteZipImpl(this);
  if (impl == nullptr || !impl->root.Construct(root) || !impl->members.Construct()) {
    delete impl;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // Published only once root and list are both constructed, so a non-null impl_ means ready for
  // use, and a failed Construct can be tried again.
  impl_ = impl;
  return true;
}

bool NoteZip::Add(const String* path, bool compress) {
  if (impl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  if (path == nullptr) {
    LOGE("Add - (filePath == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  ZipMember* member = new (std::nothrow) ZipMember;
  // The tests run left to right: the path is filled before the list learns of the member. On any
  // failure the list does not hold it, so deleting it here is right.
  if (member == nullptr || !member->path.Construct(path) || !impl_->members.Add(member)) {
    delete member;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // The list stores the pointer, so setting the flag after the insertion still reaches the queued
  // member.
  member->compress = compress;
  return true;
}

// Removes the first member whose path compares equal. A path that was added twice keeps its second
// entry, and a path that is not in the list still gives true.
bool NoteZip::Delete(const String* path) {
  if (impl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  if (path == nullptr) {
    LOGE("Delete - (filePath == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int count = impl_->members.GetCount();
  for (int i = 0; i < count; ++i) {
    ZipMember* member = static_cast<ZipMember*>(impl_->members.Get(i));
    if (member != nullptr && member->path.CompareTo(path) == 0) {
      impl_->members.Remove(i);
      delete member;
      // Leaving at once matters: the removal makes the count read before the loop stale.
      break;
    }
  }
  return true;
}

bool NoteZip::DeleteAll() {
  if (impl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->FreeMembers();
  return true;
}

// Adds every member of the list to the open archive; stops at the first failure.
bool NoteZip::__ZipMembers(void* archive, bool stream, const String* password,
                           const String* namedEntry) {
  zipFile zf = static_cast<zipFile>(archive);
  // An empty password is treated like none. The next test needs the original argument to tell "no
  // password" from a conversion that failed.
  StringUtf8 pass(IsNullOrEmpty(password) ? nullptr : password);
  if (!IsNullOrEmpty(password) && pass.Get() == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  StringUtf8 root(&impl_->root);
  if (root.Get() == nullptr) {
    NATIVE_ERROR(root.Code());
    return false;
  }
  int count = impl_->members.GetCount();
  for (int i = 0; i < count; ++i) {
    ZipMember* member = static_cast<ZipMember*>(impl_->members.Get(i));
    if (member == nullptr) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    // A member is deflated only if the caller asked for it and its name is not that of an already
    // compressed format, where a second pass gains little.
    bool compress = member->compress && !Zent_ZipOSAdapter::IsCompressedFileName(&member->path);
    const char* memberPassword = pass.Get();
    // The member whose path equals namedEntry is written without a password, while the others keep
    // theirs. With members "a" and "b" and namedEntry "b", only "a" gets the password.
    if (namedEntry != nullptr && member->path.CompareTo(namedEntry) == 0) memberPassword = nullptr;
    bool ok = stream ? Zent_ZipOSAdapter::CommonStream_ZipFile(zf, root.Get(), &member->path,
                                                               memberPassword, compress)
                     : Zent_ZipOSAdapter::CommonZipFile(zf, root.Get(), &member->path,
                                                        memberPassword, compress);
    if (!ok) return false;
  }
  return true;
}

bool NoteZip::Zip(IOutputStream* stream, const String* password, const String* namedEntry) {
  // An empty list is refused before anything is opened, so no output is started for it.
  if (impl_ == nullptr || impl_->members.GetCount() <= 0) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  // A null stream takes the same path as a failed open and ends in E_IO.
  zipFile zf = stream ? Stream_zipOpen2(stream, ZENT_ZIP_APPEND_CREATE, nullptr) : nullptr;
  if (zf == nullptr) {
    LOGE("stream can not opened!");
    NATIVE_ERROR(E_IO);
    return false;
  }
  bool ok = __ZipMembers(zf, true, password, namedEntry);
  // Closing comes before ok is looked at, because the handle must be released after a failed
  // member too. A failed close overrides the member result.
  if (Stream_zipClose(zf, nullptr, 0) != ZENT_ZIP_OK) {
    LOGE("error in closing the zip file.");
    NATIVE_ERROR(E_IO);
    return false;
  }
  return ok;
}

bool NoteZip::Zip(const String* outputPath, const String* password, const String* namedEntry) {
  if (impl_ == nullptr || impl_->members.GetCount() <= 0) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  if (IsNullOrEmpty(outputPath)) {
    LOGE("Zip1 - ((outputPath == NULL) || (outputPath->IsEmpty() == true))");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  char safe[kLogSafePathBufferSize];
  // Opened only after the arguments passed their checks, so a rejected call leaves an existing
  // output file alone.
  zipFile zf = Zent_ZipOSAdapter::CommonZipOpen(outputPath, 0);
  if (zf == nullptr) {
    LOGE("Zip1 - error opening %s, errorNo : %d", MakeLogSafePath(outputPath, safe, sizeof(safe)),
         errno);
    NATIVE_ERROR(E_IO);
    return false;
  }
  LOGD("creating %s", MakeLogSafePath(outputPath, safe, sizeof(safe)));
  bool ok = __ZipMembers(zf, false, password, namedEntry);
  if (zipClose(zf, nullptr, 0) != ZENT_ZIP_OK) {
    LOGE("Zip1 - error in closing the zip file.");
    NATIVE_ERROR(E_FAILED);
    return false;
  }
  return ok;
}

// Works without a prior Construct, since impl_ is not used. The password is already a C string and
// is passed on as it is.
bool NoteZip::Zip(const String* inputPath, const String* outputPath, const char* password,
                  const String* excludedName) {
  LOGD("NoteZip::Zip start");
  if (IsNullOrEmpty(inputPath)) {
    LOGE("Zip2 - input path is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (IsNullOrEmpty(outputPath)) {
    LOGE("Zip2 - output file name is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  StringUtf8 input(inputPath);
  StringUtf8 excluded(excludedName);
  // A null excludedName is allowed. If a given one cannot be converted, only lack of memory stops
  // the call; for another reason the work goes on with whatever excluded.Get() returns.
  if (input.Get() == nullptr || (excludedName != nullptr && excluded.Get() == nullptr &&
                                 excluded.Code() == E_OUT_OF_MEMORY)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  char safe[kLogSafePathBufferSize];
  zipFile zf = Zent_ZipOSAdapter::CommonZipOpen(outputPath, 0);
  if (zf == nullptr) {
    LOGE("Zip2 - error opening %s", MakeLogSafePath(outputPath, safe, sizeof(safe)));
    NATIVE_ERROR(E_IO);
    return false;
  }
  bool ok = Zent_ZipOSAdapter::CommonZip(input.Get(), zf, password, excluded.Get(), false);
  if (zipClose(zf, nullptr, 0) != ZENT_ZIP_OK) {
    LOGE("Zip2 - error in closing %s", MakeLogSafePath(outputPath, safe, sizeof(safe)));
    NATIVE_ERROR(E_FAILED);
    return false;
  }
  return ok;
}

bool IsCompressedFileName(const String* path) {
  return Zent_ZipOSAdapter::IsCompressedFileName(path);
}

bool IsCompressedFileName(const char* path) {
  return Zent_ZipOSAdapter::IsCompressedFileName(path);
}

}  // namespace Zent
