// The motion searches on small made-up reference pictures: where they look,
// which vector wins a tie, how the predictor is clamped into the padded
// window, and which candidates the alpha search passes over; with the vector
// cost tables and the plain SSD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "common/wexl_picbuf.h"
#include "enc/wexle_block_diff.h"
#include "enc/wexle_icb_cost.h"
#include "enc/wexle_ctx.h"
#include "enc/wexle_motion.h"
#include "enc/wexle_qp.h"
#include "tests/support/codec_test_data.h"
#include "vqzx/vqzx_metrics.h"

namespace {

// A handle with the search range and the overflow SAD, one core, and a
// reference picture with alpha and 16 samples of padding (128 throughout).
class MotionRig {
 public:
  explicit MotionRig(int32_t w = 96, int32_t h = 96) : w_(w), h_(h) {
    ctx_ = std::make_unique<wexle_ctx>();
    core_ = std::make_unique<wexle_core>();
    ctx_->me_range = 16;
    ctx_->ppi.sad_overflow = wexle_sad_overflow;
    core_->h = ctx_.get();
    wexle_set_qp(core_.get(), 24);
    mv_rows_.assign(2 * 2 * (w / 16 + 2), 0);
    core_->mv_above = reinterpret_cast<int32_t(*)[2]>(mv_rows_.data());
    core_->mv_cur = core_->mv_above + w / 16 + 2;
    core_->avail_code = 0x1111;  // nothing around: the predictor is (0, 0)
    wexl_picbuf_param param = {wexl_picbuf_alloc, wexl_picbuf_free, w, h, 43, 16, 16, w, h};
    int32_t status = 0;
    ref_ = wexl_picbuf_alloc(&param, &status);
    EXPECT_EQ(status, 0);
  }
  ~MotionRig() { wexl_picbuf_free(nullptr, ref_); }

  wexle_core* core() { return core_.get(); }
  const wexl_picbuf* ref() const { return ref_; }
  int32_t w() const { return w_; }
  int32_t h() const { return h_; }

  // Sample (x, y) of a reference plane; the padding is reachable.
  uint8_t& At(int p, int32_t x, int32_t y) {
    return ref_->plane[p][static_cast<ptrdiff_t>(y) * ref_->imgb->stride[p] + x];
  }
  // Every picture sample of plane p from f(x, y).
  template <typename F>
  void Fill(int p, F f) {
    for (int32_t y = 0; y < h_; ++y)
      for (int32_t x = 0; x < w_; ++x) At(p, x, y) = static_cast<uint8_t>(f(x, y));
  }
  // The CB at pixel (px, py) whose plane-p source is the reference block at
  // (px + mx, py + my) with add added to every sample.
  void Place(int32_t px, int32_t py, int p, int32_t mx, int32_t my, int add = 0) {
    core_->px = px;
    core_->py = py;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) core_->src[p][16 * r + c] = At(p, px + mx + c, py + my + r) + add;
  }
  // What the prediction-block decision leaves before a fast search.
  void Predicted(int32_t pmx, int32_t pmy, uint32_t s0) {
    wexle_core* c = core_.get();
    c->pmv[0] = c->mv[0] = pmx;
    c->pmv[1] = c->mv[1] = pmy;
    c->blk_x = std::clamp(c->px + pmx, -16, (w_ + 15) / 16 * 16);
    c->blk_y = std::clamp(c->py + pmy, -16, (h_ + 15) / 16 * 16);
    c->best_sad = s0;
  }
  void SetAboveLeftMv(int32_t mx, int32_t my) {
    core_->avail_code = 0x0111;  // only the above-left CB offers its vector
    core_->mv_above[core_->px / 16][0] = mx;
    core_->mv_above[core_->px / 16][1] = my;
  }

 private:
  int32_t w_, h_;
  std::unique_ptr<wexle_ctx> ctx_;
  std::unique_ptr<wexle_core> core_;
  std::vector<int32_t> mv_rows_;
  wexl_picbuf* ref_ = nullptr;
};

std::vector<uint8_t> Noise(size_t n, uint32_t seed, int lo = 0, int hi = 255) {
  return codec_test::Random<uint8_t>(n, seed, lo, hi);
}

