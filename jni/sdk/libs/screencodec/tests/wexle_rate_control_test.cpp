// Rate control: quantiser steps and QPs, the QP sequence it gives for
// sequences of picture sizes (bit-exact, the float and double arithmetic
// included), its edge cases, the header step's refusals, one record per
// encoder handle, and whole encodes whose QPs follow it and whose streams
// decode.
#include "enc/wexle_rate_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "enc/wexle_ctx.h"
#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "tests/wexle_stream_walk.h"
#include "wexld.h"
#include "wexle.h"

namespace {

// Bits of the sequence-header unit, which the first picture is handed.
constexpr int64_t kHeaderBits = 160;

// A handle record holding only what rate control reads, as the header step
// leaves it: bitrate, frame rate, intra period and QP in use.
struct RcHandle {
  RcHandle(int32_t bitrate, int32_t fps, int32_t period, int32_t qp)
      : h(static_cast<wexle_ctx*>(std::calloc(1, sizeof(wexle_ctx)))) {
    h->bitrate_hdr = bitrate;
    h->fps_hdr = fps;
    h->intra_period_hdr = period;
    h->qp_use = qp;
  }
  ~RcHandle() {
    release_rate_control(h);
    std::free(h);
  }
  wexle_ctx* h;
};

// Drives rate control as the picture step does: the picture count restarts
// at every intra picture, the first picture gets the header's bits and each
// later one the bytes of the picture before it. sizes are bytes per picture.
class RcDriver {
 public:
  explicit RcDriver(wexle_ctx* h) : h_(h) {}
  int32_t Next(int64_t bytes_of_this_picture) {
    if (count_ == 0 || count_ % h_->intra_period_hdr == 0) count_ = 0;
    h_->pic_count = count_;
    const int32_t qp = rate_control(prev_bits_, h_);
    prev_bits_ = bytes_of_this_picture * 8;
    ++count_;
    return qp;
  }

 private:
  wexle_ctx* h_;
  int64_t prev_bits_ = kHeaderBits;
  int32_t count_ = 0;
};

std::vector<int32_t> QpSequence(int32_t bitrate, int32_t fps, int32_t period, int32_t qp,
                                const std::vector<int64_t>& sizes) {
  RcHandle rh(bitrate, fps, period, qp);
  EXPECT_EQ(init_rate_control(rh.h), 0);
  RcDriver drive(rh.h);
  std::vector<int32_t> qps;
  for (int64_t s : sizes) qps.push_back(drive.Next(s));
  return qps;
}

TEST(WexleRateControl, QuantiserStepsAndTheirQps) {
  const struct {
    int32_t qp;
    double step;
  } steps[] = {{0, 0.625}, {5, 1.125}, {10, 2.0}, {24, 10.0}, {29, 18.0}, {47, 144.0}, {51, 224.0}};
  for (const auto& c : steps) EXPECT_EQ(qp2qstep(c.qp), c.step) << c.qp;

  const struct {
    double step;
    int32_t k;
    int32_t qp;
  } qps[] = {
      {2.0, 0, 10},      {10.0, 0, 24},    {10.9, 0, 25},    {144.0, 0, 47},
      {1.0, 0, 10},      {1000.0, 0, 47},  {1.9999, 0, 10},  {144.0001, 0, 47},
      {2.625, 0, 12},    {2.62500001, 0, 13},  // the midpoint of two base steps
      {17.0, 0, 28},     {17.0001, 0, 29},  {150.0, 2, 48},  {300.0, 2, 49},
  };
  for (const auto& c : qps) EXPECT_EQ(qstep2qp(c.step, c.k), c.qp) << c.step << " " << c.k;
  for (int32_t qp = 10; qp <= 47; ++qp) EXPECT_EQ(qstep2qp(qp2qstep(qp), 0), qp);
}

TEST(WexleRateControl, RecordAtCreation) {
  const struct {
    int32_t bitrate, fps, period, qp;
    int64_t window, budget;
  } cases[] = {
      {240000, 30, 10, 24, 16000, 80000},
      {240000, 7, 5, 24, 68571, 171427},  // both truncated
      {1, 30, 4, 30, 0, 0},
      // Two seconds and a group of a large bitrate need 64 bits.
      {2147483647, 1, 21, 20, 4294967294LL, 45097156587LL},
  };
  for (const auto& c : cases) {
    RcHandle rh(c.bitrate, c.fps, c.period, c.qp);
    ASSERT_EQ(init_rate_control(rh.h), 0);
    const wexle_rc* rc = rh.h->rc;
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->window, c.window) << c.bitrate << "/" << c.fps;
    EXPECT_EQ(rc->gop_budget, c.budget) << c.bitrate << "/" << c.fps;
    EXPECT_EQ(rc->qp_init, c.qp);
    EXPECT_EQ(rc->qp_model, c.qp);
    EXPECT_EQ(rc->qp_prev, c.qp);
    EXPECT_EQ(rc->intra_period, c.period);
    EXPECT_EQ(rc->first_call, 1);
    EXPECT_EQ(rc->ratio, 1.0f);
    EXPECT_EQ(rc->qp_min, 10);
    EXPECT_EQ(rc->qp_max, 47);
    for (double s : rc->qstep_hist) EXPECT_EQ(s, 0.0);

    // A record that exists is kept as it is.
    wexle_rc* before = rh.h->rc;
    rh.h->qp_use = 40;
    rh.h->bitrate_hdr = 5;
    EXPECT_EQ(init_rate_control(rh.h), 0);
    EXPECT_EQ(rh.h->rc, before);
    EXPECT_EQ(rh.h->rc->qp_init, c.qp);
    EXPECT_EQ(rh.h->rc->window, c.window);
  }
}

