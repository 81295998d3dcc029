/*
 * Runs ZentSdk::Init against temporary folders and checks what it records, which directories it
 * makes and which old cache folders it deletes. The recorded settings, the shared storage root and
 * the note that trimming is done belong to the whole process, so the fixture resets them before
 * each test. A trimming test first makes the cache directory and fills it, then calls Init and
 * looks at the folders left and at the log. That order matters, because an Init that has to make
 * the directory itself counts as having trimmed it.
 */
#include <android/log.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SharedStorage.h"
#include "ZentSdkTesting.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/System.h"
#include "cache_fixture.h"
#include "document/ZentSdk.h"

namespace Zent {
namespace {

using zent_test_cache::Exists;
using zent_test_cache::MakeClosedFolderOfSize;
using zent_test_cache::MakeFolder;
using zent_test_cache::SetAccessTime;

// True when the log holds text under the start-up's tag at the level prio.
bool HasAt(const zent_test::LogCapture& log, const std::string& text, int prio) {
  // The whole text has to match, not a part of it, and text, tag and level must all belong to the
  // same line.
  for (const auto& line : log.Lines()) {
    if (line.text == text && line.tag == "Init_ZentSdk" && line.prio == prio) return true;
  }
  return false;
}

// Every test points the shared storage root into its own folder, and starts with
// nothing recorded and no trimming done.
class ZentSdkInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the path is set; the "sdcard" folder itself is not made, so a first Init has to create
    // both it and the hidden directory inside.
    SetSharedStorageRootForTesting(temp_.Sub("sdcard").c_str());
    System::ResetForTesting();
    ResetZentSdkTrimmedForTesting();
    // Init fails on a missing application directory instead of making it, so the folder has to be
    // there first.
    MakeFolder(AppDir());
  }
  // Passing null removes the hook, so the root of this test does not carry over to tests that run
  // later in the process.
  void TearDown() override { SetSharedStorageRootForTesting(nullptr); }

  std::string AppDir() const { return temp_.Sub("app"); }
  std::string CacheDir() const { return temp_.Sub("app/ZentSDK30"); }

  // The String is destroyed on return, while the tests read the recorded path back from System
  // afterwards, so that path has to outlive it.
  bool Init(const std::string& appDir, int width, int height, int budget) {
    String dir;
    dir.Construct(appDir.c_str());
    return ZentSdk::Init(&dir, width, height, budget);
  }

  zent_test::TempDir temp_;
};

// Several threads starting the engine on one fresh application folder: the one
// whose mkdir finds the folder already made by another still succeeds.
TEST_F(ZentSdkInitTest, ConcurrentFirstCallsOnAFreshFolderAllSucceed) {
  // Whether the threads collide is a matter of timing, hence many rounds, each on a new folder so
  // that the directory has to be made again.
  for (int round = 0; round < 40; ++round) {
    const std::string app = temp_.Sub("race" + std::to_string(round));
    MakeFolder(app);
    String dir;
    ASSERT_TRUE(dir.Construct(app.c_str()));
    std::vector<std::thread> threads;
    // Elements of a vector<bool> share bytes, so threads writing neighbouring results would race;
    // each char is a memory location of its own.
    std::vector<char> ok(8, 0);
    // The threads spin on this flag until all eight have been started, which brings their calls
    // close together.
    std::atomic<bool> go{false};
    for (size_t i = 0; i < ok.size(); ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        ok[i] = ZentSdk::Init(&dir, 1080, 1920, 100) ? 1 : 0;
      });
    }
    go = true;
    // The results may be read only after every join, which orders the writes of the threads before
    // the loop below.
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < ok.size(); ++i) EXPECT_TRUE(ok[i]) << "round " << round << " thread " << i;
    EXPECT_TRUE(Exists(app + "/ZentSDK30/.nomedia"));
  }
}

