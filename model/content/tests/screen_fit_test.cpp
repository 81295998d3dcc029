/*
 * Checks how GetMaxWidthHeight turns a page size in doubles into whole pixels, scaling down pages
 * whose area exceeds the screen's. The function takes the screen from System, so each test sets
 * that shared size before calling it. A LogCapture created ahead of the call shows whether a
 * resize was logged.
 */
#include <android/log.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <cmath>
#include <limits>

#include "base/System.h"
#include "content/ScreenFit.h"

namespace Zent {
namespace {

struct FitCase {
  const char* name;
  int screenWidth;
  int screenHeight;
  double width;
  double height;
  int expectedWidth;
  int expectedHeight;
  bool logged;
};

TEST(ScreenFitTest, FitsPagesToTheScreenArea) {
  // For 800 x 4000 the area is 3,200,000, so the factor is sqrt(2,073,600 / 3,200,000), about
  // 0.805, which gives 644 x 3220. That width stays, though 644 is no multiple of 32.
  const FitCase cases[] = {
      {"within the screen area: kept", 1080, 1920, 1000, 1000, 1000, 1000, false},
      {"exactly the screen area: kept", 1080, 1920, 1080, 1920, 1080, 1920, false},
      {"fractions are truncated", 1080, 1920, 1500.7, 800.9, 1500, 800, false},
      // sqrt(2,073,600 / 8,192,000): 1288 x 1610, then the width cut to 1280.
      {"scaled, width cut to a multiple of 32", 1080, 1920, 2560, 3200, 1280, 1600, true},
      {"one pixel over: 1080 x 1920, cut to 1056", 1080, 1920, 1080, 1921, 1056, 1877, true},
      {"narrow width is not cut", 1080, 1920, 800, 4000, 644, 3220, true},
      {"a width of 1000 is not cut", 1080, 1920, 1000, 2074, 1000, 2074, true},
      {"wide page", 1080, 1920, 4000, 1000, 2880, 720, true},
      // A 12,000,000-pixel screen is held to 4,096,000.
      {"screen area capped", 4000, 3000, 3000, 3000, 2016, 2016, true},
      {"no screen: nothing fits", 0, 0, 800, 600, 0, 0, true},
      {"negative screen counts as none", -1080, 1920, 800, 600, 0, 0, true},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    System::SetScreenSize(c.screenWidth, c.screenHeight);
    zent_test::LogCapture log;
    // Starting at -1 shows that the function wrote both results, as some cases expect 0.
    int w = -1;
    int h = -1;
    GetMaxWidthHeight(c.width, c.height, &w, &h);
    EXPECT_EQ(w, c.expectedWidth);
    EXPECT_EQ(h, c.expectedHeight);
    EXPECT_EQ(!log.Lines().empty(), c.logged);
  }
}

TEST(ScreenFitTest, LogsTheResize) {
  System::SetScreenSize(1080, 1920);
  zent_test::LogCapture log;
  int w = 0;
  int h = 0;
  GetMaxWidthHeight(2560, 3200, &w, &h);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].prio, ANDROID_LOG_DEBUG);
  EXPECT_TRUE(log.Has(
      "GetMaxWidthHeight - Screen size is (1080, 1920). Resize the note (2560.0, 3200.0) => "
      "(1280, 1600)",
      "Model_Common"));
}

TEST(ScreenFitTest, OutOfRangeSizesSaturateInsteadOfOverflowing) {
  System::SetScreenSize(1080, 1920);
  int w = 0;
  int h = 0;
  // The area is negative, so it "fits" and the values are only converted.
  GetMaxWidthHeight(-1e30, 1e30, &w, &h);
  // Each value is held at the nearest end of the int range.
  EXPECT_EQ(w, std::numeric_limits<int>::min());
  EXPECT_EQ(h, std::numeric_limits<int>::max());
  GetMaxWidthHeight(std::nan(""), 10, &w, &h);
  EXPECT_EQ(w, 0);
  // One NaN makes both results 0, although the height of 10 was usable by itself.
  EXPECT_EQ(h, 0);
  GetMaxWidthHeight(100, 100, nullptr, nullptr);  // must not crash
}

}  // namespace
}  // namespace Zent