// Picture sizes in bytes and the QP rate control gives each picture. The
// first four sequences come from content whose size follows the quantiser
// step, so the QP moves both ways.
TEST(WexleRateControl, QpSequenceOfPictureSizes) {
  struct Case {
    const char* name;
    int32_t bitrate, fps, period, qp;
    std::vector<int64_t> sizes;
    std::vector<int32_t> qps;
  };
  const Case cases[] = {
      {"240 kbit/s at 30 fps, period 10",
       240000, 30, 10, 24,
       {3922, 1408, 970, 526, 855, 584, 586, 528, 367, 509, 4004, 1490, 939, 450, 808, 666, 359, 507, 360, 158, 3294, 1102, 365},
       {24, 24, 27, 30, 27, 30, 31, 32, 32, 29, 27, 27, 32, 35, 32, 35, 38, 38, 41, 44, 30, 30, 41}},
      {"period 15: intra one below the average",
       500000, 25, 15, 30,
       {8596, 2141, 1513, 2133, 4087, 2794, 1898, 1130, 1842, 2048, 1821, 1813, 2598, 1840, 1768, 10914, 4822, 2012, 1701, 1989, 1209, 1718, 2380, 1591, 1480, 1883, 1139, 1622, 976, 1200, 10453, 2343},
       {30, 30, 29, 26, 24, 27, 30, 33, 30, 29, 30, 28, 26, 29, 31, 28, 28, 34, 35, 33, 36, 33, 32, 35, 36, 36, 39, 36, 39, 36, 31, 31}},
      {"period 21: the whole history",
       1000000, 30, 21, 28,
       {18103, 5323, 3541, 4383, 3163, 2964, 3940, 4426, 2290, 3284, 5199, 2931, 3744, 2287, 3427, 2149, 4043, 3083, 3242, 4244, 2827, 11848, 7698, 3564, 3377, 3588, 6336, 3698, 2971, 3185, 2594, 4126, 2220, 3921, 2278, 4151, 2787, 2722, 3834, 4024, 4202, 2268, 19937, 4221},
       {28, 28, 31, 30, 33, 31, 28, 31, 34, 31, 30, 33, 32, 35, 32, 34, 31, 34, 32, 31, 34, 31, 31, 37, 36, 34, 33, 36, 39, 39, 40, 37, 40, 37, 40, 37, 40, 37, 34, 34, 37, 40, 34, 34}},
      {"tight budget, period 5",
       64000, 15, 5, 36,
       {1851, 427, 361, 220, 149, 1560, 495, 170, 301, 229, 2172, 473, 222, 214, 228, 1792},
       {36, 36, 39, 42, 45, 38, 38, 47, 47, 47, 41, 41, 47, 47, 47, 44}},
      {"every picture over the window",
       16000, 10, 8, 40,
       {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000},
       {40, 40, 43, 46, 47, 47, 47, 47, 43, 43, 47, 47}},
      {"every picture under budget",
       10000000, 10, 6, 30,
       {100, 50, 60, 40, 55, 45, 90, 50, 50, 50, 50, 50, 80, 40},
       {30, 30, 27, 24, 21, 18, 27, 27, 21, 18, 15, 12, 24, 24}},
      {"period 2",
       100000, 10, 2, 26,
       {2000, 1500, 2100, 1200, 1900, 1300, 1800},
       {26, 26, 26, 26, 26, 26, 26}},
      {"period 3",
       100000, 10, 3, 26,
       {2000, 1500, 1400, 2100, 1200, 1300, 1900, 1250, 1000},
       {26, 26, 29, 26, 26, 32, 26, 26, 35}},
      {"bitrate beyond 32-bit products",
       2147483647, 1, 21, 20,
       {1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000},
       {20, 20, 17, 14, 11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 17, 17}},
      {"initial QP 0",
       240000, 30, 4, 0,
       {9000, 3000, 900, 800, 700, 2500, 1000, 900},
       {0, 0, 10, 13, 10, 10, 16, 19}},
      {"buffer level held at empty",
       1356319, 25, 9, 40,
       {12588, 3323, 4949, 7241, 5903, 8839, 4029, 7172, 8279, 18535, 9318, 6887, 6004, 3728, 6232, 4427, 2307, 3664, 18993, 6447, 4396},
       {40, 40, 37, 34, 35, 32, 35, 32, 33, 37, 37, 36, 39, 42, 39, 42, 45, 42, 40, 40, 43}},
      {"a group budget beyond 32 bits",
       1963382118, 30, 18, 21,
       {58807851, 14159722, 8430786, 5515118, 5518092, 3800973, 6265783, 3598205, 5422951, 4157036, 5872755, 3384626, 4345435, 6188979, 4226847, 2744373, 5289065, 3892411, 40564900, 18980738, 3575724, 6292513, 7290171, 4793547, 5993425, 4517127, 7641439, 5956855, 4766607, 4429526, 3905340, 6674828, 3477636, 6504714, 4046954, 2136288, 50111483, 10716838, 4174951},
       {21, 21, 24, 27, 28, 31, 28, 31, 28, 31, 29, 32, 29, 28, 31, 33, 30, 33, 24, 24, 36, 33, 32, 35, 32, 33, 30, 33, 36, 37, 36, 33, 36, 33, 36, 39, 27, 27, 37}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.sizes.size(), c.qps.size()) << c.name;
    EXPECT_EQ(QpSequence(c.bitrate, c.fps, c.period, c.qp, c.sizes), c.qps) << c.name;
  }
}

