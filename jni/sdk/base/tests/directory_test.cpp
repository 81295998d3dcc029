/*
 * Makes, removes and measures folders in real temporary trees, and checks what a call returns,
 * which code it leaves in the thread's Error store and which lines it logs. That code is sticky,
 * so a test sets it to 0 before the call whose code it reads. Each test builds its own TempDir and
 * shares no files with the others. The log mode, however, belongs to the whole process, so the
 * test that switches it must stay last. The helpers at the top build what ordinary writes cannot:
 * files of several GiB and paths too long for the system to accept.
 */
#include "base/Directory.h"

#include <android/log.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <functional>
#include <string>

#include "base/Error.h"
#include "base/String.h"

using Zent::Directory;
using Zent::Error;

namespace {

using zent_test::Exists;

// A sparse file of the given size: no disk space is used. Sizes reach past 4 GiB,
// on 32-bit targets too (the build asks for 64-bit file offsets).
static_assert(sizeof(off_t) == 8, "the sparse files need 64-bit file offsets");
// ASSERT macros return from the function they stand in, so this must return void. A failure ends
// the helper only: the calling test carries on, with the failure recorded.
void MakeSparse(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

// Removes name below the folder open as parent, by descriptors, so paths of any
// length go.
void RemoveAt(int parent, const char* name) {
  // O_DIRECTORY refuses plain files and O_NOFOLLOW refuses links, so both end in the branch below
  // and are unlinked themselves. A link's target is never entered.
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    unlinkat(parent, name, 0);
    return;
  }
  // closedir also closes the descriptor behind the stream. The stream therefore gets a duplicate,
  // and fd stays valid for the recursive calls and for the single close below.
  if (DIR* dir = fdopendir(dup(fd))) {
    while (struct dirent* e = readdir(dir)) {
      // Without this test the recursion would enter the same folder again through "." or climb out
      // of the tree through "..".
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) RemoveAt(fd, e->d_name);
    }
    closedir(dir);
  }
  close(fd);
  // With AT_REMOVEDIR this acts as rmdir, which takes empty folders only, so it has to follow the
  // loop.
  unlinkat(parent, name, AT_REMOVEDIR);
}

// Nests folders of 250-letter names below top until a folder's path reaches
// PATH_MAX: its parent can still be opened by path, but it cannot be examined.
void MakeChainPastPathMax(const std::string& top) {
  // 250 letters stay below the usual limit of 255 bytes for one name. Each level adds 251
  // characters with its slash: from a top of 30 characters and a PATH_MAX of 4096, 16 levels give
  // 4046 and the 17th gives 4297, which ends the loop.
  const std::string name(250, 'n');
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string path = top;
  while (path.size() < PATH_MAX) {
    // Only one name is passed, relative to the folder above, so the length of the whole path does
    // not matter here.
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0777), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(fd = next, 0);
    path += "/" + name;
  }
  close(fd);
}

}  // namespace

// The rows run in order and share one folder: "existing" fails because the row before it made "a".
// A refusal by the system or a null char path gives -1 and records nothing, while a null or
// unconstructed String also records 7.
TEST(DirectoryMake, Table) {
  zent_test::TempDir dir;
  Zent::String s, unconstructed;
  ASSERT_TRUE(s.Construct(dir.Sub("viaString").c_str()));
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    unsigned long error;
  };
  const Case cases[] = {
      {"char path", [&] { return Directory::MakeDirectory(dir.Sub("a").c_str()); }, 0, 0},
      {"existing", [&] { return Directory::MakeDirectory(dir.Sub("a").c_str()); }, -1, 0},
      {"missing parent", [&] { return Directory::MakeDirectory(dir.Sub("x/y").c_str()); }, -1, 0},
      {"null char path",
       [&] { return Directory::MakeDirectory(static_cast<const char*>(nullptr)); }, -1, 0},
      {"String path", [&] { return Directory::MakeDirectory(&s); }, 0, 0},
      {"null String",
       [&] { return Directory::MakeDirectory(static_cast<const Zent::String*>(nullptr)); }, -1, 7},
      {"unconstructed String", [&] { return Directory::MakeDirectory(&unconstructed); }, -1, 7},
  };
  for (const auto& c : cases) {
    Error::SetError(0);
    EXPECT_EQ(c.call(), c.result) << c.name;
    EXPECT_EQ(Error::GetError(), c.error) << c.name;
  }
  EXPECT_TRUE(Exists(dir.Sub("viaString")));
  Directory d;
  EXPECT_TRUE(d.Construct(&s));
}

