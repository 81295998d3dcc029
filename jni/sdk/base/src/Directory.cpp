/*
 * Creates, deletes and measures directory trees over the POSIX calls. The walks share a pattern:
 * open a level, skip the dot entries, build each child's path, lstat it, then handle a file in
 * place or recurse into a directory. As lstat does not follow links, a symbolic link inside a tree
 * counts as a file and is not entered. The RemoveDirectory overloads all end in RemoveTree. Each
 * level keeps its directory stream open while deeper ones run, so depth costs descriptors.
 */
#include "base/Directory.h"

#include <android/log.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "PathText.h"
#include "base/Error.h"
#include "base/String.h"

namespace Zent {

namespace {

const char kTag[] = "ZentBase_Directory";

#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, kTag, __VA_ARGS__)

// One more than 4294967295, the largest 32-bit value, so a size that reaches it does not fit the
// unsigned int result.
constexpr uint64_t k4GiB = 1ULL << 32;

// Opens a directory without following a symbolic link at its own path, so a walk
// never leaves the tree it was given.
DIR* OpenNoFollow(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor and closedir releases it; on failure it must be
  // closed here.
  DIR* dir = fdopendir(fd);
  if (!dir) close(fd);
  return dir;
}

bool IsDotOrDotDot(const char* name) {
  // Each test guards the next, so a short name is not read past its terminator. Names such as
  // .cache or ..x count as real entries.
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string Child(const char* dir, const char* name) {
  std::string path(dir);
  path += '/';
  path += name;
  return path;
}

// The tree removal behind the three RemoveDirectory forms. *removed gets the sizes
// of the files this call and its subdirectories unlinked.
bool RemoveTree(const char* path, uint64_t* removed) {
  DIR* dir = OpenNoFollow(path);
  if (!dir) {
    if (IsBuildTypeEngMode()) LOGE("RemoveDirectory - Fail opendir [%s]", path);
    ZENT_NATIVE_ERROR(kTag, E_IO);
    return false;
  }
  while (struct dirent* entry = readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    std::string child = Child(path, entry->d_name);
    struct stat st;
    if (lstat(child.c_str(), &st) != 0) {
      ZENT_NATIVE_ERROR(kTag, E_IO);
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      // Files and symbolic links alike: a link goes, its target stays.
      if (unlink(child.c_str()) != 0) {
        if (IsBuildTypeEngMode()) LOGE("RemoveDirectory - Fail unlink [%s]", child.c_str());
        break;
      }
      *removed += static_cast<uint64_t>(st.st_size);
      continue;
    }
    uint64_t below = 0;
    if (!RemoveTree(child.c_str(), &below)) {
      if (IsBuildTypeEngMode()) LOGE("RemoveDirectory - Fail RemoveDirectory [%s]", child.c_str());
      break;
    }
    *removed += below;
  }
  closedir(dir);
  // The breaks above set no flag. An entry left behind makes rmdir fail because the directory is
  // not empty, and that turns the result false here and in the levels above.
  if (rmdir(path) != 0) {
    ZENT_NATIVE_ERROR(kTag, E_IO);
    if (IsBuildTypeEngMode()) LOGE("RemoveDirectory - Fail rmdir [%s]", path);
    return false;
  }
  return true;
}

// GetDirectorySize's walks open each level and stat each entry alike, logging a
// failure and recording 11 (open) or 8 (stat).
DIR* OpenSizeLevel(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) {
    LOGE("GetDirectorySize - Fail opendir [%s]. errno = %d", path, errno);
    ZENT_NATIVE_ERROR(kTag, E_IO);
  }
  return dir;
}

bool StatSizeEntry(const std::string& child, struct stat* st) {
  if (lstat(child.c_str(), st) != 0) {
    LOGE("GetDirectorySize - Fail to get the file status. errno = %d", errno);
    ZENT_NATIVE_ERROR(kTag, E_INVALID_STATE);
    return false;
  }
  return true;
}

// GetDirectorySize's walk, in 64 bits. Failures below the top are logged and the
// walk goes on with what it could measure, except a file of 4 GiB or more, which
// sets *tooBig and ends every level.
uint64_t SizeWalk(const char* path, bool* tooBig) {
  DIR* dir = OpenSizeLevel(path);
  if (!dir) return 0;
  uint64_t total = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    std::string child = Child(path, entry->d_name);
    struct stat st;
    // A failed stat ends only this level: the sum so far goes back and the parent continues with
    // its next entry.
    if (!StatSizeEntry(child, &st)) break;
    if (!S_ISDIR(st.st_mode)) {
      if (static_cast<uint64_t>(st.st_size) >= k4GiB) {
        LOGE("GetDirectorySize - [%s] is bigger than 4GB.", child.c_str());
        *tooBig = true;
        break;
      }
      total += static_cast<uint64_t>(st.st_size);
      continue;
    }
    uint64_t below = SizeWalk(child.c_str(), tooBig);
    // All levels share the flag, so one huge file unwinds the whole walk while each level still
    // reaches its closedir.
    if (*tooBig) {
      LOGE("GetDirectorySize - Fail __GetDirectorySize [%s]", child.c_str());
      break;
    }
    total += below;
  }
  closedir(dir);
  return total;
}

// The 64-bit walk: stops at the first directory or entry that cannot be read.
bool SizeWalk64(const char* path, uint64_t* total) {
  DIR* dir = OpenSizeLevel(path);
  if (!dir) return false;
  bool ok = true;
  while (struct dirent* entry = readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    std::string child = Child(path, entry->d_name);
    struct stat st;
    if (!StatSizeEntry(child, &st)) {
      ok = false;
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      *total += static_cast<uint64_t>(st.st_size);
    } else if (!SizeWalk64(child.c_str(), total)) {
      ok = false;
      break;
    }
  }
  closedir(dir);
  return ok;
}

}  // namespace

