// Dequantisation and the QP tables against the formulas of ITU-T H.264 (4x4,
// 8x8) and ITU-T H.265 (16x16), over every QP, with saturation and the DC
// shortcut.
#include "common/wexl_dequant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/wexl_qp_tables.h"

namespace {

// normAdjust of ITU-T H.264 by qP % 6 and position class.
constexpr int kV4[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16},
                           {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
// Columns follow the class numbers that Norm8 returns, so the two must be changed together.
constexpr int kV8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                           {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                           {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

// Both indices even, both odd, or mixed select columns 0, 1 and 2; swapping i and j changes
// nothing.
int Norm4(int rem, int i, int j) {
  if (i % 2 == 0 && j % 2 == 0) return kV4[rem][0];
  if (i % 2 == 1 && j % 2 == 1) return kV4[rem][1];
  return kV4[rem][2];
}

int Norm8(int rem, int i, int j) {
  // Class 5 is what remains: one index odd and the other 2 modulo 4, such as (1, 2).
  int c = 5;
  if (i % 4 == 0 && j % 4 == 0)
    c = 0;
  else if (i % 2 == 1 && j % 2 == 1)
    c = 1;
  else if (i % 4 == 2 && j % 4 == 2)
    c = 2;
  else if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0))
    c = 3;
  else if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0))
    c = 4;
  return kV8[rem][c];
}

