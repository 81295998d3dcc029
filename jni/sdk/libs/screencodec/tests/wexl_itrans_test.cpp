// Inverse transforms against plain matrix products of the published basis
// functions, with the storage order, wrapping and saturation that fix their
// results.
#include "common/wexl_itrans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "tests/support/codec_test_data.h"

namespace {

std::vector<int16_t> Random(size_t n, uint32_t seed, int lo, int hi) {
  return codec_test::Random<int16_t>(n, seed, lo, hi);
}

int16_t Wrap(int64_t v) { return static_cast<int16_t>(v); }
int16_t Sat(int64_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// H.264 4x4 inverse basis: out[x] = sum over u of kT4[u][x] * d[u], where the
// entries 2 and -2 stand for +-(d >> 1).
constexpr int kT4[4][4] = {{1, 1, 1, 1}, {1, 2, -2, -1}, {1, -1, -1, 1}, {2, -1, 1, -2}};

int32_t Term4(int w, int16_t d) {
  if (w == 2) return d >> 1;
  if (w == -2) return -(d >> 1);
  return w * d;
}

// One 1-D pass with the halved terms floored and the sum wrapped, which is
// what the butterfly gives in 16-bit arithmetic.
void Ref1d4(const int16_t* d, int16_t* out) {
  for (int x = 0; x < 4; ++x) {
    int32_t s = 0;
    for (int u = 0; u < 4; ++u) s += Term4(kT4[u][x], d[u]);
    out[x] = Wrap(s);
  }
}

// Reference 4x4: transposed input, horizontal pass, vertical pass, rounding.
std::vector<int16_t> Ref4x4(const std::vector<int16_t>& c) {
  int16_t h[4][4];  // h[v][x]
  for (int v = 0; v < 4; ++v) {
    int16_t d[4] = {c[0 + v], c[4 + v], c[8 + v], c[12 + v]};
    Ref1d4(d, h[v]);
  }
  std::vector<int16_t> r(16);
  for (int x = 0; x < 4; ++x) {
    int16_t d[4] = {h[0][x], h[1][x], h[2][x], h[3][x]}, o[4];
    Ref1d4(d, o);
    for (int y = 0; y < 4; ++y) r[4 * y + x] = static_cast<int16_t>((o[y] + 32) >> 6);
  }
  return r;
}

TEST(WexlItrans4x4, MatchesTheFlooredBasisWithWrappingOnRandomBlocks) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const int span = seed % 3 == 0 ? 32767 : (seed % 3 == 1 ? 2000 : 60);
    auto c = Random(16, seed, -span - (seed % 2), span);
    auto want = Ref4x4(c);
    wexl_it_4x4(c.data(), 7);
    ASSERT_EQ(c, want) << "seed " << seed;
  }
}

TEST(WexlItrans4x4, SumsWrapAt16Bits) {
  std::vector<int16_t> c(16, 0);
  c[0] = 32767;
  c[8] = 1;  // u = 2: e = d0 + d2 = 32768 wraps to -32768
  wexl_it_4x4(c.data(), 7);
  // Columns 0 and 3 get e = -32768, columns 1 and 2 f = 32766.
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(c[4 * y + 0], (-32768 + 32) >> 6);
    EXPECT_EQ(c[4 * y + 1], (32766 + 32) >> 6);
    EXPECT_EQ(c[4 * y + 2], (32766 + 32) >> 6);
    EXPECT_EQ(c[4 * y + 3], (-32768 + 32) >> 6);
  }
}

// The exact (unfloored) H.264 8x8 inverse basis, times 8: out[x] = sum over u
// of kT8[u][x] / 8 * d[u].
constexpr int kT8[8][8] = {
    {8, 8, 8, 8, 8, 8, 8, 8},     {12, 10, 6, 3, -3, -6, -10, -12},
    {8, 4, -4, -8, -8, -4, 4, 8}, {10, -3, -12, -6, 6, 12, 3, -10},
    {8, -8, -8, 8, 8, -8, -8, 8}, {6, -12, 3, 10, -10, -3, 12, -6},
    {4, -8, 8, -4, -4, 8, -8, 4}, {3, -6, 10, -12, 12, -10, 6, -3},
};
constexpr int kT4Exact[4][4] = {{2, 2, 2, 2}, {2, 1, -1, -2}, {2, -2, -2, 2}, {1, -2, 2, -1}};

