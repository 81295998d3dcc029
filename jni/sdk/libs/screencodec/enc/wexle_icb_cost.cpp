/*
 * Sums horizontal and vertical gradient strength over a block, so flat areas score zero and edges
 * score high.
 */
#include "enc/wexle_icb_cost.h"

#include <cstdlib>

uint16_t wexle_icb_cost(const uint8_t* blk) {
  auto p = [blk](int y, int x) { return static_cast<int>(blk[y * 16 + x]); };
  uint32_t sum = 0;
  // Stopping one sample short of each border keeps the 3 x 3 window inside the block.
  for (int y = 1; y <= 14; ++y) {
    for (int x = 1; x <= 14; ++x) {
      int gx = (p(y - 1, x + 1) + 2 * p(y, x + 1) + p(y + 1, x + 1)) -
               (p(y - 1, x - 1) + 2 * p(y, x - 1) + p(y + 1, x - 1));
      int gy = (p(y - 1, x - 1) + 2 * p(y - 1, x) + p(y - 1, x + 1)) -
               (p(y + 1, x - 1) + 2 * p(y + 1, x) + p(y + 1, x + 1));
      sum += static_cast<uint32_t>(std::abs(gx) + std::abs(gy));
    }
  }
  return static_cast<uint16_t>(sum);
}
