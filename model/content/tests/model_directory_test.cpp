/*
 * Runs recursive delete, copy and merge on real folders and checks what is left on disk. A typical
 * test fills a fresh TempDir, calls one of the three operations and inspects the result; failure
 * tests also compare the Error code and the captured log lines. The Error code outlives a call, so
 * it is set to 0 first where a code is checked, and a LogCapture has to exist before the call
 * whose messages it must hold. MakeTree and ExpectTree are a pair: a change to one needs the same
 * change in the other.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <string>

#include "base/Error.h"
#include "base/String.h"
#include "content/ModelDirectory.h"

namespace Zent {
namespace {

using zent_test::Exists;

// Uses lstat because it reports on the link itself; stat would follow the link and describe its
// target, and S_ISLNK could then never hold. A path that does not exist gives false.
bool IsLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// src/a.txt, src/sub/b.bin, src/sub/deeper/c, src/empty/
void MakeTree(const zent_test::TempDir& dir, const std::string& root) {
  dir.WriteFile(root + "/a.txt", "alpha");
  // The length is passed because the content starts with a NUL byte: built from a bare C string it
  // would be empty, and a copy that stops at NUL would go unnoticed.
  dir.WriteFile(root + "/sub/b.bin", std::string("\0\1\2", 3));
  dir.WriteFile(root + "/sub/deeper/c", "charlie");
  mkdir(dir.Sub(root + "/empty").c_str(), 0777);
}

// Looks only for the entries MakeTree makes and ignores others, so it also passes for a
// destination that already held a file of its own, such as dest/mine.
void ExpectTree(const zent_test::TempDir& dir, const std::string& root) {
  EXPECT_EQ(zent_test::ReadFile(dir.Sub(root + "/a.txt")), "alpha");
  EXPECT_EQ(zent_test::ReadFile(dir.Sub(root + "/sub/b.bin")), std::string("\0\1\2", 3));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub(root + "/sub/deeper/c")), "charlie");
  EXPECT_TRUE(Exists(dir.Sub(root + "/empty")));
}

TEST(DeleteDirectoryTest, RemovesTheTreeButNotWhatLinksPointTo) {
  zent_test::TempDir dir;
  MakeTree(dir, "tree");
  dir.WriteFile("outside/keep.txt", "keep");
  // One link leads to a folder and one to a file. If the walk followed dirlink it would reach
  // outside/keep.txt and delete it, so the links themselves must go while their targets stay.
  ASSERT_EQ(symlink(dir.Sub("outside").c_str(), dir.Sub("tree/sub/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(dir.Sub("outside/keep.txt").c_str(), dir.Sub("tree/filelink").c_str()), 0);

  EXPECT_TRUE(DeleteDirectory(dir.Sub("tree").c_str()));
  EXPECT_FALSE(Exists(dir.Sub("tree")));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("outside/keep.txt")), "keep");
}

TEST(DeleteDirectoryTest, ALinkGivenAsTheTopIsNotEntered) {
  zent_test::TempDir dir;
  dir.WriteFile("outside/keep.txt", "keep");
  ASSERT_EQ(symlink(dir.Sub("outside").c_str(), dir.Sub("link").c_str()), 0);
  zent_test::LogCapture log;
  EXPECT_FALSE(DeleteDirectory(dir.Sub("link").c_str()));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("outside/keep.txt")), "keep");
}

TEST(DeleteDirectoryTest, MissingDirectoryFailsWithItsMessage) {
  zent_test::TempDir dir;
  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_FALSE(DeleteDirectory(dir.Sub("missing").c_str()));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Has("DeleteDirectory - Fail opendir [" + dir.Sub("missing") + "]. errno = 2",
                      "Model_Common"));
  Error::SetError(0);
  EXPECT_FALSE(DeleteDirectory(nullptr));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
}

TEST(DeleteDirectoryTest, AnEntryPastPathMaxStopsTheWalk) {
  // A chain of folders made relative to each parent reaches past PATH_MAX, where the
  // walk can no longer examine its entries: each level then fails its rmdir.
  zent_test::TempDir dir;
  const std::string top = dir.Sub("top");
  ASSERT_EQ(mkdir(top.c_str(), 0777), 0);
  // A single name may have at most 255 bytes, so 250 is allowed. Seventeen levels add 17 * 251 =
  // 4267 characters with their slashes, more than the 4096 of PATH_MAX.
  const std::string name(250, 'D');
  int parent = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  // mkdirat and openat take a name relative to the open parent, so the kernel never gets the whole
  // path; mkdir on the full path would fail near the bottom. A failed openat leaves parent at -1,
  // which ends the loop and is then caught by the assertion after it.
  for (int i = 0; i < 17 && parent >= 0; ++i) {
    ASSERT_EQ(mkdirat(parent, name.c_str(), 0777), 0);
    int child = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(parent);
    parent = child;
  }
  ASSERT_GE(parent, 0);
  close(parent);

  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_FALSE(DeleteDirectory(top.c_str()));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(
      log.Has("DeleteDirectory - Fail DeleteDirectory [" + top + "/" + name + "]", "Model_Common"));
  // errno 39 is ENOTEMPTY: the first folder of the chain is still inside top, so rmdir cannot
  // remove it.
  EXPECT_TRUE(log.Has("DeleteDirectory - Fail rmdir [" + top + "]. errno = 39", "Model_Common"));
  EXPECT_TRUE(Exists(top + "/" + name));
}

TEST(CopyDirectoryTest, CopiesTheWholeTree) {
  zent_test::TempDir dir;
  MakeTree(dir, "src");
  ASSERT_TRUE(ZentCopyDirectory(dir.Sub("dest").c_str(), dir.Sub("src").c_str(), false));
  ExpectTree(dir, "dest");
  ExpectTree(dir, "src");

  // The String overload gets a destination of its own, since dest now exists and a copy with false
  // as last argument would be refused.
  String dest;
  String src;
  dest.Construct(dir.Sub("dest2").c_str());
  src.Construct(dir.Sub("src").c_str());
  ASSERT_TRUE(ZentCopyDirectory(&dest, &src, false));
  ExpectTree(dir, "dest2");
}

TEST(CopyDirectoryTest, LinksAreNeitherFollowedNorCopied) {
  zent_test::TempDir dir;
  dir.WriteFile("src/real", "real");
  dir.WriteFile("secret/s", "secret");
  ASSERT_EQ(symlink(dir.Sub("secret").c_str(), dir.Sub("src/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(dir.Sub("secret/s").c_str(), dir.Sub("src/filelink").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.Sub("src/pipe").c_str(), 0600), 0);  // reading it would block

  ASSERT_TRUE(ZentCopyDirectory(dir.Sub("dest").c_str(), dir.Sub("src").c_str(), false));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("dest/real")), "real");
  EXPECT_FALSE(Exists(dir.Sub("dest/dirlink")));
  EXPECT_FALSE(Exists(dir.Sub("dest/filelink")));
  EXPECT_FALSE(Exists(dir.Sub("dest/pipe")));
}

TEST(CopyDirectoryTest, SamePathTouchesNothing) {
  zent_test::TempDir dir;
  // x is never created, yet both calls succeed, so equal paths are answered before the source is
  // opened; otherwise a missing source makes both functions fail, as MissingSourceIsLogged shows.
  EXPECT_TRUE(ZentCopyDirectory(dir.Sub("x").c_str(), dir.Sub("x").c_str(), false));
  EXPECT_TRUE(ZentMergeDirectory(dir.Sub("x").c_str(), dir.Sub("x").c_str(), true));
  EXPECT_FALSE(Exists(dir.Sub("x")));
}

TEST(CopyDirectoryTest, ExistingDestinationNeedsAllowExisting) {
  zent_test::TempDir dir;
  MakeTree(dir, "src");
  dir.WriteFile("dest/mine", "mine");

  Error::SetError(0);
  EXPECT_FALSE(ZentCopyDirectory(dir.Sub("dest").c_str(), dir.Sub("src").c_str(), false));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_FALSE(Exists(dir.Sub("dest/a.txt")));

  ASSERT_TRUE(ZentCopyDirectory(dir.Sub("dest").c_str(), dir.Sub("src").c_str(), true));
  ExpectTree(dir, "dest");
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("dest/mine")), "mine");
}

TEST(CopyDirectoryTest, FailedCopyKeepsADestinationThatExistedBefore) {
  zent_test::TempDir dir;
  dir.WriteFile("src/a", "a");
  dir.WriteFile("src/b", "b");
  dir.WriteFile("dest/mine", "mine");
  // A folder where the copy of "b" must go makes that copy fail.
  mkdir(dir.Sub("dest/b").c_str(), 0777);
  zent_test::LogCapture log;
  // Folder order is not fixed, so a may or may not have been copied before b fails; the test
  // therefore checks only the message and that the earlier content survives. Removing dest after
  // the failure would lose mine, which this call did not make.
  EXPECT_FALSE(ZentCopyDirectory(dir.Sub("dest").c_str(), dir.Sub("src").c_str(), true));
  EXPECT_TRUE(
      log.Has("ZentCopyDirectory - Fail to copy file [" + dir.Sub("src/b") + "]", "Model_Common"));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("dest/mine")), "mine");
}

// Makes a chain of nested folders with 250-byte names below base, with a file at
// the bottom; returns the chain relative to base.
std::string MakeDeepChain(const std::string& base, int depth) {
  // The checks below use EXPECT because ASSERT returns without a value and would not compile in a
  // function that returns a string.
  std::string relative;
  std::string path = base;
  for (int i = 0; i < depth; ++i) {
    std::string name(250, static_cast<char>('a' + i));
    path += "/" + name;
    relative += "/" + name;
    EXPECT_EQ(mkdir(path.c_str(), 0777), 0) << i;
  }
  int fd = open((path + "/f").c_str(), O_CREAT | O_WRONLY, 0644);
  EXPECT_GE(fd, 0);
  close(fd);
  return relative;
}

TEST(CopyDirectoryTest, FailedCopyRemovesTheDestinationItMade) {
  // The source chain fits PATH_MAX; the same chain under the longer destination does
  // not, so the copy fails deep inside a destination made by this call.
  zent_test::TempDir dir;
  mkdir(dir.Sub("s").c_str(), 0777);
  // A level costs 251 characters, name and slash. With a temporary path of 20 characters, (4000 -
  // 20) / 251 gives 15 levels, so the source chain ends at 20 + 2 + 15 * 251 = 3787, within 4096.
  // The destination puts 502 characters where the source has 2 and would reach 4287.
  const int depth = (4000 - static_cast<int>(dir.path().size())) / 251;
  MakeDeepChain(dir.Sub("s"), depth);
  const std::string parent = dir.Sub(std::string(250, 'P'));
  ASSERT_EQ(mkdir(parent.c_str(), 0777), 0);
  // Only parent exists beforehand; dest is left for the call to make, since a folder made by the
  // call is what it must remove on failure.
  const std::string dest = parent + "/" + std::string(250, 'Q');

  zent_test::LogCapture log;
  EXPECT_FALSE(ZentCopyDirectory(dest.c_str(), dir.Sub("s").c_str(), false));
  EXPECT_TRUE(log.Contains("ZentCopyDirectory - Fail to copy directory ["));
  EXPECT_FALSE(Exists(dest));
}

TEST(CopyDirectoryTest, InvalidStringPathsAreLogged) {
  zent_test::TempDir dir;
  String good;
  good.Construct(dir.path().c_str());
  String unconstructed;
  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_FALSE(ZentCopyDirectory(&unconstructed, &good, false));
  EXPECT_FALSE(ZentCopyDirectory(&good, nullptr, false));
  EXPECT_FALSE(ZentMergeDirectory(nullptr, &good, false));
  EXPECT_FALSE(ZentMergeDirectory(&good, &unconstructed, false));
  // The String overloads only log here and leave the Error code at 0, unlike a null char path
  // given to DeleteDirectory, which sets E_INVALID_ARG.
  EXPECT_EQ(Error::GetError(), 0u);
  EXPECT_TRUE(log.Has("ZentCopyDirectory - dest is invalid.", "Model_Common"));
  EXPECT_TRUE(log.Has("ZentCopyDirectory - src is invalid.", "Model_Common"));
  EXPECT_TRUE(log.Has("ZentMergeDirectory - dest is invalid.", "Model_Common"));
  EXPECT_TRUE(log.Has("ZentMergeDirectory - src is invalid.", "Model_Common"));
}

TEST(CopyDirectoryTest, MissingSourceIsLogged) {
  zent_test::TempDir dir;
  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_FALSE(ZentCopyDirectory(dir.Sub("d").c_str(), dir.Sub("none").c_str(), false));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Has("ZentCopyDirectory - Fail opendir [" + dir.Sub("none") + "], errno = [2]",
                      "Model_Common"));
  // Reset again, or the E_IO left by the copy would satisfy the check on the merge.
  Error::SetError(0);
  EXPECT_FALSE(ZentMergeDirectory(dir.Sub("m").c_str(), dir.Sub("none").c_str(), false));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Has("ZentMergeDirectory - Fail opendir [" + dir.Sub("none") + "], errno = [2]",
                      "Model_Common"));
}

TEST(MergeDirectoryTest, MovesFilesIntoANewDestination) {
  zent_test::TempDir dir;
  MakeTree(dir, "src");
  ASSERT_TRUE(ZentMergeDirectory(dir.Sub("dest").c_str(), dir.Sub("src").c_str(), false));
  ExpectTree(dir, "dest");
  // The source keeps its folders, not its files.
  EXPECT_TRUE(Exists(dir.Sub("src/sub/deeper")));
  EXPECT_FALSE(Exists(dir.Sub("src/a.txt")));
  EXPECT_FALSE(Exists(dir.Sub("src/sub/deeper/c")));
}

TEST(MergeDirectoryTest, ExistingFilesStayUnlessOverwrite) {
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    // Each pass needs new folders because the merge moves files out of src.
    zent_test::TempDir dir;
    dir.WriteFile("src/same", "new");
    dir.WriteFile("src/sub/same", "new inner");
    dir.WriteFile("src/only", "only");
    dir.WriteFile("dest/same", "old");
    dir.WriteFile("dest/sub/same", "old inner");

    String dest;
    String src;
    dest.Construct(dir.Sub("dest").c_str());
    src.Construct(dir.Sub("src").c_str());
    ASSERT_TRUE(ZentMergeDirectory(&dest, &src, overwrite));
    EXPECT_EQ(zent_test::ReadFile(dir.Sub("dest/only")), "only");
    EXPECT_EQ(zent_test::ReadFile(dir.Sub("dest/same")), overwrite ? "new" : "old");
    EXPECT_EQ(zent_test::ReadFile(dir.Sub("dest/sub/same")), overwrite ? "new inner" : "old inner");
    // A file that lost to an existing one stays in the source: without overwrite src/same remains,
    // with it the file has moved and is gone.
    EXPECT_EQ(Exists(dir.Sub("src/same")), !overwrite);
    EXPECT_EQ(Exists(dir.Sub("src/sub/same")), !overwrite);
  }
}

TEST(MergeDirectoryTest, LinksMoveAsLinks) {
  zent_test::TempDir dir;
  dir.WriteFile("outside/keep", "keep");
  mkdir(dir.Sub("src").c_str(), 0777);
  ASSERT_EQ(symlink(dir.Sub("outside").c_str(), dir.Sub("src/link").c_str()), 0);
  ASSERT_TRUE(ZentMergeDirectory(dir.Sub("dest").c_str(), dir.Sub("src").c_str(), false));
  EXPECT_TRUE(IsLink(dir.Sub("dest/link")));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("outside/keep")), "keep");
  EXPECT_FALSE(Exists(dir.Sub("dest/keep")));
}

TEST(MergeDirectoryTest, FailuresStopTheMerge) {
  zent_test::TempDir dir;
  dir.WriteFile("src/sub/f", "f");
  dir.WriteFile("notadir", "x");
  zent_test::LogCapture log;
  Error::SetError(0);
  // A file stands where the destination folder must be made.
  EXPECT_FALSE(ZentMergeDirectory(dir.Sub("notadir/dest").c_str(), dir.Sub("src").c_str(), false));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Has(
      "ZentMergeDirectory - Fail to make directory [" + dir.Sub("notadir/dest") + "], errno = [20]",
      "Model_Common"));

  // With overwrite, a folder in dest where a file must go cannot be unlinked.
  dir.WriteFile("src2/clash", "c");
  mkdir(dir.Sub("dest2").c_str(), 0777);
  mkdir(dir.Sub("dest2/clash").c_str(), 0777);
  // Only a failed mkdir, opendir or stat records a code; a failed unlink or rename
  // does not.
  Error::SetError(0);
  EXPECT_FALSE(ZentMergeDirectory(dir.Sub("dest2").c_str(), dir.Sub("src2").c_str(), true));
  EXPECT_EQ(Error::GetError(), 0u);
  EXPECT_TRUE(log.Has("ZentMergeDirectory - Fail to delete file [" + dir.Sub("dest2/clash") + "]",
                      "Model_Common"));

  // A file in dest where a folder must be merged: the moves into it fail.
  dir.WriteFile("src3/sub/f", "f");
  dir.WriteFile("dest3/sub", "a file");
  // The failure is logged twice: for the file that could not be moved and for the folder whose
  // merge therefore failed. The file itself stays in src3.
  EXPECT_FALSE(ZentMergeDirectory(dir.Sub("dest3").c_str(), dir.Sub("src3").c_str(), false));
  EXPECT_EQ(Error::GetError(), 0u);
  EXPECT_TRUE(log.Has("ZentMergeDirectory - Fail to move file [" + dir.Sub("src3/sub/f") + "]",
                      "Model_Common"));
  EXPECT_TRUE(log.Has("ZentMergeDirectory - Fail to merge directory [" + dir.Sub("src3/sub") + "]",
                      "Model_Common"));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("src3/sub/f")), "f");
}

}  // namespace
}  // namespace Zent
