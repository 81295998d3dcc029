// Builds cache folders for the start-up and trimming tests: records, files of a
// given size (sparse, so large sizes cost nothing) and access times set with
// utimensat (mounts may not update them on reads).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/temp_dir.h>

#include <algorithm>
#include <string>

namespace zent_test_cache {

inline void WriteLittleEndian(const std::string& path, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes, 4), 4);
  close(fd);
}

// A file of exactly size bytes (a hole).
inline void MakeSizedFile(const std::string& path, int64_t size) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

inline void MakeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << path; }

// A closed cache folder (no "state.dat") of exactly total bytes, with a "size.dat"
// telling that size, so that measuring never reads the folder itself.
inline void MakeClosedFolderOfSize(const std::string& path, uint32_t total) {
  MakeFolder(path);
  WriteLittleEndian(path + "/size.dat", total);
  if (total > 4) MakeSizedFile(path + "/data", static_cast<int64_t>(total) - 4);
}

inline void SetAccessTime(const std::string& path, int64_t seconds) {
  ASSERT_EQ(static_cast<int64_t>(static_cast<time_t>(seconds)), seconds) << "time_t cannot hold it";
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {UTIME_OMIT, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Nested folders of names of up to 250 bytes below base, made until the path is
// exactly length bytes (below PATH_MAX); returns that path.
inline std::string MakeFolderPathOfLength(const std::string& base, size_t length) {
  std::string path = base;
  while (path.size() < length) {
    path += "/" + std::string(std::min<size_t>(250, length - path.size() - 1), 'L');
    EXPECT_EQ(mkdir(path.c_str(), 0777), 0) << path.size();
  }
  return path;
}

// A chain of depth folders with 250-byte names below folder, made relative to each
// parent, so that the chain may reach past PATH_MAX, where a walk that builds whole
// paths can no longer examine its entries.
inline void MakeDeepChainAt(const std::string& folder, int depth) {
  int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(parent, 0) << folder;
  const std::string name(250, 'D');
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(parent, name.c_str(), 0777), 0) << i;
    int child = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(parent);
    ASSERT_GE(child, 0) << i;
    parent = child;
  }
  close(parent);
}

using zent_test::Exists;

}  // namespace zent_test_cache