// The window and the group budget of a large bitrate pass 32 bits at every
// step that computes them; the history keeps 20 steps, newest first, and its
// last entry stays 0.
TEST(WexleRateControl, LargeBitratesAndTheHistory) {
  RcHandle rh(2147483647, 1, 21, 20);
  ASSERT_EQ(init_rate_control(rh.h), 0);
  wexle_rc* rc = rh.h->rc;
  RcDriver drive(rh.h);
  std::vector<int32_t> qps;
  qps.push_back(drive.Next(400000000));
  EXPECT_EQ(rc->window, 4294967294LL);
  EXPECT_EQ(rc->last_bits, 1717986917LL);  // 0.4 of the window
  for (int pic = 1; pic <= 20; ++pic) qps.push_back(drive.Next(400000000));
  EXPECT_EQ(rc->qstep_hist[19], qp2qstep(20));
  EXPECT_EQ(rc->qstep_hist[0], qp2qstep(qps[19]));
  EXPECT_EQ(rc->qstep_hist[20], 0.0);
  drive.Next(400000000);  // an intra picture: the group's budget anew
  EXPECT_EQ(rc->gop_budget, 45097156587LL - static_cast<int64_t>(rc->buf_level));
  EXPECT_GT(rc->buf_level, 0.0);
  // The next group's shifts push the oldest step out rather than into the
  // last entry.
  drive.Next(400000000);
  drive.Next(400000000);
  EXPECT_EQ(rc->qstep_hist[20], 0.0);
  EXPECT_NE(rc->qstep_hist[19], 0.0);
}

