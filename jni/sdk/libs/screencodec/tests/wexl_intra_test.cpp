// Intra prediction against plain reference formulas: the angular predictor in
// the index form of ITU-T H.265, planar, DC and its boundary filter, the
// smoothing, the reference arrays of every sub-block built from a geometric
// availability rule, and the intra-mode maps.
#include "common/wexl_intra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/codec_test_data.h"

namespace {

using codec_test::Random;
using codec_test::TbLog2;


// The mode table: bitstream mode, kernel mode, vertical family, angle,
// smoothed at N = 4, 8, 16.
struct ModeRow {
  int m, k;
  bool vertical;
  // Displacement in 1/32 sample per row (per column in the horizontal family) going away from the
  // reference, so 32 is a 45-degree slope and 0 copies straight.
  int angle;
  // Indexed by log2(N) - 2, the same size index that selects a run of 17 entries in
  // nc_tbl_is_filt.
  bool smooth[3];
};
// Row m = 2 is DC: kernel 0 averages and has no direction, so its family and angle are
// placeholders. RefAngular returns before it would look them up.
constexpr ModeRow kModes[] = {
    {0, 5, true, 0, {0, 0, 0}},     {1, 13, false, 0, {0, 0, 0}},   {2, 0, false, 0, {0, 0, 0}},
    {3, 1, true, -32, {1, 1, 1}},   {4, 3, true, -13, {0, 1, 1}},   {5, 7, true, 13, {0, 1, 1}},
    {6, 9, true, 32, {1, 1, 1}},    {7, 11, false, -13, {0, 1, 1}}, {8, 15, false, 13, {0, 1, 1}},
    {9, 17, false, 32, {1, 1, 1}},  {10, 2, true, -21, {0, 0, 1}},  {11, 4, true, -5, {0, 0, 1}},
    {12, 6, true, 5, {0, 0, 1}},    {13, 8, true, 21, {0, 0, 1}},   {14, 10, false, -21, {0, 0, 1}},
    {15, 12, false, -5, {0, 0, 1}}, {16, 14, false, 5, {0, 0, 1}},
};

// Family and angle of kernel mode k = 1..17 (16 has no bitstream mode).
void KernelAngle(int k, bool* vertical, int* angle) {
  // Without this case the search below would find no row and leave the caller's values in place.
  // Horizontal 21 fits between kernel 15 (angle 13) and kernel 17 (angle 32).
  if (k == 16) {
    *vertical = false;
    *angle = 21;
    return;
  }
  for (const ModeRow& r : kModes)
    if (r.k == k) {
      *vertical = r.vertical;
      *angle = r.angle;
    }
}

TEST(WexlIntraTables, ModeOrderAndSmoothingFollowTheModeTable) {
  for (const ModeRow& r : kModes) {
    EXPECT_EQ(nc_tbl_intra_mode_order[r.m], r.k) << r.m;
    EXPECT_EQ(wexld_nc_tbl_intra_mode_order[r.m], r.k) << r.m;
    // Both smoothing tables are flat, 17 modes for each size in turn; s = 0, 1, 2 stands for N =
    // 4, 8, 16.
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(nc_tbl_is_filt[s * 17 + r.m], r.smooth[s]) << r.m << " at size index " << s;
      EXPECT_EQ(wexld_nc_tbl_is_filt[s * 17 + r.m], r.smooth[s]);
    }
  }
  // Encoder and decoder read one array under their two names.
  EXPECT_EQ(&wexld_nc_tbl_intra_mode_order, &nc_tbl_intra_mode_order);
  EXPECT_EQ(&wexld_nc_tbl_is_filt, &nc_tbl_is_filt);
  // The angles and their inverses (8192 / angle, truncated).
  for (int i = 1; i < 5; ++i) EXPECT_EQ(wexl_tbl_inv_ang[i], 8192 / wexl_tbl_ang[i]);
}

