// Save, emergency save, moving to another cache folder, the ".bak" rules and Close.
#include <android/log.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "NoteDocImpl.h"
#include "base/Directory.h"
#include "base/Error.h"
#include "base/Mutex.h"
#include "base/String.h"
#include "content/CacheFolder.h"
#include "content/LogSafeText.h"
#include "content/MediaFileManager.h"
#include "content/ModelDirectory.h"
#include "content/ModelFile.h"
#include "content/PageDoc.h"
#include "document/EndTag.h"
#include "document/FileOutputStream.h"
#include "document/NoteZip.h"

// Writes a note into its cache folder and from there into the note file, and closes the note.
// NoteDoc::Save moves the cache folder if the path has changed, runs the page, template page,
// media and note steps in that order, then packs the result into a ".tmp" file that is renamed
// over the target. The steps share the saving flag and saveBackups, which tell the recovery code
// which ".bak" files belong to this save. An emergency save ends with the cache folder and writes
// no note file. Save and Close both hold NoteCacheMutex while they change the folder.
#define LOGD(tag, ...) __android_log_print(ANDROID_LOG_DEBUG, tag, __VA_ARGS__)
#define LOGE(tag, ...) __android_log_print(ANDROID_LOG_ERROR, tag, __VA_ARGS__)

namespace Zent {

namespace {

// Read by the sync and close checks at the end of NoteDoc::Save. With NONE their outcome depends
// on the real calls alone.
NoteSaveFault g_saveFault = NoteSaveFault::NONE;

}  // namespace

// The value stays in force for later saves until it is set again, so a test has to put NONE back.
void SetNoteSaveFaultForTesting(NoteSaveFault fault) { g_saveFault = fault; }

// The ".bak" rules ---------------------------------------------------------------

bool NoteDocImpl::__MakeBackupFile(const String* path) {
  const std::string file = Utf8Of(path);
  // A missing file is a success, since there is nothing to keep. Otherwise the file is moved, not
  // copied: afterwards its name is free and the old content exists only as ".bak".
  if (!PathExists(file)) return true;
  const std::string backup = file + ".bak";
  if (PathExists(backup)) unlink(backup.c_str());
  if (rename(file.c_str(), backup.c_str()) != 0) {
    LOGE(kNoteDocImplTag, "Fail to make backup file. errno[%d]", errno);
    ZENT_NATIVE_ERROR(kNoteDocImplTag, E_IO);
    return false;
  }
  // The key is the path without ".bak", the form that __RecoverBackupFile looks up.
  if (saving) saveBackups.insert(file);
  SyncFileSystem();
  return true;
}

void NoteDocImpl::__RecoverBackupFile(const String* path) {
  const std::string file = Utf8Of(path);
  // During a save only the copies that this save made are moved back: an older
  // ".bak" would put a record from before the last save in place of a good one.
  if (saving && saveBackups.count(file) == 0) return;
  const std::string backup = file + ".bak";
  if (!PathExists(backup)) return;
  if (rename(backup.c_str(), file.c_str()) != 0) {
    LOGE(kNoteDocImplTag, "__RecoverBackupFile - Fail to recover [%s]. errno = [%d]", _CHAR_FILE(file.c_str()),
         errno);
    ZENT_NATIVE_ERROR(kNoteDocImplTag, E_IO);
    return;
  }
  // The copy is used up. A second recovery of the same file within this save then stops at the
  // saveBackups test above.
  saveBackups.erase(file);
  SyncFileSystem();
  LOGD(kNoteDocImplTag, "=== File[%s] is recovered ===", _CHAR_FILE(file.c_str()));
}

void NoteDocImpl::RecoverCacheFile(const char* relative) {
  // If the path cannot be built, nothing is recovered and the caller is not told.
  String path;
  if (path.Construct() && MakeCachePath(relative, &path)) __RecoverBackupFile(&path);
}

bool NoteDocImpl::WriteEndTagFile(const String* dir, unsigned char* bytes, int size) {
  const std::string path = Utf8Of(dir) + "/" + kEndTagFile;
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    LOGE(kNoteDocImplTag, "WriteEndTagFile - @%p : Fail to open file(%s). errno = %d", static_cast<void*>(this),
         _CHAR_FILE(path.c_str()), errno);
    ZENT_NATIVE_ERROR(kNoteDocImplTag, E_IO);
    return false;
  }
  // A size of 0 or less writes no bytes and leaves an empty file, which still counts as success.
  bool ok = size <= 0 || fwrite(bytes, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  // The call stands to the left of ok so that flush, sync and close all run even after an earlier
  // failure. The other way round, a failed write would skip fclose and leak the stream.
  ok = fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = fclose(file) == 0 && ok;
  if (!ok) {
    LOGE(kNoteDocImplTag, "WriteEndTagFile - @%p : Fail to write file(%s). errno = %d", static_cast<void*>(this),
         _CHAR_FILE(path.c_str()), errno);
    ZENT_NATIVE_ERROR(kNoteDocImplTag, E_IO);
  }
  return ok;
}

// Save steps -------------------------------------------------------------------

bool NoteDocImpl::SaveTemplatePage(NoteZip* zip, const String* newDir) {
  if (SaveTemplatePageImpl(zip, newDir)) return true;
  LOGD(kNoteDocImplTag, "=== Start to recover All backup file ===");
  // Save runs the page step before this one, so the page files are moved back too and do not stay
  // ahead of the template pages.
  RecoverPageFiles(&pages, -1);
  return false;
}

bool NoteDocImpl::SaveMedia(NoteZip* zip) {
  LOGD(kNoteDocImplTag, "=== Start to Save Media ===");
  // The media files keep their old index as ".bak" themselves: when the ".bak"
  // after the call is the index from before it, this save made it and a later
  // failing step may move it back.
  String index;
  std::string indexPath;
  struct stat old;
  bool hadIndex = false;
  if (index.Construct() && MakeCachePath("media/mediaInfo.dat", &index)) {
    indexPath = Utf8Of(&index);
    hadIndex = lstat(indexPath.c_str(), &old) == 0;
  }
  const bool saved = mediaFiles->Save(zip);
  struct stat backup;
  // rename keeps the inode, so equal device and inode numbers prove that the ".bak" is the index
  // seen before the call. If the index had inode 51 and ".bak" now has 51, it is recorded; if
  // ".bak" has 40, it is from an earlier time and is left alone. hadIndex comes first because old
  // is not filled in without it.
  if (hadIndex && lstat((indexPath + ".bak").c_str(), &backup) == 0 && backup.st_dev == old.st_dev &&
      backup.st_ino == old.st_ino) {
    saveBackups.insert(indexPath);
  }
  if (saved) return true;
  LOGD(kNoteDocImplTag, "=== Start to recover page and mediaInfo backup file ===");
  RecoverPageFiles(&pages, -1);
  RecoverPageFiles(&templatePages, -1);
  RecoverCacheFile("media/mediaInfo.dat");
  return false;
}

bool NoteDocImpl::SaveNote(NoteZip* zip) {
  if (SaveNoteImpl(zip)) return true;
  LOGD(kNoteDocImplTag, "=== Start to recover All backup file ===");
  // The recovery calls below can set errors of their own. The code of the step that failed is kept
  // and put back at the end, so the caller sees the real cause.
  const unsigned long code = Error::GetError();
  RecoverPageFiles(&pages, -1);
  RecoverPageFiles(&templatePages, -1);
  RecoverCacheFile("media/mediaInfo.dat");
  RecoverCacheFile(kPageIdInfoFile);
  RecoverCacheFile(kAttachInfoMember);
  RecoverCacheFile(kNoteHeaderFile);
  // The step rewrote this one too.
  RecoverCacheFile(kTemplatePageIdInfoFile);
  Error::SetError(code);
  return false;
}

// Moving a cache folder ----------------------------------------------------------

bool __MoveToAnotherCacheFolder(const String* dest, const String* src) {
  const std::string to = Utf8Of(dest);
  const std::string from = Utf8Of(src);
  if (to.empty() || from.empty()) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_OUT_OF_MEMORY);
    return false;
  }
  // Returns its own result, so both cases with a free destination can end with it. rename works
  // only within one file system, so the two folders must lie on the same one.
  auto moveSource = [&] {
    if (rename(from.c_str(), to.c_str()) != 0) {
      LOGE(kNoteDocTag, "__MoveToAnotherCacheFolder - Fail to move src to dest folder. errno[%d]", errno);
      ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
      return false;
    }
    SyncFileSystem();
    return true;
  };
  if (!PathExists(to)) return moveSource();
  const int state = GetCacheState(dest);
  // A state that cannot be read may belong to a live note: only a closed (or
  // missing) state lets the folder go.
  const bool live = state == CACHE_STATE_CHANGED || state == CACHE_STATE_SAVED || state == -1;
  if (!live) {
    if (!DeleteDirectory(to.c_str())) {
      LOGE(kNoteDocTag, "__MoveToAnotherCacheFolder - Failed to delete dest file [%s]", to.c_str());
      ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
      return false;
    }
    return moveSource();
  }
  // A live destination is set aside rather than deleted: "/c/ab" becomes "/c/ab_old", the source
  // takes its place, and the old content is then merged in.
  const std::string old = to + "_old";
  // The "_old" name must be free first, because rename does not replace a folder that has entries.
  // unlink covers the case where the name belongs to a plain file.
  if (PathExists(old) && !DeleteDirectory(old.c_str()) && unlink(old.c_str()) != 0) {
    LOGE(kNoteDocTag, "__MoveToAnotherCacheFolder - Failed to delete old backup folder [%s]", _CHAR_FILE(old.c_str()));
    ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
    return false;
  }
  if (rename(to.c_str(), old.c_str()) != 0) {
    LOGE(kNoteDocTag, "__MoveToAnotherCacheFolder - Fail to make backup folder. errno[%d]", errno);
    ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
    return false;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    LOGE(kNoteDocTag, "__MoveToAnotherCacheFolder - Fail to move src to dest folder. errno[%d]", errno);
    ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
    return false;
  }
  if (!ZentMergeDirectory(to.c_str(), old.c_str(), false)) {
    // The folder has moved already (the merge moves files, so it cannot be undone
    // whole). Failing here would leave the note naming a folder that is gone, and
    // every later save would fail; what was not merged stays in the "_old" folder.
    LOGE(kNoteDocTag, "__MoveToAnotherCacheFolder : Failed to merge the backup folder with cache folder).");
  }
  SyncFileSystem();
  return true;
}

