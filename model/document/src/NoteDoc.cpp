/*
 * Builds a new note together with its cache folder and applies the public changes to it: attached
 * files, app and author details, template, geo tag and extra data. Construct assembles the state
 * in a local object and stores it in impl_ last, so the other methods take a null impl_ to mean an
 * unconstructed note. A mutating method checks impl_, then the calling thread, then its input, and
 * sets the changed flag once a change is stored. Creating folders and copying or unlinking
 * attachments happen under the process-wide cache mutex.
 */
#include "document/NoteDoc.h"

#include <android/log.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "NoteDocImpl.h"
#include "base/Bundle.h"
#include "base/Directory.h"
#include "base/Error.h"
#include "base/Image.h"
#include "base/Mutex.h"
#include "base/String.h"
#include "base/System.h"
#include "base/Uuid.h"
#include "content/CacheFolder.h"
#include "content/LogSafeText.h"
#include "content/MediaFileManager.h"
#include "content/ModelFile.h"
#include "content/ModelText.h"
#include "content/NoteInstanceManager.h"
#include "content/ScreenFit.h"

#define LOG_TAG kNoteDocTag
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define LOGW(...) __android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__)
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define NOTE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, (code))

namespace Zent {

namespace {

// The note registry's release callback: destroys a released note.
void ReleaseNote(NoteDoc* note) { delete note; }

bool MakeFolderIfMissing(const String* path) {
  return Directory::MakeDirectoryIfMissing(Utf8Of(path).c_str());
}

// Replaces *slot by a copy of value (null drops it). *changed tells whether the
// stored text differs now. False with 2 when the copy cannot be made.
bool ReplaceText(String** slot, const String* value, bool* changed) {
  *changed = false;
  // Two nulls also count as equal, so clearing an empty slot reports no change.
  if (SameText(*slot, value)) return true;
  // The copy is complete before the old text is deleted, so a failed allocation leaves the slot as
  // it was.
  String* copy = nullptr;
  if (value) {
    copy = NewStringCopy(value);
    if (!copy) return false;
  }
  delete *slot;
  *slot = copy;
  *changed = true;
  return true;
}

}  // namespace

NoteDoc::NoteDoc() : impl_(nullptr) {
  // A function-local static is initialized once per process, even with concurrent first calls, so
  // the mutexes and the release callback are in place before any note can be constructed.
  static const bool installed = [] {
    CreateNoteMutexes();
    NoteInstanceManager::SetCallback(&ReleaseNote);
    return true;
  }();
  (void)installed;
}

NoteDoc::~NoteDoc() {
  delete impl_;
  impl_ = nullptr;
}

bool NoteDoc::Construct(const String* appDir, int width, int height) {
  // A square size such as 500 x 500 counts as portrait, because only a greater width selects
  // landscape.
  return Construct(appDir, width > height ? ORIENTATION_LANDSCAPE : ORIENTATION_PORTRAIT, width,
                   height);
}

bool NoteDoc::Construct(const String* appDir, Orientation orientation, int width, int height) {
  // The cache directory path serves as the sign that the SDK is initialized; without it nothing
  // else is attempted.
  const char* sdkCache = System::GetSDKCacheDirectoryPath();
  if (sdkCache == nullptr || sdkCache[0] == '\0') {
    LOGE("Construct1 - Zent SDK is NOT initialized yet.");
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  LOGD(">>> Construct1 Start : %p", static_cast<void*>(this));
  if (impl_) {
    NOTE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (!appDir) {
    LOGE("Construct1 - appDirPath is NULL.");
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The unsigned cast turns a negative value into a huge one, so a single comparison refuses both
  // -1 and 2 and lets only 0 and 1 through.
  if (static_cast<unsigned int>(orientation) > 1u) {
    LOGE("Construct1 - orientation[%d] is invalid number", static_cast<int>(orientation));
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  int fittedWidth = 0;
  int fittedHeight = 0;
  // The minimum of 32 is tested on the fitted size, not on the requested one, and the fitted size
  // is what the note keeps.
  GetMaxWidthHeight(width, height, &fittedWidth, &fittedHeight);
  if (fittedWidth < 32 || fittedHeight < 32) {
    LOGE("Construct1 - width[%d], height[%d] are invalid number", fittedWidth, fittedHeight);
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }

  // impl stays local until every step has succeeded. Each failure deletes it and leaves impl_
  // null, so Construct can be called again on the same object.
  NoteDocImpl* impl = new (std::nothrow) NoteDocImpl(this);
  if (!impl) {
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // The owned strings must exist before anything is set on them, hence Init first. If it stops
  // halfway, the destructor can still free the rest, since unset pointers are null.
  if (!impl->Init() || !impl->appDirectory->Set(appDir)) {
    delete impl;
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // A failing id keeps the code the UUID maker recorded.
  if (!Uuid::Generate(impl->noteId) || !impl->cacheName->Set(impl->noteId)) {
    delete impl;
    return false;
  }
  // CheckThread compares later callers with the thread recorded here, so the constructing thread
  // becomes the owner.
  impl->ownerThread = GetThreadSelfId();
  impl->orientation = orientation;
  impl->width = fittedWidth;
  impl->constructionWidth = fittedWidth;
  impl->height = static_cast<float>(fittedHeight);

  // One scoped lock: every way out of the folder work below releases it.
  MutexLocker lock(NoteCacheMutex());
  // The folder path is built from appDirectory and cacheName, so both had to be set above.
  String folder;
  if (!folder.Construct() || !impl->GetInternalDirectory(&folder)) {
    delete impl;
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!MakeFolderIfMissing(&folder)) {
    LOGE("Construct1 - Fail to make the note directory %s", _UTF8_FILE(&folder));
    NOTE_ERROR(E_IO);
    delete impl;
    return false;
  }
  impl->MakeNoMediaFile(&folder);
  String media;
  if (!media.Construct(&folder) || !media.Append("/media")) {
    delete impl;
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!MakeFolderIfMissing(&media)) {
    LOGE("Construct1 - Fail to make the multimedia directory %s", _UTF8_FILE(&media));
    NOTE_ERROR(E_IO);
    delete impl;
    return false;
  }
  // MakeAttachDirectory records its own error code, so none is added here.
  if (!impl->MakeAttachDirectory(&folder)) {
    delete impl;
    return false;
  }
  // The media manager is given the shorter screen side, which is the same in either rotation: 1080
  // for both 1080 x 2400 and 2400 x 1080.
  int screenWidth = System::GetScreenWidth();
  int screenHeight = System::GetScreenHeight();
  impl->mediaFiles = new (std::nothrow) MediaFileManager();
  if (!impl->mediaFiles) {
    delete impl;
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // impl already owns mediaFiles here, so deleting impl frees the manager as well.
  if (!impl->mediaFiles->Construct(&folder, screenWidth < screenHeight ? screenWidth : screenHeight)) {
    delete impl;
    return false;
  }
  if (!impl->readOnly) SetCacheState(&folder, CACHE_STATE_SAVED);
  impl->neverSaved = true;
  // Ownership passes to the note only now; from this line on the other methods accept calls.
  impl_ = impl;
  LOGD("<<< Construct1 End : %p", static_cast<void*>(this));
  return true;
}

bool NoteDoc::GetInternalDirectory(String* out) const {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  return impl_->GetInternalDirectory(out);
}

int NoteDoc::GetWidth() const {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return -1;
  }
  // Falls back to the stored width while the current one is 0.
  return impl_->EffectiveWidth();
}

// Attached files --------------------------------------------------------------

bool NoteDoc::AttachFile(const String* key, const String* filePath) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  // CheckThread only warns and records an error code; the call goes on. The number identifies this
  // method in the log, so each caller keeps its own.
  impl_->CheckThread(1);
  if (key == nullptr || key->GetLength() == 0 || filePath == nullptr || filePath->GetLength() == 0) {
    LOGE("AttachFile - ( (key == NULL) || (key->GetLength() == 0) || (filepath == NULL) || "
         "(filepath->GetLength() == 0) )");
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  String source;
  if (!source.Construct()) return false;
  // This key takes its source from the note's own cache folder. filePath is not used then, though
  // the check above still requires it to be non-empty.
  if (key->CompareTo(kCacheTemplateKey) == 0) {
    // The canvas bitmap of the first page; a note without pages has none to give.
    if (impl_->pages.GetCount() == 0) {
      LOGE("AttachFile - This note has no page for the cache template.");
      NOTE_ERROR(E_INVALID_STATE);
      return false;
    }
    PageDoc* first = static_cast<PageDoc*>(impl_->pages.Get(0));
    const String* id = NoteDocImpl::PageId(first);
    if (!id || !impl_->GetInternalDirectory(&source) || !source.Append("/canvas/") ||
        !source.Append(id) || !source.Append("/bitmap_0000.bin")) {
      NOTE_ERROR(E_INVALID_ARG);
      return false;
    }
  } else if (!source.Set(filePath)) {
    return false;
  }
  // A source that is itself an attached copy is refused. Under the same key, the detach below
  // would unlink that file before it could be copied.
  for (const auto& entry : impl_->attachFiles) {
    if (SameText(entry.second->path, &source)) {
      NOTE_ERROR(E_INVALID_ARG);
      return false;
    }
  }
  const std::string sourceUtf8 = Utf8Of(&source);
  if (!PathExists(sourceUtf8)) {
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Keys are stored with a trailing NUL byte, so "abc" is held as four bytes. DetachFile builds
  // its lookup key in the same way, and the two must stay alike.
  const std::string mapKey = Utf8Of(key) + std::string(1, '\0');
  if (impl_->attachFiles.count(mapKey) != 0) {
    MutexLocker lock(NoteCacheMutex());
    if (!DetachFile(key)) return false;
  }

  // Keeps what follows the last slash: "/a/b.txt" gives "b.txt", a bare "b.txt" stays whole, and a
  // path ending in a slash gives an empty name, refused below.
  const size_t slash = sourceUtf8.rfind('/');
  std::string name = slash == std::string::npos ? sourceUtf8 : sourceUtf8.substr(slash + 1);
  if (name.empty()) {
    LOGE("AttachFile - (nameOnly.GetLength() == 0)");
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (name == "." || name == "..") {
    LOGE("AttachFile - the source names no file.");
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Looks at the names recorded for this note, not at the files on disk.
  auto nameTaken = [this](const std::string& candidate) {
    for (const auto& entry : impl_->attachFiles) {
      if (Utf8Of(entry.second->name) == candidate) return true;
    }
    return false;
  };
  // Each round extends the name it has just tried. If "a.txt" is taken it becomes "a(2).txt", and
  // if that is taken too, "a(2)(3).txt".
  for (int n = 2; nameTaken(name); ++n) {
    // Stops before ++n could overflow the int.
    if (n == INT_MAX) {
      NOTE_ERROR(E_FAILED);
      return false;
    }
    // The number goes in front of the last dot, so "a.tar.gz" becomes "a.tar(2).gz". Only a name
    // that is already taken needs an extension; a free name without a dot never reaches this test.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
      LOGE("AttachFile - (last == NULL)");
      NOTE_ERROR(E_INVALID_ARG);
      return false;
    }
    if (dot + 1 == name.size()) {
      LOGE("AttachFile - (ext.GetLength() == 0)");
      NOTE_ERROR(E_INVALID_ARG);
      return false;
    }
    name = name.substr(0, dot) + "(" + std::to_string(n) + ")" + name.substr(dot);
  }

  String copyPath;
  if (!copyPath.Construct() || !impl_->GetInternalDirectory(&copyPath) ||
      !copyPath.Append("/attach/") || !copyPath.Append(name.c_str())) {
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  {
    MutexLocker lock(NoteCacheMutex());
    // The lock covers just the copy and is released before the record is built.
    if (!ZentCopyFile(&copyPath, &source)) return false;
  }
  AttachFileInfo* info = new (std::nothrow) AttachFileInfo();
  if (info) {
    info->path = NewStringCopy(&copyPath);
    info->name = NewStringFromUtf8(name.c_str());
  }
  // Deleting info works at any stage: it may be null, and its fields start as null.
  if (!info || !info->path || !info->name) {
    delete info;
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // An older record under this key was erased by DetachFile above, so the assignment overwrites no
  // pointer that still needs freeing. The map now owns info.
  impl_->attachFiles[mapKey] = info;
  impl_->changed = true;
  return true;
}

bool NoteDoc::DetachFile(const String* key) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(2);
  if (impl_->readOnly) {
    LOGE("DetachFile - This note is read-only.");
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  if (key == nullptr || key->GetLength() == 0) {
    LOGE("DetachFile - ( (key == NULL) || (key->GetLength() == 0) )");
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  auto found = impl_->attachFiles.find(Utf8Of(key) + std::string(1, '\0'));
  if (found == impl_->attachFiles.end()) {
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  MutexLocker lock(NoteCacheMutex());
  const std::string copy = Utf8Of(found->second->path);
  // A copy that has already vanished does not block the detach. If unlink fails, the record stays,
  // so the note still lists a file that is still there.
  if (PathExists(copy) && unlink(copy.c_str()) != 0) {
    LOGE("DetachFile - Fail to unlink file(%s). errno = [%d]", _UTF8_FILE(found->second->path), errno);
    NOTE_ERROR(E_IO);
    return false;
  }
  // The map holds plain pointers, so erase alone would not free the record.
  delete found->second;
  impl_->attachFiles.erase(found);
  impl_->changed = true;
  return true;
}

// Properties ------------------------------------------------------------------

bool NoteDoc::SetAppName(const String* name) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(3);
  bool changed = false;
  if (!ReplaceText(&impl_->appName, name, &changed)) {
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // The flag is only ever raised here; setting an equal name leaves it as it was.
  if (changed) impl_->changed = true;
  return true;
}

bool NoteDoc::SetAppVersion(int major, int minor, const String* patchName) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(4);
  bool changed = false;
  // The text goes first because it is the only part that can fail; the version numbers are then
  // still untouched.
  if (!ReplaceText(&impl_->appPatchName, patchName, &changed)) {
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (impl_->appMajorVersion != major || impl_->appMinorVersion != minor) {
    impl_->appMajorVersion = major;
    impl_->appMinorVersion = minor;
    changed = true;
  }
  if (changed) impl_->changed = true;
  return true;
}

// A null uri removes the stored one, since ReplaceText empties the slot.
bool NoteDoc::SetTemplateUri(const String* uri) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(5);
  bool changed = false;
  if (!ReplaceText(&impl_->templateUri, uri, &changed)) {
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (changed) impl_->changed = true;
  return true;
}

bool NoteDoc::SetGeoTag(double latitude, double longitude) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(6);
  // Written as "inside the range" so that NaN is refused.
  const bool inside = latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
  if (!inside) {
    NOTE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The initial value 4294967295.0 lies outside both ranges, so the first accepted position always
  // differs and marks the note changed. For the same reason this method cannot restore the "no geo
  // tag" state.
  if (impl_->latitude != latitude || impl_->longitude != longitude) {
    impl_->latitude = latitude;
    impl_->longitude = longitude;
    impl_->changed = true;
  }
  return true;
}

bool NoteDoc::SetAuthorInfo(const AuthorInfo* info) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(7);
  NoteDocImpl* m = impl_;
  // A null info removes the author entirely, and the image's media reference is released before
  // the record goes.
  if (!info) {
    if (m->authorInfo) {
      if (m->authorInfo->imageUri && m->authorImageId != -1) m->mediaFiles->Release(m->authorImageId);
      delete m->authorInfo;
      m->authorInfo = nullptr;
      m->authorImageId = -1;
      m->changed = true;
    }
    return true;
  }
  if (!m->authorInfo) {
    m->authorInfo = new (std::nothrow) NoteAuthorInfo();
    if (!m->authorInfo) {
      NOTE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    m->changed = true;
  }
  NoteAuthorInfo* stored = m->authorInfo;
  // The two arrays pair source and destination by index, so their order must match. A null source
  // field clears the stored one.
  const String* fields[3] = {info->name, info->phoneNumber, info->email};
  String** slots[3] = {&stored->name, &stored->phoneNumber, &stored->email};
  for (int i = 0; i < 3; ++i) {
    bool changed = false;
    if (!ReplaceText(slots[i], fields[i], &changed)) {
      NOTE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    if (changed) m->changed = true;
  }

  // Clears the id and the text together, so that no id outlives its uri.
  auto dropImage = [m, stored] {
    if (m->authorImageId != -1) m->mediaFiles->Release(m->authorImageId);
    m->authorImageId = -1;
    if (stored->imageUri) {
      delete stored->imageUri;
      stored->imageUri = nullptr;
      m->changed = true;
    }
  };
  // A null or empty uri means "no image" and succeeds even when none was stored.
  if (info->imageUri == nullptr || info->imageUri->IsEmpty()) {
    dropImage();
    return true;
  }
  if (!Image::IsSupportedImage(info->imageUri)) return false;
  // Copied before dropImage runs, so the text survives even if info points at the stored uri. An
  // unsupported image or a failed copy also leaves the current image in place.
  String* uri = NewStringCopy(info->imageUri);
  if (!uri) {
    NOTE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  dropImage();
  // The old image is already released here, so a failed Bind leaves the author without one.
  int id = m->mediaFiles->Bind(uri);
  if (id == -1) {
    // The header never stores an image it cannot find again.
    delete uri;
    return false;
  }
  // stored takes ownership of uri and is set together with its id, which a later release needs.
  stored->imageUri = uri;
  m->authorImageId = id;
  m->changed = true;
  return true;
}

bool NoteDoc::SetExtraDataString(const String* key, const String* value) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(8);
  // Key and value go to the bundle unchecked here, and its refusal is passed on. Unlike the text
  // setters, a successful put marks the note changed even when the value is the same.
  if (!impl_->extraData->PutString(key, value)) return false;
  impl_->changed = true;
  return true;
}

bool NoteDoc::SetExtraDataInt(const String* key, int value) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(9);
  if (!impl_->extraData->PutInt(key, value)) return false;
  impl_->changed = true;
  return true;
}

bool NoteDoc::SetExtraDataStringArray(const String* key, const String* values, int count) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(10);
  if (!impl_->extraData->PutStringArray(key, values, count)) return false;
  impl_->changed = true;
  return true;
}

bool NoteDoc::SetExtraDataByteArray(const String* key, const unsigned char* bytes, int count) {
  if (!impl_) {
    NOTE_ERROR(E_INVALID_STATE);
    return false;
  }
  impl_->CheckThread(11);
  if (!impl_->extraData->PutByteArray(key, bytes, count)) return false;
  impl_->changed = true;
  return true;
}

}  // namespace Zent