TEST(WexleRateControl, FirstPicturesTakeTheInitialThenTheLastIntraQp) {
  for (int64_t first_bytes : {int64_t{1}, int64_t{500}, int64_t{100000}}) {
    RcHandle rh(240000, 30, 10, 33);
    ASSERT_EQ(init_rate_control(rh.h), 0);
    RcDriver drive(rh.h);
    EXPECT_EQ(drive.Next(first_bytes), 33);
    EXPECT_EQ(rh.h->rc->first_call, 0);
    // The first call's window: 16000 bits; the header's 160 bits are raised
    // to 0.4 of it.
    EXPECT_EQ(rh.h->rc->window, 16000);
    EXPECT_EQ(rh.h->rc->last_bits, 6400);
    EXPECT_EQ(rh.h->rc->qstep_hist[0], qp2qstep(33));
    EXPECT_EQ(drive.Next(1000), 33);  // the first inter picture: the intra QP
  }
  // The same after a later intra picture, whose QP rate control chose.
  RcHandle rh(240000, 30, 3, 33);
  ASSERT_EQ(init_rate_control(rh.h), 0);
  RcDriver drive(rh.h);
  drive.Next(4000);
  drive.Next(1000);
  drive.Next(1000);
  const int32_t intra = drive.Next(3000);
  EXPECT_EQ(rh.h->rc->qp_last_intra, intra);
  EXPECT_EQ(drive.Next(1000), intra);
}

// Past the first two pictures of a group, a picture whose bits exceed the new
// window gets the previous QP plus 3, at most 47, whatever the model says.
TEST(WexleRateControl, OverTheWindowRaisesTheQpByThree) {
  for (int32_t prev : {20, 40, 44, 45, 47}) {
    RcHandle rh(240000, 30, 10, 24);
    ASSERT_EQ(init_rate_control(rh.h), 0);
    RcDriver drive(rh.h);
    drive.Next(2000);
    drive.Next(5000);  // 40000 bits, handed to the next call
    rh.h->rc->qp_prev = prev;
    rh.h->rc->qp_model = 10;  // a model step that would ask for a fine QP
    EXPECT_EQ(drive.Next(1000), prev + 3 > 47 ? 47 : prev + 3) << prev;
    EXPECT_LT(rh.h->rc->window, rh.h->rc->last_bits);
  }
}

// An intra picture after the first takes the QP of the average of the newest
// period - 1 steps, one below it for periods of 15 and more, within 3 of the
// last intra QP and inside [10, 47].
TEST(WexleRateControl, IntraQpFromTheAverageStep) {
  const struct {
    int32_t period;
    int32_t step_qp;  // every remembered step is this QP's
    int32_t last_intra;
    int32_t qp;
  } cases[] = {
      {2, 30, 30, 30},  {10, 30, 30, 30}, {14, 30, 30, 30}, {15, 30, 30, 29},
      {21, 30, 30, 29}, {10, 40, 30, 33}, {10, 20, 30, 27}, {21, 10, 11, 10},
      {10, 47, 46, 47}, {15, 47, 47, 46},
  };
  for (const auto& c : cases) {
    RcHandle rh(240000, 30, c.period, 24);
    ASSERT_EQ(init_rate_control(rh.h), 0);
    wexle_rc* rc = rh.h->rc;
    rc->first_call = 0;
    rc->qp_last_intra = c.last_intra;
    for (int32_t i = 0; i < c.period - 1; ++i) rc->qstep_hist[i] = qp2qstep(c.step_qp);
    // Entries past the newest period - 1 are not averaged.
    for (int32_t i = c.period - 1; i < WEXLE_RC_HISTORY; ++i) rc->qstep_hist[i] = 1e6;
    rc->buf_level = 1234.75;
    rh.h->pic_count = 0;
    EXPECT_EQ(rate_control(8000, rh.h), c.qp) << c.period << " " << c.step_qp;
    EXPECT_EQ(rc->qp_last_intra, c.qp);
    // The group's budget less the whole bits the buffer still holds.
    EXPECT_EQ(rc->gop_budget, int64_t{8000} * c.period - 1234) << c.period;
  }
  // A mixed history: the average step 12.5 lies between QP 25 (11.0) and 26
  // (13.0), nearer 26.
  RcHandle rh(240000, 30, 5, 24);
  ASSERT_EQ(init_rate_control(rh.h), 0);
  wexle_rc* rc = rh.h->rc;
  rc->first_call = 0;
  rc->qp_last_intra = 26;
  const double hist[] = {10.0, 12.0, 13.0, 15.0};
  std::memcpy(rc->qstep_hist, hist, sizeof hist);
  rh.h->pic_count = 0;
  EXPECT_EQ(rate_control(8000, rh.h), 26);
}

