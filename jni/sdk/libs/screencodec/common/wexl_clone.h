// Copies between the codec's planar pictures (planes G, B, R and A) and the
// caller's planar or packed pixels.
#ifndef SCREENCODEC_COMMON_WEXL_CLONE_H_
#define SCREENCODEC_COMMON_WEXL_CLONE_H_

#include <cstdint>

// Byte layout of a packed pixel code: bytes per pixel and, for each byte of a
// pixel, the plane it belongs to (0 G, 1 B, 2 R, 3 A). Only the codes 400,
// 401 and 500..503 have one; returns false for every other code.
bool wexl_packed_order(int32_t cs, int* bytes_per_pixel, const uint8_t** planes_of_bytes);

// Copies planes 0, 1 and 2 (w x h samples each) from src (rows advancing by
// src_stride) to dst (rows advancing by dst_stride[i]), and plane 3 as well
// when cs is 43 and both src[3] and dst[3] are present. The destination must
// be full-size planes. Returns 0.
int32_t wexl_clone_to_yuv444planar_c(int w, int h, uint8_t* const src[4], int src_stride,
                                     uint8_t* const dst[4], const int dst_stride[4], int32_t cs);

// Interleaves the planes into packed pixels of code cs (rows of dst advance
// by dst_stride bytes, rows of every plane by src_stride); a missing alpha
// plane (src[3] null) reads as 255. Returns 0, or -211 for a code other than
// 400, 401, 500..503 (nothing written).
int32_t wexl_clone_to_rgbgr888pack_c(int w, int h, uint8_t* const src[4], int src_stride,
                                     uint8_t* dst, int dst_stride, int32_t cs);

#endif  // SCREENCODEC_COMMON_WEXL_CLONE_H_
