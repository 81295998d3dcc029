// 8 x 8 block copies of the encoder's natural coding.
#ifndef SCREENCODEC_ENC_WEXLE_BLK_COPY_H_
#define SCREENCODEC_ENC_WEXLE_BLK_COPY_H_

#include <cstdint>

typedef void (*wexle_fn_blk_copy8x8)(const uint8_t* src, uint8_t* dst, int src_stride,
                                     int dst_stride);
typedef void (*wexle_fn_blk_copy8x8_ibdi)(const int16_t* src, int16_t* dst, int src_stride,
                                          int dst_stride);

// Copies 8 x 8 bytes; strides in bytes.
void ne_blk_copy8x8(const uint8_t* src, uint8_t* dst, int src_stride, int dst_stride);

// Copies 8 x 8 16-bit samples; strides in samples.
void wexle_blk_copy8x8_ibdi(const int16_t* src, int16_t* dst, int src_stride, int dst_stride);

#endif  // SCREENCODEC_ENC_WEXLE_BLK_COPY_H_