TEST_F(ZentSdkInitTest, FreshAppDirectoryGetsItsCacheDirectory) {
  zent_test::LogCapture log;
  ASSERT_TRUE(Init(AppDir(), 1080, 1920, 100));
  EXPECT_TRUE(Exists(CacheDir()));
  EXPECT_TRUE(Exists(CacheDir() + "/.nomedia"));
  // Android's media scanner skips a folder that holds a file of this name; the file needs no
  // contents.
  EXPECT_EQ(zent_test::ReadFile(CacheDir() + "/.nomedia"), "");
  EXPECT_EQ(std::string(System::GetSDKCacheDirectoryPath()), CacheDir());
  EXPECT_EQ(System::GetScreenWidth(), 1080);
  EXPECT_EQ(System::GetScreenHeight(), 1920);

  // The shared hidden directory, under the test's own storage root.
  EXPECT_TRUE(Exists(temp_.Sub("sdcard/.ZentSDK30/.nomedia")));
  EXPECT_TRUE(HasAt(log, "Init - screen_width = 1080, screen_height = 1920, maxCacheSize = 100 M",
                    ANDROID_LOG_DEBUG));
  // Step (1) is the storage root and step (2) the hidden directory inside it. Both are logged here
  // because neither existed.
  EXPECT_TRUE(HasAt(log, "Init() : Make SDK common directory(1).", ANDROID_LOG_DEBUG));
  EXPECT_TRUE(HasAt(log, "Init() : Make SDK common directory(2).", ANDROID_LOG_DEBUG));
  EXPECT_TRUE(HasAt(log, "Init() : Complete to make SDK common directory.", ANDROID_LOG_DEBUG));
  // A new directory is not measured or trimmed.
  EXPECT_FALSE(log.Contains("DeleteOldestSubDirectory (before"));
  EXPECT_FALSE(log.Contains("Total Zent SDK Directory Size"));
}

TEST_F(ZentSdkInitTest, ExistingSharedDirectoryIsLeftAlone) {
  MakeFolder(temp_.Sub("sdcard"));
  MakeFolder(temp_.Sub("sdcard/.ZentSDK30"));
  zent_test::LogCapture log;
  ASSERT_TRUE(Init(AppDir(), 1, 1, 10));
  // The marker file is written only when Init makes the hidden directory itself; one that is
  // already there gets nothing added.
  EXPECT_FALSE(Exists(temp_.Sub("sdcard/.ZentSDK30/.nomedia")));
  EXPECT_FALSE(log.Contains("SDK common directory"));
}

