// Per-thread state of the natural-block coder, held inside each wexle_core.
#ifndef SCREENCODEC_ENC_WEXLE_NAT_STATE_H_
#define SCREENCODEC_ENC_WEXLE_NAT_STATE_H_

#include <cstdint>

#include "enc/wexle_nat_vlc.h"

// One coded transform block of the unit being written.
struct wexle_nat_tb {
  uint8_t mode;     // intra mode
  uint8_t l, a;     // most probable modes it was coded against (17 as 2)
  uint8_t pattern;  // coef_pattern; 0 carries no coefficients
  ne_tb_codes codes;
};

struct wexle_nat_state {
  alignas(32) int16_t src16[3][256];  // Y, Cg, Co of the source CB (RGB family)
  alignas(32) int16_t rec16[3][256];  // their reconstruction
  int16_t upper16[3][33];
  int16_t left16[3][33];
  uint8_t src_c[2][64];  // source planes 1 and 2 halved to 8x8 (4:2:0)
  uint8_t rec_c[2][64];  // their reconstruction, stride 8
  uint8_t upper_c[2][33];  // down-sampled boundaries of planes 1 and 2
  uint8_t left_c[2][33];
  // The 2x2 Walsh-Hadamard analysis of the plane analysed last (its 64
  // maxima and its two levels), read by the intra pre-analysis.
  int16_t walsh[512];
  uint16_t walsh_max[64];
  wexle_nat_tb tb[6];  // luma blocks 0..3 of the unit, then U and V
  uint8_t chroma_mode;
  int64_t cost_bits;  // bit estimate of the unit coded last
};

#endif  // SCREENCODEC_ENC_WEXLE_NAT_STATE_H_
