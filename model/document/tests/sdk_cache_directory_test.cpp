/*
 * Builds real folder trees in temporary directories and checks the two walks over a cache
 * directory: the one that adds up its size and the one that deletes folders to free space. A
 * folder's size comes from its size.dat or, without a usable one, from the files inside; state.dat
 * decides whether a folder may be deleted, and its access time decides when its turn comes. Where
 * a test looks at the error code or the log, it resets the code and starts the capture before the
 * call, so that what it reads belongs to that call alone. Both walks pass over links and loose
 * files.
 */
#include <android/log.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <string>

#include "SdkCacheDirectory.h"
#include "base/Error.h"
#include "cache_fixture.h"

namespace Zent {
namespace {

using zent_test_cache::Exists;
using zent_test_cache::MakeClosedFolderOfSize;
using zent_test_cache::MakeFolder;
using zent_test_cache::MakeSizedFile;
using zent_test_cache::SetAccessTime;
using zent_test_cache::WriteLittleEndian;

TEST(SdkDirectorySizeTest, UsesSizeRecordsOrMeasuresFolders) {
  zent_test::TempDir dir;
  const std::string root = dir.Sub("cache");
  MakeFolder(root);
  // Recorded 1000 bytes, whatever it holds.
  MakeFolder(root + "/recorded");
  WriteLittleEndian(root + "/recorded/size.dat", 1000);
  MakeSizedFile(root + "/recorded/data", 50);
  // A record of 0 counts as 0 even with files inside.
  MakeFolder(root + "/zero");
  WriteLittleEndian(root + "/zero/size.dat", 0);
  MakeSizedFile(root + "/zero/data", 500);
  // A 2-byte record is no record: 2 + 300 bytes measured.
  MakeFolder(root + "/short");
  dir.WriteFile("cache/short/size.dat", "\x10\x27");
  MakeSizedFile(root + "/short/data", 300);
  // No record: 700 + 100 bytes measured, nested folders included.
  MakeFolder(root + "/none");
  MakeSizedFile(root + "/none/data", 700);
  MakeFolder(root + "/none/sub");
  MakeSizedFile(root + "/none/sub/more", 100);
  // Neither files directly inside nor links to folders count.
  MakeSizedFile(root + "/loose", 10000);
  MakeFolder(dir.Sub("outside"));
  WriteLittleEndian(dir.Sub("outside/size.dat"), 99999);
  ASSERT_EQ(symlink(dir.Sub("outside").c_str(), (root + "/link").c_str()), 0);

  zent_test::LogCapture log;
  // The sum is 1000 + 0 + 302 + 800 = 2102. Counting the loose file would add 10000, and following
  // the link would add 99999, so either mistake shows in the total.
  EXPECT_EQ(GetDirectorySize(root.c_str()), 1000u + 0u + 302u + 800u);
  EXPECT_TRUE(log.Has("Total Zent SDK Directory Size = 2102", "Init_ZentSdk"));
}

TEST(SdkDirectorySizeTest, FourGigabytesOrMoreSaturates) {
  zent_test::TempDir dir;
  const std::string root = dir.Sub("cache");
  MakeFolder(root);
  MakeFolder(root + "/a");
  // Two records of 0xF0000000 add up to 0x1E0000000, which 32 bits would cut to 0xE0000000. That
  // is a plausible but wrong size, so the total has to stop at kSizeUnlimited instead.
  WriteLittleEndian(root + "/a/size.dat", 0xF0000000u);
  MakeFolder(root + "/b");
  WriteLittleEndian(root + "/b/size.dat", 0xF0000000u);
  // Two large folders do not wrap around to a small total.
  EXPECT_EQ(GetDirectorySize(root.c_str()), kSizeUnlimited);

  // Once the total is at its limit, a further folder must not push it over, even one whose own
  // record is already kSizeUnlimited.
  MakeFolder(root + "/c");
  WriteLittleEndian(root + "/c/size.dat", kSizeUnlimited);
  EXPECT_EQ(GetDirectorySize(root.c_str()), kSizeUnlimited);
}

TEST(SdkDirectorySizeTest, MissingDirectoryNamesItsPathInAnyMode) {
  SetBuildType(false);
  zent_test::TempDir dir;
  zent_test::LogCapture log;
  // Start from 0 so that the E_IO below can only come from this call. The same reset precedes the
  // other checks of the error code.
  Error::SetError(0);
  EXPECT_EQ(GetDirectorySize(dir.Sub("missing").c_str()), 0u);
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Has("GetDirectorySize - Fail opendir [" + dir.Sub("missing") + "]. errno = 2",
                      "Init_ZentSdk"));
}

// A cache directory of 4000 bytes whose one folder, with its 250-byte name, has a
// path past PATH_MAX: the walks can list it but not examine it.
std::string MakeDirectoryWithUnexaminableFolder(const zent_test::TempDir& dir) {
  // The folder's path comes to 4000 + 1 + 250 = 4251 characters, over the 4096 of PATH_MAX, while
  // the directory's own path still fits. Opening the directory therefore works, and the status
  // call on its entry fails with errno 36, ENAMETOOLONG.
  const std::string root = zent_test_cache::MakeFolderPathOfLength(dir.path(), 4000);
  zent_test_cache::MakeDeepChainAt(root, 1);
  return root;
}

TEST(SdkDirectorySizeTest, AnEntryThatCannotBeExaminedEndsTheWalk) {
  zent_test::TempDir dir;
  const std::string root = MakeDirectoryWithUnexaminableFolder(dir);
  zent_test::LogCapture log;
  Error::SetError(0);
  // The result is 0 with the error code set, so a caller can tell a failed walk from an empty
  // directory only by the code.
  EXPECT_EQ(GetDirectorySize(root.c_str()), 0u);
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
  ASSERT_EQ(log.Lines().size(), 1u);  // no total line
  EXPECT_EQ(log.Lines()[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(log.Lines()[0].tag, "Init_ZentSdk");
  EXPECT_EQ(log.Lines()[0].text, "GetDirectorySize - Fail get the file status. errno = 36");
}

TEST(SdkTrimTest, AnEntryThatCannotBeExaminedEndsTheGathering) {
  zent_test::TempDir dir;
  const std::string root = MakeDirectoryWithUnexaminableFolder(dir);
  zent_test::LogCapture log;
  Error::SetError(0);
  // Starts at a value other than 0, so that the 0 expected below proves the call wrote it.
  uint32_t freed = 9;
  // The call still returns 0 here although nothing was freed; only the error code and the log tell
  // of the failure. A directory that cannot be opened is different: it returns 2 and leaves the
  // count alone.
  EXPECT_EQ(DeleteOldestSubDirectory(root.c_str(), false, 1, &freed), 0);
  EXPECT_EQ(freed, 0u);
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(log.Lines()[0].tag, "Init_ZentSdk");
  EXPECT_EQ(log.Lines()[0].text, "DeleteOldestSubDirectory - Fail get the file status. errno = 36");
}

// The comparison is strictly "accessed earlier". Equal times must give false both ways round, as a
// sort needs, and times are signed, so -1 comes before 0. Cut to 32 bits, (1 << 32) + 5 would
// become 5 and wrongly sort before 100.
TEST(SdkTrimTest, CandidatesGoInOrderOfLastAccess) {
  const struct {
    NoteDocList a;
    NoteDocList b;
    bool expected;
  } cases[] = {
      {{"x", 1}, {"y", 2}, true},
      {{"x", 2}, {"y", 1}, false},
      {{"x", 5}, {"y", 5}, false},
      {{"x", -1}, {"y", 0}, true},
      // Past 2038: kept in 64 bits, so no wrap to an "older" time.
      {{"x", 100}, {"y", (INT64_C(1) << 32) + 5}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(compareNoteDocList(c.a, c.b), c.expected) << c.b.time;
}

TEST(SdkTrimTest, DeletesLeastRecentlyAccessedUntilTheTargetIsFreed) {
  zent_test::TempDir dir;
  const std::string root = dir.Sub("cache");
  MakeFolder(root);
  // Listed in a different order than accessed.
  const struct {
    const char* name;
    int64_t atime;
  } folders[] = {{"mid", 2000}, {"new", 3000}, {"old", 1000}};
  for (const auto& f : folders) {
    MakeFolder(root + "/" + f.name);
    MakeSizedFile(root + "/" + f.name + "/data", 100);
  }
  // The times are set in a loop of their own, after all the folders are filled, so that nothing
  // done while building them can change the order.
  for (const auto& f : folders) SetAccessTime(root + "/" + f.name, f.atime);

  uint32_t freed = 12345;
  // Whole folders go until the target is reached: "old" gives 100, still under 150, then "mid"
  // brings it to 200 and the walk stops. The count may therefore exceed the target.
  EXPECT_EQ(DeleteOldestSubDirectory(root.c_str(), false, 150, &freed), 0);
  EXPECT_EQ(freed, 200u);
  EXPECT_FALSE(Exists(root + "/old"));
  EXPECT_FALSE(Exists(root + "/mid"));
  EXPECT_TRUE(Exists(root + "/new"));

  // The count starts anew in each call: this one reports 100, not 300.
  EXPECT_EQ(DeleteOldestSubDirectory(root.c_str(), false, 1, &freed), 0);
  EXPECT_EQ(freed, 100u);
  EXPECT_FALSE(Exists(root + "/new"));
}

TEST(SdkTrimTest, AFolderAccessedAfter2038IsTheNewest) {
  // A 32-bit time_t (32-bit Android) holds no time past 2038: no folder there
  // can carry one.
  if (sizeof(time_t) < 8) GTEST_SKIP() << "time_t is 32 bits";
  zent_test::TempDir dir;
  const std::string root = dir.Sub("cache");
  MakeFolder(root);
  const struct {
    const char* name;
    int64_t atime;
  } folders[] = {{"future", (INT64_C(1) << 32) + 5}, {"new", 3000}};
  // Both folders hold 100 bytes, so the access time alone settles which one goes. In 32 bits the
  // later time would become 5, older than 3000, and "future" would be deleted first.
  for (const auto& f : folders) {
    MakeFolder(root + "/" + f.name);
    MakeSizedFile(root + "/" + f.name + "/data", 100);
  }
  for (const auto& f : folders) SetAccessTime(root + "/" + f.name, f.atime);

  // The target takes "new" before the folder accessed after 2038.
  uint32_t freed = 0;
  EXPECT_EQ(DeleteOldestSubDirectory(root.c_str(), false, 1, &freed), 0);
  EXPECT_EQ(freed, 100u);
  EXPECT_FALSE(Exists(root + "/new"));
  EXPECT_TRUE(Exists(root + "/future"));
}

TEST(SdkTrimTest, OnlyClosedFoldersAreDeleted) {
  zent_test::TempDir dir;
  const std::string root = dir.Sub("cache");
  MakeFolder(root);
  // A folder may go if its state.dat holds four zero bytes or does not exist. Any other state, a
  // record that is too short or one that cannot be opened for another reason keeps the folder.
  const struct {
    const char* name;
    const char* state;  // null: no state.dat; "loop": a link to itself
    int stateSize;
    bool deleted;
  } cases[] = {
      {"changed", "\1\0\0\0", 4, false}, {"saved", "\2\0\0\0", 4, false},
      {"short", "\0\0", 2, false},       {"loop", "loop", 0, false},
      {"closed", "\0\0\0\0", 4, true},   {"nostate", nullptr, 0, true},
  };
  int64_t atime = 1000;
  for (const auto& c : cases) {
    const std::string folder = root + "/" + c.name;
    MakeFolder(folder);
    MakeSizedFile(folder + "/data", 10);
    if (c.state && std::string(c.state) == "loop") {
      // The link names itself, so opening it fails with errno 40, ELOOP, and not with the errno 2
      // of a missing file.
      ASSERT_EQ(symlink("state.dat", (folder + "/state.dat").c_str()), 0);
    } else if (c.state) {
      // The size is passed along because the states contain zero bytes, at which a plain C string
      // would end.
      dir.WriteFile(std::string("cache/") + c.name + "/state.dat",
                    std::string(c.state, c.stateSize));
    }
  }
  // The protected folders are the oldest.
  for (const auto& c : cases) SetAccessTime(root + "/" + c.name, atime++);

  zent_test::LogCapture log;
  uint32_t freed = 0;
  // More than there is: the candidates run out, which is still success.
  EXPECT_EQ(DeleteOldestSubDirectory(root.c_str(), false, 1000000, &freed), 0);
  for (const auto& c : cases) EXPECT_EQ(Exists(root + "/" + c.name), !c.deleted) << c.name;
  // "closed" counts its 10 bytes of data and the 4 of its state.dat; "nostate" has only the 10.
  EXPECT_EQ(freed, 10u + 4u + 10u);
  EXPECT_TRUE(log.Has("DeleteOldestSubDirectory - Fail to open cache state file. errno = 40",
                      "Init_ZentSdk"));
  // The missing state.dat is logged as well, though that folder is deleted all the same.
  EXPECT_TRUE(log.Has("DeleteOldestSubDirectory - Fail to open cache state file. errno = 2",
                      "Init_ZentSdk"));
  // Only the start of the line is compared, since a short read is no system error and sets no
  // errno.
  EXPECT_TRUE(log.Contains("DeleteOldestSubDirectory - Fail to read cache state. errno = "));
}

TEST(SdkTrimTest, LinksAndLooseFilesAreNeverCandidates) {
  zent_test::TempDir dir;
  const std::string root = dir.Sub("cache");
  MakeFolder(root);
  MakeClosedFolderOfSize(dir.Sub("outside"), 100);
  ASSERT_EQ(symlink(dir.Sub("outside").c_str(), (root + "/link").c_str()), 0);
  MakeSizedFile(root + "/.nomedia", 0);
  uint32_t freed = 7;
  EXPECT_EQ(DeleteOldestSubDirectory(root.c_str(), false, 1, &freed), 0);
  EXPECT_EQ(freed, 0u);
  // Looks at a file behind the link, because a deletion that followed the link could empty the
  // folder and leave the link itself in place.
  EXPECT_TRUE(Exists(dir.Sub("outside/data")));
  EXPECT_TRUE(Exists(root + "/link"));
  EXPECT_TRUE(Exists(root + "/.nomedia"));
}

TEST(SdkTrimTest, MissingDirectoryFails) {
  zent_test::TempDir dir;
  zent_test::LogCapture log;
  uint32_t freed = 77;
  Error::SetError(0);
  // On this failure the result is nonzero and the count keeps the caller's 77, so it says nothing
  // unless the call returned 0.
  EXPECT_EQ(DeleteOldestSubDirectory(dir.Sub("missing").c_str(), false, 1, &freed), 2);
  EXPECT_EQ(freed, 77u);
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(
      log.Has("DeleteOldestSubDirectory - Fail opendir [" + dir.Sub("missing") + "], errno = 2",
              "Init_ZentSdk"));
}

}  // namespace
}  // namespace Zent
