/*
 * Converts 16x16 chroma blocks to 8x8 and back, and shrinks boundary runs of 32 samples to 16.
 * Going down, the width is halved first into an 8x16 buffer and row pairs are then averaged; going
 * up, the height is doubled before the width. Block rows and the top boundary share one horizontal
 * filter, so their samples line up.
 */
#include "common/wexl_chroma.h"

#include <cstring>

namespace {

// Output k of the width-halving filter over one row of full-resolution samples.
int HalveRow(const uint8_t* x, int k) {
  // The first sample stands in for its missing left neighbour: 100 and 104 give 406 >> 2 = 101.
  if (k == 0) return (3 * x[0] + x[1] + 2) >> 2;
  return (x[2 * k - 1] + 2 * x[2 * k] + x[2 * k + 1] + 2) >> 2;
}

}  // namespace

void wexl_444_to_422(const uint8_t* src, uint8_t* dst) {
  for (int row = 0; row < 16; ++row)
    for (int k = 0; k < 8; ++k)
      dst[row * 8 + k] = static_cast<uint8_t>(HalveRow(src + row * 16, k));
}

void wexl_422_to_420(const uint8_t* src, uint8_t* dst) {
  for (int j = 0; j < 8; ++j)
    for (int x = 0; x < 8; ++x)
      dst[j * 8 + x] =
          static_cast<uint8_t>((src[2 * j * 8 + x] + src[(2 * j + 1) * 8 + x] + 1) >> 1);
}

void wexl_444_to_420_8x8c(const uint8_t* src, uint8_t* dst) {
  uint8_t half[8 * 16];
  wexl_444_to_422(src, half);
  wexl_422_to_420(half, dst);
}

void wexl_420_to_444_8x8c(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride) {
  uint8_t v[16][8];
  auto c = [src, src_stride](int row, int col) {
    return static_cast<int>(src[row * src_stride + col]);
  };
  for (int col = 0; col < 8; ++col) {
    v[0][col] = static_cast<uint8_t>(c(0, col));
    v[15][col] = static_cast<uint8_t>(c(7, col));
    for (int k = 1; k <= 7; ++k) {
      // Output rows 2k - 1 and 2k lie between source rows k - 1 and k, each weighted 3 to 1
      // towards the nearer: 10 and 20 give 13 and 18. Rows 0 and 15 have no outer neighbour and
      // are copies.
      v[2 * k - 1][col] = static_cast<uint8_t>((3 * c(k - 1, col) + c(k, col) + 2) >> 2);
      v[2 * k][col] = static_cast<uint8_t>((c(k - 1, col) + 3 * c(k, col) + 2) >> 2);
    }
  }
  for (int row = 0; row < 16; ++row) {
    uint8_t* out = dst + row * dst_stride;
    for (int k = 0; k < 8; ++k) out[2 * k] = v[row][k];
    for (int k = 0; k < 7; ++k)
      out[2 * k + 1] = static_cast<uint8_t>((v[row][k] + v[row][k + 1] + 1) >> 1);
    out[15] = v[row][7];
  }
}

// Needs 32 readable samples, as output 15 reads up to sample 31. Only the first 16 are replaced.
void wexl_ds_top_boundary(uint8_t* samples) {
  uint8_t out[16];
  for (int k = 0; k < 16; ++k) out[k] = static_cast<uint8_t>(HalveRow(samples, k));
  std::memcpy(samples, out, sizeof(out));
}

void wexl_ds_left_boundary(uint8_t* samples) {
  // Output k reads samples 2k and 2k + 1 only, so the update can run in place.
  for (int k = 0; k < 16; ++k)
    samples[k] = static_cast<uint8_t>((samples[2 * k] + samples[2 * k + 1] + 1) >> 1);
}

void wexl_cpy_cb(const uint8_t* src, uint8_t* dst, int src_stride, int dst_stride) {
  for (int row = 0; row < 16; ++row)
    std::memcpy(dst + row * dst_stride, src + row * src_stride, 16);
}
