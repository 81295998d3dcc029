/*
 * Picks the next picture's QP from the bits the previous output took. rate_control first updates
 * the budget, buffer level and window target for the picture's place in its group, then update_qp
 * turns that state into a QP. Quantiser steps and QPs are converted by qp2qstep and qstep2qp,
 * which the one-coefficient model relies on. The record from init_rate_control carries everything
 * between calls, so rate_control has to be called once per picture, in coding order.
 */
#include "enc/wexle_rate_control.h"

#include <cstdlib>

#include "enc/wexle_ctx.h"
#include "wexl.h"

namespace {

constexpr double kBaseStep[6] = {0.625, 0.6875, 0.8125, 0.875, 1.0, 1.125};
// Midpoints between neighbouring base steps.
constexpr double kBaseMid[5] = {0.65625, 0.75, 0.84375, 0.9375, 1.0625};

constexpr int32_t kQpMin = 10;
constexpr int32_t kQpMax = 47;
constexpr int32_t kQpStep = 3;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The per-picture bits the frame rate leaves of the bitrate, truncated.
int64_t PerPicture(int64_t bits_per_second, int32_t fps) { return bits_per_second / fps; }

// L: the previous picture's bits, raised to 0.4 T so that one small picture
// does not make the model ask for a far finer step.
int64_t LastBits(int64_t window, int64_t bits) {
  // With a window of 100000 bits the floor is 40000, so a picture of 10000 bits counts as 40000.
  const double floor_bits = static_cast<double>(window) * 0.5 * 0.8;
  return static_cast<double>(bits) < floor_bits ? static_cast<int64_t>(floor_bits) : bits;
}

}  // namespace

double qp2qstep(int32_t qp) {
  return kBaseStep[qp % 6] * static_cast<double>(static_cast<int64_t>(1) << (qp / 6));
}

int32_t qstep2qp(double q, int32_t k) {
  // The two range checks also bound the halving loop below. Inside the range, a step of 10 is
  // halved four times to 0.625, which selects base index 0 and gives 0 + 6 * 4 = QP 24.
  if (q < qp2qstep(kQpMin)) return kQpMin;
  if (q > qp2qstep(kQpMax + k)) return kQpMax + k;
  const double top = qp2qstep(5);
  int32_t halvings = 0;
  while (q > top) {
    q *= 0.5;
    ++halvings;
  }
  int32_t i = 5;
  for (int32_t m = 0; m < 5; ++m) {
    // A value exactly on a midpoint takes the lower, finer QP; index 5 remains when q lies above
    // the last midpoint.
    if (q <= kBaseMid[m]) {
      i = m;
      break;
    }
  }
  return i + 6 * halvings;
}

