/*
 * Holds a note's in-memory state and the helpers around it: string copies, path tests, cache
 * folder paths, the thread check and the page-saved callback. Init must succeed before the object
 * is used, and the destructor copes with an Init that stopped partway. Cache paths are built in
 * layers, from the app directory through the SDK folder and the cache name to a file inside it.
 */
#include "NoteDocImpl.h"

#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "base/Bundle.h"
#include "base/Directory.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/CacheFolder.h"
#include "content/LogSafeText.h"
#include "content/MediaFileManager.h"
#include "content/ModelText.h"

#define LOG_TAG kNoteDocImplTag
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define LOGW(...) __android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__)
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)

namespace Zent {

AttachFileInfo::~AttachFileInfo() {
  delete path;
  delete name;
}

NoteAuthorInfo::~NoteAuthorInfo() {
  delete name;
  delete phoneNumber;
  delete email;
  delete imageUri;
}

String* NewStringCopy(const String* text) {
  // Null in gives null out without an error code, so a caller that allows null must test its input
  // before reading null as a memory failure.
  if (!text) return nullptr;
  String* copy = new (std::nothrow) String();
  if (!copy || !copy->Construct(text)) {
    delete copy;
    Error::SetError(E_OUT_OF_MEMORY);
    return nullptr;
  }
  return copy;
}

String* NewStringFromUtf8(const char* utf8) {
  String* copy = new (std::nothrow) String();
  if (!copy || !copy->Construct(utf8)) {
    delete copy;
    Error::SetError(E_OUT_OF_MEMORY);
    return nullptr;
  }
  return copy;
}

bool SameText(const String* a, const String* b) {
  // With at least one side null, comparing the pointers is true only when both are.
  if (a == nullptr || b == nullptr) return a == b;
  return a->GetLength() == b->GetLength() && a->CompareTo(b) == 0;
}

std::string Utf8Of(const String* text) {
  if (!text) return std::string();
  int size = text->GetUTF8Size();
  // The size includes the closing NUL, so 1 means empty text. For "abc" it is 4: four bytes are
  // filled and the string is then cut to three.
  if (size <= 1) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  if (!text->GetUTF8(&out[0], size)) return std::string();
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

bool PathExists(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone. IsDirectoryPath uses stat and judges the target instead.
  return !path.empty() && lstat(path.c_str(), &status) == 0;
}

bool IsDirectoryPath(const std::string& path) {
  struct stat status;
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsSingleComponent(const String* name) {
  if (!name || name->IsEmpty()) return false;
  const uint16_t* units = name->GetPointer();
  const int length = name->GetLength();
  for (int i = 0; i < length; ++i) {
    // A NUL inside the name would cut the path short once it is used as a C string.
    if (units[i] == '/' || units[i] == '\\' || units[i] == 0) return false;
  }
  if (length == 1 && units[0] == '.') return false;
  // Only the exact names "." and ".." are refused here; "..." and ".a" pass.
  if (length == 2 && units[0] == '.' && units[1] == '.') return false;
  return true;
}

NoteDocImpl::NoteDocImpl(NoteDoc* noteOwner) : owner(noteOwner) {}

bool NoteDocImpl::Init() {
  appDirectory = NewStringFromUtf8("");
  password = NewStringFromUtf8("");
  cacheName = NewStringFromUtf8("");
  notePath = NewStringFromUtf8("");
  noteId = NewStringFromUtf8("");
  extraData = new (std::nothrow) Bundle();
  // The null tests come first, so extraData is not used unless its allocation worked. Whatever was
  // made before a failure is freed by the destructor.
  if (!appDirectory || !password || !cacheName || !notePath || !noteId || !extraData ||
      !extraData->Construct() || !pages.Construct() || !pageIds.Construct() ||
      !templatePages.Construct() || !templatePageIds.Construct()) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

NoteDocImpl::~NoteDocImpl() {
  // Pages go first, while the media manager and the strings of the note still exist.
  ReleasePages();
  // The cast back to String makes its destructor run. owner is not deleted, as it is the object
  // that owns this one.
  for (int i = 0; i < pageIds.GetCount(); ++i) delete static_cast<String*>(pageIds.Get(i));
  for (int i = 0; i < templatePageIds.GetCount(); ++i) {
    delete static_cast<String*>(templatePageIds.Get(i));
  }
  for (auto& entry : attachFiles) delete entry.second;
  attachFiles.clear();
  delete noteId;
  delete extraData;
  delete mediaFiles;
  delete appDirectory;
  delete password;
  delete cacheName;
  delete notePath;
  delete templateUri;
  delete coverImagePath;
  delete coverImageName;
  delete authorInfo;
  delete appName;
  delete appPatchName;
}

bool NoteDocImpl::GetAppSDKDirectory(String* out) const {
  if (!out || !appDirectory || appDirectory->IsEmpty()) return false;
  // An app directory "/data/x" and a cache name "n1" lead to "/data/x/ZentSDK30/n1" as the note's
  // folder. On failure out may already hold part of the path.
  return out->Set(appDirectory) && out->Append("/ZentSDK30");
}

bool NoteDocImpl::MakeInternalDirectoryPath(const String* name, String* out) const {
  if (!name || !GetAppSDKDirectory(out)) return false;
  return out->Append("/") && out->Append(name);
}

bool NoteDocImpl::GetInternalDirectory(String* out) const {
  return MakeInternalDirectoryPath(cacheName, out);
}

bool NoteDocImpl::MakeCachePath(const char* relative, String* out) const {
  if (!GetInternalDirectory(out)) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  return out->Append("/") && out->Append(relative);
}

void NoteDocImpl::MakeNoMediaFile(const String* dir) {
  const std::string path = Utf8Of(dir) + "/.nomedia";
  // Mode "wb" creates the file or empties an existing one; Android's media scanner skips a folder
  // that holds ".nomedia". A failure is recorded but not returned, so the caller carries on.
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    LOGE("MakeNoMediaFile - @%p Fail to open file(%s). errno = %d", static_cast<void*>(this),
         _CHAR_FILE(path.c_str()), errno);
    ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
    return;
  }
  fclose(file);
}

bool NoteDocImpl::MakeAttachDirectory(const String* dir) {
  // A read-only note gets no folder, and this counts as success.
  if (readOnly) return true;
  const std::string path = Utf8Of(dir) + "/attach";
  if (!Directory::MakeDirectoryIfMissing(path.c_str())) {
    LOGE("MakeAttachDirectory - Fail to make the attach directory %s", _CHAR_FILE(path.c_str()));
    ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
    return false;
  }
  return true;
}

void NoteDocImpl::CheckThread(int place) const {
  const unsigned long now = GetThreadSelfId();
  // A call from another thread is reported, not stopped. The caller may therefore still return
  // true while E_INVALID_STATE is recorded.
  if (now == ownerThread) return;
  __android_log_print(ANDROID_LOG_WARN, kNoteDocTag, "@ Thread Violation (Original %ld, Now %ld). [%d]",
                      static_cast<long>(ownerThread), static_cast<long>(now), place);
  Error::SetError(E_INVALID_STATE);
}

void NoteDocImpl::__PageSaveCallback(void* note, bool pageChanged) {
  NoteDocImpl* m = static_cast<NoteDocImpl*>(note);
  if (!m) return;
  // With no zip given, only the page id record is written; if that fails, its backup is moved
  // back.
  if (!m->SavePageIdInfo(nullptr)) m->RecoverCacheFile(kPageIdInfoFile);
  String folder;
  // The folder is marked changed after any page save, whereas the note's own flag below is raised
  // only when the page really changed.
  if (folder.Construct() && m->GetInternalDirectory(&folder)) SetCacheState(&folder, CACHE_STATE_CHANGED);
  if (pageChanged) m->changed = true;
}

}  // namespace Zent