TEST(WexlSsd, SumsSquaredDifferencesAndIgnoresEmptyShapes) {
  const uint8_t a[] = {10, 20, 30, 40}, b[] = {7, 24, 1, 1};
  EXPECT_EQ(wexl_ssd(2, 1, a, b, 4, 4), 25u);
  EXPECT_EQ(wexl_ssd(2, 2, a, a, 2, 2), 0u);
  EXPECT_EQ(wexl_ssd(1, 2, a, b, 2, 2), 9u + 29u * 29u);  // strides pick rows
  EXPECT_EQ(wexl_ssd(2, 0, a, b, 2, 2), 0u);
  EXPECT_EQ(wexl_ssd(0, 2, a, b, 2, 2), 0u);
  EXPECT_EQ(wexl_ssd(-1, 2, a, b, 2, 2), 0u);
  std::vector<uint8_t> zero(256, 0), full(256, 255);
  EXPECT_EQ(wexl_ssd(16, 16, zero.data(), full.data(), 16, 16), 256u * 255u * 255u);
}

TEST(WexleMvCost, HoldsTheMeasuredEntriesAndRisesWithDifferenceAndQp) {
  struct Row {
    int qp;
    int v[10];
  };
  const int d[10] = {0, 1, 2, 3, 4, 8, 16, 32, 64, 128};
  const Row rows[] = {
      {0, {0, 3, 4, 5, 6, 8, 9, 11, 13, 15}},         {15, {0, 3, 4, 5, 6, 8, 9, 11, 13, 15}},
      {16, {1, 7, 9, 11, 12, 16, 19, 23, 27, 31}},     {19, {1, 7, 9, 11, 12, 16, 19, 23, 27, 31}},
      {20, {2, 11, 14, 17, 19, 24, 29, 35, 41, 47}},   {25, {2, 14, 19, 22, 25, 32, 39, 47, 55, 62}},
      {26, {3, 18, 24, 28, 31, 40, 49, 59, 68, 78}},   {28, {4, 22, 29, 34, 38, 48, 59, 70, 82, 94}},
      {29, {5, 26, 34, 40, 44, 56, 69, 82, 96, 110}},  {30, {5, 29, 39, 45, 50, 64, 79, 94, 110, 125}},
      {35, {10, 52, 68, 80, 89, 112, 138, 165, 192, 220}},
      {40, {17, 92, 122, 142, 159, 201, 247, 295, 344, 393}},
      {45, {32, 167, 219, 257, 286, 362, 445, 531, 619, 708}},
      {51, {65, 338, 444, 520, 578, 733, 900, 1074, 1252, 1432}},
  };
  for (const Row& r : rows) {
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(wexle_tbl_mv_cost[r.qp][d[k]], r.v[k]) << "qp " << r.qp << " d " << d[k];
    }
  }
  std::set<const uint16_t*> distinct(wexle_tbl_mv_cost, wexle_tbl_mv_cost + 52);
  EXPECT_EQ(distinct.size(), 29u);
  for (int qp = 0; qp < 52; ++qp) {
    const uint16_t* m = wexle_tbl_mv_cost[qp];
    for (int k = 1; k <= 128; ++k) {
      ASSERT_EQ(m[-k], m[k]) << qp << " " << k;
      ASSERT_GE(m[k], m[k - 1]) << qp << " " << k;
      if (qp > 0) {
        ASSERT_GE(m[k], wexle_tbl_mv_cost[qp - 1][k]) << qp << " " << k;
      }
    }
  }
}

TEST(WexleMeFast, DoesNotSearchBelowTheSkipThreshold) {
  MotionRig rig;
  const auto noise = Noise(96 * 96, 1);
  rig.Fill(0, [&](int x, int y) { return noise[y * 96 + x]; });
  struct Case {
    uint32_t s0;
    bool searches;
  };
  for (const Case c : {Case{799, false}, Case{800, true}, Case{0, false}}) {
    rig.Place(32, 32, 0, 5, 3);  // the source is really at (5, 3)
    rig.Predicted(1, 1, c.s0);
    me_ipel_fast(rig.core(), rig.ref());
    if (!c.searches) {
      EXPECT_EQ(rig.core()->me_tested, 0u) << c.s0;
      EXPECT_EQ(rig.core()->best_sad, c.s0);
      EXPECT_EQ(rig.core()->mv[0], 1);
      EXPECT_EQ(rig.core()->mv[1], 1);
    } else {
      EXPECT_GT(rig.core()->me_tested, 0u) << c.s0;
      EXPECT_LE(rig.core()->me_tested, 33u);
    }
  }
}

