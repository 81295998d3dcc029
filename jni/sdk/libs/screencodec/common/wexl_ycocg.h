// Reversible YCoCg-R colour transform between 8-bit G, B, R and 16-bit
// Y, Cg, Co, used by the natural blocks of the RGB family. Encoder and
// decoder share these routines so both sides reconstruct the same pixels.
//
// Stored form: Y in 0..255; Cg and Co carry an offset of 256 (1..511 for
// values the forward transform produces). Blocks are 16 x 16 and contiguous
// (16 samples per row) unless a stride is named.
#ifndef SCREENCODEC_COMMON_WEXL_YCOCG_H_
#define SCREENCODEC_COMMON_WEXL_YCOCG_H_

#include <cstdint>

typedef void (*wexl_fn_cb_for_ibdi)(const uint8_t* g, const uint8_t* b, const uint8_t* r,
                                    int16_t* y, int16_t* cg, int16_t* co);
typedef void (*wexl_fn_cb_inv_ibdi)(const int16_t* y, const int16_t* cg, const int16_t* co,
                                    uint8_t* g, uint8_t* b, uint8_t* r, int dst_stride);
typedef void (*wexl_fn_boundary_ibdi)(const uint8_t* g, const uint8_t* b, const uint8_t* r,
                                      int16_t* y, int16_t* cg, int16_t* co, int count);

// Forward transform of one pixel.
void wexl_ycocg_forward(int g, int b, int r, int16_t* y, int16_t* cg, int16_t* co);

// Inverse transform of one stored pixel, each component clipped to 0..255
// (R is computed from the clipped B).
void wexl_ycocg_inverse(int y, int cg, int co, uint8_t* g, uint8_t* b, uint8_t* r);

// Forward transform of a 16 x 16 block.
void wexl_cb_for_ibdi(const uint8_t* g, const uint8_t* b, const uint8_t* r, int16_t* y, int16_t* cg,
                      int16_t* co);

// Inverse transform of a 16 x 16 block into G, B, R planes whose rows advance
// by dst_stride bytes.
void wexl_cb_inv_ibdi(const int16_t* y, const int16_t* cg, const int16_t* co, uint8_t* g,
                      uint8_t* b, uint8_t* r, int dst_stride);

// Forward transform of a neighbour line of 33 samples (count is not read).
void wexl_boundary_ibdi(const uint8_t* g, const uint8_t* b, const uint8_t* r, int16_t* y,
                        int16_t* cg, int16_t* co, int count);

#endif  // SCREENCODEC_COMMON_WEXL_YCOCG_H_
