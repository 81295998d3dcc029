// The raw boundary reader both coders share: the row above from one left of
// the CB (or 128s where the row above is not available), the corner repeated
// as left[0], and the column to the left.
#include "common/wexl_boundary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A 48 x 48 plane with a 16-sample margin on every side; sample (x, y) holds
// a value that names its position.
struct Plane {
  static constexpr int kMargin = 16;
  static constexpr int kStride = 48 + 2 * kMargin;
  std::vector<uint8_t> mem = std::vector<uint8_t>(kStride * (48 + 2 * kMargin));
  Plane() {
    for (int y = -kMargin; y < 48 + kMargin; ++y)
      for (int x = -kMargin; x < 48 + kMargin; ++x) *At(x, y) = Value(x, y);
  }
  uint8_t* At(int x, int y) { return mem.data() + (y + kMargin) * kStride + x + kMargin; }
  static uint8_t Value(int x, int y) { return static_cast<uint8_t>(7 * x + 31 * y + 3); }
};

TEST(WexlReadBoundary, ReadsTheRowAboveAndTheColumnLeft) {
  struct Case {
    int cx, cy, first_row;
  } cases[] = {{1, 1, 0}, {0, 1, 0}, {1, 2, 0}, {2, 0, 0}, {1, 1, 1}, {0, 0, 1}};
  Plane plane;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cx << "," << c.cy << " first row " << c.first_row);
    uint8_t upper[33], left[33];
    std::memset(upper, 1, sizeof upper);
    std::memset(left, 1, sizeof left);
    wexl_read_boundary(upper, left, plane.At(0, 0), c.cx, c.cy, Plane::kStride, c.first_row);
    const int x0 = 16 * c.cx - 1, y0 = 16 * c.cy;
    for (int k = 0; k < 33; ++k) {
      EXPECT_EQ(upper[k], c.first_row ? 128 : Plane::Value(x0 + k, y0 - 1)) << "upper " << k;
    }
    EXPECT_EQ(left[0], upper[0]);
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(left[k], Plane::Value(x0, y0 + k - 1)) << "left " << k;
    // Below-left is the completion's to fill.
    for (int k = 17; k < 33; ++k) EXPECT_EQ(left[k], 1) << "left " << k;
  }
}

}  // namespace