// H.265's angular predictor written on signed reference indices: ref(i) for
// i >= 0 is main[i], below 0 the side sample projected by the inverse angle.
template <typename T>
std::vector<T> RefAngular(const T* left, const T* upper, int n, int k) {
  std::vector<T> pred(n * n);
  if (k == 0) {
    // DC averages the n samples above and the n to the left, leaving out the corner at index 0.
    // Starting at n adds half of the divisor 2n for rounding: at n = 4 the shift is 3 and the
    // offset 4.
    int sum = n;
    for (int i = 1; i <= n; ++i) sum += upper[i] + left[i];
    for (auto& p : pred) p = static_cast<T>(sum >> (TbLog2(n) + 1));
    return pred;
  }
  bool vertical = true;
  int angle = 0;
  KernelAngle(k, &vertical, &angle);
  // Both families share one formula: the horizontal one swaps the roles of the two arrays here and
  // transposes when it stores the result.
  const T* main = vertical ? upper : left;
  const T* side = vertical ? left : upper;
  // Inverse slope with 8 fraction bits. Angle -13 gives 8192 / 13 = 630, about 2.46 side samples
  // for each step below index 0.
  const int inv = angle < 0 ? 8192 / -angle : 0;
  auto ref = [&](int i) -> int {
    // Angle 32 gets here in its last line: pos = 32n, f = 0 and idx = n, so x = n - 1 asks for
    // ref(2n + 1), one past the array, with weight f = 0.
    if (i > 2 * n) return 0;  // only ever weighted 0
    if (i >= 0) return main[i];
    // A negative index can come only from a negative angle; with any other, inv would be 0 and
    // each such read would land on side[0].
    EXPECT_LT(angle, 0);
    // With angle -13, ref(-1) is side[(630 + 128) >> 8] = side[2] and ref(-2) is side[(1260 + 128)
    // >> 8] = side[5].
    return side[(-i * inv + 128) >> 8];
  };
  for (int t = 0; t < n; ++t) {
    const int pos = (t + 1) * angle;
    // The % operator truncates toward zero, so 32 is added to get a fraction in 0..31 for negative
    // positions too. For pos = -13, f is 19 and idx is (-13 - 19) / 32 = -1, the floor.
    const int f = ((pos % 32) + 32) % 32;
    const int idx = (pos - f) / 32;
    for (int x = 0; x < n; ++x) {
      // Two-tap blend whose weights sum to 32, hence + 16 and >> 5. The extra + 1 in the index
      // skips the corner at main[0].
      const int v = ((32 - f) * ref(idx + x + 1) + f * ref(idx + x + 2) + 16) >> 5;
      (vertical ? pred[t * n + x] : pred[x * n + t]) = static_cast<T>(v);
    }
  }
  return pred;
}

TEST(WexlIntraAngular, EveryKernelModeAndSizeMatchesTheReference) {
  for (int n : {4, 8, 16}) {
    // Runs through 16 as well, which the kernel accepts although no bitstream mode maps to it.
    for (int k = 0; k <= 17; ++k) {
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        auto left = Random<uint8_t>(2 * n + 1, seed * 31 + k, 0, 255);
        auto upper = Random<uint8_t>(2 * n + 1, seed * 57 + k, 0, 255);
        // The two buffers start with different fill values, so a sample that both kernels left
        // unwritten would still make them differ.
        std::vector<uint8_t> pred(n * n, 1), pred_c(n * n, 2);
        wexl_ipred_ang(left.data(), upper.data(), pred.data(), n, k);
        wexl_ipred_ang_c(left.data(), upper.data(), pred_c.data(), n, k);
        ASSERT_EQ(pred, RefAngular(left.data(), upper.data(), n, k)) << "n " << n << " k " << k;
        ASSERT_EQ(pred_c, pred);

        // Samples up to 511 exceed 8 bits, so a clip or a narrowing to 8 bits in the 16-bit kernel
        // would show.
        auto left16 = Random<int16_t>(2 * n + 1, seed * 31 + k, 0, 511);
        auto upper16 = Random<int16_t>(2 * n + 1, seed * 57 + k, 0, 511);
        std::vector<int16_t> pred16(n * n);
        wexl_ipred_ang_ibdi(left16.data(), upper16.data(), pred16.data(), n, k);
        ASSERT_EQ(pred16, RefAngular(left16.data(), upper16.data(), n, k))
            << "ibdi n " << n << " k " << k;
      }
    }
  }
}

