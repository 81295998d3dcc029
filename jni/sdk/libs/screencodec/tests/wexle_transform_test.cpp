// The encoder's forward transforms against direct matrix products, its
// quantisers and their tables at the entries the codec was tuned with, and
// the writers' worked examples (escapes, cost estimates).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "common/wexl_dequant.h"
#include "common/wexl_itrans.h"
#include "common/wexl_nat_tables.h"
#include "common/wexl_qp_tables.h"
#include "enc/wexle_nat_vlc.h"
#include "enc/wexle_natural.h"
#include "enc/wexle_ctx.h"
#include "enc/wexle_transform.h"
#include "tests/codec_test_pictures.h"
#include "wexle.h"

namespace {

std::vector<int16_t> Residual(int n, uint32_t seed, int range) {
  std::vector<int16_t> r(n * n);
  for (auto& v : r) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>(static_cast<int>((seed >> 16) % (2 * range + 1)) - range);
  }
  return r;
}

// Core matrix of the 4x4 forward transform (rows are frequencies).
const int kC4[4][4] = {{1, 1, 1, 1}, {2, 1, -1, -2}, {1, -1, -1, 1}, {1, -2, 2, -1}};

TEST(WexleTransform, Forward4x4IsTheCoreMatrixProductStoredTransposed) {
  for (uint32_t seed = 1; seed < 50; ++seed) {
    std::vector<int16_t> r = Residual(4, seed, 255);
    std::vector<int16_t> c = r;
    wexle_t_4x4(c.data());
    for (int u = 0; u < 4; ++u) {
      for (int v = 0; v < 4; ++v) {
        int64_t s = 0;
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) s += kC4[v][y] * kC4[u][x] * r[4 * y + x];
        ASSERT_EQ(c[4 * u + v], s) << u << "," << v;
      }
    }
  }
}

TEST(WexleTransform, Forward16x16IsTheScaledMatrixProduct) {
  for (uint32_t seed = 1; seed < 6; ++seed) {
    std::vector<int16_t> r = Residual(16, seed, 255);
    std::vector<int16_t> c = r;
    wexle_t_16x16(c.data());
    for (int v = 0; v < 16; ++v) {
      for (int u = 0; u < 16; ++u) {
        int64_t s = 0;
        for (int y = 0; y < 16; ++y) {
          int64_t t = 0;
          for (int x = 0; x < 16; ++x) t += wexl_tbl_it16[u][x] * r[16 * y + x];
          s += wexl_tbl_it16[v][y] * ((t + 4) >> 3);
        }
        ASSERT_EQ(c[16 * v + u], (s + 512) >> 10) << u << "," << v;
      }
    }
  }
}

// The 8x8 pair: forward, flat quantisation at the finest step and the
// decoder's inverse give the residual back closely, and a DC-only residual
// gives a DC-only block.
TEST(WexleTransform, Forward8x8InvertsThroughTheDecoder) {
  std::vector<int16_t> flat(64, 10);
  wexle_t_8x8(flat.data());
  EXPECT_EQ(flat[0], 640);
  for (int k = 1; k < 64; ++k) EXPECT_EQ(flat[k], 0) << k;
  for (uint32_t seed = 1; seed < 20; ++seed) {
    const std::vector<int16_t> r = Residual(8, seed, 100);
    std::vector<int16_t> c = r;
    wexle_t_8x8(c.data());
    const int n = wexle_q_8x8(c.data(), ne_tbl_q_scale8x8[0], ne_tbl_q_offset8x8[0]);
    ASSERT_GT(n, 0);
    wexl_dq_8x8(c.data(), 0, wexl_tbl_dq_scale_8x8[0], 7);
    wexl_it_8x8(c.data(), 7);
    for (int k = 0; k < 64; ++k) EXPECT_NEAR(c[k], r[k], 2) << k;
  }
}