TEST(WexleMeFast, KeepsTheCentreWhenNoNeighbourBeatsIt) {
  MotionRig rig;
  const auto noise = Noise(96 * 96, 2, 0, 200);
  rig.Fill(0, [&](int x, int y) { return noise[y * 96 + x]; });
  // The source is the block at the predictor plus 4: SAD 1024 there, far
  // more at every neighbour in noise.
  struct Case {
    int32_t blk_shift;  // the caller's predicted position differs
    uint32_t tested;
  };
  for (const Case c : {Case{0, 6 + 8}, Case{1, 1 + 6 + 8}}) {
    rig.Place(32, 32, 0, 2, -1, 4);
    rig.Predicted(2, -1, 1024);
    rig.core()->blk_x += c.blk_shift;
    me_ipel_fast(rig.core(), rig.ref());
    EXPECT_EQ(rig.core()->me_tested, c.tested) << c.blk_shift;
    EXPECT_EQ(rig.core()->mv[0], 2);
    EXPECT_EQ(rig.core()->mv[1], -1);
    EXPECT_EQ(rig.core()->best_sad, 1024u + 2u * rig.core()->mv_cost[0]);
  }
}

// A start without a measured SAD (all ones, as every CB begins) must not
// wrap the centre's total to a small number that nothing beats.
TEST(WexleMeFast, AnUnmeasuredStartMeasuresTheCentre) {
  MotionRig rig;
  rig.Fill(0, [](int x, int y) {
    const double r = std::hypot(x - 46.0, y - 42.0);
    return std::max(0, 255 - static_cast<int>(6.0 * r));
  });
  rig.Place(32, 32, 0, 3, 3);
  rig.Predicted(0, 0, WEXLE_SAD_OVERFLOW);
  me_ipel_fast(rig.core(), rig.ref());
  EXPECT_EQ(rig.core()->mv[0], 3);
  EXPECT_EQ(rig.core()->mv[1], 3);
  EXPECT_EQ(rig.core()->me_tested >= 1u + 6u, true);
  EXPECT_EQ(rig.core()->best_sad, 0u + 2u * rig.core()->mv_cost[12]);
}

TEST(WexleMeFast, FollowsTheMotionAwayFromThePredictor) {
  MotionRig rig;
  // A cone of light: the SAD falls steadily towards the true position, so
  // the hexagon walks there and the square settles it.
  rig.Fill(0, [](int x, int y) {
    const double r = std::hypot(x - 46.0, y - 42.0);
    return std::max(0, 255 - static_cast<int>(6.0 * r));
  });
  struct Case {
    int32_t mx, my;
  };
  for (const Case c : {Case{6, 2}, Case{-5, 3}, Case{3, 3}, Case{-2, -6}}) {
    rig.Place(32, 32, 0, c.mx, c.my);
    rig.Predicted(0, 0, vqzx_sad16x16(&rig.At(0, 32, 32), rig.core()->src[0],
                                      rig.ref()->imgb->stride[0], 16));
    me_ipel_fast(rig.core(), rig.ref());
    EXPECT_EQ(rig.core()->mv[0], c.mx) << c.mx << "," << c.my;
    EXPECT_EQ(rig.core()->mv[1], c.my) << c.mx << "," << c.my;
    EXPECT_LE(rig.core()->me_tested, 33u);
  }
}

