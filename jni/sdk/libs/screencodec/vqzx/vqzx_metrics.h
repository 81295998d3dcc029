// Pixel metrics of the vqzx support library: sums of absolute differences,
// block differences and Hadamard-transformed differences (SATD).
//
// Blocks are unsigned 8-bit samples given by their top-left sample and a
// stride in bytes; a and b are the two blocks, d = a - b sample by sample.
// Difference outputs are signed 16-bit values with a stride counted in values.
// Every result is exact; none of these can fail.
#ifndef SCREENCODEC_VQZX_VQZX_METRICS_H_
#define SCREENCODEC_VQZX_VQZX_METRICS_H_

#include <cstdint>

// Square-block SAD and difference kernels, as held by the encoder's tables.
typedef uint32_t (*vqzx_fn_sad)(const uint8_t* a, const uint8_t* b, int sa, int sb);
typedef void (*vqzx_fn_diff)(const uint8_t* a, const uint8_t* b, int sa, int sb, int so,
                             int16_t* out);

// Sum of abs(d) over a block of the named width x height.
uint32_t vqzx_sad2x2(const uint8_t* a, const uint8_t* b, int sa, int sb);
uint32_t vqzx_sad4x4(const uint8_t* a, const uint8_t* b, int sa, int sb);
uint32_t vqzx_sad8x8(const uint8_t* a, const uint8_t* b, int sa, int sb);
uint32_t vqzx_sad16x16(const uint8_t* a, const uint8_t* b, int sa, int sb);
uint32_t vqzx_sad2x4(const uint8_t* a, const uint8_t* b, int sa, int sb);
uint32_t vqzx_sad4x2(const uint8_t* a, const uint8_t* b, int sa, int sb);
uint32_t vqzx_sad64x32(const uint8_t* a, const uint8_t* b, int sa, int sb);
uint32_t vqzx_sad32x64(const uint8_t* a, const uint8_t* b, int sa, int sb);

// Writes d of an N x N block, row y at out + y * so.
void vqzx_diff2x2(const uint8_t* a, const uint8_t* b, int sa, int sb, int so, int16_t* out);
void vqzx_diff4x4(const uint8_t* a, const uint8_t* b, int sa, int sb, int so, int16_t* out);
void vqzx_diff8x8(const uint8_t* a, const uint8_t* b, int sa, int sb, int so, int16_t* out);
void vqzx_diff16x16(const uint8_t* a, const uint8_t* b, int sa, int sb, int so, int16_t* out);

// Writes d of a w x h block; nothing when w or h is below 1.
void vqzx_diff(int w, int h, const uint8_t* a, const uint8_t* b, int sa, int sb, int so,
               int16_t* out);

// floor(S / 2), S = sum of abs of the unnormalised 2-D Hadamard transform of
// the 4 x 4 difference.
uint32_t vqzx_satd4x4(const uint8_t* a, const uint8_t* b, int sa, int sb);

// (S + 2) >> 2 for the 8 x 8 Hadamard transform of the difference (exact sum).
uint32_t vqzx_satd8x8(const uint8_t* a, const uint8_t* b, int sa, int sb);

// Sum of vqzx_satd4x4 over the 4 x 4 blocks of a w x h area, both sizes
// rounded up to multiples of 4 (the blocks read past w and h then); 0 when w
// or h is below 1.
uint32_t vqzx_satd1(int w, int h, const uint8_t* a, const uint8_t* b, int sa, int sb);

// The same with vqzx_satd8x8 over 8 x 8 blocks, sizes rounded up to 8.
uint32_t vqzx_satd2(int w, int h, const uint8_t* a, const uint8_t* b, int sa, int sb);

#endif  // SCREENCODEC_VQZX_VQZX_METRICS_H_