// The 45-degree modes copy samples along the diagonal.
TEST(WexlIntraAngular, DiagonalsCopyAlongTheDiagonal) {
  for (int n : {4, 8, 16}) {
    std::vector<uint8_t> left(2 * n + 1), upper(2 * n + 1), pred(n * n);
    // At N = 16 the values span 100..132 on the left and 200..232 above: no overflow, no overlap,
    // so each predicted value names the array and the index it came from.
    for (int i = 0; i <= 2 * n; ++i) {
      left[i] = static_cast<uint8_t>(100 + i);
      upper[i] = static_cast<uint8_t>(200 + i);
    }
    auto at = [&](int x, int y) { return pred[y * n + x]; };
    // The bottom-right sample reads upper[2n], so this also checks that the reference is used up
    // to its last entry.
    wexl_ipred_ang(left.data(), upper.data(), pred.data(), n, 9);  // vertical +32
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) ASSERT_EQ(at(x, y), upper[x + y + 2]);
    wexl_ipred_ang(left.data(), upper.data(), pred.data(), n, 17);  // horizontal +32
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) ASSERT_EQ(at(x, y), left[x + y + 2]);
    // On the diagonal x == y the expected value is upper[0] = 200 and not left[0] = 100: the
    // corner comes from the main array of the family.
    wexl_ipred_ang(left.data(), upper.data(), pred.data(), n, 1);  // vertical -32
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) ASSERT_EQ(at(x, y), x >= y ? upper[x - y] : left[y - x]);
    wexl_ipred_ang(left.data(), upper.data(), pred.data(), n, 5);  // pure vertical
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) ASSERT_EQ(at(x, y), upper[1 + x]);
    wexl_ipred_ang(left.data(), upper.data(), pred.data(), n, 13);  // pure horizontal
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) ASSERT_EQ(at(x, y), left[1 + y]);
  }
}

// Which side samples a negative angle reads: -32 at N = 16 projects left[1..16]
// but never weights left[16]; -13 at N = 8 projects left[2, 5, 7, 10] and
// never weights left[10]; -21 at N = 16 projects up to left[17], unweighted.
TEST(WexlIntraAngular, FurthestProjectedSampleCarriesNoWeight) {
  struct Case {
    int n, k, unused, used;
  };
  // Trace of {16, 2}: the last row has pos = 16 * -21 = -336, f = 16 and idx = -11, so the lowest
  // index with weight is ref(-10) = left[(3900 + 128) >> 8] = left[15]. One step lower, ref(-11)
  // would be left[17].
  const Case cases[] = {{16, 1, 16, 15}, {8, 3, 10, 7}, {16, 2, 17, 15}};
  for (const Case& c : cases) {
    auto left = Random<uint8_t>(2 * c.n + 1, 5, 0, 255);
    auto upper = Random<uint8_t>(2 * c.n + 1, 6, 0, 255);
    std::vector<uint8_t> base(c.n * c.n), moved(c.n * c.n);
    wexl_ipred_ang(left.data(), upper.data(), base.data(), c.n, c.k);
    // Flipping the top bit moves the sample by 128, enough to show through a small weight: at N =
    // 8 with angle -13, left[7] has weight 8 of 32 in the last row, a change of about 32.
    left[c.unused] ^= 0x80;
    wexl_ipred_ang(left.data(), upper.data(), moved.data(), c.n, c.k);
    EXPECT_EQ(moved, base) << "n " << c.n << " k " << c.k;
    // The unused sample stays flipped; the check above showed that it has no effect, so a
    // difference now is due to this sample alone.
    left[c.used] ^= 0x80;
    wexl_ipred_ang(left.data(), upper.data(), moved.data(), c.n, c.k);
    EXPECT_NE(moved, base) << "n " << c.n << " k " << c.k;
  }
}

TEST(WexlIntraAngular, UnsupportedSizeOrModeWritesNothing) {
  // Buffers are sized for N = 16, the largest supported size. A prediction from references that
  // are all 9 would give 9, so 77 marks an untouched sample.
  std::vector<uint8_t> left(33, 9), upper(33, 9), pred(256, 77);
  // Sizes 2, 32 and 12 come with valid modes, and modes 18 and -1 with valid sizes, so each check
  // has to reject on its own.
  for (auto [n, k] : {std::pair{2, 0}, {32, 5}, {16, 18}, {8, -1}, {12, 3}})
    wexl_ipred_ang(left.data(), upper.data(), pred.data(), n, k);
  for (int n : {0, 2, 12, 32}) {
    wexl_ipred_planar(left.data(), upper.data(), pred.data(), n);
    wexl_ipred_dc_filtering(left.data(), upper.data(), pred.data(), n);
  }
  for (uint8_t v : pred) ASSERT_EQ(v, 77);
}

