/*
 * Forms the sample-to-sample residuals of a block and either sums their absolute values or writes
 * them out. The two 8-bit and two 16-bit entry points settle block size and direction, then call
 * the shared Cost and Write templates. Both take every value from Residual, so estimate and output
 * see the same differences. Nothing is kept between calls.
 */
#include "enc/wexle_dpcm.h"

#include <cstdlib>

namespace {

// Residual of sample (x, y) of the block; T is the sample type.
template <typename T>
int Residual(const T* blk, const T* nb, int x, int y, int stride, int nb_stride, bool vertical) {
  // Predictors come from blk itself, not from reconstructed samples, so the visiting order does
  // not matter. Vertical example: 13 below 10 gives 3.
  int p = blk[y * stride + x];
  if (vertical) return p - (y == 0 ? nb[x] : blk[(y - 1) * stride + x]);
  return p - (x == 0 ? nb[y * nb_stride] : blk[y * stride + x - 1]);
}

template <typename T>
uint32_t Cost(const T* blk, const T* nb, int w, int h, int stride, int nb_stride, bool vertical) {
  uint32_t sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      sum += static_cast<uint32_t>(std::abs(Residual(blk, nb, x, y, stride, nb_stride, vertical)));
  return sum;
}

template <typename T>
void Write(const T* blk, const T* nb, int w, int h, int stride, int nb_stride, bool vertical,
           int16_t* out, int out_stride) {
  // 8-bit residuals lie in -255..255, so the narrowing cast keeps them exact.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[y * out_stride + x] =
          static_cast<int16_t>(Residual(blk, nb, x, y, stride, nb_stride, vertical));
}

// Sizes other than 4 become 8: a size of 16 covers only the top-left 8 x 8.
int IbdiSize(int size) { return size == 4 ? 4 : 8; }

}  // namespace

uint32_t wexle_ipred_sad(const uint8_t* blk, const uint8_t* nb, int w, int h, int stride,
                         int nb_stride, int mode) {
  if (mode != 0 && mode != 1) return 0;
  return Cost(blk, nb, w, h, stride, nb_stride, mode == 0);
}

void wexle_diff_ipred(const uint8_t* blk, const uint8_t* nb, int w, int h, int stride,
                      int nb_stride, int mode, int16_t* out, int out_stride) {
  if (mode != 0 && mode != 1) return;
  Write(blk, nb, w, h, stride, nb_stride, mode == 0, out, out_stride);
}

uint32_t wexle_ipred_sad_ibdi(const int16_t* blk, const int16_t* nb, int size, int /*h*/,
                              int stride, int nb_stride, int mode) {
  int n = IbdiSize(size);
  return Cost(blk, nb, n, n, stride, nb_stride, mode != 1);
}

void wexle_diff_ipred_ibdi(const int16_t* blk, const int16_t* nb, int size, int /*h*/, int stride,
                           int nb_stride, int mode, int16_t* out, int out_stride) {
  int n = IbdiSize(size);
  Write(blk, nb, n, n, stride, nb_stride, mode != 1, out, out_stride);
}