// Save ---------------------------------------------------------------------------

namespace {

// Points every attached file at folder + "/attach/" + its name.
void RepointAttachFiles(NoteDocImpl* m, const String* folder) {
  for (auto& entry : m->attachFiles) {
    AttachFileInfo* info = entry.second;
    String* path = NewStringCopy(folder);
    // The new path is complete before the old one is deleted, so a failed allocation leaves the
    // entry with its earlier path. Folder "/c/n" and name "a.png" give "/c/n/attach/a.png".
    if (!path || !path->Append("/attach/") || !path->Append(info->name)) {
      delete path;
      continue;
    }
    delete info->path;
    info->path = path;
  }
}

void TellPagesTheFolder(List* pages, const String* folder, const String* cacheName) {
  for (int i = 0; i < pages->GetCount(); ++i) {
    PageDoc* page = static_cast<PageDoc*>(pages->Get(i));
    if (page) page->ChangeInternalDirectory(folder, cacheName);
  }
}

// Keeps a save's bookkeeping of ".bak" copies for exactly the save's duration.
struct SaveScope {
  // Starts from empty sets, so no record of an earlier save can influence what is recovered in
  // this one.
  explicit SaveScope(NoteDocImpl* impl) : m(impl) {
    m->saving = true;
    m->saveBackups.clear();
    m->savedPages.clear();
  }
  // Runs on every return from Save, failed ones included. If saving stayed true, later recoveries
  // would refuse each ".bak" that is not in the cleared set.
  ~SaveScope() {
    m->saving = false;
    m->saveBackups.clear();
    m->savedPages.clear();
  }
  // Not owned. The scope must end before the NoteDocImpl is deleted.
  NoteDocImpl* m;
};

}  // namespace