// A folder another thread made first counts as made; anything else in its place
// does not.
TEST(DirectoryMake, IfMissingAcceptsAnExistingDirectoryOnly) {
  zent_test::TempDir dir;
  dir.WriteFile("file", "x");
  struct Case {
    const char* name;
    const char* path;
    bool made;
    int err;
  };
  const std::string fresh = dir.Sub("fresh"), file = dir.Sub("file"), deep = dir.Sub("x/y");
  const Case cases[] = {
      {"fresh", fresh.c_str(), true, 0},
      {"already there", fresh.c_str(), true, 0},
      {"a file in its place", file.c_str(), false, EEXIST},
      {"missing parent", deep.c_str(), false, ENOENT},
      {"null", nullptr, false, 0},
  };
  for (const auto& c : cases) {
    // A successful system call need not reset errno, so a value from an earlier row could
    // otherwise pass for this one's. The second "fresh" row relies on the first having made the
    // folder.
    errno = 0;
    Error::SetError(0);
    EXPECT_EQ(Directory::MakeDirectoryIfMissing(c.path), c.made) << c.name;
    // errno is compared after failures only, and an err of 0 in a failing row, as for null, means
    // that it is not checked.
    if (!c.made && c.err != 0) EXPECT_EQ(errno, c.err) << c.name;
    EXPECT_EQ(Error::GetError(), 0u) << c.name;
  }
}

TEST(DirectoryRemove, NestedTreeAndRemovedBytes) {
  zent_test::TempDir dir;
  dir.WriteFile("t/a.bin", std::string(10, 'a'));
  dir.WriteFile("t/sub/b.bin", std::string(20, 'b'));
  dir.WriteFile("t/sub/deeper/c.bin", std::string(30, 'c'));
  // WriteFile makes the folders on the way to its file, so only a folder without files needs
  // mkdir.
  ASSERT_EQ(mkdir(dir.Sub("t/empty").c_str(), 0777), 0);
  unsigned int removed = 5;  // added to, not replaced
  EXPECT_TRUE(Directory::RemoveDirectory(dir.Sub("t").c_str(), &removed));
  // 5 + 10 + 20 + 30 = 65: folders add nothing of their own, the empty one included.
  EXPECT_EQ(removed, 65u);
  EXPECT_FALSE(Exists(dir.Sub("t")));

  dir.WriteFile("u/x.bin", std::string(7, 'x'));
  uint64_t removed64 = 0;
  EXPECT_TRUE(Directory::RemoveDirectory(dir.Sub("u").c_str(), &removed64));
  EXPECT_EQ(removed64, 7u);

  dir.WriteFile("v/x.bin", "x");
  Zent::String v;
  ASSERT_TRUE(v.Construct(dir.Sub("v").c_str()));
  EXPECT_TRUE(Directory::RemoveDirectory(&v));
  EXPECT_FALSE(Exists(dir.Sub("v")));
}