TEST(WexleMeFast, ClampsAFarPredictorIntoThePaddedWindow) {
  MotionRig rig;
  // Picture samples 0, padding 128, source 132: every block wholly in the
  // padding costs 1024, any block reaching into the picture more; the
  // centre, cheapest in vector cost, stays.
  rig.Fill(0, [](int, int) { return 0; });
  struct Case {
    int32_t px, pmv, want;
  };
  for (const Case c : {Case{0, -100, -16}, Case{80, 100, 16}}) {
    rig.core()->px = rig.core()->py = c.px;
    for (auto& s : rig.core()->src[0]) s = 132;
    rig.Predicted(c.pmv, c.pmv, 1024);
    me_ipel_fast(rig.core(), rig.ref());
    EXPECT_EQ(rig.core()->mv[0], c.want);
    EXPECT_EQ(rig.core()->mv[1], c.want);
    EXPECT_EQ(rig.core()->best_sad, 1024u + 2u * rig.core()->mv_cost[0]);
    // The centre's SAD is reused; two ring points and three square points
    // lie in the window; the others would read outside the plane and are
    // passed over.
    EXPECT_EQ(rig.core()->me_tested, 2u + 3u) << c.px;
  }
}

TEST(WexleMeFull, TestsEveryPositionOfTheRangeInsideTheWindow) {
  MotionRig rig;
  const auto noise = Noise(96 * 96, 3);
  rig.Fill(0, [&](int x, int y) { return noise[y * 96 + x]; });
  rig.Place(32, 32, 0, -7, 11);
  me_ipel_full(rig.core(), rig.ref());
  EXPECT_EQ(rig.core()->me_tested, 33u * 33u);
  EXPECT_EQ(rig.core()->mv[0], -7);
  EXPECT_EQ(rig.core()->mv[1], 11);
  EXPECT_EQ(rig.core()->best_sad, 0u + rig.core()->mv_cost[-7] + rig.core()->mv_cost[11]);

  // A predictor far outside: the centre is (-16, -16) and only the 17 x 17
  // vectors whose block stays in the padding are measured.
  rig.Place(0, 0, 0, 0, 0);
  rig.SetAboveLeftMv(-100, -100);
  me_ipel_full(rig.core(), rig.ref());
  EXPECT_EQ(rig.core()->pmv[0], -100);
  EXPECT_EQ(rig.core()->me_tested, 17u * 17u);
  EXPECT_EQ(rig.core()->mv[0], 0);
  EXPECT_EQ(rig.core()->mv[1], 0);
}

TEST(WexleMeFull, BreaksTiesTowardsTheSmallerDxThenDy) {
  // A picture that repeats every 6 samples along one axis has the source at
  // two vectors of equal cost: +-3 along that axis.
  struct Case {
    bool repeat_in_x;
    int32_t mx, my;          // where the source was taken
    int32_t want_x, want_y;  // the tie's winner
  };
  const Case cases[] = {{true, 3, 1, -3, 1}, {true, -3, -2, -3, -2}, {false, 1, 3, 1, -3}};
  for (const Case& c : cases) {
    MotionRig rig;
    const auto t = Noise(6 * 96, 4);
    if (c.repeat_in_x) {
      rig.Fill(0, [&](int x, int y) { return t[(x % 6) * 96 + y]; });
    } else {
      rig.Fill(0, [&](int x, int y) { return t[(y % 6) * 96 + x]; });
    }
    rig.Place(32, 32, 0, c.mx, c.my);
    me_ipel_full(rig.core(), rig.ref());
    EXPECT_EQ(rig.core()->mv[0], c.want_x) << c.mx << "," << c.my;
    EXPECT_EQ(rig.core()->mv[1], c.want_y) << c.mx << "," << c.my;
  }
}

TEST(WexleMeAlpha, PassesOverCandidatesThatDifferBy128) {
  MotionRig rig;
  // Samples 150 except a block of 200 at (34, 32), the ring's (2, 0)
  // candidate, whose last sample of row 0 is 0. The source is 200: but for
  // the 0 that block is the best match.
  for (int p : {0, 3}) {
    rig.Fill(p, [](int x, int y) { return x >= 34 && x < 50 && y >= 32 && y < 48 ? 200 : 150; });
    rig.At(p, 49, 32) = 0;
    rig.Place(32, 32, p, 0, 0);
    for (auto& s : rig.core()->src[p]) s = 200;
  }
  const uint32_t s0 = 2 * 16 * 50;
  rig.Predicted(0, 0, s0);
  me_ipel_fast(rig.core(), rig.ref());
  EXPECT_EQ(rig.core()->mv[0], 2);
  EXPECT_EQ(rig.core()->mv[1], 0);
  EXPECT_EQ(rig.core()->best_sad, 200u + rig.core()->mv_cost[8] + rig.core()->mv_cost[0]);

  rig.Predicted(0, 0, s0);
  me_ipel_fast_a(rig.core(), rig.ref());
  const int32_t mx = rig.core()->mv[0], my = rig.core()->mv[1];
  EXPECT_FALSE(mx == 2 && my == 0);
  EXPECT_FALSE(32 + mx <= 49 && 32 + mx + 15 >= 49 && 32 + my <= 32 && 32 + my + 15 >= 32)
      << "the vector's block holds the 0 sample: " << mx << "," << my;
  EXPECT_LE(rig.core()->best_sad, s0 + 2u * rig.core()->mv_cost[0]);
}