bool NoteDoc::Save(const String* path) {
  LOGD(kNoteDocTag, ">>> Save2 Start : %p", static_cast<void*>(this));
  if (!impl_) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_STATE);
    return false;
  }
  NoteDocImpl* m = impl_;
  m->CheckThread(12);
  if (m->readOnly) {
    LOGE(kNoteDocTag, "Save2 - @%p : This Note can not be saved. It is opend with ReadOnly mode",
         static_cast<void*>(this));
    ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_STATE);
    return false;
  }
  if (path == nullptr || path->IsEmpty()) {
    LOGE(kNoteDocTag, "Save2 - @%p : ((filePath == NULL) || (filePath->IsEmpty() == true))",
         static_cast<void*>(this));
    ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_ARG);
    return false;
  }
  // Only a path that begins with the prefix is an emergency save; the same text further inside the
  // path does not count.
  const bool emergency = path->Find(kEmergencyPrefix) == 0;
  String emergencyName;
  if (!emergencyName.Construct()) return false;
  if (emergency) {
    LOGD(kNoteDocTag, "Emergency Save - @%p : filePath[%s]", static_cast<void*>(this), _UTF8_FILE(path));
    // The rest names a folder that is deleted and replaced: one component only.
    if (!emergencyName.SetSubstring(path, 12) || !IsSingleComponent(&emergencyName)) {
      LOGE(kNoteDocTag, "Emergency Save - @%p : the name is not a folder name.", static_cast<void*>(this));
      ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_ARG);
      return false;
    }
  } else {
    LOGD(kNoteDocTag, "Save2 - @%p : filePath[%s]", static_cast<void*>(this), _UTF8_FILE(path));
  }

  MutexLocker lock(NoteCacheMutex());
  // Declared after the lock and therefore destroyed before it, so the bookkeeping is cleared while
  // the mutex is still held.
  SaveScope scope(m);
  String folder;
  if (!folder.Construct() || !m->GetInternalDirectory(&folder)) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_STATE);
    return false;
  }
  bool moved = false;
  // An unchanged path keeps the cache folder where it is. A new path needs a new folder, since the
  // folder name is derived from the path.
  if (!SameText(path, m->notePath)) {
    String hashed;
    String newFolder;
    if (!hashed.Construct() || !newFolder.Construct()) return false;
    if (!ZentPathToHashedPath(path, &hashed)) {
      LOGE(kNoteDocTag, "Save2 - Fail to make hashed cache path.");
      ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_ARG);
      return false;
    }
    // An emergency save replaces the hashed name with the emergency folder prefix plus the checked
    // name. The hashing above has still run, and its failure ends this kind of save too.
    if (emergency && (!hashed.Set(kEmergencyFolderPrefix) || !hashed.Append(&emergencyName))) {
      ZENT_NATIVE_ERROR(kNoteDocTag, E_OUT_OF_MEMORY);
      return false;
    }
    if (!m->MakeInternalDirectoryPath(&hashed, &newFolder)) {
      ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_STATE);
      return false;
    }
    if (emergency) {
      // When the note already lives in the emergency folder there is nothing to move, and the
      // deletion below would destroy its own cache.
      if (!SameText(&folder, &newFolder)) {
        const std::string to = Utf8Of(&newFolder);
        if (PathExists(to)) DeleteDirectory(to.c_str());
        if (rename(Utf8Of(&folder).c_str(), to.c_str()) != 0) {
          LOGE(kNoteDocTag, "Emergency Save - @%p : Fail to change cache directory to [%s]. errno = [%d]",
               static_cast<void*>(this), _UTF8_FILE(&newFolder), errno);
          ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
          return false;
        }
      }
      SyncFileSystem();
    } else if (!__MoveToAnotherCacheFolder(&newFolder, &folder)) {
      LOGE(kNoteDocTag, "Save2 - @%p : Fail to move cache directory to [%s].", static_cast<void*>(this),
           _UTF8_FILE(&newFolder));
      ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
      return false;
    }
    // The folder has moved on disk by now, so the note's cache name, its path and the local folder
    // must all follow before any step writes a file.
    if (!m->cacheName->Set(&hashed) || !m->notePath->Set(path) || !folder.Set(&newFolder)) {
      ZENT_NATIVE_ERROR(kNoteDocTag, E_OUT_OF_MEMORY);
      return false;
    }
    m->mediaFiles->ChangeInternalDirectory(&folder, &hashed);
    RepointAttachFiles(m, &folder);
    // Every page learns the new folder now: a page step that fails part-way would
    // otherwise leave the later pages writing into the old folder, which is gone,
    // and no later save (which sees no move) would tell them.
    TellPagesTheFolder(&m->pages, &folder, m->cacheName);
    TellPagesTheFolder(&m->templatePages, &folder, m->cacheName);
    moved = true;
  }

  if (emergency) {
    LOGD(kNoteDocTag, "=== Start to Ermergency Save ===");
    LOGD(kNoteDocTag, "Emergency Save - >> Internal Directory : %s", _UTF8_FILE(&folder));
  } else {
    LOGD(kNoteDocTag, "=== Start to Save NoteDoc by File ===");
    LOGD(kNoteDocTag, "Save2 - >> Internal Directory : %s", _UTF8_FILE(&folder));
  }
  NoteZip zip;
  if (!zip.Construct(&folder)) return false;
  // Reset before the steps and read into the end tag after them, so the tag does not carry over
  // the value of the previous save.
  m->minFormatVersion = 0;
  // Null tells the page steps that the folder did not move.
  const String* newDir = moved ? &folder : nullptr;
  // The steps run from left to right, and a failure stops the later ones. SaveTemplatePage relies
  // on this order when it moves the page files back.
  if (!m->SavePage(&zip, newDir) || !m->SaveTemplatePage(&zip, newDir)) return false;

  // -1 means there is no image. The old one is released before SaveMedia runs, and the id is reset
  // so that a later save does not release it twice.
  if (m->lastEditedPageImageId != -1) {
    m->mediaFiles->Release(m->lastEditedPageImageId);
    m->lastEditedPageImageId = -1;
    m->lastEditedPageTime = 0;
  }
  m->lastEditedPageIndex = m->GetLastEditedPageIndex();
  m->NoteLastEditedPage();

  if (!m->SaveMedia(&zip) || !m->SaveNote(&zip)) return false;

  EndTag tag;
  tag.version = kNoteFormatVersion;
  tag.id.Set(m->noteId);
  tag.modifiedTime = static_cast<uint64_t>(m->modifiedTime);
  tag.flags = (m->favorite ? EndTag::FLAG_FAVORITE : 0u) |
              (m->orientation == ORIENTATION_LANDSCAPE ? EndTag::FLAG_LANDSCAPE : 0u);
  const String* cover = m->GetCoverImagePath();
  // The tag gets a cover name only if a cover path exists as well; the same pair of conditions
  // decides what is passed to Zip below.
  if (cover && m->coverImageName) tag.coverImageName.Set(m->coverImageName);
  tag.width = m->EffectiveWidth();
  tag.height = m->height;
  if (m->appName) tag.appName.Set(m->appName);
  tag.appMajorVersion = m->appMajorVersion;
  tag.appMinorVersion = m->appMinorVersion;
  if (m->appPatchName) tag.appPatchName.Set(m->appPatchName);
  tag.minFormatVersion = m->minFormatVersion;
  tag.createdTime = static_cast<uint64_t>(m->creationTime);
  const int tagSize = tag.GetBinarySize();
  // A negative size means failure and has to be caught before it is used as an array length.
  if (tagSize < 0) return false;
  std::unique_ptr<unsigned char[]> tagBytes(new (std::nothrow) unsigned char[tagSize]);
  if (!tagBytes) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_OUT_OF_MEMORY);
    return false;
  }
  if (!tag.GetBinary(tagBytes.get())) return false;
  // The same tag bytes are used twice: as a file in the cache folder, which is added to the zip
  // list, and for a normal save once more after the zip data in the note file.
  if (!m->WriteEndTagFile(&folder, tagBytes.get(), tagSize)) return false;
  String member;
  if (!member.Construct(kEndTagFile) || !zip.Add(&member, true)) return false;

  String tmpPath;
  // The temporary file sits next to the target, "a" giving "a.tmp", so the final rename stays
  // within one directory.
  if (!tmpPath.Construct(path) || !tmpPath.Append(".tmp")) return false;
  if (!emergency) {
    const std::string tmp = Utf8Of(&tmpPath);
    FileOutputStream stream;
    if (!stream.Construct(&tmpPath)) {
      LOGE(kNoteDocTag, "Save2 - Fail to create output filestream");
      return false;
    }
    // Any failure below leaves the old note file alone and removes the half file.
    auto abandon = [&](unsigned long code) {
      // A code of 0 means that the failed call's own error is left in place.
      if (code != 0) ZENT_NATIVE_ERROR(kNoteDocTag, code);
      // Closing the stream may change the current error, so it is read before the clean-up and set
      // again after it.
      const unsigned long kept = Error::GetError();
      stream.Close();
      unlink(tmp.c_str());
      Error::SetError(kept);
      return false;
    };
    if (!zip.Zip(&stream, m->password, (cover && m->coverImageName) ? m->coverImageName : nullptr)) {
      LOGE(kNoteDocTag, "Save2 - Fail to compress note files");
      return abandon(0);
    }
    int written = 0;
    // One Write may take fewer bytes than asked for. With a tagSize of 100 and a first result of
    // 60, the next call starts at offset 60 and asks for 40. A result of 0 or less ends the loop,
    // and the test below then sees the shortfall.
    while (written < tagSize) {
      const int n = stream.Write(tagBytes.get(), written, tagSize - written);
      if (n <= 0) break;
      written += n;
    }
    if (written != tagSize) return abandon(E_FAILED);
    // The data must reach the disk before the rename; otherwise a power loss could leave the
    // target name on an incomplete file. With TMP_SYNC set, the sync is not even tried.
    const bool synced = g_saveFault != NoteSaveFault::TMP_SYNC && SyncFile(stream.GetFileDescriptor()) == 0;
    if (!synced) {
      LOGE(kNoteDocTag, "Save2 - Fail to sync [%s]. errno = [%d]", _CHAR_FILE(tmp.c_str()), errno);
      return abandon(E_IO);
    }
    // Close comes first in the condition, so the stream is really closed even when TMP_CLOSE
    // forces a failure. That is why this branch removes the file itself and does not go through
    // abandon.
    const bool closed = stream.Close() == 0 && g_saveFault != NoteSaveFault::TMP_CLOSE;
    if (!closed) {
      LOGE(kNoteDocTag, "Save2 - Fail to close [%s]. errno = [%d]", _CHAR_FILE(tmp.c_str()), errno);
      ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
      unlink(tmp.c_str());
      return false;
    }
  }

  m->changed = false;
  m->backupLoad = false;
  SetCacheState(&folder, CACHE_STATE_SAVED);
  RepointAttachFiles(m, &folder);
  // No note file is written here, so the cache folder holds the whole result and the rename below
  // is not reached.
  if (emergency) {
    LOGD(kNoteDocTag, "<<< Emergency Save End : %p", static_cast<void*>(this));
    m->neverSaved = false;
    return true;
  }
  // rename(2) over the old note file is atomic: at no moment is there no note file.
  const std::string target = Utf8Of(path);
  const std::string tmp = Utf8Of(&tmpPath);
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    LOGE(kNoteDocTag, "Save2 - Fail to rename [%s] -> [%s]. errno = [%d]", _CHAR_FILE(tmp.c_str()),
         _CHAR_FILE(target.c_str()), errno);
    ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
    return false;
  }
  SyncFileSystem();
  LOGD(kNoteDocTag, "=== End to Save NoteDoc by File ===");
  LOGD(kNoteDocTag, "<<< Save2 End : %p", static_cast<void*>(this));
  // Cleared only after the rename has worked. While it is true, Close deletes the cache folder
  // even without deleteCache.
  m->neverSaved = false;
  return true;
}

