/*
 * Deletes, copies and merges directory trees by calling itself for each subdirectory. A walk opens
 * its directory without following a link and judges each entry with lstat, so a link is treated as
 * an entry and its target is never entered. Deleting unlinks links, copying passes them over and
 * merging moves them. The String forms convert both paths to UTF-8 and call the char forms. A copy
 * that fails removes the destination it made through DeleteDirectory, while a delete or merge that
 * fails leaves done what was done.
 */
#include "content/ModelDirectory.h"

#include <android/log.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "ModelCommonLog.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "content/LogSafeText.h"
#include "content/ModelFile.h"
#include "content/ModelText.h"

namespace Zent {

namespace {

// Without this test the walks would enter the same directory again through "." and climb to its
// parent through "..".
bool IsDotEntry(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Closes the directory handle however the walk ends.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens a directory for a walk without following a link at its last component, so
// a link given as the top of a walk is never entered either.
DIR* OpenDirNoFollow(const char* path) {
  // O_DIRECTORY makes the open fail for anything but a directory, and O_NOFOLLOW for a link in the
  // last component. Links in earlier components are still followed.
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    // close may change errno, which the callers log.
    int err = errno;
    close(fd);
    errno = err;
  }
  return dir;
}

// Opens the source of a copy or merge. When it cannot, logs "<name> - Fail
// opendir [src], errno = [n]" and records E_IO.
DIR* OpenSourceDir(const char* name, const char* src) {
  DIR* dir = OpenDirNoFollow(src);
  if (!dir) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag, "%s - Fail opendir [%s], errno = [%d]",
                        name, _CHAR_FILE(src), err);
    Error::SetError(E_IO);
  }
  return dir;
}

// UTF-8 copies of two String paths for the String forms of copy and merge. Logs
// "<name> - dest is invalid." / "<name> - src is invalid." for a path without UTF-8
// (no code); memory records 2.
bool ConvertPaths(const char* name, const String* dest, const String* src, StringUtf8* destUtf8,
                  StringUtf8* srcUtf8) {
  // dest is tested first, so when both paths are bad only dest is logged.
  if (!dest || dest->GetUTF8Size() < 1) {
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag, "%s - dest is invalid.", name);
    return false;
  }
  if (!src || src->GetUTF8Size() < 1) {
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag, "%s - src is invalid.", name);
    return false;
  }
  return destUtf8->Construct(dest) && srcUtf8->Construct(src);
}

}  // namespace

// Empties the directory, then removes it. The result is that of the final rmdir: a child that
// could not be removed ends the walk, and rmdir then fails because the directory is not empty.
bool DeleteDirectory(const char* path) {
  if (!path) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  DirHandle dir(OpenDirNoFollow(path));
  if (!dir) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "DeleteDirectory - Fail opendir [%s]. errno = %d", _CHAR_FILE(path), err);
    Error::SetError(E_IO);
    return false;
  }
  while (struct dirent* entry = readdir(dir.get())) {
    if (IsDotEntry(entry->d_name)) continue;
    std::unique_ptr<char[]> child = MakeJoinedPath(path, entry->d_name);
    // A child whose path could not be built is left in place, and the rmdir at the end reports the
    // failure.
    if (!child) continue;
    // lstat describes the link itself, so a link to a folder goes to unlink and the folder it
    // points to keeps its files.
    struct stat status;
    if (lstat(child.get(), &status) != 0) {
      Error::SetError(E_IO);
      break;
    }
    if (S_ISDIR(status.st_mode)) {
      if (!DeleteDirectory(child.get())) {
        __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                            "DeleteDirectory - Fail DeleteDirectory [%s]", _CHAR_FILE(child.get()));
        break;
      }
    } else if (unlink(child.get()) != 0) {
      int err = errno;
      __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                          "DeleteDirectory - Fail unlink [%s]. errno = %d", _CHAR_FILE(child.get()),
                          err);
      break;
    }
  }
  dir.reset();
  if (rmdir(path) != 0) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "DeleteDirectory - Fail rmdir [%s]. errno = %d", _CHAR_FILE(path), err);
    Error::SetError(E_IO);
    return false;
  }
  return true;
}