int32_t init_rate_control(wexle_ctx* h) {
  if (h->rc != nullptr) return 0;
  wexle_rc* rc = static_cast<wexle_rc*>(std::calloc(1, sizeof(wexle_rc)));
  if (rc == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  rc->qp_init = rc->qp_model = rc->qp_prev = h->qp_use;
  rc->intra_period = h->intra_period_hdr;
  rc->ratio = 1.0f;
  rc->buf_level = 0.0;
  rc->pic_count = 0;
  rc->qp_min = kQpMin;
  rc->qp_max = kQpMax;
  rc->qp_step = kQpStep;
  rc->first_call = 1;
  // The doubling is done in 64 bits before the division, so a large bitrate does not overflow.
  rc->window = PerPicture(2 * static_cast<int64_t>(h->bitrate_hdr), h->fps_hdr);
  rc->gop_budget = rc->window * rc->intra_period / 2;
  h->rc = rc;
  return 0;
}

void release_rate_control(wexle_ctx* h) {
  std::free(h->rc);
  h->rc = nullptr;
}

void calc_qp(wexle_rc* rc, int64_t target) {
  const float step = static_cast<float>(rc->x1 / static_cast<double>(target));
  rc->qp_model = qstep2qp(step, 0);
}

void calc_parameter(wexle_rc* rc) {
  rc->x1 = rc->qstep_hist[0] * static_cast<double>(rc->last_bits);
}

void update_parameter(wexle_rc* rc) {
  // Runs from the oldest entry to the newest so that each value is moved before it is overwritten.
  for (int32_t i = 19; i > 0; --i) rc->qstep_hist[i] = rc->qstep_hist[i - 1];
  // qp_model still holds the QP chosen for the previous picture here, which pairs its step with
  // last_bits. Calling this after update_qp would pair those bits with the wrong step.
  rc->qstep_hist[0] = qp2qstep(rc->qp_model);
  calc_parameter(rc);
}

int32_t update_qp(wexle_rc* rc) {
  // Returns without touching qp_prev, so an intra picture's QP does not become the reference for
  // later inter pictures.
  if (rc->pic_count <= 1) return rc->qp_model;
  // The window covers two pictures, so what the last one left of it is the share of the next.
  const int64_t d = rc->window - rc->last_bits;
  int32_t q;
  if (d < 0) {
    // Already over the window: coarser at once, without asking the model.
    q = Clamp(rc->qp_prev + rc->qp_step, rc->qp_min, rc->qp_max);
  } else {
    // A quarter of the window is the least target, which keeps a nearly used-up window from asking
    // for an extreme step. With a window of 100000 and last_bits of 60000, the target is the
    // remaining 40000 rather than 25000; a previous step of 10 then becomes 15, which is QP 27.
    const int64_t quarter = static_cast<int64_t>(rc->window_f / (4.0f * rc->ratio));
    calc_qp(rc, quarter > d ? quarter : d);
    q = rc->qp_model < rc->qp_prev + rc->qp_step ? rc->qp_model : rc->qp_prev + rc->qp_step;
    q = q > rc->qp_prev - rc->qp_step ? q : rc->qp_prev - rc->qp_step;
    q = Clamp(q, rc->qp_min, rc->qp_max);
  }
  rc->qp_model = q;
  rc->qp_prev = q;
  return q;
}

int32_t rate_control(int64_t bits, wexle_ctx* h) {
  wexle_rc* rc = h->rc;
  const int64_t bitrate = h->bitrate_hdr;
  const int32_t fps = h->fps_hdr;
  const int32_t n = rc->intra_period;
  const int64_t rate = PerPicture(bitrate, fps);
  rc->pic_count = h->pic_count;
  const int32_t c = rc->pic_count;

  if (rc->first_call != 0) {
    rc->window = PerPicture(2 * bitrate, fps);
    rc->window_f = rc->ratio * static_cast<float>(rc->window);
    rc->last_bits = LastBits(rc->window, bits);
    rc->qp_result = rc->qp_prev = rc->qp_last_intra = rc->qp_init;
    rc->qstep_hist[0] = qp2qstep(rc->qp_model);
    rc->buf_level = 0.0;
    rc->first_call = 0;
  } else if (c == 0) {
    // A new group: its budget less what the buffer still holds, and a QP
    // from the average step of the last group's pictures.
    rc->gop_budget = PerPicture(n * bitrate, fps) - static_cast<int64_t>(rc->buf_level);
    double sum = 0.0;
    for (int32_t i = 0; i < n - 1; ++i) sum += rc->qstep_hist[i];
    const double average = sum / (n - 1);
    // Longer groups get a finer intra picture: the reduction is 0 below a period of 15 and 1 from
    // 15 to 29.
    int32_t q = qstep2qp(average, 0) - (n > 44 ? 2 : n / 15);
    q = q < rc->qp_last_intra + kQpStep ? q : rc->qp_last_intra + kQpStep;
    q = q > rc->qp_last_intra - kQpStep ? q : rc->qp_last_intra - kQpStep;
    q = Clamp(q, rc->qp_min, rc->qp_max);
    rc->qp_model = q;
    rc->qp_last_intra = q;
  } else {
    // The bits passed in belong to the previous picture, so they are charged before this picture's
    // share is worked out.
    rc->gop_budget -= bits;
    const double level =
        rc->buf_level + static_cast<double>(bits) - static_cast<double>(rate);
    rc->buf_level = level > 0.0 ? level : 0.0;
    if (c == 1) {
      rc->qp_model = rc->qp_last_intra;
    } else {
      // The buffer is steered from its level at the group's second inter
      // picture down to empty at the group's end.
      double target_level;
      if (c == 2) {
        rc->target_level[0] = rc->target_level[1] = rc->buf_level;
        target_level = rc->buf_level;
      } else {
        // The second element keeps the starting level, so the decrease is the same for each
        // picture. With n = 12 and a level of 50000 it is 5000: the target is 45000 at c = 3 and
        // 5000 at c = 11.
        target_level = rc->target_level[0] - rc->target_level[1] / (n - 2);
        rc->target_level[0] = target_level;
      }
      const int64_t t = rate + static_cast<int64_t>(0.5 * (target_level - rc->buf_level));
      // n - c counts the pictures left including this one, so c must stay below n.
      const int64_t p = rc->gop_budget / (n - c);
      // Averages the budget's share and the buffer's target, then doubles the result for two
      // pictures: 40000 and 60000 give 100000.
      rc->window = 2 * static_cast<int64_t>(0.5 * static_cast<double>(p) +
                                            0.5 * static_cast<double>(t));
      rc->window_f = rc->ratio * static_cast<float>(rc->window);
      rc->last_bits = LastBits(rc->window, bits);
      update_parameter(rc);
    }
  }
  rc->qp_result = update_qp(rc);
  return rc->qp_result;
}
