/*
 * Checks settings that live in static state shared by the whole process, and the wall-clock stamp.
 * Both settings tests reset that state at the start and at the end, so neither depends on which
 * test ran before it. The time test needs no reset.
 */
#include "base/System.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>

TEST(SystemSettings, DefaultsAndSetters) {
  Zent::System::ResetForTesting();
  EXPECT_EQ(Zent::System::GetScreenWidth(), 0);
  EXPECT_EQ(Zent::System::GetScreenHeight(), 0);
  EXPECT_STREQ(Zent::System::GetSDKCacheDirectoryPath(), "");
  EXPECT_EQ(Zent::System::GetSDKVersion(), 14u);
  Zent::System::SetScreenSize(1080, 1920);
  EXPECT_EQ(Zent::System::GetScreenWidth(), 1080);
  EXPECT_EQ(Zent::System::GetScreenHeight(), 1920);
  Zent::System::SetSDKVersion(30);
  EXPECT_EQ(Zent::System::GetSDKVersion(), 30u);
  Zent::System::ResetForTesting();
}

TEST(SystemSettings, CacheDirectoryPathLimit) {
  Zent::System::ResetForTesting();
  struct Case {
    size_t length;
    bool ok;
  };
  std::string previous = "/app/ZentSDK30";
  ASSERT_TRUE(Zent::System::SetSDKCacheDirectoryPath(previous.c_str()));
  // The rows depend on their order: 1025 and 5000 must leave the 1024-byte path in place, and
  // length 0 then replaces it with an empty one.
  for (const Case& c : {Case{1024, true}, Case{1025, false}, Case{5000, false}, Case{0, true}}) {
    std::string path(c.length, 'p');
    EXPECT_EQ(Zent::System::SetSDKCacheDirectoryPath(path.c_str()), c.ok) << c.length;
    if (c.ok) previous = path;
    EXPECT_EQ(std::string(Zent::System::GetSDKCacheDirectoryPath()), previous) << c.length;
  }
  EXPECT_FALSE(Zent::System::SetSDKCacheDirectoryPath(nullptr));
  Zent::System::ResetForTesting();
}

TEST(TimeStamp, MicrosecondsOfTheWallClock) {
  struct timespec before, after;
  clock_gettime(CLOCK_REALTIME, &before);
  int64_t stamp = Zent::GetTimeStamp();
  clock_gettime(CLOCK_REALTIME, &after);
  // Dividing drops the part below a microsecond, so 1999 ns counts as 1. A stamp rounded down the
  // same way cannot fall under the lower bound.
  int64_t lo = static_cast<int64_t>(before.tv_sec) * 1000000 + before.tv_nsec / 1000;
  int64_t hi = static_cast<int64_t>(after.tv_sec) * 1000000 + after.tv_nsec / 1000;
  EXPECT_GE(stamp, lo);
  EXPECT_LE(stamp, hi);
  EXPECT_LE(stamp, Zent::GetTimeStamp());
}