// Creates one level only, so the parent of dest must exist. With allowExisting a dest that is
// already there is filled, and its other entries stay; without it an existing dest is an error.
bool ZentCopyDirectory(const char* dest, const char* src, bool allowExisting) {
  if (!dest || !src) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (strcmp(dest, src) == 0) return true;

  // Remembers whether this call created dest, which decides what may be removed after a failure.
  bool made = mkdir(dest, 0777) == 0;
  if (!made && (!allowExisting || access(dest, F_OK) != 0)) {
    Error::SetError(E_IO);
    return false;
  }
  DirHandle dir(OpenSourceDir("ZentCopyDirectory", src));
  if (!dir) {
    // Nothing has been copied yet, so the new directory is empty and rmdir is enough.
    if (made) rmdir(dest);
    return false;
  }
  bool ok = true;
  while (struct dirent* entry = readdir(dir.get())) {
    if (IsDotEntry(entry->d_name)) continue;
    std::unique_ptr<char[]> from = MakeJoinedPath(src, entry->d_name);
    std::unique_ptr<char[]> to = MakeJoinedPath(dest, entry->d_name);
    if (!from || !to) continue;
    struct stat status;
    if (lstat(from.get(), &status) != 0) {
      Error::SetError(E_IO);
      ok = false;
      break;
    }
    // A nested call cleans up the directory it made itself, and this level then removes its own if
    // it made that too.
    if (S_ISDIR(status.st_mode)) {
      if (!ZentCopyDirectory(to.get(), from.get(), allowExisting)) {
        __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                            "ZentCopyDirectory - Fail to copy directory [%s]",
                            _CHAR_FILE(from.get()));
        ok = false;
        break;
      }
    } else if (S_ISREG(status.st_mode)) {
      if (!ZentCopyFile(to.get(), from.get())) {
        __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                            "ZentCopyDirectory - Fail to copy file [%s]", _CHAR_FILE(from.get()));
        ok = false;
        break;
      }
    }
    // Links are not followed and pipes or devices are not read: neither is copied.
  }
  dir.reset();
  // Only a directory made by this call is removed. One that existed before may hold other files,
  // so it is kept, together with what was copied until the failure.
  if (!ok && made) DeleteDirectory(dest);
  return ok;
}

bool ZentCopyDirectory(const String* dest, const String* src, bool allowExisting) {
  StringUtf8 destUtf8;
  StringUtf8 srcUtf8;
  if (!ConvertPaths("ZentCopyDirectory", dest, src, &destUtf8, &srcUtf8)) return false;
  return ZentCopyDirectory(destUtf8.Get(), srcUtf8.Get(), allowExisting);
}

// Moves the entries of src into dest. Subdirectories are merged, not moved, so src and its folders
// remain afterwards. With overwrite false an entry that dest already has stays in src: if both
// hold a.txt and only src holds b.txt, just b.txt moves.
bool ZentMergeDirectory(const char* dest, const char* src, bool overwrite) {
  if (!dest || !src) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (strcmp(dest, src) == 0) return true;

  struct stat destStatus;
  // mkdir is tried only when nothing is found at dest, and it makes a single level.
  if (lstat(dest, &destStatus) != 0 && mkdir(dest, 0777) != 0) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "ZentMergeDirectory - Fail to make directory [%s], errno = [%d]",
                        _CHAR_FILE(dest), err);
    Error::SetError(E_IO);
    return false;
  }
  DirHandle dir(OpenSourceDir("ZentMergeDirectory", src));
  if (!dir) return false;
  while (struct dirent* entry = readdir(dir.get())) {
    if (IsDotEntry(entry->d_name)) continue;
    std::unique_ptr<char[]> from = MakeJoinedPath(src, entry->d_name);
    std::unique_ptr<char[]> to = MakeJoinedPath(dest, entry->d_name);
    if (!from || !to) continue;
    struct stat status;
    if (lstat(from.get(), &status) != 0) {
      Error::SetError(E_IO);
      return false;
    }
    if (S_ISDIR(status.st_mode)) {
      if (!ZentMergeDirectory(to.get(), from.get(), overwrite)) {
        __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                            "ZentMergeDirectory - Fail to merge directory [%s]",
                            _CHAR_FILE(from.get()));
        return false;
      }
      continue;
    }
    struct stat targetStatus;
    // lstat also finds a link whose target is gone, so such a link counts as an existing entry.
    if (lstat(to.get(), &targetStatus) == 0) {
      if (!overwrite) continue;
      // unlink does not remove directories, so a folder standing where a file should go ends the
      // merge.
      if (unlink(to.get()) != 0) {
        __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                            "ZentMergeDirectory - Fail to delete file [%s]", _CHAR_FILE(to.get()));
        return false;
      }
    }
    // rename moves the entry without copying its bytes, which works only within one file system;
    // across two it fails and the merge stops.
    if (rename(from.get(), to.get()) != 0) {
      __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                          "ZentMergeDirectory - Fail to move file [%s]", _CHAR_FILE(from.get()));
      return false;
    }
  }
  return true;
}

bool ZentMergeDirectory(const String* dest, const String* src, bool overwrite) {
  StringUtf8 destUtf8;
  StringUtf8 srcUtf8;
  if (!ConvertPaths("ZentMergeDirectory", dest, src, &destUtf8, &srcUtf8)) return false;
  return ZentMergeDirectory(destUtf8.Get(), srcUtf8.Get(), overwrite);
}

}  // namespace Zent
