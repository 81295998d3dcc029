// YCoCg-R, chroma resampling and the planar and packed clones.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/wexl_chroma.h"
#include "common/wexl_clone.h"
#include "common/wexl_ycocg.h"
#include "enc/wexle_clone.h"
#include "wexl.h"

namespace {

// Members stand in the plane order G, B, R that the transforms take, so {0, 255, 0} is pure blue,
// not green.
struct Gbr {
  uint8_t g, b, r;
};

// Every one of the 2^24 colours goes through the block transforms, 256 at a
// time, and must come back exactly with Y and the stored Cg, Co in range.
TEST(WexlYcocg, RoundTripsEveryColourExactly) {
  uint8_t g[256], b[256], r[256], g2[256], b2[256], r2[256];
  int16_t y[256], cg[256], co[256];
  for (uint32_t block = 0; block < (1u << 16); ++block) {
    for (uint32_t i = 0; i < 256; ++i) {
      // G is the top byte, B the middle one and R the bottom one, so G and B stay fixed within a
      // block while R runs through all 256 values.
      uint32_t c = (block << 8) | i;
      g[i] = static_cast<uint8_t>(c >> 16);
      b[i] = static_cast<uint8_t>(c >> 8);
      r[i] = static_cast<uint8_t>(c);
    }
    wexl_cb_for_ibdi(g, b, r, y, cg, co);
    // The inverse gets a stride of 16, which leaves its rows contiguous, so index i names the same
    // pixel in the input and in the output.
    wexl_cb_inv_ibdi(y, cg, co, g2, b2, r2, 16);
    for (int i = 0; i < 256; ++i) {
      // Cg and Co are stored with 256 added, so differences of -255 to 255 become 1 to 511 and 0
      // is out of range. One plain comparison per pixel avoids millions of assertions, and FAIL
      // returns at the first bad colour.
      if (g2[i] != g[i] || b2[i] != b[i] || r2[i] != r[i] || y[i] < 0 || y[i] > 255 || cg[i] < 1 ||
          cg[i] > 511 || co[i] < 1 || co[i] > 511) {
        FAIL() << "colour G " << int(g[i]) << " B " << int(b[i]) << " R " << int(r[i]) << " -> Y "
               << y[i] << " Cg " << cg[i] << " Co " << co[i] << " -> " << int(g2[i]) << ","
               << int(b2[i]) << "," << int(r2[i]);
      }
    }
  }
}

TEST(WexlYcocg, ForwardValues) {
  struct Case {
    Gbr in;
    int16_t y, cg, co;
  };
  // The values follow Co = R - B, t = B + (Co >> 1), Cg = G - t, Y = t + (Cg >> 1), with 256 added
  // to Co and Cg. Pure blue gives Co = -255, t = 255 - 128 = 127, Cg = -127 and Y = 127 - 64 = 63,
  // stored as 63, 129, 1. The shifts round down, so -255 >> 1 is -128.
  const Case cases[] = {
      {{0, 255, 0}, 63, 129, 1},    {{77, 77, 77}, 77, 256, 256}, {{255, 255, 255}, 255, 256, 256},
      {{0, 0, 255}, 63, 129, 511},  // Co = 255, t = 127, Cg = -127
      {{255, 0, 0}, 127, 511, 256},
  };
  for (const Case& c : cases) {
    int16_t y, cg, co;
    wexl_ycocg_forward(c.in.g, c.in.b, c.in.r, &y, &cg, &co);
    EXPECT_EQ(y, c.y) << int(c.in.g) << "," << int(c.in.b) << "," << int(c.in.r);
    EXPECT_EQ(cg, c.cg);
    EXPECT_EQ(co, c.co);
  }
}

// The inverse takes 256 off Cg and Co, then undoes the steps backwards: t = Y - (Cg >> 1), G = t +
// Cg, B = t - (Co >> 1), R = B + Co. All cases but the first are triples that no 8-bit colour
// produces, so they leave 0 to 255 and show where the clipping happens.
TEST(WexlYcocg, InverseClipsAndTakesRFromTheClippedB) {
  struct Case {
    int y, cg, co;
    Gbr out;
  };
  const Case cases[] = {
      {63, 129, 1, {0, 255, 0}},
      // B = clip(-254) = 0 and R = clip(255 + 0); an unclipped B would give R = 1.
      {0, 511, 511, {128, 0, 255}},
      // t = 383: B = clip(511) = 255 and R = clip(-255 + 255); unclipped, R = 255.
      {255, 1, 1, {128, 255, 0}},
      {300, 256, 256, {255, 255, 255}},
      {-40, 256, 256, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t g, b, r;
    wexl_ycocg_inverse(c.y, c.cg, c.co, &g, &b, &r);
    EXPECT_EQ(g, c.out.g) << c.y << "," << c.cg << "," << c.co;
    EXPECT_EQ(b, c.out.b) << c.y << "," << c.cg << "," << c.co;
    EXPECT_EQ(r, c.out.r) << c.y << "," << c.cg << "," << c.co;
  }
}

TEST(WexlYcocg, InverseBlockHonoursTheDestinationStride) {
  // Stored chroma of 256 means zero difference, so G, B and R must all equal Y and one expected
  // value serves the three planes.
  std::vector<int16_t> y(256), cg(256, 256), co(256, 256);
  for (int i = 0; i < 256; ++i) y[i] = static_cast<int16_t>(i);
  constexpr int kStride = 37;
  // Each plane has 21 spare columns and a 17th row, all preset to 0xEE, so a write outside the 16
  // x 16 block shows up.
  std::vector<uint8_t> g(kStride * 17, 0xEE), b(kStride * 17, 0xEE), r(kStride * 17, 0xEE);
  wexl_cb_inv_ibdi(y.data(), cg.data(), co.data(), g.data(), b.data(), r.data(), kStride);
  for (int row = 0; row < 17; ++row)
    for (int x = 0; x < kStride; ++x) {
      int expect = (row < 16 && x < 16) ? row * 16 + x : 0xEE;
      ASSERT_EQ(g[row * kStride + x], expect) << x << "," << row;
      ASSERT_EQ(b[row * kStride + x], expect);
      ASSERT_EQ(r[row * kStride + x], expect);
    }
}

TEST(WexlYcocg, BoundaryLineTransformsAll33Samples) {
  uint8_t g[34], b[34], r[34];
  for (int i = 0; i < 34; ++i) {
    g[i] = static_cast<uint8_t>(i * 7);
    b[i] = static_cast<uint8_t>(255 - i * 5);
    r[i] = static_cast<uint8_t>(i * 3 + 40);
  }
  int16_t y[34], cg[34], co[34];
  // Y can only be 0 to 255, so 999 in the 34th entry proves that the call stops after 33 samples.
  std::fill(std::begin(y), std::end(y), 999);
  wexl_boundary_ibdi(g, b, r, y, cg, co, 33);
  for (int i = 0; i < 33; ++i) {
    int16_t ey, ecg, eco;
    wexl_ycocg_forward(g[i], b[i], r[i], &ey, &ecg, &eco);
    EXPECT_EQ(y[i], ey) << i;
    EXPECT_EQ(cg[i], ecg) << i;
    EXPECT_EQ(co[i], eco) << i;
  }
  EXPECT_EQ(y[33], 999);
}

TEST(WexlChroma, HalvingFilters) {
  uint8_t src[256];
  // Alternating 0 and 255 columns make the 1-2-1 filter visible, as each even sample sits between
  // two odd ones.
  for (int row = 0; row < 16; ++row)
    for (int x = 0; x < 16; ++x) src[row * 16 + x] = (x % 2) ? 255 : 0;
  uint8_t half[128];
  wexl_444_to_422(src, half);
  for (int row = 0; row < 16; ++row) {
    // The first column has no left neighbour and repeats its own sample: (0 + 2 * 0 + 255 + 2) >>
    // 2 = 64. Further in, both neighbours are 255, which gives 512 >> 2 = 128.
    EXPECT_EQ(half[row * 8], 64);
    for (int k = 1; k < 8; ++k) EXPECT_EQ(half[row * 8 + k], 128) << k;
  }
  uint8_t two_rows[128];
  for (int row = 0; row < 16; ++row)
    for (int x = 0; x < 8; ++x) two_rows[row * 8 + x] = row % 2 ? 255 : 0;
  uint8_t quarter[64];
  wexl_422_to_420(two_rows, quarter);
  // Vertically each pair of rows is averaged with rounding up: (0 + 255 + 1) >> 1 = 128.
  for (uint8_t v : quarter) EXPECT_EQ(v, 128);
}

TEST(WexlChroma, HalvingMatchesTheFiltersOnRandomBlocks) {
  std::mt19937 rng(5);
  uint8_t src[256];
  for (auto& v : src) v = static_cast<uint8_t>(rng());
  uint8_t out[64];
  wexl_444_to_420_8x8c(src, out);
  for (int j = 0; j < 8; ++j)
    for (int k = 0; k < 8; ++k) {
      // Each of the two source rows is filtered and rounded on its own before the pair is
      // averaged. Merging both steps into one division would round differently for some inputs.
      int rows[2];
      for (int d = 0; d < 2; ++d) {
        const uint8_t* x = src + (2 * j + d) * 16;
        int left = k == 0 ? x[0] : x[2 * k - 1];
        rows[d] = (left + 2 * x[2 * k] + x[2 * k + 1] + 2) >> 2;
      }
      EXPECT_EQ(out[j * 8 + k], (rows[0] + rows[1] + 1) >> 1) << k << "," << j;
    }
}

TEST(WexlChroma, DoublingFollowsTheHalfSamplePositions) {
  // The two extra columns per row hold 0xEE, so reading past the eighth sample would disturb the
  // last output column.
  uint8_t c[8 * 10];
  std::memset(c, 0xEE, sizeof(c));
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) c[row * 10 + col] = row == 0 ? 0 : 255;
  uint8_t out[16 * 20];
  std::memset(out, 0xEE, sizeof(out));
  wexl_420_to_444_8x8c(c, 10, out, 20);
  // Rows 1 and 2 lie between source rows 0 and 1 and weigh the nearer one by three: (3 * 0 + 255 +
  // 2) >> 2 = 64 and (0 + 3 * 255 + 2) >> 2 = 191.
  const int expect_rows[16] = {0,   64,  191, 255, 255, 255, 255, 255,
                               255, 255, 255, 255, 255, 255, 255, 255};
  for (int row = 0; row < 16; ++row)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(out[row * 20 + x], x < 16 ? expect_rows[row] : 0xEE) << x << "," << row;

  // Horizontal step on random data: even outputs copy, odd ones average.
  std::mt19937 rng(9);
  uint8_t rnd[64];
  for (auto& v : rnd) v = static_cast<uint8_t>(rng());
  uint8_t big[256];
  wexl_420_to_444_8x8c(rnd, 8, big, 16);
  for (int row = 0; row < 16; ++row) {
    // The vertical step comes first and is rounded to whole samples; the horizontal checks below
    // work on these rounded values.
    int v[8];
    for (int k = 0; k < 8; ++k) {
      auto s = [&rnd, k](int r) { return int(rnd[r * 8 + k]); };
      // The first and last output rows have no source row beyond them and copy the edge row. An
      // odd row leans on the source row above it, an even row on the one below: row 1 is 3 parts
      // row 0 and 1 part row 1, row 2 the reverse.
      if (row == 0)
        v[k] = s(0);
      else if (row == 15)
        v[k] = s(7);
      else if (row % 2)
        v[k] = (3 * s(row / 2) + s(row / 2 + 1) + 2) >> 2;
      else
        v[k] = (s(row / 2 - 1) + 3 * s(row / 2) + 2) >> 2;
    }
    for (int k = 0; k < 8; ++k) ASSERT_EQ(big[row * 16 + 2 * k], v[k]) << row << "," << k;
    for (int k = 0; k < 7; ++k)
      ASSERT_EQ(big[row * 16 + 2 * k + 1], (v[k] + v[k + 1] + 1) >> 1) << row << "," << k;
    // No sample lies to the right of the last one, so column 15 repeats it.
    ASSERT_EQ(big[row * 16 + 15], v[7]);
  }
}

TEST(WexlChroma, FlatBlocksStayFlatBothWays) {
  // The weights of each filter sum to a power of two and the rounding term is below one step, so a
  // flat value survives: (4 * 255 + 2) >> 2 = 255. The extremes would expose a sum that wraps at 8
  // bits.
  for (int v : {0, 1, 128, 254, 255}) {
    uint8_t src[256], small[64], back[256];
    std::memset(src, v, sizeof(src));
    wexl_444_to_420_8x8c(src, small);
    wexl_420_to_444_8x8c(small, 8, back, 16);
    for (uint8_t s : small) ASSERT_EQ(s, v);
    for (uint8_t s : back) ASSERT_EQ(s, v);
  }
}

// Chroma reconstruction halves a 16 x 16 prediction over itself and grows an
// 8 x 8 result (stride 8) to 16 x 16 (stride 16) in the same buffer.
TEST(WexlChroma, BlockResamplersRunInPlace) {
  std::mt19937 rng(11);
  uint8_t src[256];
  for (auto& v : src) v = static_cast<uint8_t>(rng());
  uint8_t small[64], big[256];
  // These separate-buffer results are the reference for the in-place calls below.
  wexl_444_to_420_8x8c(src, small);
  wexl_420_to_444_8x8c(small, 8, big, 16);

  uint8_t buf[256];
  std::memcpy(buf, src, sizeof(buf));
  wexl_444_to_420_8x8c(buf, buf);
  // Only the first 64 bytes hold the halved block; the test sets no rule for the remaining 192.
  EXPECT_EQ(std::memcmp(buf, small, sizeof(small)), 0);
  // The output's first row covers the bytes of input rows 0 and 1, so the call has to read its
  // input before overwriting it.
  wexl_420_to_444_8x8c(buf, 8, buf, 16);
  EXPECT_EQ(std::memcmp(buf, big, sizeof(big)), 0);
}

TEST(WexlChroma, NeighbourDownSampling) {
  uint8_t top[32], left[32];
  std::mt19937 rng(3);
  for (int i = 0; i < 32; ++i) top[i] = left[i] = static_cast<uint8_t>(rng());
  uint8_t orig[32];
  // Both calls overwrite their argument, so the expected values need a copy of the input. One copy
  // is enough because top and left start out equal.
  std::memcpy(orig, top, 32);
  wexl_ds_top_boundary(top);
  wexl_ds_left_boundary(left);
  for (int k = 0; k < 16; ++k) {
    int l = k == 0 ? orig[0] : orig[2 * k - 1];
    // The row above gets the 1-2-1 filter of the horizontal halving, the left column the plain
    // pair average of the vertical halving.
    EXPECT_EQ(top[k], (l + 2 * orig[2 * k] + orig[2 * k + 1] + 2) >> 2) << k;
    EXPECT_EQ(left[k], (orig[2 * k] + orig[2 * k + 1] + 1) >> 1) << k;
  }
  // Only the first 16 entries are results; the upper half must keep its input.
  EXPECT_EQ(std::memcmp(top + 16, orig + 16, 16), 0);
  EXPECT_EQ(std::memcmp(left + 16, orig + 16, 16), 0);
}

TEST(WexlChroma, CopyBlockIsExactlySixteenBySixteen) {
  // Unequal strides, 20 for the source and 18 for the destination, reveal a mix-up of the two
  // arguments.
  uint8_t src[20 * 16];
  for (int i = 0; i < 320; ++i) src[i] = static_cast<uint8_t>(i);
  uint8_t dst[18 * 17];
  std::memset(dst, 0xEE, sizeof(dst));
  wexl_cpy_cb(src, dst, 20, 18);
  for (int row = 0; row < 17; ++row)
    for (int x = 0; x < 18; ++x)
      ASSERT_EQ(dst[row * 18 + x], (row < 16 && x < 16) ? src[row * 20 + x] : 0xEE);
}

// Planes of w x h with a shared stride, filled with distinct values per plane.
struct Planes {
  int w, h, stride;
  std::vector<uint8_t> data[4];
  uint8_t* ptr[4] = {};
  // Without alpha, ptr[3] stays null, which is how the clones are told that there is no alpha
  // plane. The pointers refer to this object's own vectors, so a copied Planes would still point
  // into the original.
  Planes(int w_, int h_, int stride_, bool alpha) : w(w_), h(h_), stride(stride_) {
    for (int i = 0; i < (alpha ? 4 : 3); ++i) {
      data[i].assign(static_cast<size_t>(stride) * h, 0xEE);
      ptr[i] = data[i].data();
    }
  }
  // Padding beyond w keeps 0xEE. At the largest size used, 37 x 5, a plane spans 49 values, so
  // planes 60 apart never overlap and the top value, 228, stays below 0xEE (238).
  void FillPattern() {
    for (int i = 0; i < 4; ++i)
      if (ptr[i] != nullptr)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ptr[i][y * stride + x] = static_cast<uint8_t>(i * 60 + x + 3 * y);
  }
};

TEST(WexlClone, PackedByteOrderOfEveryCode) {
  struct Case {
    int32_t cs;
    std::vector<uint8_t> bytes;  // of a pixel G = 1, B = 2, R = 3, A = 4
    std::vector<uint8_t> no_alpha;
  };
  const Case cases[] = {
      {400, {3, 1, 2}, {3, 1, 2}},         {401, {2, 1, 3}, {2, 1, 3}},
      {500, {3, 1, 2, 4}, {3, 1, 2, 255}}, {501, {2, 1, 3, 4}, {2, 1, 3, 255}},
      {502, {4, 3, 1, 2}, {255, 3, 1, 2}}, {503, {4, 2, 1, 3}, {255, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    uint8_t g = 1, b = 2, r = 3, a = 4;
    uint8_t* with[4] = {&g, &b, &r, &a};
    uint8_t* without[4] = {&g, &b, &r, nullptr};
    // The fifth byte is a guard, and for 3-byte codes the fourth one is too.
    uint8_t out[5];
    std::memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(wexl_clone_to_rgbgr888pack_c(1, 1, with, 1, out, 5, c.cs), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.cs;
    EXPECT_EQ(out[c.bytes.size()], 0xEE) << c.cs;
    // With a null alpha plane the 4-byte codes must write an opaque 255.
    ASSERT_EQ(wexl_clone_to_rgbgr888pack_c(1, 1, without, 1, out, 5, c.cs), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + c.no_alpha.size()), c.no_alpha) << c.cs;

    // And back: the split writes each byte into its plane.
    uint8_t pg = 0, pb = 0, pr = 0, pa = 0xEE;
    uint8_t* dst[4] = {&pg, &pb, &pr, &pa};
    ASSERT_EQ(wexle_clone_from_rgbgr888pack(1, 1, c.bytes.data(), 4, c.cs, dst), 0);
    EXPECT_EQ(pg, 1);
    EXPECT_EQ(pb, 2);
    EXPECT_EQ(pr, 3);
    EXPECT_EQ(pa, c.bytes.size() == 4 ? 4 : 0xEE) << c.cs;  // 3-byte codes write no alpha
  }
}

TEST(WexlClone, PackedRoundTripWithStrides) {
  for (int32_t cs : {400, 401, 500, 501, 502, 503}) {
    SCOPED_TRACE(cs);
    const int w = 37, h = 5;
    const int plane_stride = 48;  // w rounded up to 16, as the split lays planes out
    Planes src(w, h, plane_stride, true);
    src.FillPattern();
    const int bpp = cs < 500 ? 3 : 4;
    // Seven spare bytes per row make the packed stride differ from the pixel width and serve as
    // guards.
    const int packed_stride = w * bpp + 7;
    std::vector<uint8_t> packed(static_cast<size_t>(packed_stride) * h, 0xEE);
    ASSERT_EQ(
        wexl_clone_to_rgbgr888pack_c(w, h, src.ptr, plane_stride, packed.data(), packed_stride, cs),
        0);
    for (int y = 0; y < h; ++y)
      for (int x = w * bpp; x < packed_stride; ++x) ASSERT_EQ(packed[y * packed_stride + x], 0xEE);
    Planes back(w, h, plane_stride, true);
    ASSERT_EQ(wexle_clone_from_rgbgr888pack(w, h, packed.data(), packed_stride, cs, back.ptr), 0);
    for (int i = 0; i < 4; ++i)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < plane_stride; ++x) {
          // Padding columns keep their preset, and so does the whole alpha plane for 3-byte codes.
          uint8_t expect = (x < w && (i < 3 || bpp == 4)) ? src.ptr[i][y * plane_stride + x] : 0xEE;
          ASSERT_EQ(back.ptr[i][y * plane_stride + x], expect) << i << " " << x << "," << y;
        }
  }
}

TEST(WexlClone, UnsupportedPackedCodesWriteNothing) {
  Planes src(4, 2, 16, true);
  src.FillPattern();
  std::vector<uint8_t> out(64, 0xEE);
  // 13 and 43 are valid for the planar clone but not here, while 402 and 504 lie just past the
  // accepted codes. Each direction reports its own error code.
  for (int32_t cs : {13, 43, 402, 504, 300, -1, 600}) {
    EXPECT_EQ(wexl_clone_to_rgbgr888pack_c(4, 2, src.ptr, 16, out.data(), 16, cs),
              WEXL_ERR_COLOUR_SPACE)
        << cs;
    Planes dst(4, 2, 16, true);
    EXPECT_EQ(wexle_clone_from_rgbgr888pack(4, 2, out.data(), 16, cs, dst.ptr),
              WEXL_ERR_PACKED_COLOUR_SPACE)
        << cs;
    for (int i = 0; i < 4; ++i)
      for (uint8_t v : dst.data[i]) ASSERT_EQ(v, 0xEE);
  }
  for (uint8_t v : out) ASSERT_EQ(v, 0xEE);
}

TEST(WexlClone, PlanarCopiesThreePlanesAndAlphaOnlyFor43) {
  for (int32_t cs : {13, 43}) {
    for (bool src_alpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << cs << " alpha " << src_alpha);
      Planes src(9, 4, 20, src_alpha);
      src.FillPattern();
      // The destination has an alpha plane in every case, so a skipped alpha copy can be seen as
      // untouched 0xEE.
      Planes dst(9, 4, 12, true);
      int strides[4] = {12, 12, 12, 12};
      ASSERT_EQ(wexl_clone_to_yuv444planar_c(9, 4, src.ptr, 20, dst.ptr, strides, cs), 0);
      for (int i = 0; i < 4; ++i) {
        // When this is false the conditional below does not evaluate src.ptr[3], which is null
        // without source alpha.
        bool copied = i < 3 || (cs == 43 && src_alpha);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 12; ++x)
            ASSERT_EQ(dst.ptr[i][y * 12 + x], (copied && x < 9) ? src.ptr[i][y * 20 + x] : 0xEE)
                << i << " " << x << "," << y;
      }
    }
  }
}

}  // namespace
