// Inverse integer transforms of 4x4, 8x8 and 16x16 coefficient blocks, in
// place: on return the array holds the residual in raster order (index
// n * y + x for column x, row y). Decoder and encoder share them, so their
// results are fixed to the bit.
//
// Input storage: 4x4 and 8x8 blocks transposed (index n * u + v for
// horizontal frequency u, vertical frequency v); 16x16 blocks in raster order
// (index 16 * v + u).
//
// coef_pattern 1 (only the DC level is non-zero) writes only coef[0], the DC
// residual that the reconstruction kernels add to every sample; every other
// pattern runs the whole transform.
#ifndef SCREENCODEC_COMMON_WEXL_ITRANS_H_
#define SCREENCODEC_COMMON_WEXL_ITRANS_H_

#include <cstdint>

typedef void (*wexl_fn_it)(int16_t* coef, int32_t coef_pattern);

// The 16-point inverse transform matrix of ITU-T H.265; row k is basis
// function k.
extern const int16_t wexl_tbl_it16[16][16];

// Residual transform of ITU-T H.264, horizontal pass first; the butterfly
// sums wrap as 16-bit values, the final (t + 32) >> 6 is exact.
void wexl_it_4x4(int16_t* coef, int32_t coef_pattern);

// 8x8 residual transform of ITU-T H.264, horizontal pass first, in 16-bit
// wrapping arithmetic throughout; the rounding is added to the DC up front.
void wexl_it_8x8(int16_t* coef, int32_t coef_pattern);

// 16x16 inverse transform of ITU-T H.265 for 8-bit video, vertical pass
// first, with 32-bit sums; both passes saturate their results to 16 bits.
void wexl_it_16x16(int16_t* coef, int32_t coef_pattern);

#endif  // SCREENCODEC_COMMON_WEXL_ITRANS_H_
