// SAD, difference and SATD kernels against plain reference formulas on
// random blocks, and the encoder's size-indexed kernel tables.
#include "vqzx/vqzx_metrics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "enc/wexle_metric_tables.h"

namespace {

// Two random blocks inside larger buffers with distinct strides, so a kernel
// that confuses the strides or reads the wrong rows gives another result.
struct BlockPair {
  // Both strides exceed 64, the widest kernel tested, and the 70 rows allocated below exceed the
  // tallest, also 64.
  static constexpr int kSa = 80, kSb = 72;
  std::vector<uint8_t> a = std::vector<uint8_t>(kSa * 70), b = std::vector<uint8_t>(kSb * 70);
  // Samples lie in base to base + spread - 1. The modulus 257 - spread keeps the top at 255: a
  // spread of 9 gives a base of at most 247, and 247 + 8 is 255. A spread of 256 forces the base
  // to 0.
  explicit BlockPair(uint32_t seed, int spread = 256) {
    // The generator's sequence is fixed by the seed, so the seed printed by a failing test is
    // enough to rebuild the same blocks.
    std::mt19937 rng(seed);
    int base = static_cast<int>(rng() % (257 - spread));
    for (auto& v : a) v = static_cast<uint8_t>(base + rng() % spread);
    for (auto& v : b) v = static_cast<uint8_t>(base + rng() % spread);
  }
  // The bytes are promoted to int before the subtraction, so the result keeps its sign over -255
  // to 255.
  int d(int x, int y) const { return a[y * kSa + x] - b[y * kSb + x]; }
};

uint32_t RefSad(const BlockPair& p, int w, int h) {
  uint32_t s = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s += std::abs(p.d(x, y));
  return s;
}

// S of the 2-D Hadamard transform as the matrix product H d H, with H of
// order n built by the Sylvester construction (H[i][j] = (-1)^popcount(i&j)).
uint32_t RefHadamardSum(const BlockPair& p, int x0, int y0, int n) {
  // The sign is negative when i and j share an odd number of set bits: h(3, 1) is -1, while h(3,
  // 3) is 1 because two bits are shared.
  auto h = [](int i, int j) { return (__builtin_popcount(i & j) & 1) ? -1 : 1; };
  uint32_t s = 0;
  for (int u = 0; u < n; ++u)
    for (int v = 0; v < n; ++v) {
      // One coefficient sums all n * n signed differences, so it reaches 64 * 255 = 16320 for n =
      // 8. Absolute values are taken only after that sum is complete.
      int64_t t = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t += h(u, i) * p.d(x0 + j, y0 + i) * h(j, v);
      s += static_cast<uint32_t>(std::llabs(t));
    }
  return s;
}

struct SadCase {
  const char* name;
  uint32_t (*kernel)(const uint8_t*, const uint8_t*, int, int);
  int w, h;
};

TEST(VqzxSad, MatchesReferenceOnRandomBlocks) {
  const SadCase cases[] = {
      {"2x2", vqzx_sad2x2, 2, 2},       {"4x4", vqzx_sad4x4, 4, 4},
      {"8x8", vqzx_sad8x8, 8, 8},       {"16x16", vqzx_sad16x16, 16, 16},
      {"2x4", vqzx_sad2x4, 2, 4},       {"4x2", vqzx_sad4x2, 4, 2},
      {"64x32", vqzx_sad64x32, 64, 32}, {"32x64", vqzx_sad32x64, 32, 64},
  };
  for (const SadCase& c : cases)
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      // Odd seeds use the full sample range, even seeds only nine neighbouring values, so both
      // large and small differences are covered.
      BlockPair p(seed, seed % 2 ? 256 : 9);
      EXPECT_EQ(c.kernel(p.a.data(), p.b.data(), p.kSa, p.kSb), RefSad(p, c.w, c.h))
          << c.name << " seed " << seed;
    }
}

