// Rate control of the encoder: holds a bitrate over each group of pictures
// (an intra picture and the inter pictures up to the next one) by choosing the
// QP of every picture outside all-intra mode.
//
// It keeps a bit budget for the group, a virtual buffer level, and a
// one-coefficient rate model (the bits of a picture times its quantiser step
// are taken as constant). Each new QP stays within 3 of a reference QP (the
// last intra picture's for intra pictures, the previous inter QP for inter
// pictures) and inside [10, 47].
//
// The state is one wexle_rc record owned by its encoder handle: two handles
// with rate control never share it. The header step creates it (a later header
// step keeps it, with its intra period, initial QP and QP limits), the picture
// step asks rate_control for each QP, and wexle_flush frees it. Bitrate and
// frame rate are read from the handle (as the last header step took them
// over) at every call.
//
// Bit counts, the window target and the group budget are held in 64 bits:
// two seconds' worth of a large bitrate, or a group's worth, exceeds 32 bits.
#ifndef SCREENCODEC_ENC_WEXLE_RATE_CONTROL_H_
#define SCREENCODEC_ENC_WEXLE_RATE_CONTROL_H_

#include <cstdint>

struct wexle_ctx;

// Quantiser steps remembered, newest first. An intra picture averages the
// newest intra period - 1 of them, so rate control takes intra periods of
// 1..WEXLE_RC_MAX_INTRA_PERIOD only.
constexpr int32_t WEXLE_RC_HISTORY = 21;
constexpr int32_t WEXLE_RC_MAX_INTRA_PERIOD = 21;

struct wexle_rc {
  int64_t last_bits;   // L: bits of the previous picture, raised to at least 0.4 x T
  float window_f;      // F: the window target as a float
  float ratio;         // r, 1.0
  double qstep_hist[WEXLE_RC_HISTORY];  // entries 0..19 shift along; the last stays 0
  double x1;           // model coefficient: quantiser step x bits of the last picture
  int32_t qp_result;
  int32_t qp_prev;     // previous inter QP
  int32_t qp_model;
  int32_t pic_count;   // c: pictures since the last intra picture, from the handle
  int32_t qp_min;      // 10
  int32_t qp_max;      // 47
  int32_t qp_step;     // largest change from the reference QP, 3
  int32_t qp_init;     // the handle's QP in use at creation
  int64_t window;      // T: two pictures' worth of bits at the target rate
  int32_t intra_period;  // N, taken at creation
  int64_t gop_budget;  // G: bits left in the current group of pictures
  int32_t qp_last_intra;
  double buf_level;    // B: virtual buffer level in bits
  double target_level[2];  // first and second target level of the buffer
  uint8_t first_call;  // 1 until the first call of rate_control
};

// Quantiser step of a QP: {0.625, 0.6875, 0.8125, 0.875, 1.0, 1.125}[qp % 6]
// x 2^(qp / 6). QP 10 gives 2.0, QP 24 10.0, QP 47 144.0.
double qp2qstep(int32_t qp);

// The QP of quantiser step q with offset k (always 0 in this encoder): 10
// below the step of QP 10, 47 + k above the step of QP 47 + k, else the QP
// whose base step is nearest after halving q down to at most 1.125.
int32_t qstep2qp(double q, int32_t k);

// Creates the handle's record when it has none (a record that exists is kept
// unchanged). Reads the handle's QP in use, intra period, bitrate and frame
// rate as the header step took them over. 0, or -102 when no memory.
int32_t init_rate_control(wexle_ctx* h);

// Frees the handle's record, if any, and clears its pointer.
void release_rate_control(wexle_ctx* h);

// The QP for the picture about to be coded, given the bits of the previous
// output (the sequence-header unit's for the first picture). Reads the
// handle's picture count (0 for an intra picture). The record must exist.
int32_t rate_control(int64_t bits, wexle_ctx* h);

// Sets the model QP to the QP of the step that gives `target` bits under the
// model (the step rounded to a float).
void calc_qp(wexle_rc* rc, int64_t target);

// The QP of an inter picture from the model, within the step limit of the
// previous inter QP and inside the QP limits; the model QP unchanged for the
// first two pictures of a group.
int32_t update_qp(wexle_rc* rc);

// Sets the model coefficient from the newest quantiser step and the last bits.
void calc_parameter(wexle_rc* rc);

// Shifts the quantiser-step history, enters the model QP's step and updates
// the model coefficient.
void update_parameter(wexle_rc* rc);

#endif  // SCREENCODEC_ENC_WEXLE_RATE_CONTROL_H_
