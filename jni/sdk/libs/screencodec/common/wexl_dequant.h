// Dequantisation of 4x4, 8x8 and 16x16 coefficient blocks, in place. The
// decoder runs these on every coded block and the encoder on its own levels,
// so every rounding here decides reconstructed samples on both sides.
//
// Coefficient blocks hold n x n signed 16-bit levels; 4x4 and 8x8 blocks are
// stored transposed (index n * u + v for horizontal frequency u, vertical
// frequency v), 16x16 blocks in raster order (index 16 * v + u). The scale
// tables are symmetric, so storage order does not change the arithmetic.
//
// coef_pattern: 0 no non-zero level, 1 only the first level in scan order (the
// DC) is non-zero, 7 any other block. With 1 only coef[0] is computed and its
// low 16 bits are stored unsaturated, the rest stay as they are; every other
// pattern dequantises the whole block, saturating each value to 16 bits.
// per (QP / 6) is 0..8 as wexl_tbl_qp_div_6 gives it.
#ifndef SCREENCODEC_COMMON_WEXL_DEQUANT_H_
#define SCREENCODEC_COMMON_WEXL_DEQUANT_H_

#include <cstdint>

typedef void (*wexl_fn_dq)(int16_t* coef, int32_t per, const int16_t* scale, int32_t coef_pattern);
typedef void (*wexl_fn_dq_16x16)(int16_t* coef, int32_t per, int32_t scale, int32_t coef_pattern);

// 4x4 residual scaling of ITU-T H.264 with a flat matrix: c x scale[k],
// shifted left by per - 4, or right by 4 - per with rounding below QP 24.
// scale is a 16-value row of wexl_tbl_dq_scale_4x4 (or the encoder's copy).
void wexl_dq_4x4(int16_t* coef, int32_t per, const int16_t* scale, int32_t coef_pattern);

// The same for 8x8 blocks with 64-value rows and the shift per - 6 (left from
// QP 36 up).
void wexl_dq_8x8(int16_t* coef, int32_t per, const int16_t* scale, int32_t coef_pattern);

// 16x16 scaling of ITU-T H.265 for 8-bit video with a flat list:
// (c x scale << per + 4) >> 3, scale being wexl_tbl_dq[rem].
void wexl_dq_16x16(int16_t* coef, int32_t per, int32_t scale, int32_t coef_pattern);

#endif  // SCREENCODEC_COMMON_WEXL_DEQUANT_H_