// Clamps to the int16_t range, the limit of the coefficients that the full path writes back.
int64_t Sat(int64_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// H.264 residual scaling with a flat weight of 16: LevelScale = 16 x normAdjust,
// shift qP / 6 - shift0 (4 for 4x4, 6 for 8x8), rounded when negative.
int64_t H264(int64_t c, int level_scale, int per, int shift0) {
  const int64_t p = c * level_scale;
  // Equality must go left by zero bits, since the rounding term below would otherwise shift by -1.
  // On the right-shift side half a step is added and the result rounds down: -160 with s = 1 gives
  // -159 >> 1 = -80.
  if (per >= shift0) return p << (per - shift0);
  const int s = shift0 - per;
  return (p + (int64_t{1} << (s - 1))) >> s;
}

// H.265: (c x m x levelScale << per + (1 << (bdShift - 1))) >> bdShift with
// m = 16 and bdShift = 8 + 4 - 5 for 8-bit 16x16 blocks.
int64_t H265(int64_t c, int level_scale, int per) {
  // The product is formed before the shift by per, and 64 is half of the final divisor 128. Near
  // the top QPs a full-range level exceeds 32 bits here, hence int64_t.
  return ((c * 16 * level_scale << per) + 64) >> 7;
}

std::vector<int16_t> Levels(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  // The seed modulo 3 picks the full 16-bit range, -301 to 300, or -9 to 8, so both saturated and
  // small results occur. The same seed repeats the same block.
  const int span = seed % 3 == 0 ? 32767 : (seed % 3 == 1 ? 300 : 8);
  std::uniform_int_distribution<int> dist(-span - 1, span);
  std::vector<int16_t> v(n);
  for (auto& x : v) x = static_cast<int16_t>(dist(rng));
  return v;
}

TEST(WexlQpTables, DivAndChromaTables) {
  // The 22 entries cover QP 30 to 51, so WEXL_QP_COUNT must not exceed 52 without extending this
  // list.
  const int chroma_from_30[] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
  for (int q = 0; q < WEXL_QP_COUNT; ++q) {
    // One byte packs the quotient in the low four bits and the remainder above: QP 51 is 8 and 3,
    // stored as 56.
    EXPECT_EQ(wexl_tbl_qp_div_6[q] & 15, q / 6) << q;
    EXPECT_EQ(wexl_tbl_qp_div_6[q] >> 4, q % 6) << q;
    EXPECT_EQ(wexl_tbl_qp_c[q], q < 30 ? q : chroma_from_30[q - 30]) << q;
  }
  const int16_t level_scale[] = {40, 45, 51, 57, 64, 72};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(wexl_tbl_dq[r], level_scale[r]);
}

TEST(WexlQpTables, ScaleRowsAre16TimesNormAdjustInBothHalves) {
  // Rows 6 to 11 repeat rows 0 to 5, hence r % 6.
  for (int r = 0; r < 12; ++r) {
    for (int k = 0; k < 16; ++k) {
      ASSERT_EQ(wexl_tbl_dq_scale_4x4[r][k], 16 * Norm4(r % 6, k / 4, k % 4)) << r << "," << k;
      ASSERT_EQ(nc_tbl_dq_scale4x4[r][k], wexl_tbl_dq_scale_4x4[r][k]);
    }
    for (int k = 0; k < 64; ++k) {
      ASSERT_EQ(wexl_tbl_dq_scale_8x8[r][k], 16 * Norm8(r % 6, k / 8, k % 8)) << r << "," << k;
      ASSERT_EQ(nc_tbl_dq_scale8x8[r][k], wexl_tbl_dq_scale_8x8[r][k]);
    }
  }
  // Literal rows check the table independently of Norm4 and Norm8: 160, 208 and 256 are 16 times
  // 10, 13 and 16.
  const int16_t row0_4x4[] = {160, 208, 160, 208, 208, 256, 208, 256,
                              160, 208, 160, 208, 208, 256, 208, 256};
  const int16_t row0_8x8[] = {320, 304, 400, 304, 320, 304, 400, 304};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(wexl_tbl_dq_scale_4x4[0][k], row0_4x4[k]);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(wexl_tbl_dq_scale_8x8[0][k], row0_8x8[k]);
  // The encoder's names read the decoder's arrays themselves.
  EXPECT_EQ(&nc_tbl_dq_scale4x4, &wexl_tbl_dq_scale_4x4);
  EXPECT_EQ(&nc_tbl_dq_scale8x8, &wexl_tbl_dq_scale_8x8);
}

TEST(WexlDequant, EveryQpMatchesTheStandardsWithSaturation) {
  for (int qp = 0; qp < WEXL_QP_COUNT; ++qp) {
    const int per = wexl_tbl_qp_div_6[qp] & 15, rem = wexl_tbl_qp_div_6[qp] >> 4;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      // The 4x4 and 8x8 seeds pass through all three level ranges at each QP. For 16x16 the range
      // depends on qp alone, as 300 is a multiple of 3.
      auto c4 = Levels(16, seed * 100 + qp), c8 = Levels(64, seed * 200 + qp);
      auto c16 = Levels(256, seed * 300 + qp);
      // Dequantisation works in place, so the original levels are kept for the formulas.
      auto d4 = c4, d8 = c8, d16 = c16;
      // Odd seeds read the first half of the scale tables and even seeds the second, with the same
      // expected result.
      const int row = seed % 2 ? rem : 6 + rem;
      wexl_dq_4x4(d4.data(), per, wexl_tbl_dq_scale_4x4[row], 7);
      wexl_dq_8x8(d8.data(), per, wexl_tbl_dq_scale_8x8[row], 7);
      // A 16x16 block has one factor for all positions, so it takes a single value instead of a
      // table row.
      wexl_dq_16x16(d16.data(), per, wexl_tbl_dq[rem], 7);
      for (int k = 0; k < 16; ++k)
        ASSERT_EQ(d4[k], Sat(H264(c4[k], 16 * Norm4(rem, k / 4, k % 4), per, 4)))
            << "qp " << qp << " k " << k;
      for (int k = 0; k < 64; ++k)
        ASSERT_EQ(d8[k], Sat(H264(c8[k], 16 * Norm8(rem, k / 8, k % 8), per, 6)))
            << "qp " << qp << " k " << k;
      for (int k = 0; k < 256; ++k)
        ASSERT_EQ(d16[k], Sat(H265(c16[k], wexl_tbl_dq[rem], per))) << "qp " << qp << " k " << k;
    }
  }
}