TEST(WexleTransform, QuantiserWorkedExamplesAndTables) {
  // -5 at QP 0 intra (offset 1, scale 26214): -((6 x 26214) >> 16) = -2.
  int16_t c[16] = {-5};
  EXPECT_EQ(ne_tbl_q_scale4x4[0][0], 26214);
  EXPECT_EQ(ne_tbl_q_offset4x4[0][0], 1);
  EXPECT_EQ(wexle_q_4x4(c, ne_tbl_q_scale4x4[0], ne_tbl_q_offset4x4[0]), 1);
  EXPECT_EQ(c[0], -2);
  int16_t zero[16] = {};
  EXPECT_EQ(wexle_q_4x4(zero, ne_tbl_q_scale4x4[0], ne_tbl_q_offset4x4[0]), 0);
  // Scale rows.
  const uint16_t row0[8] = {26214, 16132, 26214, 16132, 16132, 10486, 16132, 10486};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(ne_tbl_q_scale4x4[0][k], row0[k]);
  EXPECT_EQ(ne_tbl_q_scale4x4[12][0], 6554);
  EXPECT_EQ(ne_tbl_q_scale4x4[12][1], 4033);
  EXPECT_EQ(ne_tbl_q_scale4x4[12][5], 2622);
  EXPECT_EQ(ne_tbl_q_scale4x4[51][0], 73);
  EXPECT_EQ(ne_tbl_q_scale4x4[51][1], 46);
  EXPECT_EQ(ne_tbl_q_scale4x4[51][5], 28);
  EXPECT_EQ(ne_tbl_q_scale4x4[52 + 7][3], ne_tbl_q_scale4x4[7][3]);
  const uint16_t row8[8] = {13107, 12222, 16777, 12222, 13107, 12222, 16777, 12222};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(ne_tbl_q_scale8x8[0][k], row8[k]);
  EXPECT_EQ(ne_tbl_q_scale8x8[6][0], 6554);
  EXPECT_EQ(ne_tbl_q_scale8x8[6][1], 6111);
  EXPECT_EQ(ne_tbl_q_scale8x8[6][2], 8389);
  // Offsets of the tuned rows, at 4x4 positions 0, 1, 5 and 8x8 positions
  // 0, 1, 2, 9, 18, intra then inter.
  struct Row {
    int qp;
    int i4[3], p4[3], i8[5], p8[5];
  };
  const Row rows[] = {
      {0, {1, 1, 2}, {0, 1, 1}, {2, 2, 1, 2, 1}, {1, 1, 1, 1, 1}},
      {12, {3, 5, 8}, {2, 3, 4}, {7, 7, 5, 8, 4}, {3, 4, 3, 4, 2}},
      {24, {13, 21, 33}, {7, 11, 17}, {26, 28, 20, 30, 16}, {14, 15, 11, 16, 9}},
      {36, {52, 85, 131}, {27, 45, 69}, {105, 113, 82, 120, 66}, {55, 59, 43, 63, 34}},
      {51, {295, 467, 768}, {154, 245, 402}, {581, 614, 458, 672, 371}, {304, 322, 240, 352, 194}},
  };
  const int p4[3] = {0, 1, 5};
  const int p8[5] = {0, 1, 2, 9, 18};
  for (const Row& r : rows) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ne_tbl_q_offset4x4[r.qp][p4[i]], r.i4[i]) << r.qp;
      EXPECT_EQ(ne_tbl_q_offset4x4[52 + r.qp][p4[i]], r.p4[i]) << r.qp;
    }
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(ne_tbl_q_offset8x8[r.qp][p8[i]], r.i8[i]) << r.qp;
      EXPECT_EQ(ne_tbl_q_offset8x8[52 + r.qp][p8[i]], r.p8[i]) << r.qp;
    }
  }
  // 16x16: offset 171 << (per + 8); the low 16 bits of a level are kept.
  int16_t big[256] = {};
  big[0] = 32767;
  big[1] = -100;
  EXPECT_EQ(wexle_q_16x16(big, 0, ne_tbl_q[0], 171 << 8), 2);
  EXPECT_EQ(big[0], static_cast<int16_t>((32767LL * 26214 + (171 << 8)) >> 17));
  EXPECT_EQ(big[1], -static_cast<int16_t>((100LL * 26214 + (171 << 8)) >> 17));
}

TEST(WexleTransform, RunLevelExtractionAndEscapeWrites) {
  // One +1 at scan position 0: pattern 1, written as '1' '1' '0'.
  int16_t blk[16] = {1};
  ne_tb_codes c{};
  int32_t cost = 0;
  EXPECT_EQ(ne_extract_run_level(blk, wexl_scan(2, 0), 16, -1, &c, &cost), 1);
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(cost, 2);
  std::vector<uint8_t> buf(64);
  vqzx_bsw w;
  vqzx_bsw_init(&w, buf.data(), 64, nullptr);
  ne_write_coef(&w, &c, NE_COEF_INTRA, 2);
  EXPECT_EQ(vqzx_bsw_bit_pos(&w), 3);
  vqzx_bsw_deinit(&w);
  EXPECT_EQ(buf[0], 0xC0);
  // An inter 8x8 pair (19, 0) is escaped as K = 20 << 6 = 1280: 22 bits.
  ne_tb_codes e{};
  e.count = 1;
  e.level[0] = 19;
  vqzx_bsw_init(&w, buf.data(), 64, nullptr);
  ne_write_coef(&w, &e, NE_COEF_INTER, 3);
  EXPECT_EQ(vqzx_bsw_bit_pos(&w), 1 + 22);
  // An intra (1, 37) pair is escaped as 549, not coded as 120.
  e.level[0] = 1;
  e.run[0] = 37;
  vqzx_bsw_init(&w, buf.data(), 64, nullptr);
  ne_write_coef(&w, &e, NE_COEF_INTRA, 4);
  EXPECT_EQ(vqzx_bsw_bit_pos(&w), 1 + 19 + 1);
  // A last level at scan position 255 adds no run part to the cost.
  int16_t last[256] = {};
  last[wexl_scan(4, 0)[255]] = 3;
  cost = 0;
  EXPECT_EQ(ne_extract_run_level(last, wexl_scan(4, 0), 256, 1, &c, &cost), 7);
  EXPECT_EQ(c.run[0], 255);
  EXPECT_EQ(cost, 4);
}

