// Gradient activity of a coding block, used by mode decision to tell
// natural content from flat content.
#ifndef SCREENCODEC_ENC_WEXLE_ICB_COST_H_
#define SCREENCODEC_ENC_WEXLE_ICB_COST_H_

#include <cstdint>

typedef uint16_t (*wexle_fn_icb_cost)(const uint8_t* blk);

// Sum of abs(Gx) + abs(Gy) of the 3 x 3 Sobel operator over the 14 x 14
// interior positions of a contiguous 16 x 16 block (16 bytes per row), taken
// modulo 65536.
uint16_t wexle_icb_cost(const uint8_t* blk);

#endif  // SCREENCODEC_ENC_WEXLE_ICB_COST_H_