TEST(VqzxSad, ExtremesDoNotWrap) {
  // 256 pixels of 255 give 65280, which still fits an unsigned 16-bit total but not a signed one.
  // The 64x32 case below reaches 522240 and needs a wider total. Swapping the inputs checks that
  // the sign of the differences does not matter.
  std::vector<uint8_t> white(16 * 16, 255), black(16 * 16, 0);
  EXPECT_EQ(vqzx_sad16x16(white.data(), black.data(), 16, 16), 65280u);
  EXPECT_EQ(vqzx_sad16x16(black.data(), white.data(), 16, 16), 65280u);
  std::vector<uint8_t> wide(64 * 64, 255), zero(64 * 64, 0);
  EXPECT_EQ(vqzx_sad64x32(wide.data(), zero.data(), 64, 64), 64u * 32 * 255);
  EXPECT_EQ(vqzx_sad2x2(white.data(), white.data(), 16, 16), 0u);
}

struct DiffCase {
  const char* name;
  void (*kernel)(const uint8_t*, const uint8_t*, int, int, int, int16_t*);
  int n;
};

TEST(VqzxDiff, MatchesReferenceAndLeavesTheRestOfTheOutput) {
  const DiffCase cases[] = {{"2x2", vqzx_diff2x2, 2},
                            {"4x4", vqzx_diff4x4, 4},
                            {"8x8", vqzx_diff8x8, 8},
                            {"16x16", vqzx_diff16x16, 16}};
  // A stride of 20 and 17 rows leave at least four columns and one row outside even the 16x16
  // block, where stray writes would show.
  constexpr int kSo = 20;
  for (const DiffCase& c : cases)
    for (uint32_t seed = 1; seed <= 5; ++seed) {
      BlockPair p(seed);
      // 999 lies outside -255 to 255, so an untouched cell cannot pass for a computed difference.
      std::vector<int16_t> out(kSo * 17, 999);
      c.kernel(p.a.data(), p.b.data(), p.kSa, p.kSb, kSo, out.data());
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < kSo; ++x) {
          int expect = (x < c.n && y < c.n) ? p.d(x, y) : 999;
          ASSERT_EQ(out[y * kSo + x], expect) << c.name << " " << x << "," << y;
        }
    }
}

TEST(VqzxDiff, AnySizeAndNothingBelowOne) {
  BlockPair p(7);
  std::vector<int16_t> out(30 * 12, 999);
  // Width comes before height in the arguments. With 5 and 11 a swap of the two would change which
  // cells are written.
  vqzx_diff(5, 11, p.a.data(), p.b.data(), p.kSa, p.kSb, 30, out.data());
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(out[y * 30 + x], (x < 5 && y < 11) ? p.d(x, y) : 999) << x << "," << y;
  std::vector<int16_t> untouched(16, 999);
  // A width or height of zero, or a negative width, must leave the output alone.
  vqzx_diff(0, 4, p.a.data(), p.b.data(), p.kSa, p.kSb, 4, untouched.data());
  vqzx_diff(4, 0, p.a.data(), p.b.data(), p.kSa, p.kSb, 4, untouched.data());
  vqzx_diff(-1, 4, p.a.data(), p.b.data(), p.kSa, p.kSb, 4, untouched.data());
  for (int16_t v : untouched) EXPECT_EQ(v, 999);
}

TEST(VqzxDiff, FullRangeDifference) {
  std::vector<uint8_t> zero(16, 0), full(16, 255);
  int16_t out[16];
  vqzx_diff4x4(zero.data(), full.data(), 4, 4, 4, out);
  for (int16_t v : out) EXPECT_EQ(v, -255);
}

TEST(VqzxSatd, MatchesHadamardMatrixProduct) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    BlockPair p(seed, seed % 3 ? 256 : 5);
    // Every 4x4 coefficient has the parity of the plain sum of differences, so the sum of the
    // sixteen is even and halving it loses nothing. The 8x8 result is a quarter of its sum,
    // rounded to nearest by adding 2.
    EXPECT_EQ(vqzx_satd4x4(p.a.data(), p.b.data(), p.kSa, p.kSb), RefHadamardSum(p, 0, 0, 4) / 2)
        << seed;
    EXPECT_EQ(vqzx_satd8x8(p.a.data(), p.b.data(), p.kSa, p.kSb),
              (RefHadamardSum(p, 0, 0, 8) + 2) >> 2)
        << seed;
  }
}

