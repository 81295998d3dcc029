// The encoder's pixel kernels against plain reference formulas on random
// blocks, with the edge cases that decide coding choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "enc/wexle_blk_copy.h"
#include "enc/wexle_block_diff.h"
#include "enc/wexle_dpcm.h"
#include "enc/wexle_icb_cost.h"
#include "tests/support/codec_test_data.h"

namespace {

using codec_test::Random;

constexpr int kSa = 40, kSb = 24;  // distinct strides catch stride mix-ups

TEST(WexleSadOverflow, SumsBelowTheLimitAndFlagsAnyDifferenceOf128) {
  // Each sample differs by 127, the largest difference that is still summed: 64 samples give 64 *
  // 127 = 8128, and three rows give 48 * 127 = 6096.
  std::vector<uint8_t> a(16 * 4, 200), b(16 * 4, 73);
  EXPECT_EQ(wexle_sad_overflow(16, 4, a.data(), b.data(), 16, 16), 8128u);
  EXPECT_EQ(wexle_sad_overflow(16, 4, b.data(), a.data(), 16, 16), 8128u);
  b[3 * 16 + 15] = 72;  // the last sample read differs by 128
  EXPECT_EQ(wexle_sad_overflow(16, 4, a.data(), b.data(), 16, 16), WEXLE_SAD_OVERFLOW);
  // Both argument orders are tried because the limit applies to the absolute difference: 200 - 72
  // and 72 - 200 must both raise the flag.
  EXPECT_EQ(wexle_sad_overflow(16, 4, b.data(), a.data(), 16, 16), WEXLE_SAD_OVERFLOW);
  EXPECT_EQ(wexle_sad_overflow(16, 3, a.data(), b.data(), 16, 16), 6096u);  // row 3 not read
}

TEST(WexleSadOverflow, MatchesReferenceOnRandomBlocks) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // Odd seeds keep samples within 0 to 127, so no difference can reach 128 and the plain sum is
    // compared. Even seeds use the full byte range, where the overflow value can be expected
    // instead.
    int spread = seed % 2 ? 127 : 255;
    auto a = Random<uint8_t>(kSa * 16, seed, 0, spread);
    auto b = Random<uint8_t>(kSb * 16, seed + 100, 0, spread);
    uint32_t sum = 0;
    bool over = false;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int d = std::abs(a[y * kSa + x] - b[y * kSb + x]);
        sum += d;
        over |= d >= 128;
      }
    // The width passed is 0 while the reference sums 16 columns, so this holds only if the kernel
    // ignores its width argument and covers 16 samples a row.
    EXPECT_EQ(wexle_sad_overflow(0, 16, a.data(), b.data(), kSa, kSb),
              over ? WEXLE_SAD_OVERFLOW : sum)
        << seed;
  }
}

// Width 4 means 4 x 4; 8 and 16 take h rows; other widths do nothing.
struct Shape {
  // The first two are the arguments passed, the last two the area the kernel must touch. {4, 16,
  // 4, 4} asks for 16 rows and expects 4; zero cols and rows mark a width that must leave the
  // output alone.
  int width, h, cols, rows;
};
const Shape kShapes[] = {{4, 16, 4, 4},    {8, 4, 8, 4}, {8, 12, 8, 12}, {16, 8, 16, 8},
                         {16, 16, 16, 16}, {5, 8, 0, 0}, {32, 8, 0, 0}};

