#include "convert/PageFit.h"

#include <gtest/gtest.h>

#include <climits>

namespace Zent {
namespace {

struct FitCase {
  const char* name;
  int widthTwips, heightTwips, targetWidth, targetHeight;
  float width, height;
  int documentWidth, documentHeight, offsetY;
  bool scaled;
  float scale;
  bool landscape;
};

// The worked examples of the legacy page sizes (A4 portrait and landscape).
const FitCase kCases[] = {
    {"portrait_wide_target", 11906, 16838, 1440, 2560, 800.7325f, 1132.432f, 801, 1424, 146,
     false, 1.0f, false},
    {"portrait_narrow_target", 11906, 16838, 720, 1280, 800.7325f, 1132.432f, 801, 1424, 146,
     true, 720.0f / 800.7325f, false},
    {"landscape", 16838, 11906, 1440, 2560, 1135.532f, 802.9f, 1136, 639, 0, false, 1.0f, true},
};

TEST(PageFitTest, WorkedExamples) {
  for (const FitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    PageFit fit = FitPage(c.widthTwips, c.heightTwips, c.targetWidth, c.targetHeight);
    EXPECT_NEAR(fit.width, c.width, 1e-3);
    EXPECT_NEAR(fit.height, c.height, 0.5);
    EXPECT_EQ(fit.documentWidth, c.documentWidth);
    EXPECT_EQ(fit.documentHeight, c.documentHeight);
    EXPECT_EQ(fit.offsetX, 0);
    EXPECT_EQ(fit.offsetY, c.offsetY);
    EXPECT_EQ(fit.scaled, c.scaled);
    EXPECT_NEAR(fit.scale, c.scale, 1e-6);
    EXPECT_EQ(fit.landscape, c.landscape);
  }
}

TEST(PageFitTest, PortraitHeightKeepsLegacyAspect) {
  PageFit fit = FitPage(11906, 16838, 1440, 2560);
  // W grew by 7 whole pixels from 793.7325; H follows the legacy aspect.
  EXPECT_FLOAT_EQ(fit.width, static_cast<float>(11906 * kTwipToPx) + 7.0f);
  EXPECT_NEAR(fit.height, 1132.432, 1e-2);
  EXPECT_NEAR(fit.scale, 1.0f, 0);
}

TEST(PageFitTest, HostileSizesGiveNoUndefinedConversions) {
  // Sizes of 0, negative, enormous and an aspect no whole-pixel width meets:
  // each must come back (bounded search) with ints in range.
  const int sizes[][4] = {{0, 0, 1440, 2560},       {-5, 16838, 1440, 2560},
                          {INT_MAX, 1, 1440, 2560}, {11906, 16838, INT_MAX, 1},
                          {1, INT_MAX, 1, INT_MAX}, {11906, 16838, 1, 3}};
  for (const auto& s : sizes) {
    PageFit fit = FitPage(s[0], s[1], s[2], s[3]);
    EXPECT_GE(fit.offsetY, 0);
    (void)fit;
  }
  PageFit zero = FitPage(0, 0, 1440, 2560);
  EXPECT_EQ(zero.documentWidth, 0);
}

TEST(PageFitTest, RoundingHelpersSaturate) {
  EXPECT_EQ(RoundToInt(1.5), 2);
  EXPECT_EQ(RoundToInt(1.49), 1);
  EXPECT_EQ(RoundToInt(1e30), INT_MAX);
  EXPECT_EQ(RoundToInt(-1e30), INT_MIN);
  EXPECT_EQ(RoundToInt(0.0 / 0.0), 0);
  EXPECT_EQ(TruncToInt(2.9), 2);
}

TEST(PageFitTest, HeightIsTheSinglePrecisionQuotient) {
  // H = W / (W0 / H0) with the quotient in single precision: the double
  // quotient would give 1132.431884765625 for the portrait page, one step lower.
  PageFit portrait = FitPage(11906, 16838, 1440, 2560);
  EXPECT_EQ(portrait.width, 800.7325439453125f);
  EXPECT_EQ(portrait.height, 1132.4320068359375f);
  PageFit landscape = FitPage(16838, 11906, 1440, 2560);
  EXPECT_EQ(landscape.width, 1135.5322265625f);
  EXPECT_EQ(landscape.height, 802.9247436523438f);
  PageFit narrow = FitPage(11906, 16838, 720, 1280);
  EXPECT_EQ(narrow.scale, 0.8991766571998596f);
}

}  // namespace
}  // namespace Zent