TEST(WexleTransform, DirectionEstimatesAndThresholds) {
  uint8_t rows[256], cols[256];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      rows[y * 16 + x] = static_cast<uint8_t>(y * 13);  // constant along rows
      cols[y * 16 + x] = static_cast<uint8_t>(x * 13);
    }
  EXPECT_EQ(wexl_est_dir_l(rows, 8), 1);
  EXPECT_EQ(wexl_est_dir_l(cols, 16), 0);
  EXPECT_EQ(wexle_intra_threshold(4, 22), 8);
  EXPECT_EQ(wexle_intra_threshold(8, 41), 96);
  EXPECT_EQ(wexle_intra_threshold(16, 25), 56);
  EXPECT_EQ(wexle_intra_threshold(-8, 7), 32);
}


// The Walsh analysis against the sums it stands for: each 2x2 block's four
// bands and its maximum, and the features of each 4x4 block on the second
// level's diagonal, on 8-bit and on signed 16-bit samples.
TEST(WexleWalsh, BandsMaximaAndSecondLevelFeatures) {
  uint32_t seed = 99;
  uint8_t src8[256];
  int16_t src16[256];
  for (int i = 0; i < 256; ++i) {
    seed = seed * 1103515245u + 12345u;
    src8[i] = static_cast<uint8_t>(seed >> 24);
    src16[i] = static_cast<int16_t>(static_cast<int>((seed >> 12) % 1021) - 510);
  }
  auto check = [](auto at, const int16_t* out, const uint16_t* max) {
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const int a = at(2 * c, 2 * r), b = at(2 * c + 1, 2 * r);
        const int d = at(2 * c, 2 * r + 1), e = at(2 * c + 1, 2 * r + 1);
        const int h = (a - b) + (d - e), v = (a + b) - (d + e), dd = (a - b) - (d - e);
        ASSERT_EQ(out[32 * r + 2 * c], static_cast<int16_t>(a + b + d + e));
        ASSERT_EQ(out[32 * r + 2 * c + 1], h);
        ASSERT_EQ(out[32 * r + 16 + 2 * c], v);
        ASSERT_EQ(out[32 * r + 16 + 2 * c + 1], dd);
        ASSERT_EQ(max[8 * r + c], std::max({std::abs(h), std::abs(v), std::abs(dd)}));
      }
    }
    for (int gr = 0; gr < 4; ++gr) {
      for (int g = 0; g < 4; ++g) {
        int ll[4], hh[4];  // top-left, top-right, bottom-left, bottom-right 2x2
        for (int k = 0; k < 4; ++k) {
          const int x = 4 * g + 2 * (k & 1), y = 4 * gr + 2 * (k >> 1);
          const int a = at(x, y), b = at(x + 1, y), c = at(x, y + 1), d = at(x + 1, y + 1);
          ll[k] = a + b + c + d;
          hh[k] = a - b - c + d;
        }
        const int want[4] = {ll[0] + ll[1] + ll[2] + ll[3], hh[0] + hh[1] + hh[2] + hh[3],
                             ll[0] - ll[1] - ll[2] + ll[3], hh[0] - hh[1] - hh[2] + hh[3]};
        for (int i = 0; i < 4; ++i) {
          ASSERT_EQ(out[256 + 64 * gr + 16 * i + 4 * g + i], static_cast<int16_t>(want[i]))
              << gr << " " << g << " " << i;
        }
        // One off-diagonal entry: the horizontal difference of the H band.
        const int x00 = out[32 * 2 * gr + 2 * (2 * g) + 1];
        const int x10 = out[32 * 2 * gr + 2 * (2 * g + 1) + 1];
        const int x01 = out[32 * (2 * gr + 1) + 2 * (2 * g) + 1];
        const int x11 = out[32 * (2 * gr + 1) + 2 * (2 * g + 1) + 1];
        ASSERT_EQ(out[256 + 64 * gr + 4 * g + 3], static_cast<int16_t>((x00 - x10) + (x01 - x11)));
      }
    }
  };
  int16_t out[512];
  uint16_t max[64];
  wexle_walsh2(src8, out, max, 16);
  check([&](int x, int y) { return int{src8[y * 16 + x]}; }, out, max);
  wexle_walsh2_ibdi(src16, out, max, 16);
  check([&](int x, int y) { return int{src16[y * 16 + x]}; }, out, max);
}