TEST(WexleDiff, EightBitAndMidGreyAndSixteenBit) {
  // A stride of 20 leaves four columns beyond the widest block, and the buffers hold a 17th row,
  // so writes past the right or bottom edge land where the loop below can see them.
  constexpr int kSo = 20;
  for (const Shape& s : kShapes) {
    auto a = Random<uint8_t>(kSa * 17, s.width, 0, 255);
    auto b = Random<uint8_t>(kSb * 17, s.h, 0, 255);
    auto a16 = Random<int16_t>(kSa * 17, s.width + 7, -600, 600);
    auto b16 = Random<int16_t>(kSb * 17, s.h + 7, -600, 600);
    std::vector<int16_t> d(kSo * 17, 999), m(kSo * 17, 999), d16(kSo * 17, 999);
    wexle_diff(s.width, s.h, a.data(), b.data(), kSa, kSb, kSo, d.data());
    wexle_diff_128(s.width, s.h, a.data(), kSa, kSo, m.data());
    wexle_diff_ibdi(s.width, s.h, a16.data(), b16.data(), kSa, kSb, kSo, d16.data());
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < kSo; ++x) {
        // Inside the covered area the formula must hold; outside it the fill value 999 must
        // survive. For widths 5 and 32 this is false everywhere, so one stray write fails the
        // test.
        bool in = x < s.cols && y < s.rows;
        ASSERT_EQ(d[y * kSo + x], in ? a[y * kSa + x] - b[y * kSb + x] : 999)
            << s.width << "x" << s.h << " at " << x << "," << y;
        ASSERT_EQ(m[y * kSo + x], in ? a[y * kSa + x] - 128 : 999);
        ASSERT_EQ(d16[y * kSo + x], in ? a16[y * kSa + x] - b16[y * kSb + x] : 999);
      }
  }
}

TEST(WexleDiff, MidGreyEnds) {
  uint8_t a[16] = {0, 255, 128, 127};
  int16_t out[16];
  // Subtracting 128 maps the byte range 0 to 255 onto -128 to 127, so both ends fit a signed byte,
  // and 127 lands just below zero.
  wexle_diff_128(4, 4, a, 4, 4, out);
  EXPECT_EQ(out[0], -128);
  EXPECT_EQ(out[1], 127);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], -1);
}

TEST(WexleSadSsdIbdi, MatchReferenceAndReadOnlyTheirRows) {
  for (const Shape& s : kShapes) {
    // Widths the kernels do not support have no reference area, so their return value is not
    // checked here.
    if (s.cols == 0) continue;
    auto a = Random<int16_t>(kSa * 17, s.width * 3, -300, 800);
    auto b = Random<int16_t>(kSb * 17, s.h * 5, -300, 800);
    uint32_t sad = 0;
    uint64_t ssd = 0;
    for (int y = 0; y < s.rows; ++y)
      for (int x = 0; x < s.cols; ++x) {
        int d = a[y * kSa + x] - b[y * kSb + x];
        sad += std::abs(d);
        // Widened before multiplying, so the reference itself cannot overflow. Samples from -300
        // to 800 differ by at most 1100, and 256 * 1100 * 1100 = 309760000 fits 32 bits, so the
        // narrowing in the comparison loses nothing.
        ssd += static_cast<uint64_t>(int64_t{d} * d);
      }
    // Rows past the block differ hugely; reading them would change the sums.
    for (int y = s.rows; y < 17; ++y)
      for (int x = 0; x < kSa; ++x) a[y * kSa + x] = 30000;
    // For the 4 x 16 shape, rows 4 and up of a now hold 30000, so the sum matches only if the
    // kernel stops after four rows despite h being 16.
    EXPECT_EQ(wexle_sad_ibdi(s.width, s.h, a.data(), b.data(), kSa, kSb), sad) << s.width;
    EXPECT_EQ(wexle_ssd_ibdi(s.width, s.h, a.data(), b.data(), kSa, kSb),
              static_cast<uint32_t>(ssd))
        << s.width;
  }
}

// DPCM reference: residual against the sample above (mode 0) or to the left
// (mode 1), with the neighbour row or column for the first row or column.
template <typename T>
std::vector<int> RefDpcm(const std::vector<T>& blk, int stride, const std::vector<T>& nb,
                         int nb_stride, int w, int h, bool vertical) {
  // The neighbours are read in two ways: vertical mode takes nb as a contiguous row of w samples,
  // horizontal mode as a column with nb_stride between samples. The result is packed with stride
  // w, whatever the stride of the block.
  std::vector<int> r(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int p = blk[y * stride + x];
      int pred;
      // Past the first row or column the prediction is the source sample itself, not a
      // reconstructed one, so residuals do not depend on each other.
      if (vertical)
        pred = y == 0 ? nb[x] : blk[(y - 1) * stride + x];
      else
        pred = x == 0 ? nb[y * nb_stride] : blk[y * stride + x - 1];
      r[y * w + x] = p - pred;
    }
  return r;
}

