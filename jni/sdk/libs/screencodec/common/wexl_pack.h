// Interleaving the codec's planes G, B, R (and A) into packed pixels, the
// last step of every decoded picture handed out as R, G, B, A and its kin.
//
// Every kernel here writes the very bytes wexl_clone_to_rgbgr888pack_c
// writes, for the same arguments and results; they differ only in speed. The
// vector kernels take the 4-byte codes 500..503 and leave 3-byte codes and
// row tails to the plain loop.
#ifndef SCREENCODEC_COMMON_WEXL_PACK_H_
#define SCREENCODEC_COMMON_WEXL_PACK_H_

#include <cstdint>

// Same contract as wexl_clone_to_rgbgr888pack_c (common/wexl_clone.h).
typedef int32_t (*wexl_fn_pack)(int w, int h, uint8_t* const src[4], int src_stride, uint8_t* dst,
                                int dst_stride, int32_t cs);

// The fastest kernel this build and this CPU run, chosen once per process on
// first use (the CPU check is made then, never again).
wexl_fn_pack wexl_pack_kernel();

// Every kernel this build and this CPU can run, the plain one first, with a
// short name each; returns how many (1..3) were stored. For tests.
int wexl_pack_kernels(wexl_fn_pack kernels[3], const char* names[3]);

#endif  // SCREENCODEC_COMMON_WEXL_PACK_H_
