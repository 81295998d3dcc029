/*
 * Measures the cache folders directly under a directory and deletes the least recently accessed
 * ones. Both public functions walk the directory the same way: skip the dot entries, build the
 * full path, lstat it and keep real folders. Measuring prefers the size recorded in a folder and
 * falls back to adding up its files; trimming first gathers candidates, then sorts them by access
 * time, then removes them until enough bytes are freed. Sums stop at kSizeUnlimited, so a huge
 * cache cannot look small.
 */
#include "SdkCacheDirectory.h"

#include <android/log.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "SdkLog.h"
#include "base/Directory.h"
#include "base/Error.h"
#include "content/ModelText.h"

namespace Zent {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDotEntry(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// The sum is formed in 64 bits, so it can pass the 32-bit limit before it is compared. 0xFFFFFFF0
// + 0x20 gives 0x100000010, which is returned as 0xFFFFFFFF.
uint32_t SaturatingAdd(uint32_t a, uint64_t b) {
  uint64_t sum = a + b;
  return sum >= kSizeUnlimited ? kSizeUnlimited : static_cast<uint32_t>(sum);
}

// Reads exactly four bytes of a record as a little-endian value. The result of
// fopen is kept in *openErrno (0 when it opened).
bool ReadRecord(const char* path, uint32_t* value, int* openErrno) {
  *openErrno = 0;
  FILE* in = fopen(path, "rb");
  if (!in) {
    *openErrno = errno;
    return false;
  }
  unsigned char bytes[4];
  size_t got = fread(bytes, 1, sizeof(bytes), in);
  fclose(in);
  // A short record returns false with *openErrno still 0, which lets IsClosedFolder tell it from a
  // file that did not open. The bytes 00 10 00 00 give 4096.
  if (got != sizeof(bytes)) return false;
  *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

uint32_t FolderSize(const char* folder) {
  std::unique_ptr<char[]> sizePath = MakeJoinedPath(folder, "size.dat");
  uint32_t size = 0;
  int openErrno;
  // The recorded size wins without a check against the files. A path that cannot be built, or a
  // missing or short record, leads to the slower count below.
  if (sizePath && ReadRecord(sizePath.get(), &size, &openErrno)) return size;
  return Directory::GetDirectorySize(folder);
}

// Whether the folder may be deleted when only closed folders may go. Only a
// missing "state.dat" counts as closed besides a stored 0: any other failure to read
// it keeps the folder, so an I/O error never deletes a live note's cache.
bool IsClosedFolder(const char* folder) {
  std::unique_ptr<char[]> statePath = MakeJoinedPath(folder, "state.dat");
  // Without a path the state is unknown, so the folder is kept.
  if (!statePath) return false;
  uint32_t state = 0;
  int openErrno;
  if (ReadRecord(statePath.get(), &state, &openErrno)) return state == 0;
  if (openErrno != 0) {
    __android_log_print(ANDROID_LOG_WARN, kInitZentSdkTag,
                        "DeleteOldestSubDirectory - Fail to open cache state file. errno = %d",
                        openErrno);
    return openErrno == ENOENT;
  }
  __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                      "DeleteOldestSubDirectory - Fail to read cache state. errno = %d", errno);
  return false;
}

}  // namespace

bool compareNoteDocList(const NoteDocList& a, const NoteDocList& b) { return a.time < b.time; }

uint32_t GetDirectorySize(const char* directory) {
  DirHandle dir(directory ? opendir(directory) : nullptr);
  if (!dir) {
    // With a null directory opendir is not called and errno would be left over from something
    // else, hence EINVAL.
    int err = directory ? errno : EINVAL;
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                        "GetDirectorySize - Fail opendir [%s]. errno = %d",
                        directory ? directory : "", err);
    Error::SetError(E_IO);
    return 0;
  }
  uint32_t total = 0;
  while (struct dirent* entry = readdir(dir.get())) {
    if (IsDotEntry(entry->d_name)) continue;
    std::unique_ptr<char[]> path = MakeJoinedPath(directory, entry->d_name);
    if (!path) continue;
    struct stat status;
    if (lstat(path.get(), &status) != 0) {
      __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                          "GetDirectorySize - Fail get the file status. errno = %d", errno);
      Error::SetError(E_INVALID_STATE);
      return total;
    }
    if (!S_ISDIR(status.st_mode)) continue;
    uint32_t size = FolderSize(path.get());
    // Nothing can raise the sum further, so the remaining folders need not be examined.
    if (size == kSizeUnlimited) {
      total = kSizeUnlimited;
      break;
    }
    total = SaturatingAdd(total, size);
  }
  __android_log_print(ANDROID_LOG_DEBUG, kInitZentSdkTag, "Total Zent SDK Directory Size = %d",
                      static_cast<int>(total));
  return total;
}

int DeleteOldestSubDirectory(const char* directory, bool anyState, uint32_t target,
                             uint32_t* freed) {
  DirHandle dir(directory ? opendir(directory) : nullptr);
  if (!dir) {
    int err = directory ? errno : EINVAL;
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                        "DeleteOldestSubDirectory - Fail opendir [%s], errno = %d",
                        directory ? directory : "", err);
    Error::SetError(E_IO);
    return 2;
  }
  // Candidates are gathered completely before the first deletion, both to sort them and to avoid
  // removing entries from a directory that is still being read.
  std::vector<NoteDocList> candidates;
  while (struct dirent* entry = readdir(dir.get())) {
    if (IsDotEntry(entry->d_name)) continue;
    std::unique_ptr<char[]> path = MakeJoinedPath(directory, entry->d_name);
    if (!path) continue;
    struct stat status;
    if (lstat(path.get(), &status) != 0) {
      __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                          "DeleteOldestSubDirectory - Fail get the file status. errno = %d", errno);
      Error::SetError(E_INVALID_STATE);
      break;
    }
    if (!S_ISDIR(status.st_mode)) continue;
    // The state file is read only when the state matters; with anyState each real folder
    // qualifies.
    if (!anyState && !IsClosedFolder(path.get())) continue;
    // The path is copied into the candidate because the buffer is released at the end of this
    // pass.
    candidates.push_back(NoteDocList{path.get(), static_cast<int64_t>(status.st_atim.tv_sec)});
  }
  dir.reset();

  // Access times are whole seconds, so ties are likely; the stable sort keeps tied folders in the
  // order in which they were read.
  std::stable_sort(candidates.begin(), candidates.end(), compareNoteDocList);
  uint32_t total = 0;
  if (freed) *freed = 0;
  for (const NoteDocList& candidate : candidates) {
    uint64_t removed = 0;
    bool ok = Directory::RemoveDirectory(candidate.path.c_str(), &removed);
    // Added before ok is tested, so bytes freed by a removal that failed halfway are still
    // reported.
    total = SaturatingAdd(total, removed);
    if (freed) *freed = total;
    if (!ok) return 2;
    // Tested after each removal, so the total may pass the target. With target 100 and folders of
    // 60, 30 and 50 bytes, all three go and 140 is reported.
    if (total >= target) break;
  }
  return 0;
}

}  // namespace Zent
