// The encoder's side of transform coding: forward integer transforms of
// 4x4, 8x8 and 16x16 residual blocks, the quantisers with their scale and
// rounding-offset tables, and the zigzag reorder of 4x4 blocks.
//
// Residual blocks are n x n signed 16-bit values in raster order; the
// forward transforms replace them in place by coefficients in the decoder's
// storage order (4x4 and 8x8 transposed: index n * u + v for horizontal
// frequency u, vertical frequency v; 16x16 index 16 * v + u), so that the
// decoder's dequantisation and inverse transforms apply to the levels as
// they stand.
#ifndef SCREENCODEC_ENC_WEXLE_TRANSFORM_H_
#define SCREENCODEC_ENC_WEXLE_TRANSFORM_H_

#include <cstdint>

// Scale and offset rows by [QP] for blocks of intra CBs and [52 + QP] for
// inter CBs (both halves hold the same scales). Scales fold in the QP's
// shift: level = ((|c| + offset) x scale) >> 16.
extern const uint16_t (&ne_tbl_q_scale4x4)[104][16];
extern const uint16_t (&ne_tbl_q_scale8x8)[104][64];
extern const uint16_t (&ne_tbl_q_offset4x4)[104][16];
extern const uint16_t (&ne_tbl_q_offset8x8)[104][64];
// 16x16 scales by rem.
extern const uint16_t ne_tbl_q[6];

// Forward core transform of ITU-T H.264 (no scaling), rows then columns,
// 16-bit wrapping arithmetic.
void wexle_t_4x4(int16_t* blk);
// Forward 8x8 transform of ITU-T H.264, columns first, 16-bit wrapping.
void wexle_t_8x8(int16_t* blk);
// Forward 16-point transform of ITU-T H.265: rows with (sum + 4) >> 3, then
// columns with (sum + 512) >> 10, each saturated to 16 bits.
void wexle_t_16x16(int16_t* blk);

// Quantise in place; wexle_q_4x4 returns 1 when any level is non-zero, the
// others the count of non-zero levels.
int32_t wexle_q_4x4(int16_t* coef, const uint16_t* scale, const uint16_t* offset);
int32_t wexle_q_8x8(int16_t* coef, const uint16_t* scale, const uint16_t* offset);
// level = (|c| x scale + offset) >> (per + 17), low 16 bits kept.
int32_t wexle_q_16x16(int16_t* coef, int32_t per, int32_t scale, int32_t offset);

#endif  // SCREENCODEC_ENC_WEXLE_TRANSFORM_H_