TEST(WexleInterSkipThreshold, StepsBy64EveryFiveQpsUpTo512) {
  const struct {
    int qp;
    uint32_t t;
  } cases[] = {{0, 0}, {6, 0}, {7, 64}, {11, 64}, {12, 128}, {24, 256}, {36, 384},
               {37, 448}, {41, 448}, {42, 512}, {51, 512}};
  for (const auto& c : cases) EXPECT_EQ(wexle_inter_skip_threshold(c.qp), c.t) << c.qp;
}

// The prediction-block decision on a reference of flat planes, with the
// source differing by a chosen amount per plane.
TEST(WexleModeDecisionPredBlk, ChoosesNaturalSkipIntraOrInter) {
  struct Case {
    int qp;
    int diff0;       // plane-0 difference on every sample
    int diff12;      // planes 1 and 2
    int one_sample;  // extra difference of one plane-0 sample
    int want;
  };
  const Case cases[] = {
      {24, 1, 4, 0, 0},    // S0 256 = T: still a skip while chroma stays within 4 T
      {24, 1, 5, 0, 1},    // chroma beyond 4 T: intra
      {24, 0, 0, 0, 0},    // exact
      {6, 0, 0, 1, 1},     // QP 0..6: anything but a perfect match is no skip...
      {6, 0, 1, 0, 1},     // ... and chroma must match too
      {6, 0, 0, 0, 0},
      {24, 0, 0, 128, 1},  // a sample 128 away: intra
      {24, 2, 0, 0, 1},    // S0 512 on a flat source, which intra codes cheaply
  };
  for (const Case& c : cases) {
    MotionRig rig;
    for (int p = 0; p < 3; ++p) rig.Fill(p, [](int, int) { return 100; });
    wexle_core* core = rig.core();
    wexle_set_qp(core, c.qp);
    core->clamp_x = rig.w();
    core->clamp_y = rig.h();
    core->px = core->py = 32;
    for (int p = 0; p < 3; ++p) {
      for (auto& v : core->src[p]) v = static_cast<uint8_t>(100 + (p == 0 ? c.diff0 : c.diff12));
    }
    core->src[0][17] = static_cast<uint8_t>(core->src[0][17] + c.one_sample);
    core->h->ppi.icb_cost = wexle_icb_cost;
    EXPECT_EQ(mode_decision_pred_blk(core, rig.ref()), c.want)
        << c.qp << " " << c.diff0 << " " << c.diff12 << " " << c.one_sample;
  }
}

TEST(WexleModeDecisionPredBlk, DetailedSourceAgainstAGoodMatchIsInter) {
  MotionRig rig;
  const auto noise = Noise(96 * 96, 5, 0, 250);
  rig.Fill(0, [&](int x, int y) { return noise[y * 96 + x]; });
  wexle_core* core = rig.core();
  core->clamp_x = rig.w();
  core->clamp_y = rig.h();
  core->h->ppi.icb_cost = wexle_icb_cost;
  // Noise moved by (0, 0) plus 2 on every sample: S0 = 512, far below the
  // intra complexity of noise.
  rig.Place(32, 32, 0, 0, 0, 2);
  for (int p = 1; p < 3; ++p) std::fill(std::begin(core->src[p]), std::end(core->src[p]), 128);
  EXPECT_EQ(mode_decision_pred_blk(core, rig.ref()), 2);
  EXPECT_EQ(core->best_sad, 512u);
  EXPECT_EQ(core->mv[0], 0);
  EXPECT_EQ(core->blk_x, 32);
  // The same noise far away from its match: intra.
  rig.Place(32, 32, 0, 7, 5);
  EXPECT_EQ(mode_decision_pred_blk(core, rig.ref()), 1);
  // A predictor far off is clamped into the padding for the position.
  rig.SetAboveLeftMv(-500, 900);
  mode_decision_pred_blk(core, rig.ref());
  EXPECT_EQ(core->blk_x, -16);
  EXPECT_EQ(core->blk_y, rig.h());
}

