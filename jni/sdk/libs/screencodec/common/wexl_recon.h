// Reconstruction kernels: a residual added to a prediction, with clipping, for
// 8-bit and 16-bit samples, lossy and lossless, and the running-sum residual
// of lossless blocks predicted straight down or across. Decoder and encoder
// share them so that the encoder's references equal the decoder's pictures.
//
// Arguments common to the reconstruction kernels: res is the residual (stride
// res_stride, size for a transformed block), pred the prediction (stride
// pred_stride), dst the destination (stride dst_stride); size is 4, 8 or 16;
// strides count samples of the buffer's type. dst may be pred itself when the
// strides agree. coef_pattern as the block's coefficients gave it: 0 none,
// 1 DC only (res[0] is the one residual value of every sample), 7 any other.
#ifndef SCREENCODEC_COMMON_WEXL_RECON_H_
#define SCREENCODEC_COMMON_WEXL_RECON_H_

#include <cstdint>

typedef void (*wexl_fn_recon)(const int16_t* res, int32_t res_stride, const uint8_t* pred,
                              int32_t pred_stride, int32_t coef_pattern, int32_t size,
                              int32_t dst_stride, uint8_t* dst);
typedef void (*wexl_fn_recon_ibdi)(const int16_t* res, int32_t res_stride, const int16_t* pred,
                                   int32_t pred_stride, int32_t coef_pattern, int32_t size,
                                   int32_t dst_stride, int16_t* dst, int32_t bit_depth);
typedef void (*wexl_fn_recon_lossless_ibdi)(const int16_t* res, int32_t res_stride,
                                            const int16_t* pred, int32_t pred_stride,
                                            int32_t coef_pattern, int32_t size, int32_t dst_stride,
                                            int16_t* dst);
typedef void (*wexl_fn_res_trans_bypass)(int16_t* res, int32_t size, int32_t rows, int32_t stride,
                                         int32_t mode);

// Entry i = clamp(i - 128, 0, 255); with a pointer to entry 128, clip[v]
// clamps any v in -128..383 to a sample.
extern const uint8_t wexl_tbl_clip[512];

// Pattern 7: dst = clamp(pred + res, 0, 255), the sum wrapping as a signed
// 16-bit value first; pattern 1: the same with res[0] for every sample; any
// other pattern copies the prediction.
void wexl_recon(const int16_t* res, int32_t res_stride, const uint8_t* pred, int32_t pred_stride,
                int32_t coef_pattern, int32_t size, int32_t dst_stride, uint8_t* dst);

// Pattern 0 copies the prediction; every other pattern adds the residual
// sample by sample as pattern 7 of wexl_recon does (no DC shortcut).
void wexl_recon_lossless(const int16_t* res, int32_t res_stride, const uint8_t* pred,
                         int32_t pred_stride, int32_t coef_pattern, int32_t size,
                         int32_t dst_stride, uint8_t* dst);

// wexl_recon on 16-bit samples: the wrapped sum is clamped, as a signed value,
// to 0..(1 << bit_depth) - 1 (8 for Y, 9 for Cg and Co).
void wexl_recon_ibdi(const int16_t* res, int32_t res_stride, const int16_t* pred,
                     int32_t pred_stride, int32_t coef_pattern, int32_t size, int32_t dst_stride,
                     int16_t* dst, int32_t bit_depth);

// Pattern 0 copies; any other pattern stores (pred + res) modulo 2^16 with no
// clamping (a prediction of 3 and a residual of -5 give the bits of 65534).
void wexl_recon_lossless_ibdi(const int16_t* res, int32_t res_stride, const int16_t* pred,
                              int32_t pred_stride, int32_t coef_pattern, int32_t size,
                              int32_t dst_stride, int16_t* dst);

// Turns the differences of a lossless residual into samples in place, with
// 16-bit wrapping sums: mode 0 (vertical) makes each column a running sum from
// the top, mode 1 (horizontal) each row a running sum from the left, any other
// mode leaves the residual alone. Sizes 4 and 8 treat the whole block; size 16
// treats 16 columns of the given number of rows.
void wexl_res_trans_bypass(int16_t* res, int32_t size, int32_t rows, int32_t stride, int32_t mode);

#endif  // SCREENCODEC_COMMON_WEXL_RECON_H_