// The model's step is rounded to a float before it is turned into a QP: a
// step a hair above a midpoint in double precision falls on it as a float.
TEST(WexleRateControl, ModelStepIsRoundedToAFloat) {
  const struct {
    double x1;
    int64_t target;
    int32_t qp;
  } cases[] = {
      {4.250000001 * 1000, 1000, 16},  // float 4.25: the midpoint of QPs 16 and 17
      {4.2501 * 1000, 1000, 17},
      {17.0 * 8000, 8000, 28},
      {17.0000025 * 8000, 8000, 29},
      {17.0000005 * 8000, 8000, 28},
      {1.0, 1000000, 10},
      {1e12, 10, 47},
  };
  for (const auto& c : cases) {
    wexle_rc rc{};
    rc.x1 = c.x1;
    calc_qp(&rc, c.target);
    EXPECT_EQ(rc.qp_model, c.qp) << c.x1 << " / " << c.target;
  }
}

// The quarter of the window comes from the float window F: for a window of
// 2^25 + 6 bits F is 2^25 + 8, so the target is 8388610 rather than 8388609,
// which moves the step of 17 x 8388609.5 across the midpoint at 17.
TEST(WexleRateControl, TargetFromTheFloatWindow) {
  wexle_rc rc{};
  rc.pic_count = 2;
  rc.ratio = 1.0f;
  rc.window = (int64_t{1} << 25) + 6;
  rc.window_f = static_cast<float>(rc.window);
  ASSERT_EQ(rc.window_f, static_cast<float>((int64_t{1} << 25) + 8));
  rc.last_bits = rc.window - 100;
  rc.x1 = 17.0 * 8388609.5;
  rc.qp_prev = 28;
  rc.qp_min = 10;
  rc.qp_max = 47;
  rc.qp_step = 3;
  EXPECT_EQ(update_qp(&rc), 28);
  EXPECT_EQ(rc.qp_prev, 28);
}

TEST(WexleRateControl, InterQpStaysWithinThreeOfThePreviousOne) {
  const struct {
    int32_t model_step_qp;  // the model's answer
    int32_t prev;
    int32_t qp;
  } cases[] = {
      {30, 30, 30}, {35, 30, 33}, {20, 30, 27}, {12, 12, 12}, {5, 11, 10}, {47, 46, 47},
  };
  for (const auto& c : cases) {
    wexle_rc rc{};
    rc.pic_count = 3;
    rc.ratio = 1.0f;
    rc.window = 16000;
    rc.window_f = 16000.0f;
    rc.last_bits = 8000;  // d = 8000 is the target
    rc.x1 = qp2qstep(c.model_step_qp) * 8000.0;
    rc.qp_prev = c.prev;
    rc.qp_min = 10;
    rc.qp_max = 47;
    rc.qp_step = 3;
    EXPECT_EQ(update_qp(&rc), c.qp) << c.model_step_qp << " " << c.prev;
    EXPECT_EQ(rc.qp_prev, c.qp);
    EXPECT_EQ(rc.qp_model, c.qp);
  }
}

// ---- Through the encoder's entry points ------------------------------------

wexle_create_desc RcDesc(int32_t w, int32_t h, int32_t period, int32_t bitrate, int32_t fps,
                         vqzx_mtal_table* pool = nullptr) {
  wexle_create_desc d = codec_test::EncoderDesc(w, h, period, 30, VQZX_CS_RGBA8888, pool);
  d.rc_on = 1;
  d.bitrate = bitrate;
  d.fps = fps;
  return d;
}