TEST_F(ZentSdkInitTest, SharedStorageProblemsOnlyWarn) {
  struct Case {
    const char* name;
    std::string root;
    std::string warning;
  };
  // A plain file in the place of the root gets past step (1), since the name exists, and fails at
  // step (2) with 20, ENOTDIR. The root below "missing" already fails at step (1) with 2, ENOENT,
  // as mkdir makes no parent folders.
  temp_.WriteFile("plainfile", "x");
  const Case cases[] = {
      {"root cannot be made", temp_.Sub("missing/sdcard"),
       "Init() : Fail to make the directory(1). errno = 2"},
      {"hidden directory cannot be made", temp_.Sub("plainfile"),
       "Init() : Fail to make the directory(2). errno = 20"},
      {"no shared storage on this platform", "",
       "Init() : Fail to make the directory(1). errno = 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSharedStorageRootForTesting(c.root.c_str());
    zent_test::LogCapture log;
    // The cache directory does not depend on shared storage, so Init succeeds in every case and
    // the problem shows only as a warning.
    EXPECT_TRUE(Init(AppDir(), 1, 1, 10));
    bool warned = false;
    for (const auto& line : log.Lines()) {
      if (line.text == c.warning) warned = line.prio == ANDROID_LOG_WARN;
    }
    EXPECT_TRUE(warned);
  }
}

TEST_F(ZentSdkInitTest, FailuresRecordNothing) {
  temp_.WriteFile("afile", "x");
  // A path that exists but with "/ZentSDK30" is over 1024 bytes.
  std::string deep = temp_.path();
  // The path grows by a slash and at most 200 characters, within the usual 255 for one name, and
  // ends between 1015 and 1021 bytes. From 900, for example, it gains 1 + 120 and reaches 1021.
  // The 10 bytes of "/ZentSDK30" then give 1025 to 1031, just over the limit.
  while (deep.size() < 1015) {
    deep += "/" + std::string(std::min<size_t>(200, 1020 - deep.size()), 'n');
    MakeFolder(deep);
  }
  struct Case {
    const char* name;
    int kind;  // 0 null, 1 empty, 2 unconstructed, 3 a path
    std::string path;
    unsigned long code;
    std::string message;
  } cases[] = {
      {"null", 0, "", E_INVALID_ARG, "Init() : app directory is INVALID"},
      {"empty", 1, "", E_INVALID_ARG, "Init() : app directory is INVALID"},
      {"unconstructed", 2, "", E_INVALID_STATE, "Init() : Fail to get app directory"},
      {"missing", 3, temp_.Sub("nowhere"), E_IO,
       "Init() : Fail to access app directory. errno = 2"},
      {"not a directory", 3, temp_.Sub("afile"), E_IO,
       "Init() : Fail to make the app sdk cache directory. errno = 20"},
      {"too long", 3, deep, E_INVALID_ARG,
       "Init() : SDK cache directory path is too long (" + std::to_string(deep.size() + 10) +
           " bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String dir;
    // Kind 2 gets neither Construct, so Init receives a String that was never constructed. An
    // empty one gives E_INVALID_ARG, this one E_INVALID_STATE.
    if (c.kind == 1) dir.Construct();
    if (c.kind == 3) dir.Construct(c.path.c_str());
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_FALSE(ZentSdk::Init(c.kind == 0 ? nullptr : &dir, 1080, 1920, 100));
    EXPECT_EQ(Error::GetError(), c.code);
    bool logged = false;
    for (const auto& line : log.Lines()) {
      if (line.text == c.message) logged = line.prio == ANDROID_LOG_ERROR;
    }
    EXPECT_TRUE(logged);
    // System is not reset between the cases, so a value recorded by one failed call would show up
    // here and in the cases after it.
    EXPECT_STREQ(System::GetSDKCacheDirectoryPath(), "");
    EXPECT_EQ(System::GetScreenWidth(), 0);
    EXPECT_EQ(System::GetScreenHeight(), 0);
  }
  // The length is checked before anything is made, so the refused path leaves no directory behind.
  EXPECT_FALSE(Exists(deep + "/ZentSDK30"));
  // The shared hidden directory was made before the missing directory was found.
  EXPECT_TRUE(Exists(temp_.Sub("sdcard/.ZentSDK30")));
}

TEST_F(ZentSdkInitTest, CacheDirectoryPathOf1024BytesIsRecorded) {
  // An application directory of 1014 bytes: with "/ZentSDK30", exactly 1024.
  std::string deep = temp_.path();
  while (deep.size() < 1014) {
    // The extra - 1 pays for the slash, so the last step lands exactly on 1014: from 900 it adds 1
    // + 113.
    deep += "/" + std::string(std::min<size_t>(200, 1014 - deep.size() - 1), 'n');
    MakeFolder(deep);
  }
  ASSERT_EQ(deep.size(), 1014u);
  ASSERT_TRUE(Init(deep, 1080, 1920, 100));
  EXPECT_EQ(std::string(System::GetSDKCacheDirectoryPath()), deep + "/ZentSDK30");
  EXPECT_TRUE(Exists(deep + "/ZentSDK30/.nomedia"));
}

// One closed folder recorded as total bytes (4 real bytes: its "size.dat"), checked
// against budgets on both sides of the limit.
TEST_F(ZentSdkInitTest, BudgetIsAtLeastFiveMegabytesAndSaturates) {
  // Trimming starts only above the limit, and budgets below 5 count as 5, so 5,242,880 bytes stay
  // and one more is too much. A budget of 4095 gives 4,293,918,720, which still fits in 32 bits.
  // 4096 would give 2^32, which does not; it has to act as the largest limit and not wrap to a
  // small one.
  struct Case {
    int budget;
    uint32_t total;
    bool trimmed;
  } cases[] = {
      {5, 5242880u, false},       {5, 5242881u, true},           {0, 5242880u, false},
      {0, 5242881u, true},        {-3, 5242880u, false},         {-3, 5242881u, true},
      {4, 5242880u, false},       {4, 5242881u, true},           {6, 6291456u, false},
      {6, 6291457u, true},        {4095, 4293918720u, false},    {4095, 4293918721u, true},
      {4096, 0xFFFFFFFEu, false}, {INT_MAX, 0xFFFFFFFFu, false},
  };
  MakeFolder(CacheDir());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.budget) + " MB, " + std::to_string(c.total) + " bytes");
    // Trimming happens once per process, so without this only the first case would be measured.
    ResetZentSdkTrimmedForTesting();
    const std::string folder = CacheDir() + "/note";
    ASSERT_FALSE(Exists(folder));
    MakeFolder(folder);
    zent_test_cache::WriteLittleEndian(folder + "/size.dat", c.total);
    zent_test::LogCapture log;
    ASSERT_TRUE(Init(AppDir(), 1080, 1920, c.budget));
    EXPECT_EQ(Exists(folder), !c.trimmed);
    const uint32_t after = c.trimmed ? c.total - 4 : c.total;
    // The total uses the recorded size, but a deletion counts the bytes really freed: 5,242,881
    // drops by the 4 of "size.dat" to 5,242,877. The log prints the sums as signed numbers, so
    // 4,293,918,720 appears as -1048576.
    EXPECT_TRUE(
        log.Has("DeleteOldestSubDirectory (before : " + std::to_string(static_cast<int>(c.total)) +
                    "; after : " + std::to_string(static_cast<int>(after)) + ")",
                "Init_ZentSdk"));
    // Running out of candidates is no failure.
    EXPECT_FALSE(log.Contains("Fail to delete the oldest cache directory!!"));
    // A folder kept by this case would otherwise still be there in the next one, which asserts
    // that it is absent.
    std::filesystem::remove_all(folder);
  }
}

