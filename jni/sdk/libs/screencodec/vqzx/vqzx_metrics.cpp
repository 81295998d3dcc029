/*
 * Compares two blocks of 8-bit samples by absolute differences, by signed differences and by the
 * size of their Hadamard-transformed difference. The fixed-size functions are thin wrappers that
 * pass their dimensions to one shared loop per metric, and the area SATD functions tile their area
 * with the 4 x 4 or 8 x 8 kernel and add up the results. Nothing is kept between calls.
 */
#include "vqzx/vqzx_metrics.h"

#include <cstdlib>

namespace {

// Samples promote to int before the subtraction, so differences keep their sign until abs. The
// largest block here, 64 x 32, sums to at most 2048 * 255 = 522240.
uint32_t SadBlock(int w, int h, const uint8_t* a, const uint8_t* b, int sa, int sb) {
  uint32_t sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
    a += sa;
    b += sb;
  }
  return sum;
}

// Each difference lies in -255..255 and fits 16 bits. so counts int16_t values, not bytes, unlike
// sa and sb.
void DiffBlock(int w, int h, const uint8_t* a, const uint8_t* b, int sa, int sb, int so,
               int16_t* out) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out[x] = static_cast<int16_t>(a[x] - b[x]);
    a += sa;
    b += sb;
    out += so;
  }
}

// In-place unnormalised Hadamard transform of n values spaced `step` apart
// (n = 4 or 8), by butterflies.
void Hadamard(int32_t* v, int n, int step) {
  // Each pass combines values half apart, doubling the distance: 1, 2, 3, 4 becomes 3, -1, 7, -1
  // and then 10, -2, -4, 0.
  for (int half = 1; half < n; half <<= 1) {
    for (int i = 0; i < n; i += 2 * half) {
      for (int j = i; j < i + half; ++j) {
        int32_t p = v[j * step];
        int32_t q = v[(j + half) * step];
        v[j * step] = p + q;
        v[(j + half) * step] = p - q;
      }
    }
  }
}

// S = sum of abs of H d H for an n x n block.
uint32_t HadamardSum(int n, const uint8_t* a, const uint8_t* b, int sa, int sb) {
  // Sized for n = 8; n = 4 uses the first 16 values, packed with a row length of n.
  int32_t d[64];
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) d[y * n + x] = a[y * sa + x] - b[y * sb + x];
  // Rows are transformed with neighbouring values, then columns with values n apart, which gives
  // the two-dimensional transform in place.
  for (int y = 0; y < n; ++y) Hadamard(d + y * n, n, 1);
  for (int x = 0; x < n; ++x) Hadamard(d + x, n, n);
  uint32_t sum = 0;
  for (int i = 0; i < n * n; ++i) sum += static_cast<uint32_t>(std::abs(d[i]));
  return sum;
}

// Steps by whole kernels, so a width of 10 with n = 4 visits x = 0, 4 and 8 and reads 12 columns;
// both blocks must be readable that far.
uint32_t SatdArea(int n, uint32_t (*kernel)(const uint8_t*, const uint8_t*, int, int), int w, int h,
                  const uint8_t* a, const uint8_t* b, int sa, int sb) {
  if (w < 1 || h < 1) return 0;
  uint32_t sum = 0;
  for (int y = 0; y < h; y += n)
    for (int x = 0; x < w; x += n) sum += kernel(a + y * sa + x, b + y * sb + x, sa, sb);
  return sum;
}

}  // namespace

uint32_t vqzx_sad2x2(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SadBlock(2, 2, a, b, sa, sb);
}
uint32_t vqzx_sad4x4(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SadBlock(4, 4, a, b, sa, sb);
}
uint32_t vqzx_sad8x8(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SadBlock(8, 8, a, b, sa, sb);
}
uint32_t vqzx_sad16x16(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SadBlock(16, 16, a, b, sa, sb);
}
uint32_t vqzx_sad2x4(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SadBlock(2, 4, a, b, sa, sb);
}
uint32_t vqzx_sad4x2(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SadBlock(4, 2, a, b, sa, sb);
}
uint32_t vqzx_sad64x32(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SadBlock(64, 32, a, b, sa, sb);
}
uint32_t vqzx_sad32x64(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SadBlock(32, 64, a, b, sa, sb);
}

void vqzx_diff2x2(const uint8_t* a, const uint8_t* b, int sa, int sb, int so, int16_t* out) {
  DiffBlock(2, 2, a, b, sa, sb, so, out);
}
void vqzx_diff4x4(const uint8_t* a, const uint8_t* b, int sa, int sb, int so, int16_t* out) {
  DiffBlock(4, 4, a, b, sa, sb, so, out);
}
void vqzx_diff8x8(const uint8_t* a, const uint8_t* b, int sa, int sb, int so, int16_t* out) {
  DiffBlock(8, 8, a, b, sa, sb, so, out);
}
void vqzx_diff16x16(const uint8_t* a, const uint8_t* b, int sa, int sb, int so, int16_t* out) {
  DiffBlock(16, 16, a, b, sa, sb, so, out);
}

void vqzx_diff(int w, int h, const uint8_t* a, const uint8_t* b, int sa, int sb, int so,
               int16_t* out) {
  if (w < 1 || h < 1) return;
  DiffBlock(w, h, a, b, sa, sb, so, out);
}

// A uniform difference of 1 leaves only the first coefficient, 16, and yields 8.
uint32_t vqzx_satd4x4(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return HadamardSum(4, a, b, sa, sb) >> 1;
}

// Adding 2 rounds the division by 4 to nearest: a uniform difference of 1 gives S = 64 and a
// result of 66 >> 2 = 16.
uint32_t vqzx_satd8x8(const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return (HadamardSum(8, a, b, sa, sb) + 2) >> 2;
}

uint32_t vqzx_satd1(int w, int h, const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SatdArea(4, vqzx_satd4x4, w, h, a, b, sa, sb);
}

uint32_t vqzx_satd2(int w, int h, const uint8_t* a, const uint8_t* b, int sa, int sb) {
  return SatdArea(8, vqzx_satd8x8, w, h, a, b, sa, sb);
}