// Residual of a transposed n x n block by the exact basis (scale `den` per
// pass), then (t + 32) >> 6 on the exact value. Levels chosen so that every
// halving is exact make this equal to the integer transform.
template <int N>
std::vector<int16_t> Exact(const std::vector<int16_t>& c, const int (*t)[N], int den) {
  std::vector<int16_t> r(N * N);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      int64_t s = 0;
      for (int u = 0; u < N; ++u)
        for (int v = 0; v < N; ++v) s += int64_t{t[u][x]} * t[v][y] * c[N * u + v];
      EXPECT_EQ(s % (den * den), 0);
      r[N * y + x] = static_cast<int16_t>((s / (den * den) + 32) >> 6);
    }
  }
  return r;
}

TEST(WexlItrans4x4, EqualsTheExactBasisWhereHalvingIsExact) {
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    auto c = Random(16, seed, -500, 500);
    for (auto& v : c) v = static_cast<int16_t>(v * 4);
    auto want = Exact<4>(c, kT4Exact, 2);
    wexl_it_4x4(c.data(), 7);
    ASSERT_EQ(c, want) << "seed " << seed;
  }
}

TEST(WexlItrans8x8, EqualsTheExactBasisWhereShiftsAreExact) {
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    auto c = Random(64, seed, -9, 9);
    for (auto& v : c) v = static_cast<int16_t>(v * 64);
    auto want = Exact<8>(c, kT8, 8);
    wexl_it_8x8(c.data(), 7);
    ASSERT_EQ(c, want) << "seed " << seed;
  }
}

TEST(WexlItrans8x8, RoundingAddedToTheDcWrapsAt16Bits) {
  std::vector<int16_t> c(64, 0);
  c[0] = 32767;  // + 32 wraps to -32737, which reaches every sample
  wexl_it_8x8(c.data(), 7);
  for (int16_t v : c) ASSERT_EQ(v, -32737 >> 6);
  std::vector<int16_t> d(64, 0);
  d[0] = 32767;
  wexl_it_8x8(d.data(), 1);  // the DC shortcut does not wrap
  EXPECT_EQ(d[0], (32767 + 32) >> 6);
}

TEST(WexlItrans, DcPatternWritesOnlyTheFirstValue) {
  struct Case {
    void (*it)(int16_t*, int32_t);
    int n;
    int16_t dc, want;
  };
  const Case cases[] = {
      {wexl_it_4x4, 16, 100, 2},          {wexl_it_4x4, 16, -33, -1},
      {wexl_it_4x4, 16, 32767, 512},      {wexl_it_8x8, 64, -32768, -512},
      {wexl_it_8x8, 64, 95, 1},           {wexl_it_16x16, 256, 100, 1},
      {wexl_it_16x16, 256, -32768, -256}, {wexl_it_16x16, 256, 62, 0},
      {wexl_it_16x16, 256, 63, 1},
  };
  for (const Case& k : cases) {
    std::vector<int16_t> c(k.n, 7);  // the shortcut must leave these alone
    c[0] = k.dc;
    k.it(c.data(), 1);
    EXPECT_EQ(c[0], k.want) << "n " << k.n << " dc " << k.dc;
    for (int i = 1; i < k.n; ++i) ASSERT_EQ(c[i], 7);
  }
}

TEST(WexlItrans, DcPatternMatchesTheFullTransformOfADcBlock) {
  struct Size {
    void (*it)(int16_t*, int32_t);
    int n;
  };
  const Size sizes[] = {{wexl_it_4x4, 16}, {wexl_it_8x8, 64}, {wexl_it_16x16, 256}};
  for (int dc = -32768; dc <= 32767; dc += 997) {
    for (const Size& k : sizes) {
      if (k.it == wexl_it_8x8 && dc > 32767 - 32) continue;  // the full path wraps there
      std::vector<int16_t> full(k.n, 0), dc_only(k.n, 0);
      full[0] = dc_only[0] = static_cast<int16_t>(dc);
      k.it(full.data(), 7);
      k.it(dc_only.data(), 1);
      for (int i = 0; i < k.n; ++i) ASSERT_EQ(full[i], dc_only[0]) << "n " << k.n << " dc " << dc;
    }
  }
}