TEST(WexleDpcm, EightBitCostAndResidualMatchReference) {
  constexpr int kNbStride = 7, kOs = 24;
  for (int mode = 0; mode <= 1; ++mode)
    for (auto [w, h] : {std::pair{16, 16}, std::pair{5, 3}, std::pair{1, 9}, std::pair{16, 1}}) {
      auto blk = Random<uint8_t>(kSa * 16, w * 31 + h + mode, 0, 255);
      auto nb = Random<uint8_t>(kNbStride * 17, w + h * 7 + mode, 0, 255);
      auto ref = RefDpcm(blk, kSa, nb, kNbStride, w, h, mode == 0);
      uint32_t cost = 0;
      for (int v : ref) cost += std::abs(v);
      // The cost must be the sum of absolute residuals, so this kernel and the residual writer
      // below are held to the same reference and must agree.
      EXPECT_EQ(wexle_ipred_sad(blk.data(), nb.data(), w, h, kSa, kNbStride, mode), cost);
      std::vector<int16_t> out(kOs * 17, 999);
      wexle_diff_ipred(blk.data(), nb.data(), w, h, kSa, kNbStride, mode, out.data(), kOs);
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < kOs; ++x)
          ASSERT_EQ(out[y * kOs + x], (x < w && y < h) ? ref[y * w + x] : 999)
              << "mode " << mode << " " << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(WexleDpcm, EightBitEdgeCases) {
  // Rows all equal to the row above: vertical cost 0.
  std::vector<uint8_t> flat(16 * 16);
  std::vector<uint8_t> top(16);
  for (int x = 0; x < 16; ++x) top[x] = static_cast<uint8_t>(x * 13);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) flat[y * 16 + x] = top[x];
  EXPECT_EQ(wexle_ipred_sad(flat.data(), top.data(), 16, 16, 16, 1, 0), 0u);
  // The same array now acts as the left column. Row y starts with |0 - 13y|, 1560 over 16 rows,
  // and its 15 steps of 13 add 3120 in total, so the reference formula gives 4680.
  EXPECT_GT(wexle_ipred_sad(flat.data(), top.data(), 16, 16, 16, 1, 1), 0u);

  // Modes other than 0 and 1 cost 0 and write nothing.
  auto noisy = Random<uint8_t>(256, 5, 0, 255);
  int16_t untouched[256];
  std::fill(std::begin(untouched), std::end(untouched), 999);
  for (int mode : {2, -1, 17}) {
    // This differs from the 16-bit kernels, which treat the unknown modes tested further down as
    // vertical.
    EXPECT_EQ(wexle_ipred_sad(noisy.data(), top.data(), 16, 16, 16, 1, mode), 0u);
    wexle_diff_ipred(noisy.data(), top.data(), 16, 16, 16, 1, mode, untouched, 16);
  }
  for (int16_t v : untouched) EXPECT_EQ(v, 999);

  // Horizontal residual of 10, 12, 9 with left neighbour 7.
  uint8_t row[3] = {10, 12, 9};
  uint8_t left = 7;
  int16_t r[3];
  // Only the first sample uses the left neighbour: 10 - 7 = 3. The others use the source sample
  // before them: 12 - 10 = 2 and 9 - 12 = -3.
  wexle_diff_ipred(row, &left, 3, 1, 3, 1, 1, r, 3);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[2], -3);
}

TEST(WexleDpcm, SixteenBitSizesAndModes) {
  constexpr int kNbStride = 5, kOs = 12;
  auto blk = Random<int16_t>(kSa * 9, 3, -300, 700);
  auto nb = Random<int16_t>(kNbStride * 9, 4, -300, 700);
  struct Case {
    // n is the side of the square really processed: size 4 gives 4 x 4, while 8 and 16 both give 8
    // x 8. Of the modes listed only 1 is horizontal; 5 and -2 must behave like 0.
    int size, mode, n;
    bool vertical;
  };
  const Case cases[] = {{4, 0, 4, true},  {4, 1, 4, false},  {8, 0, 8, true}, {8, 1, 8, false},
                        {16, 0, 8, true}, {16, 1, 8, false}, {8, 5, 8, true}, {4, -2, 4, true}};
  for (const Case& c : cases) {
    auto ref = RefDpcm(blk, kSa, nb, kNbStride, c.n, c.n, c.vertical);
    uint32_t cost = 0;
    for (int v : ref) cost += std::abs(v);
    // The 99 stands in the height position and must be ignored. Honouring it would run far past
    // these nine-row buffers.
    EXPECT_EQ(wexle_ipred_sad_ibdi(blk.data(), nb.data(), c.size, 99, kSa, kNbStride, c.mode), cost)
        << c.size << " mode " << c.mode;
    std::vector<int16_t> out(kOs * 9, 999);
    wexle_diff_ipred_ibdi(blk.data(), nb.data(), c.size, 99, kSa, kNbStride, c.mode, out.data(),
                          kOs);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < kOs; ++x)
        ASSERT_EQ(out[y * kOs + x], (x < c.n && y < c.n) ? ref[y * c.n + x] : 999)
            << c.size << " mode " << c.mode << " at " << x << "," << y;
  }
}