// Folders a (oldest), b, c: a alone frees less than a fifth; b completes it (in the
// last case exactly, which is enough), and c is never reached.
TEST_F(ZentSdkInitTest, TrimsOldestFirstUntilAFifthIsFreed) {
  struct Case {
    uint32_t a;
    uint32_t b;
    uint32_t c;
  } cases[] = {
      // 5,242,881 bytes: free 5,242,881 - 4,194,304 = 1,048,577.
      {1048576u, 4u, 5242881u - 1048580u},
      // 6,000,001 bytes: free 6,000,001 - 4,800,000 = 1,200,001.
      {1200000u, 4u, 6000001u - 1200004u},
      // a and b free 1,048,577 bytes to the byte.
      {1048573u, 4u, 5242881u - 1048577u},
  };
  MakeFolder(CacheDir());
  for (const Case& c : cases) {
    const uint32_t total = c.a + c.b + c.c;
    SCOPED_TRACE(total);
    ResetZentSdkTrimmedForTesting();
    MakeClosedFolderOfSize(CacheDir() + "/a", c.a);
    MakeClosedFolderOfSize(CacheDir() + "/b", c.b);
    MakeClosedFolderOfSize(CacheDir() + "/c", c.c);
    // The times are set explicitly because folders made moments apart have no dependable order of
    // age. 1000, 2000 and 3000 rank them a, b, c.
    SetAccessTime(CacheDir() + "/c", 3000);
    SetAccessTime(CacheDir() + "/a", 1000);
    SetAccessTime(CacheDir() + "/b", 2000);
    zent_test::LogCapture log;
    ASSERT_TRUE(Init(AppDir(), 1080, 1920, 5));
    EXPECT_FALSE(Exists(CacheDir() + "/a"));
    EXPECT_FALSE(Exists(CacheDir() + "/b"));
    EXPECT_TRUE(Exists(CacheDir() + "/c"));
    EXPECT_TRUE(log.Has("DeleteOldestSubDirectory (before : " + std::to_string(total) +
                            "; after : " + std::to_string(c.c) + ")",
                        "Init_ZentSdk"));
    // The folder that survived has to go, or its bytes would be added to the total of the next
    // case.
    std::filesystem::remove_all(CacheDir() + "/c");
  }
}

TEST_F(ZentSdkInitTest, AFolderThatCannotBeRemovedOnlyLogs) {
  // Below "stuck" a chain of folders reaches past PATH_MAX: its removal fails.
  MakeFolder(CacheDir());
  // 6,000,000 bytes exceed the 5,242,880 of the budget, so Init has to try to delete this folder,
  // the only one there.
  MakeClosedFolderOfSize(CacheDir() + "/stuck", 6000000u);
  zent_test_cache::MakeDeepChainAt(CacheDir() + "/stuck", 17);
  zent_test::LogCapture log;
  Error::SetError(0);
  ASSERT_TRUE(Init(AppDir(), 1080, 1920, 5));
  EXPECT_TRUE(Exists(CacheDir() + "/stuck"));
  // The failed removal leaves its code behind although Init returned true, so success has to be
  // judged by the return value and not by GetError.
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(HasAt(log, "Total Zent SDK Directory Size = 6000000", ANDROID_LOG_DEBUG));
  EXPECT_TRUE(HasAt(log, "Fail to delete the oldest cache directory!!", ANDROID_LOG_DEBUG));
  bool summed = false;
  for (const auto& line : log.Lines()) {
    // Only the start of the line is compared, because the failed removal may have deleted part of
    // the folder and the sum after it is not fixed.
    if (line.text.rfind("DeleteOldestSubDirectory (before : 6000000; after : ", 0) == 0) {
      summed = line.prio == ANDROID_LOG_DEBUG;
    }
  }
  EXPECT_TRUE(summed);
  EXPECT_EQ(std::string(System::GetSDKCacheDirectoryPath()), CacheDir());
}