// Close --------------------------------------------------------------------------

bool NoteDoc::Close(bool deleteCache) {
  // A note that is already closed has no impl_, so closing it again succeeds at once.
  if (!impl_) return true;
  LOGD(kNoteDocTag, ">>> Close Start : %p", static_cast<void*>(this));
  NoteDocImpl* m = impl_;
  m->CheckThread(13);
  String folder;
  if (!folder.Construct() || !m->GetInternalDirectory(&folder)) {
    LOGE(kNoteDocTag, "@%p : Fail to get cache directory path.", static_cast<void*>(this));
    return false;
  }
  MutexLocker lock(NoteCacheMutex());
  const std::string dir = Utf8Of(&folder);
  // The cache of a note that was never saved is removed whatever the caller asks for.
  if (deleteCache || m->neverSaved) {
    LOGD(kNoteDocTag, "@%p : Try to delete cache directory.", static_cast<void*>(this));
    if (PathExists(dir)) {
      if (!DeleteDirectory(dir.c_str())) {
        LOGE(kNoteDocTag, "@%p : Fail to delete cache directory [%s]", static_cast<void*>(this),
             _CHAR_FILE(dir.c_str()));
        // impl_ is still in place on this return, so the note stays open and Close can be called
        // again.
        return false;
      }
      LOGD(kNoteDocTag, "@%p : Cache Directory [%s] is deleted.", static_cast<void*>(this), _CHAR_FILE(dir.c_str()));
    }
  } else {
    // A read-only note leaves the media files and the cache state as they are.
    if (!m->readOnly) {
      m->mediaFiles->RemoveUnusedFiles();
      SetCacheState(&folder, CACHE_STATE_CLOSED);
    }
    const std::string sizePath = dir + "/" + kSizeFile;
    FILE* file = fopen(sizePath.c_str(), "wb");
    if (file) {
      // Measured after fopen has cut the size file to 0 bytes, so the file does not add its own
      // length to the total.
      const unsigned int size = NoteDocOSAdapter::__GetDirectorySize(&folder);
      // Stored lowest byte first, whatever the byte order of the machine: a size of 74565 becomes
      // 69, 35, 1, 0. A folder that could not be measured is stored as four bytes of 255.
      const unsigned char bytes[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                      static_cast<unsigned char>(size >> 16),
                                      static_cast<unsigned char>(size >> 24)};
      fwrite(bytes, 1, sizeof bytes, file);
      fflush(file);
      fsync(fileno(file));
      fclose(file);
    }
    if (m->readOnly && PathExists(dir)) {
      // Gives back this note's reference. A count of 1 becomes 0, after which
      // __RemoveUnusedReadOnlyCache may delete the copy; a count of 0 would give -1 and is not
      // written.
      const int count = GetReferCount(&folder) - 1;
      if (count >= 0) SetReferCount(&folder, count);
    }
  }
  // The deletion happens with the mutex still held, and impl_ is cleared so that later calls see a
  // closed note.
  delete m;
  impl_ = nullptr;
  LOGD(kNoteDocTag, "<<< Close End : %p", static_cast<void*>(this));
  return true;
}