TEST(DirectoryRemove, MissingDirectoryFailsWithIo) {
  zent_test::TempDir dir;
  std::string path = dir.Sub("missing");
  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_FALSE(Directory::RemoveDirectory(path.c_str()));
  EXPECT_EQ(Error::GetError(), Zent::E_IO);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "ZentBase_Directory");
  EXPECT_EQ(lines[0].text, "RemoveDirectory - Fail opendir [" + path + "]");
  // Only the start is compared, because the line ends in the number of the source line that
  // reported the error.
  EXPECT_EQ(lines[1].text.rfind("@ Native Error 11 : ", 0), 0u);
  Zent::String unconstructed;
  Error::SetError(0);
  EXPECT_FALSE(Directory::RemoveDirectory(&unconstructed));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(DirectoryRemove, SymbolicLinksAreRemovedNeverEntered) {
  zent_test::TempDir dir;
  std::string keptFile = dir.WriteFile("outside/keep.txt", "precious");
  std::string keptDir = dir.Sub("outside");
  dir.WriteFile("tree/own.txt", "mine");
  ASSERT_EQ(symlink(keptDir.c_str(), dir.Sub("tree/linkToDir").c_str()), 0);
  ASSERT_EQ(symlink(keptFile.c_str(), dir.Sub("tree/linkToFile").c_str()), 0);
  // The target does not exist, so a walk that followed links to examine them would get ENOENT
  // here.
  ASSERT_EQ(symlink(dir.Sub("nowhere").c_str(), dir.Sub("tree/dangling").c_str()), 0);
  EXPECT_TRUE(Directory::RemoveDirectory(dir.Sub("tree").c_str()));
  EXPECT_FALSE(Exists(dir.Sub("tree")));
  EXPECT_EQ(zent_test::ReadFile(keptFile), "precious");

  // A link given as the top directory is not followed either.
  ASSERT_EQ(symlink(keptDir.c_str(), dir.Sub("topLink").c_str()), 0);
  EXPECT_FALSE(Directory::RemoveDirectory(dir.Sub("topLink").c_str()));
  EXPECT_EQ(zent_test::ReadFile(keptFile), "precious");
  // RemoveDir reports by number, 0 for success, where RemoveDirectory returns a bool.
  EXPECT_NE(Directory::RemoveDir(dir.Sub("topLink").c_str(), true, true), 0);
  EXPECT_EQ(zent_test::ReadFile(keptFile), "precious");

  dir.WriteFile("tree2/x", "x");
  ASSERT_EQ(symlink(keptDir.c_str(), dir.Sub("tree2/link").c_str()), 0);
  EXPECT_EQ(Directory::RemoveDir(dir.Sub("tree2").c_str(), true, true), 0);
  EXPECT_EQ(zent_test::ReadFile(keptFile), "precious");
}

TEST(DirectoryRemove, PathsLongerThanAFixedBuffer) {
  zent_test::TempDir dir;
  std::string rel = "deep";
  // Four names of 200 letters with their slashes, after "deep", make 4 + 4 x 201 = 808 characters
  // even before the temporary folder's own path. Each single name is still a legal one.
  for (int i = 0; i < 4; ++i) rel += "/" + std::string(200, static_cast<char>('a' + i));
  dir.WriteFile(rel + "/leaf.txt", "leaf");
  ASSERT_GT(dir.Sub(rel).size(), 800u);
  EXPECT_EQ(Directory::GetDirectorySize(dir.Sub("deep").c_str()), 4u);
  EXPECT_TRUE(Directory::RemoveDirectory(dir.Sub("deep").c_str()));
  EXPECT_FALSE(Exists(dir.Sub("deep")));
}

TEST(DirectoryRemoveDir, Flags) {
  zent_test::TempDir dir;
  struct Case {
    const char* name;
    bool recursive;
    bool removeTop;
    bool withSubdir;
    int result;
    bool topRemains;
  };
  const Case cases[] = {
      {"recursive, top", true, true, true, 0, false},
      {"recursive, keep top", true, false, true, 0, true},
      {"flat with subdir fails", false, true, true, -1, true},
      {"flat, files only", false, true, false, 0, false},
  };
  for (const auto& c : cases) {
    // The case name is also the folder name, so no row sees what another left behind.
    std::string top = dir.Sub(c.name);
    dir.WriteFile(std::string(c.name) + "/f", "f");
    if (c.withSubdir) dir.WriteFile(std::string(c.name) + "/sub/g", "g");
    EXPECT_EQ(Directory::RemoveDir(top.c_str(), c.recursive, c.removeTop), c.result) << c.name;
    EXPECT_EQ(Exists(top), c.topRemains) << c.name;
  }
  EXPECT_EQ(Directory::RemoveDir(dir.Sub("missing").c_str(), true, true), -1);
}

