/*
 * Walks two blocks row by row, each with its own stride, and sums or writes their per-sample
 * differences. The width-aware kernels first ask RowsFor for a row count, so an unsupported width
 * means zero rows, untouched output and a sum of 0. The a - b kernels share one template, and no
 * state outlives a call.
 */
#include "enc/wexle_block_diff.h"

#include <cstdlib>

namespace {

// Rows of a block of the given width, or 0 for a width the kernels lack.
int RowsFor(int width, int h) {
  if (width == 4) return 4;
  if (width == 8 || width == 16) return h;
  return 0;
}

// a - b per sample into out, for 8-bit pictures and 16-bit residuals alike.
template <typename Sample>
void DiffRows(int width, int h, const Sample* a, const Sample* b, int sa, int sb, int so,
              int16_t* out) {
  int rows = RowsFor(width, h);
  for (int y = 0; y < rows; ++y) {
    // The subtraction is done in int. 8-bit results lie in -255..255 and fit; 16-bit results keep
    // just their low 16 bits.
    for (int x = 0; x < width; ++x) out[x] = static_cast<int16_t>(a[x] - b[x]);
    a += sa;
    b += sb;
    out += so;
  }
}

}  // namespace

uint32_t wexle_sad_overflow(int /*width*/, int h, const uint8_t* a, const uint8_t* b, int sa,
                            int sb) {
  uint32_t sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 16; ++x) {
      int d = std::abs(a[x] - b[x]);
      // Leaving here bounds the sum: 16 rows of 16 samples at 127 give 32512, far below the
      // overflow marker.
      if (d >= 128) return WEXLE_SAD_OVERFLOW;
      sum += static_cast<uint32_t>(d);
    }
    a += sa;
    b += sb;
  }
  return sum;
}

void wexle_diff(int width, int h, const uint8_t* a, const uint8_t* b, int sa, int sb, int so,
                int16_t* out) {
  DiffRows(width, h, a, b, sa, sb, so, out);
}

void wexle_diff_128(int width, int h, const uint8_t* a, int sa, int so, int16_t* out) {
  int rows = RowsFor(width, h);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) out[x] = static_cast<int16_t>(a[x] - 128);
    a += sa;
    out += so;
  }
}

uint32_t wexle_sad_ibdi(int width, int h, const int16_t* a, const int16_t* b, int sa, int sb) {
  int rows = RowsFor(width, h);
  uint32_t sum = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
    a += sa;
    b += sb;
  }
  return sum;
}

uint32_t wexle_ssd_ibdi(int width, int h, const int16_t* a, const int16_t* b, int sa, int sb) {
  int rows = RowsFor(width, h);
  uint64_t sum = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      // Two int16_t samples can differ by 65535, whose square 4294836225 exceeds a signed 32-bit
      // int, so the product is formed in 64 bits.
      int64_t d = a[x] - b[x];
      sum += static_cast<uint64_t>(d * d);
    }
    a += sa;
    b += sb;
  }
  return static_cast<uint32_t>(sum);
}

void wexle_diff_ibdi(int width, int h, const int16_t* a, const int16_t* b, int sa, int sb, int so,
                     int16_t* out) {
  DiffRows(width, h, a, b, sa, sb, so, out);
}