// The alpha decision: only an exact match is a natural skip, a sample 128
// away makes the CB intra, and otherwise the alpha's own complexity against
// its SAD decides.
TEST(WexleModeDecisionPredBlk, AlphaSkipsOnlyExactMatches) {
  struct Case {
    const char* name;
    bool noise;      // detailed alpha (else flat)
    int add;         // added to every source sample
    int one_sample;  // extra difference of one sample
    int want;
  };
  const Case cases[] = {
      {"exact", true, 0, 0, 0},
      {"one sample off by one", true, 0, 1, 2},
      {"flat, off by one", false, 1, 0, 1},
      {"one sample 128 away", true, 0, 128, 1},
  };
  const auto noise = Noise(96 * 96, 6, 0, 120);
  for (const Case& c : cases) {
    MotionRig rig;
    rig.Fill(3, [&](int x, int y) { return c.noise ? noise[y * 96 + x] : 100; });
    wexle_core* core = rig.core();
    wexle_set_qp(core, 0);
    core->clamp_x = rig.w();
    core->clamp_y = rig.h();
    core->h->ppi.icb_cost = wexle_icb_cost;
    rig.Place(32, 32, 3, 0, 0, c.add);
    core->src[3][40] = static_cast<uint8_t>(core->src[3][40] + c.one_sample);
    EXPECT_EQ(mode_decision_pred_blk_a(core, rig.ref()), c.want) << c.name;
  }
}

// Whatever the decision, the search that may follow starts from this CB's
// predictor and SAD, never from what the previous CB left.
TEST(WexleModeDecisionPredBlk, LeavesThePredictorAndItsSadForTheSearch) {
  struct Case {
    int diff0;  // plane-0 difference on every sample
    int want;
    uint32_t s0;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 256}, {3, 1, 768}};
  for (const Case& c : cases) {
    MotionRig rig;
    for (int p = 0; p < 3; ++p) rig.Fill(p, [](int, int) { return 100; });
    wexle_core* core = rig.core();
    core->clamp_x = rig.w();
    core->clamp_y = rig.h();
    core->h->ppi.icb_cost = wexle_icb_cost;
    core->px = core->py = 32;
    for (int p = 0; p < 3; ++p) std::fill(std::begin(core->src[p]), std::end(core->src[p]), 100);
    for (auto& v : core->src[0]) v = static_cast<uint8_t>(100 + c.diff0);
    rig.SetAboveLeftMv(2, -3);
    core->best_sad = 77;  // left by an earlier CB
    core->mv[0] = core->mv[1] = 9;
    EXPECT_EQ(mode_decision_pred_blk(core, rig.ref()), c.want) << c.diff0;
    EXPECT_EQ(core->best_sad, c.s0) << c.diff0;
    EXPECT_EQ(core->mv[0], 2) << c.diff0;
    EXPECT_EQ(core->mv[1], -3) << c.diff0;
    EXPECT_EQ(core->blk_x, 34) << c.diff0;
    EXPECT_EQ(core->blk_y, 29) << c.diff0;
  }
}

TEST(WexleMeSlots, PresetFiveTakesTheFullSearches) {
  wexle_ctx h{};
  for (int preset = 1; preset <= 5; ++preset) {
    h.preset_hdr = preset;
    wexle_pinter_set_complexity(&h);
    EXPECT_EQ(h.ppi.me[0], preset == 5 ? me_ipel_full : me_ipel_fast) << preset;
    EXPECT_EQ(h.ppi.me[1], preset == 5 ? me_ipel_full_a : me_ipel_fast_a) << preset;
  }
}

}  // namespace