// An encoder's operation table and a thread core for the analyses.
struct AnalysisRig {
  wexle_ctx* h = nullptr;
  std::unique_ptr<wexle_core> core = std::make_unique<wexle_core>();
  AnalysisRig() {
    wexle_create_desc d = codec_test::EncoderDesc(16, 16, 1, 24, VQZX_CS_RGBA8888, nullptr);
    int32_t st = 0;
    h = wexle_create(&d, &st);
    EXPECT_NE(h, nullptr);
  }
  ~AnalysisRig() { wexle_delete(h); }
};

// A 2x2 detail equal to the QP's threshold asks for 8x8 transforms, one
// below it for one 16x16 transform; alpha is judged at QP 0.
TEST(WexleWalsh, TransformSizeFlagAtItsThreshold) {
  AnalysisRig rig;
  wexle_core* core = rig.core.get();
  core->pass = WEXL_PASS_COLOUR;
  struct Case {
    int qp;
    int detail;
    int want;
  };
  for (const Case c : {Case{0, 5, 1}, Case{0, 4, 0}, Case{24, 94, 1}, Case{24, 93, 0},
                       Case{51, 2127, 1}, Case{51, 2126, 0}}) {
    core->qp = c.qp;
    std::fill(std::begin(core->nat.src16[1]), std::end(core->nat.src16[1]), int16_t{-40});
    core->nat.src16[1][5 * 16 + 9] = static_cast<int16_t>(-40 + c.detail);
    EXPECT_EQ(wexle_analyze_mode_cb_ibdi(rig.h, core, 1), c.want) << c.qp << " " << c.detail;
    if (c.detail <= 255) {
      std::memset(core->src[2], 0, 256);
      core->src[2][200] = static_cast<uint8_t>(c.detail);
      EXPECT_EQ(wexle_analyze_cb(rig.h, core, 2), c.want) << c.qp << " " << c.detail;
    }
  }
  core->qp = 40;
  core->pass = WEXL_PASS_ALPHA;
  std::memset(core->src[3], 9, 256);
  core->src[3][0] = 14;
  EXPECT_EQ(wexle_analyze_cb(rig.h, core, 3), 1);
  core->pass = WEXL_PASS_COLOUR;
  EXPECT_EQ(wexle_analyze_cb(rig.h, core, 3), 0);
}

// The quadrant pre-analysis: agreeing estimates with close features take
// the 8x8 block alone, differing estimates with distant features the four
// 4x4 blocks alone, anything between costs both.
TEST(WexleWalsh, QuadrantPreAnalysis) {
  struct Case {
    const char* name;
    std::function<int(int, int)> sample;  // x, y inside quadrant 3
    int want;
  };
  const Case cases[] = {
      {"flat", [](int, int) { return 100; }, 1},
      {"gentle ramp", [](int x, int) { return 100 + x; }, 1},
      {"flat blocks of far levels", [](int x, int) { return x < 4 ? 0 : 200; }, 0},
      {"stripes beside a flat block",
       [](int x, int y) { return x < 4 && y < 4 ? 0 : (x & 1) * 255; }, 2},
      {"faint stripes beside a flat block",
       [](int x, int y) { return x < 4 && y < 4 ? 50 : 50 + (x & 1) * 8; }, 0},
  };
  for (const Case& c : cases) {
    uint8_t src[256];
    for (int i = 0; i < 256; ++i) src[i] = static_cast<uint8_t>((i * 37) & 255);  // other quadrants
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) src[(8 + y) * 16 + 8 + x] = static_cast<uint8_t>(c.sample(x, y));
    int16_t out[512];
    uint16_t max[64];
    wexle_walsh2(src, out, max, 16);
    EXPECT_EQ(wexle_ipred_pre_analysis(src, out, 3), c.want) << c.name;
  }
}

}  // namespace