template <typename T>
std::vector<T> RefPlanar(const T* left, const T* upper, int n) {
  std::vector<T> pred(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      pred[y * n + x] = static_cast<T>(((n - 1 - x) * left[1 + y] + (x + 1) * upper[n] +
                                        (n - 1 - y) * upper[1 + x] + (y + 1) * left[n] + n) >>
                                       (TbLog2(n) + 1));
  return pred;
}

TEST(WexlIntraPlanar, CornerTermsAreTheLastSamplesAboveAndLeft) {
  for (int n : {4, 8, 16}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      auto left = Random<uint8_t>(2 * n + 1, seed, 0, 255);
      auto upper = Random<uint8_t>(2 * n + 1, seed + 9, 0, 255);
      std::vector<uint8_t> pred(n * n);
      wexl_ipred_planar(left.data(), upper.data(), pred.data(), n);
      ASSERT_EQ(pred, RefPlanar(left.data(), upper.data(), n)) << "n " << n;
      auto left16 = Random<int16_t>(2 * n + 1, seed, 0, 511);
      auto upper16 = Random<int16_t>(2 * n + 1, seed + 9, 0, 511);
      std::vector<int16_t> pred16(n * n);
      wexl_ipred_planar_ibdi(left16.data(), upper16.data(), pred16.data(), n);
      ASSERT_EQ(pred16, RefPlanar(left16.data(), upper16.data(), n)) << "ibdi n " << n;
    }
    // Changing the first above-right or below-left sample changes nothing.
    std::vector<uint8_t> left(2 * n + 1, 40), upper(2 * n + 1, 40), a(n * n), b(n * n);
    // Raised before the first call, so that the comparison below runs on a block that really
    // depends on the far end.
    upper[n] = 200;
    wexl_ipred_planar(left.data(), upper.data(), a.data(), n);
    upper[n + 1] = 0;
    left[n + 1] = 255;
    wexl_ipred_planar(left.data(), upper.data(), b.data(), n);
    EXPECT_EQ(a, b);
    // At n = 4 this is (4 * 200 + 3 * 200 + 40 + 4) >> 3 = 180, as upper[n] is both the far end
    // and the sample directly above.
    EXPECT_GT(a[n - 1], 40);  // the top-right sample leans toward upper[N]
  }
}

// Upper row 100, left column 20: DC 60 at every size, and the three sizes
// blend row 0 and column 0 differently.
TEST(WexlIntraDc, BoundaryFilterWeightsBySize) {
  struct Case {
    int n, corner, row0, col0;
  };
  // The neighbour's share of the blend is 3/8, 1/4 and 1/8 as N grows: row 0 is 60 + 40 * 3/8 =
  // 75, then 70, then 65, and column 0 falls by the same amounts. The corner is pulled equally up
  // by 100 and down by 20, so it stays at 60.
  const Case cases[] = {{4, 60, 75, 45}, {8, 60, 70, 50}, {16, 60, 65, 55}};
  for (const Case& c : cases) {
    std::vector<uint8_t> left(2 * c.n + 1, 20), upper(2 * c.n + 1, 100), pred(c.n * c.n);
    // An odd value at the corner: neither the DC sum nor the boundary filter may take it in, or
    // the expected numbers would shift.
    left[0] = upper[0] = 7;
    wexl_ipred_ang(left.data(), upper.data(), pred.data(), c.n, 0);
    for (uint8_t v : pred) ASSERT_EQ(v, 60);
    wexl_ipred_dc_filtering(left.data(), upper.data(), pred.data(), c.n);
    EXPECT_EQ(pred[0], c.corner) << c.n;
    for (int i = 1; i < c.n; ++i) {
      EXPECT_EQ(pred[i], c.row0) << c.n;
      EXPECT_EQ(pred[i * c.n], c.col0) << c.n;
      for (int j = 1; j < c.n; ++j) ASSERT_EQ(pred[i * c.n + j], 60);
    }
    // The same samples widened to 16 bits must give the same block, so the 8-bit result serves as
    // the reference.
    std::vector<int16_t> l16(left.begin(), left.end()), u16(upper.begin(), upper.end());
    std::vector<int16_t> p16(c.n * c.n);
    wexl_ipred_ang_ibdi(l16.data(), u16.data(), p16.data(), c.n, 0);
    wexl_ipred_dc_filtering_ibdi(l16.data(), u16.data(), p16.data(), c.n);
    for (int i = 0; i < c.n * c.n; ++i) ASSERT_EQ(p16[i], pred[i]) << c.n;
  }
}