int32_t Header(wexle_ctx* h, std::vector<uint8_t>* buf, wexle_stat* stat) {
  vqzx_bitbuf out = codec_test::BufOver(buf);
  return wexle_encode_header(h, &out, stat);
}

TEST(WexleRateControl, CreationNeedsAFrameRateToDivideBy) {
  const struct {
    int32_t rc_on, fps, status;
  } cases[] = {
      {1, 0, WEXL_ERR_BAD_ARG}, {1, -5, WEXL_ERR_BAD_ARG}, {1, 1, 0}, {0, 0, 0},
  };
  for (const auto& c : cases) {
    wexle_create_desc d = RcDesc(16, 16, 4, 100000, c.fps);
    d.rc_on = c.rc_on;
    int32_t status = 1;
    wexle_ctx* h = wexle_create(&d, &status);
    EXPECT_EQ(status, c.status) << c.rc_on << " " << c.fps;
    EXPECT_EQ(h != nullptr, c.status == 0);
    wexle_delete(h);
  }
}

// The history holds 21 steps, so rate control takes intra periods 1..21; a
// later header step may not lengthen the group its record was made for.
TEST(WexleRateControl, HeaderStepRefusesIntraPeriodsOutsideTheHistory) {
  const struct {
    int32_t period;
    int32_t status;
  } cases[] = {{0, WEXL_ERR_BAD_ARG}, {22, WEXL_ERR_BAD_ARG}, {-1, WEXL_ERR_BAD_ARG},
               {100, WEXL_ERR_BAD_ARG}, {21, 0}, {2, 0}, {1, 0}};
  std::vector<uint8_t> buf(256);
  for (const auto& c : cases) {
    const wexle_create_desc d = RcDesc(16, 16, c.period == 1 ? 1 : 5, 100000, 10);
    wexle_ctx* h = wexle_create(&d, nullptr);
    ASSERT_NE(h, nullptr);
    h->intra_period = c.period;  // also a period no SET takes
    wexle_stat stat{};
    EXPECT_EQ(Header(h, &buf, &stat), c.status) << c.period;
    EXPECT_EQ(h->rc != nullptr, c.status == 0) << c.period;
    wexle_delete(h);
  }

  const wexle_create_desc d = RcDesc(16, 16, 6, 100000, 10);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  wexle_stat stat{};
  ASSERT_EQ(Header(h, &buf, &stat), 0);
  int32_t size = 4;
  for (const auto& c : {std::pair{7, WEXL_ERR_BAD_ARG}, std::pair{3, 0}, std::pair{6, 0}}) {
    int32_t period = c.first;
    ASSERT_EQ(wexle_config(h, WEXLE_CFG_SET_INTRA_PERIOD, &period, &size), 0);
    EXPECT_EQ(Header(h, &buf, &stat), c.second) << c.first;
  }
  EXPECT_EQ(h->rc->intra_period, 6);
  wexle_delete(h);
}

// A later header step keeps the record, with its intra period and initial
// QP, while bitrate and frame rate are read anew at every call.
TEST(WexleRateControl, LaterHeaderKeepsTheRecordAndReadsTheNewBitrate) {
  const wexle_create_desc d = RcDesc(16, 16, 4, 240000, 30);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> buf(256);
  wexle_stat stat{};
  ASSERT_EQ(Header(h, &buf, &stat), 0);
  wexle_rc* rc = h->rc;
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->gop_budget, 32000);
  int32_t size = 4, bitrate = 480000, fps = 20, qp = 40;
  ASSERT_EQ(wexle_config(h, WEXLE_CFG_SET_BITRATE, &bitrate, &size), 0);
  ASSERT_EQ(wexle_config(h, WEXLE_CFG_SET_FPS, &fps, &size), 0);
  ASSERT_EQ(wexle_config(h, WEXLE_CFG_SET_QP, &qp, &size), 0);
  // Not before the next header step.
  h->pic_count = 0;
  EXPECT_EQ(rate_control(kHeaderBits, h), 30);
  EXPECT_EQ(rc->window, 16000);
  ASSERT_EQ(Header(h, &buf, &stat), 0);
  EXPECT_EQ(h->rc, rc);
  EXPECT_EQ(rc->qp_init, 30);
  EXPECT_EQ(rc->intra_period, 4);
  h->pic_count = 0;
  rate_control(kHeaderBits, h);
  // 4 pictures of 480000 / 20 bits.
  EXPECT_EQ(rc->gop_budget, 96000);
  wexle_delete(h);
}

