// The encoder's block SAD, SSD and difference kernels, in 8-bit and 16-bit
// ("ibdi") forms.
//
// 8-bit kernels take strides in bytes; 16-bit kernels take strides counted in
// samples and treat samples as signed. Residual outputs are int16_t with a
// stride counted in values. `width` is the block width: 4 means a 4 x 4 block
// (h is not read); 8 and 16 mean 8 x h and 16 x h. Kernels without a result do
// nothing for any other width; kernels with a result return 0 for it.
#ifndef SCREENCODEC_ENC_WEXLE_BLOCK_DIFF_H_
#define SCREENCODEC_ENC_WEXLE_BLOCK_DIFF_H_

#include <cstdint>

// Result of wexle_sad_overflow when some sample pair differs by 128 or more.
constexpr uint32_t WEXLE_SAD_OVERFLOW = 0xFFFFFFFFu;

typedef uint32_t (*wexle_fn_sad_overflow)(int width, int h, const uint8_t* a, const uint8_t* b,
                                          int sa, int sb);
typedef void (*wexle_fn_diff)(int width, int h, const uint8_t* a, const uint8_t* b, int sa, int sb,
                              int so, int16_t* out);
typedef void (*wexle_fn_diff_128)(int width, int h, const uint8_t* a, int sa, int so, int16_t* out);
typedef uint32_t (*wexle_fn_sad_ibdi)(int width, int h, const int16_t* a, const int16_t* b, int sa,
                                      int sb);
typedef void (*wexle_fn_diff_ibdi)(int width, int h, const int16_t* a, const int16_t* b, int sa,
                                   int sb, int so, int16_t* out);

// Sum of abs(a - b) over a 16-wide block of h rows (width is not read), or
// WEXLE_SAD_OVERFLOW when any abs(a - b) is 128 or more.
uint32_t wexle_sad_overflow(int width, int h, const uint8_t* a, const uint8_t* b, int sa, int sb);

// Writes a - b for a 4 x 4, 8 x h or 16 x h block.
void wexle_diff(int width, int h, const uint8_t* a, const uint8_t* b, int sa, int sb, int so,
                int16_t* out);

// Writes a - 128 for a 4 x 4, 8 x h or 16 x h block.
void wexle_diff_128(int width, int h, const uint8_t* a, int sa, int so, int16_t* out);

// 16-bit sum of abs(a - b) for a 4 x 4, 8 x h or 16 x h block.
uint32_t wexle_sad_ibdi(int width, int h, const int16_t* a, const int16_t* b, int sa, int sb);

// 16-bit sum of (a - b) squared, the low 32 bits of the exact total.
uint32_t wexle_ssd_ibdi(int width, int h, const int16_t* a, const int16_t* b, int sa, int sb);

// Writes a - b of 16-bit samples for a 4 x 4, 8 x h or 16 x h block.
void wexle_diff_ibdi(int width, int h, const int16_t* a, const int16_t* b, int sa, int sb, int so,
                     int16_t* out);

#endif  // SCREENCODEC_ENC_WEXLE_BLOCK_DIFF_H_