// File-system services -------------------------------------------------------------

namespace {

// The largest 32-bit value serves as the failure result, so it can never be reported as a real
// size.
constexpr unsigned int kUnmeasured = 4294967295u;

// Sum of the regular files below dir into *total; false when it cannot be
// measured. Links are counted as their own size, never followed.
bool MeasureDirectory(const std::string& dir, uint64_t* total) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    __android_log_print(ANDROID_LOG_ERROR, kNoteDocImplTag, "__GetDirectorySizeImpl - Fail opendir [%s]",
                        _CHAR_FILE(dir.c_str()));
    ZENT_NATIVE_ERROR(kNoteDocImplTag, E_IO);
    return false;
  }
  bool ok = true;
  while (struct dirent* entry = readdir(d)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string child = dir + "/" + entry->d_name;
    struct stat status;
    if (lstat(child.c_str(), &status) != 0) {
      LOGE(kNoteDocImplTag, "__GetDirectorySizeImpl - Fail get the file status");
      ZENT_NATIVE_ERROR(kNoteDocImplTag, E_INVALID_STATE);
      // On failure total keeps the part added so far, so callers must go by the returned flag and
      // not use the sum.
      ok = false;
      break;
    }
    if (S_ISDIR(status.st_mode)) {
      if (!MeasureDirectory(child, total)) {
        LOGE(kNoteDocImplTag, "__GetDirectorySizeImpl - Fail DeleteDirectory [%s]", _CHAR_FILE(child.c_str()));
        ok = false;
        break;
      }
      continue;
    }
    if (static_cast<uint64_t>(status.st_size) >= 4294967296ULL) {
      LOGE(kNoteDocImplTag, "__GetDirectorySizeImpl - [%s] is bigger than 4GB.", _CHAR_FILE(child.c_str()));
      ok = false;
      break;
    }
    *total += static_cast<uint64_t>(status.st_size);
  }
  closedir(d);
  return ok;
}

}  // namespace

unsigned int NoteDocOSAdapter::__GetDirectorySize(const String* dir) {
  const std::string path = Utf8Of(dir);
  if (path.empty()) return kUnmeasured;
  uint64_t total = 0;
  // The sum is kept in 64 bits so that it cannot wrap. Files of 3000000000 and 2000000000 bytes
  // give 5000000000 and are reported as unmeasured, where 32 bits would have shown 705032704.
  if (!MeasureDirectory(path, &total) || total >= kUnmeasured) return kUnmeasured;
  return static_cast<unsigned int>(total);
}

bool NoteDocOSAdapter::__RemoveDirectory(const String* dir) { return Directory::RemoveDirectory(dir); }

bool NoteDocOSAdapter::__RemoveDirectory(const char* dir) { return Directory::RemoveDirectory(dir); }

}  // namespace Zent