struct Decoder {
  explicit Decoder(int threads) : table(codec_test::MakePoolTable(threads)) {
    wexld_create_desc dd{};
    dd.kind = 1;
    dd.pool = threads > 1 ? &table : nullptr;
    int32_t status = 0;
    dec = wexld_create(&dd, &status);
  }
  ~Decoder() { wexld_delete(dec); }
  int32_t Decode(std::vector<uint8_t>* buf, int32_t bytes) {
    vqzx_bitbuf in = codec_test::BufOver(buf);
    in.bsize = bytes;
    wexld_status ds{};
    return wexld_decode(dec, &in, &ds);
  }
  vqzx_mtal_table table;
  wexld_ctx* dec = nullptr;
};

// Whole encodes with rate control: each picture's QP is the one rate control
// gives for the sizes the encoder reported (the header's 160 bits first), the
// slices carry it, and the decoder rebuilds the encoder's reconstruction.
TEST(WexleRateControl, EncodedPicturesFollowRateControlAndDecode) {
  const int w = 96, ht = 64;
  const struct {
    int threads, period, bitrate, fps;
  } cases[] = {{1, 5, 150000, 10}, {4, 5, 150000, 10}, {4, 21, 60000, 30}, {1, 1, 1000, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "threads " << c.threads << " period " << c.period);
    vqzx_mtal_table table = codec_test::MakePoolTable(c.threads);
    const wexle_create_desc d =
        RcDesc(w, ht, c.period, c.bitrate, c.fps, c.threads > 1 ? &table : nullptr);
    wexle_ctx* enc = wexle_create(&d, nullptr);
    ASSERT_NE(enc, nullptr);
    Decoder dec(c.threads);
    ASSERT_NE(dec.dec, nullptr);
    std::vector<uint8_t> buf(codec_test::StreamBufferBytes(w, ht));
    wexle_stat st{};
    ASSERT_EQ(Header(enc, &buf, &st), 0);
    ASSERT_EQ(st.bytes * 8, kHeaderBits);
    std::vector<uint8_t> header(buf.begin(), buf.begin() + st.bytes);
    EXPECT_EQ(dec.Decode(&buf, st.bytes), WEXL_NOTICE_SEQ_CHANGED);

    RcHandle shadow(c.bitrate, c.fps, c.period, 30);
    ASSERT_EQ(init_rate_control(shadow.h), 0);
    RcDriver expect(shadow.h);
    std::set<int32_t> seen;
    vqzx_imgb* out = codec_test::MakeRgbaImgb(w, ht);
    ASSERT_NE(out, nullptr);
    for (int pic = 0; pic < 14; ++pic) {
      // Busier content from the sixth picture on, so the sizes move.
      wexle_test::Rgba img = wexle_test::NaturalContent(
          w, ht, pic < 6 ? wexle_test::kGradient : wexle_test::kPhotoText, 11 + pic);
      vqzx_imgb* in = codec_test::MakeRgbaImgb(w, ht);
      codec_test::CopyIntoImgb(img, in);
      ASSERT_EQ(wexle_push(enc, in), 0);
      in->release(in);
      vqzx_bitbuf b = codec_test::BufOver(&buf);
      ASSERT_EQ(wexle_encode(enc, &b, &st), 0) << "picture " << pic;
      const int32_t qp = c.period == 1 ? 30 : expect.Next(st.bytes);
      EXPECT_EQ(st.qp, qp) << "picture " << pic;
      seen.insert(st.qp);

      std::vector<uint8_t> unit = header;
      unit.insert(unit.end(), buf.begin(), buf.begin() + st.bytes);
      const wexle_test::StreamWalk walk = wexle_test::WalkStream(unit.data(), unit.size());
      ASSERT_TRUE(walk.ok) << walk.error;
      for (const wexle_test::SliceWalk& s : walk.slices) EXPECT_EQ(s.qp, st.qp) << "picture " << pic;

      ASSERT_EQ(dec.Decode(&buf, st.bytes), 0) << "picture " << pic;
      ASSERT_EQ(wexld_clone(dec.dec, out), 0);
      vqzx_imgb* rec = nullptr;
      int32_t size = 0;
      ASSERT_EQ(wexle_config(enc, WEXLE_CFG_GET_OUTPUT_PICTURE, &rec, &size), 0);
      EXPECT_EQ(std::memcmp(codec_test::FromImgb(out).px.data(), codec_test::FromImgb(rec).px.data(),
                            static_cast<size_t>(w) * ht * 4),
                0)
          << "picture " << pic;
      rec->release(rec);
    }
    out->release(out);
    // All-intra mode keeps the QP in use; otherwise rate control moves it.
    if (c.period == 1) {
      EXPECT_EQ(seen.size(), 1u);
    } else {
      EXPECT_GT(seen.size(), 2u);
    }
    wexle_delete(enc);
  }
}

