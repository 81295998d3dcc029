// Operations on a kept cache folder for reopening a note: its read-only copy, a
// writable copy, the last edited time and the removal of unused read-only copies.
#include <android/log.h>
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "NoteDocImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/CacheFolder.h"
#include "content/LogSafeText.h"
#include "content/ModelDirectory.h"
#include "content/ModelFile.h"
#include "content/ModelText.h"

// Finds and copies a note's cache folders, reads the time of the last edit and clears out copies
// that are no longer referred to. A read-only copy is found by its name, the note's folder path
// plus "@" and the saved time. CopyWritableCache builds its copy recursively and takes it away
// again when a step fails. The clean-up goes by the reference count of each copy, which
// NoteDoc::Close lowers when a read-only note is closed.
#define LOG_TAG kNoteDocImplTag
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define IMPL_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, (code))

namespace Zent {

bool NoteDocImpl::CopyReadOnlyCache(const String* dest, long long savedTime, bool refuseChanged) {
  String folder;
  if (!dest || !folder.Construct() || !GetInternalDirectory(&folder)) return false;
  char high[16];
  char low[16];
  // The time is made unsigned before the shift, so the upper half is taken as plain bits. A
  // savedTime of 4294967301 gives the halves 1 and 5.
  MakeTimeToString(high, sizeof high, static_cast<unsigned int>(static_cast<unsigned long long>(savedTime) >> 32));
  MakeTimeToString(low, sizeof low, static_cast<unsigned int>(savedTime & 0xFFFFFFFFLL));
  if (!folder.Append("@") || !folder.Append(high) || !folder.Append(low)) return false;
  if (!IsDirectoryPath(Utf8Of(&folder))) return false;
  long long stored = 0;
  // The name alone is not enough: the time stored in the folder must also equal the one asked for.
  if (!__GetSavedTime(&folder, &stored) || stored != savedTime) return false;
  if (refuseChanged && GetCacheState(&folder) == CACHE_STATE_CHANGED) return false;
  const bool copied = ZentCopyDirectory(dest, &folder, false);
  if (copied) {
    LOGD("CopyReadOnlyCache - Success to copy the read only directory.");
  } else {
    LOGE("CopyReadOnlyCache - Fail to copy the read only directory.");
  }
  return copied;
}

// Takes the time from the file status of the page id file, not from its content. Failures return 0
// with the error set.
long long __GetLastEditedTime(const String* dir) {
  if (!dir) {
    LOGE("__GetLastEditedTime - Fail to get cache path size");
    IMPL_ERROR(E_INVALID_ARG);
    return 0;
  }
  const std::string path = Utf8Of(dir) + "/" + kPageIdInfoFile;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    LOGE("__GetLastEditedTime - Fail to get last edited time from file. errno = %d", errno);
    IMPL_ERROR(E_IO);
    return 0;
  }
  // An empty page id file is not used. Its ".bak" refills status, so the return below works on
  // whichever stat came last.
  if (status.st_size == 0) {
    const std::string backup = path + ".bak";
    if (stat(backup.c_str(), &status) != 0) {
      LOGE("__GetLastEditedTime - Fail to get last edited time from backup file. errno = %d", errno);
      IMPL_ERROR(E_IO);
      return 0;
    }
  }
  return LastEditTime(&status);
}

namespace {

bool CopyWritableTree(const std::string& dest, const std::string& src) {
  // mkdir has to create dest itself. An existing folder ends the call here, so the deletion at the
  // end cannot reach a folder that was there before.
  if (mkdir(dest.c_str(), 0777) != 0) {
    LOGE("__CopyWritableCacheImpl - Fail mkdir [%s]. errno = %d", _CHAR_FILE(dest.c_str()), errno);
    IMPL_ERROR(E_IO);
    return false;
  }
  DIR* d = opendir(src.c_str());
  bool ok = d != nullptr;
  if (!d) IMPL_ERROR(E_IO);
  while (ok) {
    struct dirent* entry = readdir(d);
    if (!entry) break;
    const char* name = entry->d_name;
    // Entries named "history" are left out at every level, because subfolders come through this
    // same test.
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strcmp(name, "history") == 0) continue;
    const std::string from = src + "/" + name;
    const std::string to = dest + "/" + name;
    struct stat status;
    // lstat does not follow links, so a symbolic link is neither a directory nor a regular file
    // here and is passed over without an error.
    if (lstat(from.c_str(), &status) != 0) {
      LOGE("__CopyWritableCacheImpl - Fail stat [%s]. errno = %d", _CHAR_FILE(from.c_str()), errno);
      IMPL_ERROR(E_IO);
      ok = false;
    } else if (S_ISDIR(status.st_mode)) {
      if (!CopyWritableTree(to, from)) {
        LOGE("__CopyWritableCacheImpl - Fail to copy directory [%s] -> [%s]", _CHAR_FILE(from.c_str()),
             _CHAR_FILE(to.c_str()));
        ok = false;
      }
    } else if (S_ISREG(status.st_mode) && !ZentCopyFile(to.c_str(), from.c_str())) {
      LOGE("__CopyWritableCacheImpl - Fail to copy file [%s] -> [%s]", _CHAR_FILE(from.c_str()),
           _CHAR_FILE(to.c_str()));
      ok = false;
    }
  }
  if (d) closedir(d);
  // Each level removes its own partial folder, so a failure deep in the tree clears the whole copy
  // on the way back up.
  if (!ok) DeleteDirectory(dest.c_str());
  return ok;
}

}  // namespace

bool NoteDocOSAdapter::CopyWritableCache(const String* dest, const String* src) {
  if (!dest || !src) {
    IMPL_ERROR(E_INVALID_ARG);
    return false;
  }
  // Copying a folder onto itself counts as done; without this test mkdir would fail on the
  // existing folder.
  if (SameText(dest, src)) return true;
  return CopyWritableTree(Utf8Of(dest), Utf8Of(src));
}

bool NoteDocOSAdapter::__RemoveUnusedReadOnlyCache(const String* writableCache, const String* appDir) {
  const std::string prefix = Utf8Of(writableCache);
  if (prefix.empty()) {
    LOGE("__RemoveUnusedReadOnlyCache : Fail to get writable cache directory");
    IMPL_ERROR(E_INVALID_STATE);
    return false;
  }
  const std::string dir = Utf8Of(appDir);
  if (dir.empty()) {
    LOGE("__RemoveUnusedReadOnlyCache : Fail to get app directory");
    IMPL_ERROR(E_INVALID_STATE);
    return false;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) {
    LOGE("__RemoveUnusedReadOnlyCache - Fail opendir [%s]. errno = %d", _CHAR_FILE(dir.c_str()), errno);
    IMPL_ERROR(E_IO);
    return false;
  }
  while (struct dirent* entry = readdir(d)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string path = dir + "/" + entry->d_name;
    // The writable folder itself holds the live note: only its copies go.
    if (path == prefix || !IsSubString(prefix.c_str(), path.c_str())) continue;
    String folder;
    if (!folder.Construct(path.c_str())) continue;
    // Only a count of exactly 0 lets a copy go.
    if (GetReferCount(&folder) != 0) continue;
    LOGD("__RemoveUnusedReadOnlyCache - Delete Cache : %s", _CHAR_FILE(path.c_str()));
    DeleteDirectory(path.c_str());
  }
  closedir(d);
  return true;
}

}  // namespace Zent
