// The folder walk both zip readers share: every missing folder of a path made in
// turn, a missing parent (here a link that points nowhere) ending it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/temp_dir.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ArchiveExtract.h"

namespace {

std::vector<std::string> g_made;
std::vector<std::string> g_missing;

int MakeFolder(const char* path) {
  g_made.push_back(path);
  return mkdir(path, 0755);
}

void MissingParent(const char* prefix, int error) {
  g_missing.push_back(std::string(prefix) + " " + std::to_string(error));
}

TEST(MakeArchiveFoldersTest, MakesEveryMissingFolderAndStopsAtAMissingParent) {
  zent_test::TempDir tmp;
  ASSERT_EQ(symlink(tmp.Sub("nowhere").c_str(), tmp.Sub("dangling").c_str()), 0);
  tmp.WriteFile("file", "x");
  struct Case {
    std::string path;
    int result;
    std::vector<std::string> folders;  // below tmp, that exist afterwards
    bool missing;
  };
  const std::vector<Case> cases = {
      {"", 0, {}, false},
      {tmp.Sub("a/b/c/"), 1, {"a", "a/b", "a/b/c"}, false},
      {tmp.Sub("a/b"), 1, {"a/b"}, false},  // already there
      // Made at once when it can be; otherwise cut at either separator too.
      {tmp.Sub("v\\w"), 1, {"v\\w"}, false},
      {tmp.Sub("w\\x/y"), 1, {"w", "w\\x", "w\\x/y"}, false},
      {tmp.Sub("dangling/d"), 0, {}, true},
      {tmp.Sub("file/f"), 1, {}, false},  // not a missing parent: passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t missingBefore = g_missing.size();
    EXPECT_EQ(Zent::MakeArchiveFolders(c.path.c_str(), MakeFolder, MissingParent), c.result);
    for (const std::string& f : c.folders)
      EXPECT_TRUE(std::filesystem::is_directory(tmp.Sub(f))) << f;
    EXPECT_EQ(g_missing.size() - missingBefore, c.missing ? 1u : 0u);
  }
  // The prefix that could not be made, with ENOENT.
  EXPECT_EQ(g_missing, std::vector<std::string>{tmp.Sub("dangling/d") + " 2"});
  EXPECT_EQ(Zent::MakeArchiveFolders(nullptr, MakeFolder), 0);
  // A path made at once takes one call.
  g_made.clear();
  EXPECT_EQ(Zent::MakeArchiveFolders(tmp.Sub("one/").c_str(), MakeFolder), 1);
  EXPECT_EQ(g_made, std::vector<std::string>{tmp.Sub("one")});
}

}  // namespace
