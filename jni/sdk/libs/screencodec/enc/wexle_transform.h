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

typedef void (*wexle_fn_t)(int16_t* blk);
typedef int32_t (*wexle_fn_q)(int16_t* coef, const uint16_t* scale, const uint16_t* offset);
typedef int32_t (*wexle_fn_q_16x16)(int16_t* coef, int32_t per, int32_t scale, int32_t offset);
typedef void (*wexle_fn_walsh2)(const uint8_t* src, int16_t* out, uint16_t* max, int32_t stride);
typedef void (*wexle_fn_walsh2_ibdi)(const int16_t* src, int16_t* out, uint16_t* max,
                                     int32_t stride);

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

// Two-level 2x2 Walsh-Hadamard analysis of a 16x16 block (source stride in
// samples), all in 16-bit wrapping arithmetic. For each 2x2 block (block row
// r, column c) with samples a, b over d, e: DC = a + b + d + e,
// H = (a - b) + (d - e), V = (a + b) - (d + e), D = (a - b) - (d - e);
// max[8r + c] = the largest of |H|, |V|, |D|. out[0..255]: per block row 32
// values, DC and H of c = 0..7 interleaved, then V and D interleaved.
// out[256..511]: the same analysis of each band over 2x2 groups of blocks,
// 64 values per group row R, laid out so that group G's values form the 4x4
// area at rows 4R..4R+3, columns 4G..4G+3 of a 16-wide array; its diagonal
// (i, i) holds, for i = 0..3, the sum of the 16 samples, the sum of the four
// D, the DC of the top-left minus top-right minus bottom-left plus
// bottom-right block, and the same of D.
void wexle_walsh2(const uint8_t* src, int16_t* out, uint16_t* max, int32_t stride);
void wexle_walsh2_ibdi(const int16_t* src, int16_t* out, uint16_t* max, int32_t stride);

#endif  // SCREENCODEC_ENC_WEXLE_TRANSFORM_H_
