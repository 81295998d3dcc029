// Chroma resampling of coding blocks between full size and 4:2:0, and the
// matching down-sampling of prediction neighbours. Encoder and decoder share
// these, so every rounding here decides reconstructed pixels on both sides.
//
// Half-resolution samples sit on the even full-resolution samples
// horizontally and between two rows vertically. Buffers are contiguous unless
// a stride is named: 16 x 16 (16 bytes per row), 8 x 16 (8 bytes per row),
// 8 x 8 (8 bytes per row).
#ifndef SCREENCODEC_COMMON_WEXL_CHROMA_H_
#define SCREENCODEC_COMMON_WEXL_CHROMA_H_

#include <cstdint>

typedef void (*wexl_fn_444_to_420)(const uint8_t* src, uint8_t* dst);
typedef void (*wexl_fn_420_to_444)(const uint8_t* src, int src_stride, uint8_t* dst,
                                   int dst_stride);
typedef void (*wexl_fn_ds_boundary)(uint8_t* samples);
typedef void (*wexl_fn_cpy_cb)(const uint8_t* src, uint8_t* dst, int src_stride, int dst_stride);

// Halves the width: 16 x 16 to 8 x 16, filter (1, 2, 1) / 4 centred on the
// even samples, the sample left of a row taken equal to its first.
void wexl_444_to_422(const uint8_t* src, uint8_t* dst);

// Halves the height: 8 x 16 to 8 x 8, the rounded mean of row pairs.
void wexl_422_to_420(const uint8_t* src, uint8_t* dst);

// 16 x 16 to 8 x 8: wexl_444_to_422, then wexl_422_to_420. dst may be src:
// chroma reconstruction halves a prediction block over itself.
void wexl_444_to_420_8x8c(const uint8_t* src, uint8_t* dst);

// Doubles an 8 x 8 block to 16 x 16, vertically then horizontally, with
// 8-bit intermediate results. dst may be src (an 8 x 8 block at stride 8
// grown to 16 x 16 at stride 16 in the same buffer): every source sample is
// read before the first output is stored.
void wexl_420_to_444_8x8c(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride);

// Replaces 32 full-resolution neighbours above a block by 16 half-resolution
// ones in the first 16 places (the row filter of wexl_444_to_422).
void wexl_ds_top_boundary(uint8_t* samples);

// Replaces 32 full-resolution neighbours left of a block by 16 half-resolution
// ones in the first 16 places (the pair mean of wexl_422_to_420).
void wexl_ds_left_boundary(uint8_t* samples);

// Copies a 16 x 16 block of bytes.
void wexl_cpy_cb(const uint8_t* src, uint8_t* dst, int src_stride, int dst_stride);

#endif  // SCREENCODEC_COMMON_WEXL_CHROMA_H_
