// Layout of a natural CB shared by the decoder and the encoder: where each
// unit and transform block of a 16x16 CB sits, the log2 of a transform size,
// and a QP split into its period and remainder. Both sides walk the blocks
// in the same order from these, so they cannot drift apart.
#ifndef SCREENCODEC_COMMON_WEXL_NAT_BLOCK_H_
#define SCREENCODEC_COMMON_WEXL_NAT_BLOCK_H_

#include <cstdint>

#include "common/wexl_qp_tables.h"

// Log2 of a transform size of 4, 8 or 16.
inline int32_t wexl_tb_log2(int32_t n) { return n == 4 ? 2 : n == 8 ? 3 : 4; }

// A QP as QP / 6 (per) and QP % 6 (rem), read from wexl_tbl_qp_div_6.
struct wexl_qp_parts {
  int32_t per;
  int32_t rem;
};

inline wexl_qp_parts wexl_qp_split(int32_t qp) {
  const uint8_t v = wexl_tbl_qp_div_6[qp];
  return {v & 15, v >> 4};
}

// Sample position inside the CB.
struct wexl_place {
  int32_t x;
  int32_t y;
};

// Unit q of a split CB sits at (8, 8) steps; an unsplit CB has one unit at
// the origin.
inline wexl_place wexl_unit_place(bool cb_split, int32_t q) {
  if (!cb_split) return {0, 0};
  return {(q & 1) * 8, (q >> 1) * 8};
}

// Block i of a unit: 4x4 blocks of a split unit at (4, 4) steps from the
// unit's corner; an unsplit unit is its own block.
inline wexl_place wexl_tb_place(wexl_place unit, bool tb_split, int32_t i) {
  if (!tb_split) return unit;
  return {unit.x + (i & 1) * 4, unit.y + (i >> 1) * 4};
}

#endif  // SCREENCODEC_COMMON_WEXL_NAT_BLOCK_H_