// count is the last index (2n), not the number of entries. The caller passes the smoothed corner
// because it needs samples of both arrays.
template <typename T>
void RefSmoothing(const std::vector<T>& in, int count, T corner, std::vector<T>* out) {
  out->assign(in.size(), 0);
  (*out)[0] = corner;
  // Filters 1-2-1 from the unfiltered input, so entry 1 uses in[0] and not the new corner. The
  // last entry has no neighbour beyond it and is copied.
  for (int i = 1; i < count; ++i)
    (*out)[i] = static_cast<T>((in[i - 1] + 2 * in[i] + in[i + 1] + 2) >> 2);
  (*out)[count] = in[count];
}

TEST(WexlIntraSmoothing, FiltersBothArraysAroundOneCorner) {
  for (int n : {4, 8, 16}) {
    auto left = Random<uint8_t>(2 * n + 1, n, 0, 255);
    auto upper = Random<uint8_t>(2 * n + 1, n + 1, 0, 255);
    const auto left_in = left, upper_in = upper;
    std::vector<uint8_t> out_left(2 * n + 1), out_upper(2 * n + 1), want_left, want_upper;
    wexl_ipred_smoothing(left.data(), upper.data(), out_left.data(), out_upper.data(), 2 * n);
    // left[0] and upper[0] are drawn separately here, so this fixes that the shared corner is
    // built from left[0], while upper's entry 1 is still filtered with upper[0].
    const uint8_t corner = static_cast<uint8_t>((left[1] + 2 * left[0] + upper[1] + 2) >> 2);
    RefSmoothing(left, 2 * n, corner, &want_left);
    RefSmoothing(upper, 2 * n, corner, &want_upper);
    EXPECT_EQ(out_left, want_left) << n;
    EXPECT_EQ(out_upper, want_upper) << n;
    EXPECT_EQ(out_left[2 * n], left[2 * n]);
    EXPECT_EQ(left, left_in);
    EXPECT_EQ(upper, upper_in);

    std::vector<int16_t> l16(left.begin(), left.end()), u16(upper.begin(), upper.end());
    std::vector<int16_t> ol(2 * n + 1), ou(2 * n + 1);
    wexl_ipred_smoothing_ibdi(l16.data(), u16.data(), ol.data(), ou.data(), 2 * n);
    for (int i = 0; i <= 2 * n; ++i) {
      ASSERT_EQ(ol[i], out_left[i]);
      ASSERT_EQ(ou[i], out_upper[i]);
    }
  }
}

// The whole prediction of one luma-type block as decoder and encoder run it.
template <typename T>
std::vector<T> PredictBlock(const T* left, const T* upper, int n, int m) {
  std::vector<T> pred(n * n);
  // Planar takes the raw references and returns before the smoothing and mode-order lookups.
  if (m == WEXL_IPRED_PLANAR) {
    if constexpr (sizeof(T) == 1)
      wexl_ipred_planar(left, upper, pred.data(), n);
    else
      wexl_ipred_planar_ibdi(left, upper, pred.data(), n);
    return pred;
  }
  std::vector<T> sl(2 * n + 1), su(2 * n + 1);
  const T* l = left;
  const T* u = upper;
  // Same flat layout as in the table test: 17 modes per size, starting at N = 4.
  if (nc_tbl_is_filt[(TbLog2(n) - 2) * 17 + m]) {
    if constexpr (sizeof(T) == 1)
      wexl_ipred_smoothing(left, upper, sl.data(), su.data(), 2 * n);
    else
      wexl_ipred_smoothing_ibdi(left, upper, sl.data(), su.data(), 2 * n);
    l = sl.data();
    u = su.data();
  }
  const int k = nc_tbl_intra_mode_order[m];
  if constexpr (sizeof(T) == 1) {
    wexl_ipred_ang(l, u, pred.data(), n, k);
    // Works in place on the DC block, so it must follow the kernel call, and it takes the
    // unsmoothed arrays.
    if (m == WEXL_IPRED_DC) wexl_ipred_dc_filtering(left, upper, pred.data(), n);
  } else {
    wexl_ipred_ang_ibdi(l, u, pred.data(), n, k);
    if (m == WEXL_IPRED_DC) wexl_ipred_dc_filtering_ibdi(left, upper, pred.data(), n);
  }
  return pred;
}