TEST(VqzxSatd, SingleUnitDifference) {
  std::vector<uint8_t> a(64, 10), b(64, 10);
  a[2 * 8 + 5] = 11;
  EXPECT_EQ(vqzx_satd4x4(a.data(), b.data(), 8, 8), 0u);  // outside the 4 x 4 block
  // The unit left at row 1, column 2 makes every coefficient +1 or -1. The sums are then 16 and
  // 64, giving 16 / 2 = 8 and (64 + 2) >> 2 = 16. Raising b at row 2, column 5 cancels the earlier
  // change, which would otherwise disturb the 8x8 result.
  a[1 * 8 + 2] = 11;
  b[2 * 8 + 5] = 11;
  EXPECT_EQ(vqzx_satd4x4(a.data(), b.data(), 8, 8), 8u);
  EXPECT_EQ(vqzx_satd8x8(a.data(), b.data(), 8, 8), 16u);
}

TEST(VqzxSatd, FullRangeEightByEightIsExact) {
  // A checkerboard of +-255 puts the whole energy into one coefficient;
  // 16-bit partial sums would wrap here.
  std::vector<uint8_t> a(64), b(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool on = (x + y) % 2 == 0;
      a[y * 8 + x] = on ? 255 : 0;
      b[y * 8 + x] = on ? 0 : 255;
    }
  // The one nonzero coefficient is 64 * 255 = 16320, so the expected value is 16322 >> 2 = 4080.
  EXPECT_EQ(vqzx_satd8x8(a.data(), b.data(), 8, 8), (64u * 255 + 2) >> 2);
}

TEST(VqzxSatd, AreaSumsRoundUpToWholeBlocks) {
  BlockPair p(11);
  // Scaling happens per block before adding, so the rounding of the 8x8 blocks accumulates just as
  // it must in the kernel.
  auto sum = [&p](int n, int w, int h) {
    uint32_t s = 0;
    for (int y = 0; y < h; y += n)
      for (int x = 0; x < w; x += n) {
        uint32_t hs = RefHadamardSum(p, x, y, n);
        s += n == 4 ? hs / 2 : (hs + 2) >> 2;
      }
    return s;
  };
  EXPECT_EQ(vqzx_satd1(16, 8, p.a.data(), p.b.data(), p.kSa, p.kSb), sum(4, 16, 8));
  // 10 x 5 is covered by 4x4 blocks as 12 x 8, six blocks in all. Likewise 17 x 9 becomes 24 x 16
  // in 8x8 blocks. A caller therefore needs readable samples up to the rounded size, not just the
  // size it passes.
  EXPECT_EQ(vqzx_satd1(10, 5, p.a.data(), p.b.data(), p.kSa, p.kSb), sum(4, 12, 8));
  EXPECT_EQ(vqzx_satd2(17, 9, p.a.data(), p.b.data(), p.kSa, p.kSb), sum(8, 24, 16));
  EXPECT_EQ(vqzx_satd1(16, 0, p.a.data(), p.b.data(), p.kSa, p.kSb), 0u);
  EXPECT_EQ(vqzx_satd2(16, -4, p.a.data(), p.b.data(), p.kSa, p.kSb), 0u);
}

// Entry i serves blocks of 1 << i pixels a side, so 3 selects 8x8. Entry 0 would be a 1x1 block
// and is null, so it must not be called.
TEST(WexleMetricTables, IndexByLog2OfTheBlockSize) {
  EXPECT_EQ(wexle_tbl_fn_sad[0], nullptr);
  EXPECT_EQ(wexle_tbl_fn_diff[0], nullptr);
  const vqzx_fn_sad sads[] = {vqzx_sad2x2, vqzx_sad4x4, vqzx_sad8x8, vqzx_sad16x16};
  const vqzx_fn_diff diffs[] = {vqzx_diff2x2, vqzx_diff4x4, vqzx_diff8x8, vqzx_diff16x16};
  for (int i = 1; i <= 4; ++i) {
    // The local lists start at 2x2, hence the shift by one against the table index.
    EXPECT_EQ(wexle_tbl_fn_sad[i], sads[i - 1]) << i;
    EXPECT_EQ(wexle_tbl_fn_diff[i], diffs[i - 1]) << i;
  }
}

}  // namespace