Directory::Directory() {}

Directory::~Directory() {}

bool Directory::Construct(const String*) { return true; }

int Directory::MakeDirectory(const String* path) {
  if (!path) {
    Error::SetError(E_INVALID_ARG);
    return -1;
  }
  PathText text(path);
  if (text.size() <= 0) {
    Error::SetError(E_INVALID_ARG);
    return -1;
  }
  if (!text.text()) {
    Error::SetError(E_OUT_OF_MEMORY);
    return -1;
  }
  // The process umask clears bits from 0777. A failure here shows only as -1 and errno, without
  // SetError.
  return mkdir(text.text(), 0777);
}

int Directory::MakeDirectory(const char* path) {
  if (!path) return -1;
  return mkdir(path, 0777);
}

bool Directory::MakeDirectoryIfMissing(const char* path) {
  if (!path) return false;
  // Trying mkdir before looking means a directory that another process creates meanwhile still
  // counts as success. Missing parents are not created and give false.
  if (mkdir(path, 0777) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  if (stat(path, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  // Puts back the reason for the refusal, since stat may have changed errno.
  errno = EEXIST;
  return false;
}

bool Directory::RemoveDirectory(const char* path) {
  uint64_t removed = 0;
  return RemoveDirectory(path, &removed);
}

bool Directory::RemoveDirectory(const String* path) {
  PathText text(path);
  if (text.size() <= 0) {
    ZENT_NATIVE_ERROR(kTag, E_INVALID_ARG);
    return false;
  }
  if (!text.text()) {
    ZENT_NATIVE_ERROR(kTag, E_OUT_OF_MEMORY);
    return false;
  }
  return RemoveDirectory(text.text());
}

bool Directory::RemoveDirectory(const char* path, unsigned int* removedBytes) {
  uint64_t removed = 0;
  bool ok = RemoveDirectory(path, &removed);
  if (removedBytes) {
    // Adds to the caller's running count in 64 bits and caps it: 4294967000 plus 1000 is
    // 4294968000, stored as 4294967295 instead of wrapping to 704.
    uint64_t sum = *removedBytes + removed;
    *removedBytes = sum > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<unsigned int>(sum);
  }
  return ok;
}

bool Directory::RemoveDirectory(const char* path, uint64_t* removedBytes) {
  if (!path) {
    ZENT_NATIVE_ERROR(kTag, E_INVALID_ARG);
    return false;
  }
  uint64_t removed = 0;
  bool ok = RemoveTree(path, &removed);
  // The caller must initialise the count, as this adds to it, even when the removal stopped
  // partway.
  if (removedBytes) *removedBytes += removed;
  return ok;
}

int Directory::RemoveDir(const char* path, bool recursive, bool removeTop) {
  if (!path) return -1;
  DIR* dir = OpenNoFollow(path);
  if (!dir) return -1;
  int result = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    std::string child = Child(path, entry->d_name);
    struct stat st;
    if (lstat(child.c_str(), &st) != 0) {
      result = -1;
    } else if (!S_ISDIR(st.st_mode)) {
      result = unlink(child.c_str());
    } else {
      // Without recursive, a subdirectory is a failure, though files met before it are already
      // gone. removeTop passes down unchanged, so with false the files go but nested directories
      // stay.
      result = recursive ? RemoveDir(child.c_str(), true, removeTop) : -1;
    }
    if (result != 0) break;
  }
  closedir(dir);
  if (result != 0) return result;
  return removeTop ? rmdir(path) : 0;
}

// Returns 0 both for an empty tree and for a top directory that cannot be opened, so 0 does not
// prove success.
unsigned int Directory::GetDirectorySize(const char* path) {
  if (!path) {
    ZENT_NATIVE_ERROR(kTag, E_INVALID_ARG);
    return 0;
  }
  bool tooBig = false;
  uint64_t total = SizeWalk(path, &tooBig);
  // One limit, two checks: a single file of 4 GiB sets the flag, while two files of 3 GiB each
  // pass it and are caught by their 6 GiB sum.
  if (tooBig) return 0xFFFFFFFFU;
  if (total >= k4GiB) {
    LOGE("GetDirectorySize - [%s] is bigger than 4GB.", path);
    return 0xFFFFFFFFU;
  }
  return static_cast<unsigned int>(total);
}

bool Directory::GetDirectorySize(const char* path, uint64_t* size) {
  if (!path || !size) {
    ZENT_NATIVE_ERROR(kTag, E_INVALID_ARG);
    return false;
  }
  *size = 0;
  // The walk only adds, hence the zero above. On false, *size holds the part summed before the
  // stop.
  return SizeWalk64(path, size);
}

}  // namespace Zent