TEST(WexlIntra, FlatReferencesPredictFlatInEveryMode) {
  for (int n : {4, 8, 16}) {
    for (int v : {0, 1, 128, 255}) {
      std::vector<uint8_t> a(2 * n + 1, static_cast<uint8_t>(v));
      // 2v + 1 gives 1, 3, 257 and 511, which takes the 16-bit path beyond the 8-bit range up to
      // the 9-bit maximum.
      std::vector<int16_t> b(2 * n + 1, static_cast<int16_t>(2 * v + 1));
      for (int m = 0; m < WEXL_IPRED_MODES; ++m) {
        for (uint8_t p : PredictBlock(a.data(), a.data(), n, m))
          ASSERT_EQ(p, v) << "n " << n << " m " << m;
        for (int16_t p : PredictBlock(b.data(), b.data(), n, m))
          ASSERT_EQ(p, 2 * v + 1) << "ibdi n " << n << " m " << m;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Reference arrays of sub-blocks, checked against a geometric rule: a
// neighbour comes from the CB boundary arrays when it lies above or left of
// the CB, from the reconstruction when it lies inside the CB in a block
// reconstructed earlier, and otherwise repeats the entry before it. The one
// exception: luma 4x4 block 3 repeats the four samples above it.
// ---------------------------------------------------------------------------

constexpr int kMargin = 2;  // rows of noise above and below the CB

template <typename T>
struct CbFixture {
  int size;  // 16, or 8 for a 4:2:0 chroma plane
  // Boundary arrays of 2 * size + 1 samples with the corner at index 0, the same layout as the
  // references of a single block.
  std::vector<T> left, upper;
  std::vector<T> buf;  // size + 2 margin rows of size samples, the CB from row kMargin
  // There are margin rows but no margin columns: y may go down to -kMargin, while x = -1 would
  // land on the last sample of the row before.
  const T* rec(int x, int y) const { return buf.data() + (y + kMargin) * size + x; }
  T sample(int px, int py) const {
    // Tested first, so the corner (-1, -1) comes from upper[0]; MakeCb gives left[0] the same
    // value.
    if (py < 0) return upper[1 + px];
    if (px < 0) return left[1 + py];
    return *rec(px, py);
  }
};

template <typename T>
CbFixture<T> MakeCb(int size, uint32_t seed, int hi) {
  CbFixture<T> cb;
  cb.size = size;
  cb.left = Random<T>(2 * size + 1, seed, 0, hi);
  cb.upper = Random<T>(2 * size + 1, seed + 1, 0, hi);
  cb.upper[0] = cb.left[0];
  // The margin rows hold noise unrelated to upper, so a kernel that reads above the CB through rec
  // instead of the boundary array gives a mismatch.
  cb.buf = Random<T>((size + 2 * kMargin) * size, seed + 2, 0, hi);
  return cb;
}

// Index of the block that holds CB sample (px, py), in reconstruction order.
int Order(int cb_size, int block, int px, int py) {
  if (block == 8) return (py / 8) * 2 + px / 8;
  if (cb_size == 8) return (py / 4) * 2 + px / 4;
  // 4x4 blocks of a 16x16 CB go quadrant by quadrant, in raster order inside each. Sample (4, 8)
  // has bx = 1, by = 2, so its index is (1 * 2 + 0) * 4 + 0 + 1 = 9.
  const int bx = px / 4, by = py / 4;
  return ((by / 2) * 2 + bx / 2) * 4 + (by % 2) * 2 + bx % 2;
}

template <typename T>
void RefArrays(const CbFixture<T>& cb, int block, int index, std::vector<T>* left,
               std::vector<T>* upper) {
  const int per_row = cb.size / block;
  int x0, y0;
  if (block == 4 && cb.size == 16) {
    static const int kX[16] = {0, 4, 0, 4, 8, 12, 8, 12, 0, 4, 0, 4, 8, 12, 8, 12};
    static const int kY[16] = {0, 0, 4, 4, 0, 0, 4, 4, 8, 8, 12, 12, 8, 8, 12, 12};
    x0 = kX[index];
    y0 = kY[index];
  } else {
    x0 = (index % per_row) * block;
    y0 = (index / per_row) * block;
  }
  // Everything above or left of the CB counts as present, also beyond its width or height. Inside,
  // only blocks with a lower index do: block 1 at (4, 0) lacks its below-left samples, since (3,
  // 4) lies in block 2.
  auto available = [&](int px, int py) {
    if (px < 0 || py < 0) return true;
    return px < cb.size && py < cb.size && Order(cb.size, block, px, py) < index;
  };
  const int n = block;
  left->assign(2 * n + 1, 0);
  upper->assign(2 * n + 1, 0);
  (*left)[0] = (*upper)[0] = cb.sample(x0 - 1, y0 - 1);
  // Must run upward, because a missing entry copies the one before it, which has to be final by
  // then. Entry 0, the corner, is set beforehand.
  for (int i = 0; i < 2 * n; ++i) {
    (*upper)[1 + i] = available(x0 + i, y0 - 1) ? cb.sample(x0 + i, y0 - 1) : (*upper)[i];
    (*left)[1 + i] = available(x0 - 1, y0 + i) ? cb.sample(x0 - 1, y0 + i) : (*left)[i];
  }
  // The samples above and to the right of this block lie in block 4, so the loop has repeated
  // upper[4] there; this overwrites those four entries.
  if (block == 4 && cb.size == 16 && index == 3)
    for (int i = 0; i < 4; ++i) (*upper)[5 + i] = (*upper)[1 + i];
}

struct BlockKind {
  const char* name;
  // count is the number of blocks in the CB, (cb_size / block) squared, and also the first index
  // that prepare must reject.
  int cb_size, block, count;
};

template <typename T, typename Fn>
void CheckPrepare(const BlockKind& kind, Fn prepare, int hi) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    // MakeCb draws from three consecutive seeds, so steps of 7 keep the fixtures from sharing
    // arrays.
    const auto cb = MakeCb<T>(kind.cb_size, seed * 7, hi);
    for (int index = 0; index < kind.count; ++index) {
      const int n = kind.block;
      int x0 = 0, y0 = 0;
      std::vector<T> want_left, want_upper;
      RefArrays(cb, n, index, &want_left, &want_upper);
      // Locate the block from the reference's own corner rule.
      for (int y = 0; y < cb.size; y += n)
        for (int x = 0; x < cb.size; x += n)
          if (Order(cb.size, n, x, y) == index) x0 = x, y0 = y;
      // Two spare entries follow the 2n + 1 that prepare fills; the first of them is checked below
      // to catch a write past the end.
      std::vector<T> left(2 * n + 3, 3), upper(2 * n + 3, 3);
      prepare(cb.left.data(), cb.upper.data(), cb.rec(x0, y0), left.data(), upper.data(), index);
      for (int i = 0; i <= 2 * n; ++i) {
        ASSERT_EQ(left[i], want_left[i]) << kind.name << " block " << index << " left " << i;
        ASSERT_EQ(upper[i], want_upper[i]) << kind.name << " block " << index << " upper " << i;
      }
      ASSERT_EQ(left[2 * n + 1], 3);  // nothing past the array
      ASSERT_EQ(upper[2 * n + 1], 3);
    }
    std::vector<T> left(33, 3), upper(33, 3);
    // One index below and one above the valid range must leave both outputs as they were.
    for (int bad : {-1, kind.count}) {
      prepare(cb.left.data(), cb.upper.data(), cb.rec(0, 0), left.data(), upper.data(), bad);
      for (int i = 0; i < 33; ++i) ASSERT_TRUE(left[i] == 3 && upper[i] == 3) << kind.name;
    }
  }
}

TEST(WexlIntraPrepare, EveryBlockTakesItsAvailableNeighbours) {
  CheckPrepare<uint8_t>({"luma4", 16, 4, 16}, wexl_prepare_pred_luma4, 255);
  CheckPrepare<uint8_t>({"luma8", 16, 8, 4}, wexl_prepare_pred_luma8, 255);
  CheckPrepare<uint8_t>({"chroma4", 8, 4, 4}, wexl_prepare_pred_chroma4, 255);
  CheckPrepare<int16_t>({"4x4_ibdi", 16, 4, 16}, wexl_prepare_pred_4x4_ibdi, 511);
  CheckPrepare<int16_t>({"8x8_ibdi", 16, 8, 4}, wexl_prepare_pred_8x8_ibdi, 511);
}

// Block 3 at (4, 4) in a mode leaning above-right reads the four samples
// directly above it there, not block 4's (not yet reconstructed) samples.
TEST(WexlIntraPrepare, Block3LeansOnTheSamplesAboveIt) {
  const auto cb = MakeCb<uint8_t>(16, 99, 255);
  uint8_t left[9], upper[9];
  wexl_prepare_pred_luma4(cb.left.data(), cb.upper.data(), cb.rec(4, 4), left, upper, 3);
  // The four modes with a positive angle in the vertical family. Even the flattest, mode 12 with
  // angle 5, reaches upper[5]: in the last row pos = 20, so the rightmost sample gives it weight
  // 20 of 32.
  for (int m : {5, 6, 12, 13}) {
    const auto pred = PredictBlock(left, upper, 4, m);
    uint8_t other[9];
    std::copy(upper, upper + 9, other);
    for (int i = 5; i <= 8; ++i) other[i] = upper[4];  // the usual repeat of the last sample
    EXPECT_NE(pred, PredictBlock(left, other, 4, m)) << m;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(upper[5 + i], *cb.rec(4 + i, 3));
}

TEST(WexlIntraModeMap, MarksTheCbAsDcInTheSelectedPlanes) {
  // One border column plus five CBs of four 4x4 units each.
  constexpr int kStride = 4 * 5 + 1;
  struct Case {
    int pass, all_planes;
    bool planes[4];
  };
  // Pass 0 marks plane 0, and planes 1 and 2 only when all_planes is set; pass 1 marks plane 3
  // whatever the flag says.
  const Case cases[] = {
      {0, 0, {1, 0, 0, 0}}, {0, 1, {1, 1, 1, 0}}, {1, 0, {0, 0, 0, 1}}, {1, 1, {0, 0, 0, 1}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> map[4];
    uint8_t* rows[4];
    for (int p = 0; p < 4; ++p) {
      map[p].assign(kStride * 6, 9);
      // The map starts one row and one column in, leaving a border on which a write at index -1
      // would show.
      rows[p] = map[p].data() + kStride + 1;
    }
    wexl_fn_set_ipm[c.pass](rows, kStride, 8, c.all_planes);  // CB column 2
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < kStride * 6; ++i) {
        // Undoes the border offset; the four marked rows and columns 8..11 are the CB, and
        // everything else must still be 9.
        const int r = i / kStride - 1, col = i % kStride - 1;
        const bool inside = c.planes[p] && r >= 0 && r < 4 && col >= 8 && col < 12;
        ASSERT_EQ(map[p][i], inside ? 2 : 9) << "pass " << c.pass << " plane " << p << " at " << i;
      }
    }
  }
}

// A plane without a map (the encoder keeps none for planes it does not
// predict) is passed over; the others are still marked.
TEST(WexlIntraModeMap, PassesOverPlanesWithoutAMap) {
  constexpr int kStride = 4 * 5 + 1;
  // Here the maps have no border and are exactly four rows high, so columns 4..7 are marked in
  // each row.
  std::vector<uint8_t> map0(kStride * 4, 9), map2(kStride * 4, 9);
  uint8_t* rows[4] = {map0.data(), nullptr, map2.data(), nullptr};
  // Pass 0 has to skip the null plane 1 and still go on to plane 2; in pass 1 its sole target,
  // plane 3, is null, so nothing changes.
  wexl_fn_set_ipm[0](rows, kStride, 4, 1);
  wexl_fn_set_ipm[1](rows, kStride, 4, 1);
  for (const std::vector<uint8_t>* m : {&map0, &map2}) {
    for (int i = 0; i < kStride * 4; ++i) {
      const int col = i % kStride;
      ASSERT_EQ((*m)[i], col >= 4 && col < 8 ? 2 : 9) << i;
    }
  }
}

}  // namespace