// Each handle owns its record: two handles with rate control side by side
// give the QPs each gives alone, and deleting one leaves the other's record
// in place.
TEST(WexleRateControl, TwoHandlesKeepTheirOwnRecords) {
  const int w = 48, ht = 48;
  const struct {
    int32_t bitrate, fps, period;
  } params[2] = {{100000, 10, 4}, {20000, 10, 6}};
  auto content = [&](int pic) {
    return wexle_test::NaturalContent(w, ht, wexle_test::kPhotoText, 5 + pic);
  };
  auto encode = [&](wexle_ctx* h, int pic, std::vector<uint8_t>* buf) {
    vqzx_imgb* in = codec_test::MakeRgbaImgb(w, ht);
    codec_test::CopyIntoImgb(content(pic), in);
    EXPECT_EQ(wexle_push(h, in), 0);
    in->release(in);
    vqzx_bitbuf b = codec_test::BufOver(buf);
    wexle_stat st{};
    EXPECT_EQ(wexle_encode(h, &b, &st), 0);
    return st.qp;
  };
  const int kPictures = 10;
  std::vector<uint8_t> buf(codec_test::StreamBufferBytes(w, ht));
  wexle_stat st{};

  std::vector<int32_t> alone[2];
  for (int k = 0; k < 2; ++k) {
    const wexle_create_desc d = RcDesc(w, ht, params[k].period, params[k].bitrate, params[k].fps);
    wexle_ctx* h = wexle_create(&d, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Header(h, &buf, &st), 0);
    for (int pic = 0; pic < kPictures; ++pic) alone[k].push_back(encode(h, pic, &buf));
    wexle_delete(h);
  }
  ASSERT_NE(alone[0], alone[1]);

  wexle_ctx* h[2];
  for (int k = 0; k < 2; ++k) {
    const wexle_create_desc d = RcDesc(w, ht, params[k].period, params[k].bitrate, params[k].fps);
    h[k] = wexle_create(&d, nullptr);
    ASSERT_NE(h[k], nullptr);
    ASSERT_EQ(Header(h[k], &buf, &st), 0);
  }
  ASSERT_NE(h[0]->rc, h[1]->rc);
  EXPECT_EQ(h[0]->rc->window, 20000);
  EXPECT_EQ(h[1]->rc->window, 4000);
  std::vector<int32_t> together[2];
  for (int pic = 0; pic < kPictures; ++pic) {
    // The first handle stops half-way; the second goes on alone.
    if (pic == kPictures / 2) {
      wexle_delete(h[0]);
      h[0] = nullptr;
    }
    for (int k = 0; k < 2; ++k) {
      if (h[k] != nullptr) together[k].push_back(encode(h[k], pic, &buf));
    }
  }
  EXPECT_EQ(together[0], std::vector<int32_t>(alone[0].begin(), alone[0].begin() + kPictures / 2));
  EXPECT_EQ(together[1], alone[1]);
  wexle_delete(h[1]);
}

}  // namespace