// Sobel reference written as two 3 x 3 kernel matrices.
uint16_t RefIcbCost(const std::vector<uint8_t>& p) {
  // The weights of each matrix add up to zero, so a flat area costs nothing. The sign convention
  // of either matrix does not matter, because only absolute values are summed.
  const int kx[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
  const int ky[3][3] = {{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}};
  uint32_t sum = 0;
  // The outermost ring is skipped since its 3 x 3 neighbourhood would leave the block, which
  // leaves 14 x 14 = 196 positions.
  for (int y = 1; y <= 14; ++y)
    for (int x = 1; x <= 14; ++x) {
      int gx = 0, gy = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          gx += kx[j + 1][i + 1] * p[(y + j) * 16 + x + i];
          gy += ky[j + 1][i + 1] * p[(y + j) * 16 + x + i];
        }
      sum += std::abs(gx) + std::abs(gy);
    }
  // The sum is gathered in 32 bits and only its low 16 are kept, so a busy block can report a
  // small cost.
  return static_cast<uint16_t>(sum);
}

TEST(WexleIcbCost, FlatStepAndRandomBlocks) {
  std::vector<uint8_t> flat(256, 77);
  EXPECT_EQ(wexle_icb_cost(flat.data()), 0);
  std::vector<uint8_t> step(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) step[y * 16 + x] = x < 8 ? 0 : 255;
  // Only columns 7 and 8 straddle the edge. Each has a horizontal gradient of (1 + 2 + 1) * 255 =
  // 1020 and no vertical one, over 14 rows: 28560, which still fits 16 bits.
  EXPECT_EQ(wexle_icb_cost(step.data()), 14 * 2 * 1020);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // With samples up to 20 each gradient is at most 80, so the sum stays within 196 * 160 = 31360
    // and cannot wrap. Odd seeds use the full byte range, where it can exceed 65535.
    auto p = Random<uint8_t>(256, seed, 0, seed % 2 ? 255 : 20);
    EXPECT_EQ(wexle_icb_cost(p.data()), RefIcbCost(p)) << seed;
  }
}

TEST(WexleIcbCost, WrapsModulo65536) {
  // A checkerboard of 0 and 255 gives a sum far above 65535.
  std::vector<uint8_t> p(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) p[y * 16 + x] = ((x / 2 + y) % 2) ? 255 : 0;
  EXPECT_EQ(wexle_icb_cost(p.data()), RefIcbCost(p));
}

TEST(WexleBlkCopy, CopiesExactlyEightByEight) {
  auto src = Random<uint8_t>(kSa * 8, 1, 0, 255);
  // The ninth row and the columns from 8 on keep the fill byte, so a copy that is too wide or too
  // tall shows up as well as one that is too small.
  std::vector<uint8_t> dst(kSb * 9, 0xEE);
  ne_blk_copy8x8(src.data(), dst.data(), kSa, kSb);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < kSb; ++x)
      ASSERT_EQ(dst[y * kSb + x], (x < 8 && y < 8) ? src[y * kSa + x] : 0xEE) << x << "," << y;

  // The full 16-bit range, negatives included, shows that samples are moved unchanged, without
  // clipping to a pixel range.
  auto src16 = Random<int16_t>(kSa * 8, 2, -32768, 32767);
  std::vector<int16_t> dst16(kSb * 9, 999);
  wexle_blk_copy8x8_ibdi(src16.data(), dst16.data(), kSa, kSb);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < kSb; ++x)
      ASSERT_EQ(dst16[y * kSb + x], (x < 8 && y < 8) ? src16[y * kSa + x] : 999);
}

}  // namespace
