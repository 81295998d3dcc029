/*
 * Copies 8 x 8 blocks one row per memcpy, so a source row must not overlap its destination row.
 */
#include "enc/wexle_blk_copy.h"

#include <cstring>

void ne_blk_copy8x8(const uint8_t* src, uint8_t* dst, int src_stride, int dst_stride) {
  for (int y = 0; y < 8; ++y) std::memcpy(dst + y * dst_stride, src + y * src_stride, 8);
}

void wexle_blk_copy8x8_ibdi(const int16_t* src, int16_t* dst, int src_stride, int dst_stride) {
  // Pointer steps count samples but memcpy counts bytes, so each row moves 16 bytes.
  for (int y = 0; y < 8; ++y)
    std::memcpy(dst + y * dst_stride, src + y * src_stride, 8 * sizeof(int16_t));
}