TEST_F(ZentSdkInitTest, SecondInitNeverTrims) {
  MakeFolder(CacheDir());
  // The directory already exists, so this call really measures it, and that uses up the one
  // trimming even though nothing is deleted.
  ASSERT_TRUE(Init(AppDir(), 800, 600, 100));  // under budget: measured, nothing deleted

  MakeClosedFolderOfSize(CacheDir() + "/big", 6000000u);
  // The capture starts after the first Init, so the lines of that measurement cannot disturb the
  // checks below.
  zent_test::LogCapture log;
  ASSERT_TRUE(Init(AppDir(), 1080, 1920, 5));
  EXPECT_TRUE(Exists(CacheDir() + "/big"));
  EXPECT_FALSE(log.Contains("DeleteOldestSubDirectory"));
  EXPECT_FALSE(log.Contains("Total Zent SDK Directory Size"));
  // The settings are recorded again.
  EXPECT_EQ(System::GetScreenWidth(), 1080);
  EXPECT_EQ(System::GetScreenHeight(), 1920);
  EXPECT_EQ(std::string(System::GetSDKCacheDirectoryPath()), CacheDir());
}

TEST_F(ZentSdkInitTest, NewDirectoryCountsAsTrimmed) {
  ASSERT_TRUE(Init(AppDir(), 1080, 1920, 5));  // makes the directory
  MakeClosedFolderOfSize(CacheDir() + "/big", 6000000u);
  // The directory now exists and is over budget, yet the folder stays: making the directory in the
  // first call already settled the trimming.
  ASSERT_TRUE(Init(AppDir(), 1080, 1920, 5));
  EXPECT_TRUE(Exists(CacheDir() + "/big"));
}

TEST_F(ZentSdkInitTest, LiveFoldersSurviveTrimming) {
  MakeFolder(CacheDir());
  MakeClosedFolderOfSize(CacheDir() + "/open", 6000000u);
  // With this state.dat the folder is no candidate for deletion, although it alone exceeds the
  // budget and has an old access time. The sums before and after are therefore equal.
  temp_.WriteFile("app/ZentSDK30/open/state.dat", std::string("\2\0\0\0", 4));
  SetAccessTime(CacheDir() + "/open", 1000);
  zent_test::LogCapture log;
  ASSERT_TRUE(Init(AppDir(), 1080, 1920, 5));
  EXPECT_TRUE(Exists(CacheDir() + "/open/data"));
  EXPECT_TRUE(
      log.Has("DeleteOldestSubDirectory (before : 6000000; after : 6000000)", "Init_ZentSdk"));
}

// This test does without the fixture, whose SetUp would install the hook and hide the environment
// variable. The hook wins over the variable while it is set, and the variable counts again once
// the hook is removed.
TEST(SharedStorageRootTest, EnvironmentOverridesTheBuildSettingAndTheHookBoth) {
  zent_test::TempDir temp;
  ASSERT_EQ(setenv("ZENT_SHARED_STORAGE_ROOT", temp.Sub("from-env").c_str(), 1), 0);
  EXPECT_EQ(GetSharedStorageRoot(), temp.Sub("from-env"));
  SetSharedStorageRootForTesting(temp.Sub("from-hook").c_str());
  EXPECT_EQ(GetSharedStorageRoot(), temp.Sub("from-hook"));
  // Making the directories shows that the root in force is the one really used: they appear under
  // the hook's path and nothing appears under the variable's.
  MakeExternalStorage();
  EXPECT_TRUE(Exists(temp.Sub("from-hook/.ZentSDK30/.nomedia")));
  EXPECT_FALSE(Exists(temp.Sub("from-env")));
  SetSharedStorageRootForTesting(nullptr);
  EXPECT_EQ(GetSharedStorageRoot(), temp.Sub("from-env"));
  // The environment belongs to the whole process, so the variable must not stay set for tests that
  // run later.
  unsetenv("ZENT_SHARED_STORAGE_ROOT");
}

}  // namespace
}  // namespace Zent
