// Splitting of the caller's packed pixels into the encoder's planes.
#ifndef SCREENCODEC_ENC_WEXLE_CLONE_H_
#define SCREENCODEC_ENC_WEXLE_CLONE_H_

#include <cstdint>

// Splits w x h packed pixels of code cs (rows advancing by src_stride bytes)
// into the G, B, R planes dst[0..2] and, for the 4-byte codes, the A plane
// dst[3]; a null plane pointer is skipped. Every plane's stride is w rounded up
// to a multiple of 16; the columns beyond w are not written. Returns 0
// (nothing written when w or h is below 1), or -212 for a code other than
// 400, 401, 500..503 (nothing written).
int32_t wexle_clone_from_rgbgr888pack(int w, int h, const uint8_t* src, int src_stride, int32_t cs,
                                      uint8_t* const dst[4]);

#endif  // SCREENCODEC_ENC_WEXLE_CLONE_H_