// 4x4 and 8x8 blocks are stored transposed; 16x16 blocks are not.
TEST(WexlItrans, StorageOrderDecidesTheOrientation) {
  struct Case {
    void (*it)(int16_t*, int32_t);
    int n, index;
    bool varies_by_row;  // else varies by column
  };
  const Case cases[] = {{wexl_it_4x4, 4, 1, true},     {wexl_it_4x4, 4, 4, false},
                        {wexl_it_8x8, 8, 1, true},     {wexl_it_8x8, 8, 8, false},
                        {wexl_it_16x16, 16, 1, false}, {wexl_it_16x16, 16, 16, true}};
  for (const Case& k : cases) {
    std::vector<int16_t> c(k.n * k.n, 0);
    c[k.index] = 2048;
    k.it(c.data(), 7);
    bool row_const = true, col_const = true;
    for (int y = 0; y < k.n; ++y) {
      for (int x = 0; x < k.n; ++x) {
        row_const &= c[k.n * y + x] == c[k.n * y];
        col_const &= c[k.n * y + x] == c[x];
      }
    }
    EXPECT_EQ(row_const, k.varies_by_row) << "n " << k.n << " index " << k.index;
    EXPECT_EQ(col_const, !k.varies_by_row) << "n " << k.n << " index " << k.index;
  }
}

// The 16-point matrix of ITU-T H.265 from its cosine structure: row k, column
// n holds the magnitude for the angle k (2n + 1) pi / 32 with the cosine's
// sign; row 0 holds 64.
int M16(int k, int n) {
  static const int mag[16] = {64, 90, 89, 87, 83, 80, 75, 70, 64, 57, 50, 43, 36, 25, 18, 9};
  if (k == 0) return 64;
  const int a = k * (2 * n + 1) % 64;
  if (a < 16) return mag[a];
  if (a < 32) return -mag[32 - a];
  if (a < 48) return -mag[a - 32];
  return mag[64 - a];
}

TEST(WexlItrans16x16, MatrixHasTheCosineStructure) {
  for (int k = 0; k < 16; ++k)
    for (int n = 0; n < 16; ++n) ASSERT_EQ(wexl_tbl_it16[k][n], M16(k, n)) << k << "," << n;
  for (int k = 1; k < 16; ++k)  // rows are near-orthogonal with norm ~ 64 * 64 * 16
    for (int n = 0; n < 16; ++n)
      ASSERT_NEAR(std::cos(k * (2 * n + 1) * std::numbers::pi / 32) * 90.51, M16(k, n), 2.5);
}

std::vector<int16_t> Ref16x16(const std::vector<int16_t>& c, bool saturate_vertical = true) {
  int64_t g[16][16];  // g[u][y]
  for (int u = 0; u < 16; ++u)
    for (int y = 0; y < 16; ++y) {
      int64_t e = 0;
      for (int v = 0; v < 16; ++v) e += int64_t{M16(v, y)} * c[16 * v + u];
      g[u][y] = saturate_vertical ? Sat((e + 64) >> 7) : (e + 64) >> 7;
    }
  std::vector<int16_t> r(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int64_t s = 0;
      for (int u = 0; u < 16; ++u) s += M16(u, x) * g[u][y];
      r[16 * y + x] = Sat((s + 2048) >> 12);
    }
  return r;
}

TEST(WexlItrans16x16, MatchesTheMatrixProductWithBothSaturations) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    const int span = seed % 3 == 0 ? 32767 : (seed % 3 == 1 ? 3000 : 200);
    auto c = Random(256, seed, -span - 1, span);
    if (seed % 4 == 0)  // sparse low-frequency blocks like real ones
      for (int i = 0; i < 256; ++i)
        if (i % 16 > 3 || i / 16 > 3) c[i] = 0;
    auto want = Ref16x16(c);
    wexl_it_16x16(c.data(), 7);
    ASSERT_EQ(c, want) << "seed " << seed;
  }
}

TEST(WexlItrans16x16, LargeLevelsSaturateAfterTheVerticalPass) {
  // Levels of column u = 0 signed like the basis at y = 0 add up far beyond
  // 16 bits there; the saturated value is what the horizontal pass sees.
  std::vector<int16_t> c(256, 0);
  for (int v = 0; v < 16; ++v) c[16 * v] = M16(v, 0) < 0 ? -32768 : 32767;
  auto want = Ref16x16(c);
  EXPECT_NE(want, Ref16x16(c, false));
  wexl_it_16x16(c.data(), 7);
  EXPECT_EQ(c, want);
}

}  // namespace