TEST(DirectorySize, Table) {
  zent_test::TempDir dir;
  ASSERT_EQ(mkdir(dir.Sub("empty").c_str(), 0777), 0);
  dir.WriteFile("files/a", std::string(100, 'a'));
  dir.WriteFile("files/sub/b", std::string(23, 'b'));
  std::string target = dir.WriteFile("big.bin", std::string(1000, 'z'));
  dir.WriteFile("withLink/own", "12");
  ASSERT_EQ(symlink(target.c_str(), dir.Sub("withLink/link").c_str()), 0);
  // The size of a symbolic link is the length of the path text it stores, hence the length of the
  // string here. Following the link would add the 1000 bytes of big.bin instead.
  uint64_t linkSize = target.size();  // a link counts its own size, not its target's
  struct Case {
    const char* name;
    uint64_t size;
  };
  const Case cases[] = {{"empty", 0}, {"files", 123}, {"withLink", 2 + linkSize}};
  for (const auto& c : cases) {
    Error::SetError(0);
    EXPECT_EQ(Directory::GetDirectorySize(dir.Sub(c.name).c_str()), c.size) << c.name;
    // The size is stored, not added as in the removal counter: the 99 must be gone even for the
    // empty folder.
    uint64_t size64 = 99;
    EXPECT_TRUE(Directory::GetDirectorySize(dir.Sub(c.name).c_str(), &size64)) << c.name;
    EXPECT_EQ(size64, c.size) << c.name;
    EXPECT_EQ(Error::GetError(), 0u) << c.name;
  }
}