// Below QP 24 (4x4) and QP 36 (8x8) the product is shifted right with
// rounding; from there on left.
TEST(WexlDequant, ShiftDirectionChangesAtQp24And36) {
  struct Case {
    int qp;
    bool is8x8;
    int16_t level, want;
  };
  // Position 0 has scale 16 * 18 = 288 at remainder 5, so QP 23 gives (864 + 1) >> 1 = 432, while
  // QP 24 gives 480 with no shift. At QP 51, per is 8, which leaves a left shift of 4 for 4x4 and
  // 2 for 8x8.
  const Case cases[] = {
      {23, false, 3, (3 * 288 + 1) >> 1},  // per 3, rem 5
      {24, false, 3, 3 * 160},
      {18, false, -1, (-160 + 1) >> 1},
      {35, true, 3, (3 * 576 + 1) >> 1},
      {36, true, 3, 3 * 320},
      {51, true, 1, 448 << 2},
      {51, false, 1, 224 << 4},
  };
  for (const Case& k : cases) {
    const int per = wexl_tbl_qp_div_6[k.qp] & 15, rem = wexl_tbl_qp_div_6[k.qp] >> 4;
    std::vector<int16_t> c(k.is8x8 ? 64 : 16, 0);
    c[0] = k.level;
    if (k.is8x8)
      wexl_dq_8x8(c.data(), per, wexl_tbl_dq_scale_8x8[rem], 7);
    else
      wexl_dq_4x4(c.data(), per, wexl_tbl_dq_scale_4x4[rem], 7);
    EXPECT_EQ(c[0], k.want) << "qp " << k.qp;
  }
}

// The DC shortcut computes only coef[0], by the same formula, and keeps its
// low 16 bits where the full path saturates.
TEST(WexlDequant, DcPatternKeepsTheLow16BitsAndLeavesTheRest) {
  const int per = 8, rem = 3;  // QP 51
  // The filler 5 is nonzero, so scaling or clearing any coefficient after the first would show.
  std::vector<int16_t> a(16, 5), b(64, 5), c(256, 5);
  a[0] = b[0] = c[0] = 1000;
  wexl_dq_4x4(a.data(), per, wexl_tbl_dq_scale_4x4[rem], 1);
  wexl_dq_8x8(b.data(), per, wexl_tbl_dq_scale_8x8[rem], 1);
  wexl_dq_16x16(c.data(), per, wexl_tbl_dq[rem], 1);
  // 1000 * 224 << 4 is 3584000, whose low 16 bits read as -20480. The 8x8 result 1792000 becomes
  // 22528, and the 16x16 result 1824000 becomes -11008.
  EXPECT_EQ(a[0], static_cast<int16_t>(H264(1000, 224, per, 4)));
  EXPECT_EQ(b[0], static_cast<int16_t>(H264(1000, 448, per, 6)));
  EXPECT_EQ(c[0], static_cast<int16_t>(H265(1000, 57, per)));
  for (int k = 1; k < 16; ++k) ASSERT_EQ(a[k], 5);
  for (int k = 1; k < 64; ++k) ASSERT_EQ(b[k], 5);
  for (int k = 1; k < 256; ++k) ASSERT_EQ(c[k], 5);

  // The same level through the full path clamps 3584000 to 32767, and its negative to -32768.
  std::vector<int16_t> full(16, 0);
  full[0] = 1000;
  wexl_dq_4x4(full.data(), per, wexl_tbl_dq_scale_4x4[rem], 7);
  EXPECT_EQ(full[0], 32767);
  full.assign(16, 0);
  full[0] = -1000;
  wexl_dq_4x4(full.data(), per, wexl_tbl_dq_scale_4x4[rem], 7);
  EXPECT_EQ(full[0], -32768);
}

}  // namespace