TEST(DirectorySize, MissingDirectory) {
  zent_test::TempDir dir;
  std::string path = dir.Sub("missing");
  zent_test::LogCapture log;
  Error::SetError(0);
  // This form returns 0 for an empty folder too, so only the error code tells the two apart. The
  // form with a pointer tells it by its return value.
  EXPECT_EQ(Directory::GetDirectorySize(path.c_str()), 0u);
  EXPECT_EQ(Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(log.Has("GetDirectorySize - Fail opendir [" + path + "]. errno = 2"));
  uint64_t size = 0;
  EXPECT_FALSE(Directory::GetDirectorySize(path.c_str(), &size));
}

TEST(DirectorySize, FourGibibytesAndBeyondIn64Bits) {
  zent_test::TempDir dir;
  // The cases overflow 32 bits in two ways. The single file of 2^32 bytes would wrap to 0, and two
  // files of 3 GiB, each of which fits, add up to 6442450944, which would wrap to a believable
  // 2147483648.
  const off_t k3GiB = 3LL << 30;
  ASSERT_EQ(mkdir(dir.Sub("one").c_str(), 0777), 0);
  MakeSparse(dir.Sub("one/huge"), 1LL << 32);
  ASSERT_EQ(mkdir(dir.Sub("two").c_str(), 0777), 0);
  MakeSparse(dir.Sub("two/a"), k3GiB);
  MakeSparse(dir.Sub("two/b"), k3GiB);
  struct Case {
    const char* name;
    uint64_t size64;
  };
  for (const Case& c : {Case{"one", 1ULL << 32}, Case{"two", 2ULL * k3GiB}}) {
    // A capture for each row keeps the first row's message from satisfying the second row's check.
    zent_test::LogCapture log;
    EXPECT_EQ(Directory::GetDirectorySize(dir.Sub(c.name).c_str()), 0xFFFFFFFFu) << c.name;
    EXPECT_TRUE(log.Contains("is bigger than 4GB.")) << c.name;
    uint64_t size = 0;
    EXPECT_TRUE(Directory::GetDirectorySize(dir.Sub(c.name).c_str(), &size)) << c.name;
    EXPECT_EQ(size, c.size64) << c.name;
  }
  // The removal counter: the 64-bit form is exact, the 32-bit form saturates.
  uint64_t removed64 = 0;
  unsigned int removed32 = 0;
  // Added only now, since the checks above expect exactly 4 GiB in "one". The total becomes 7 GiB,
  // which would wrap to 3 GiB, so the counter must hold its maximum whichever file is counted
  // first.
  MakeSparse(dir.Sub("one/huge2"), k3GiB);
  EXPECT_TRUE(Directory::RemoveDirectory(dir.Sub("two").c_str(), &removed64));
  EXPECT_EQ(removed64, 2ULL * k3GiB);
  EXPECT_TRUE(Directory::RemoveDirectory(dir.Sub("one").c_str(), &removed32));
  EXPECT_EQ(removed32, 0xFFFFFFFFu);
}

TEST(DirectoryWalk, AnEntryThatCannotBeExamined) {
  zent_test::TempDir dir;
  const std::string top = dir.Sub("top");
  dir.WriteFile("top/seven", "1234567");
  MakeChainPastPathMax(top);
  // Measuring: the level that cannot examine its entry gives what it has (0) with
  // error 8; the levels above go on, so the file beside the chain still counts.
  {
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_EQ(Directory::GetDirectorySize(top.c_str()), 7u);
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
    auto lines = log.Lines();
    // Exactly two lines: the levels above the failing one add no message of their own.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(lines[0].tag, "ZentBase_Directory");
    // On Linux errno 36 is ENAMETOOLONG, the answer to a path of PATH_MAX characters or more.
    EXPECT_EQ(lines[0].text, "GetDirectorySize - Fail to get the file status. errno = 36");
    EXPECT_EQ(lines[1].text.rfind("@ Native Error 8 : ", 0), 0u);
  }
  // Removing: the walk ends there, so every folder on the way keeps an entry and
  // its rmdir fails; the top reports it last, after the error line.
  {
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_FALSE(Directory::RemoveDirectory(top.c_str()));
    EXPECT_EQ(Error::GetError(), Zent::E_IO);
    auto lines = log.Lines();
    // The number of lines grows with the depth of the chain, which depends on the length of the
    // temporary path, so only the last two have a fixed place.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].text.rfind("@ Native Error 11 : ", 0), 0u);
    EXPECT_EQ(lines.back().text, "RemoveDirectory - Fail rmdir [" + top + "]");
    EXPECT_TRUE(log.Contains("RemoveDirectory - Fail RemoveDirectory [" + top + "/nnn"));
  }
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // The removal under test has just failed on this chain, so the test clears it by descriptors.
  RemoveAt(fd, "top");
  close(fd);
  EXPECT_FALSE(Exists(top));
}

// Last in the file: it turns engineering mode off for the rest of the process.
TEST(DirectoryUserMode, RemovalMessagesCarryNoPath) {
  // This has to come before the calls whose messages are checked.
  Zent::SetBuildType(false);
  zent_test::TempDir dir;
  zent_test::LogCapture log;
  EXPECT_FALSE(Directory::RemoveDirectory(dir.Sub("missing").c_str()));
  // Outside engineering mode the line that names the folder is dropped, and the one with the code
  // and source line remains.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text.rfind("@ Native Error 11 : ", 0), 0u);
  // The size messages carry paths in any mode.
  EXPECT_EQ(Directory::GetDirectorySize(dir.Sub("missing").c_str()), 0u);
  EXPECT_TRUE(log.Contains(dir.Sub("missing")));
}
