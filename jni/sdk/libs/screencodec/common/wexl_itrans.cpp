/*
 * Turns a block of transform coefficients back into residual samples, overwriting the input array.
 * The 4x4 and 8x8 sizes share TwoPasses, which feeds rows and then columns through the
 * shift-and-add steps Step4 and Step8, while 16x16 multiplies by the matrix twice. Full transforms
 * collect their first pass in a local array, so the output can overwrite coefficients already
 * consumed. Pattern 1 skips the passes and computes the one DC value directly.
 */
#include "common/wexl_itrans.h"

// Even rows read the same from both ends and odd rows change sign, so an edited entry needs its
// mirror edited too.
const int16_t wexl_tbl_it16[16][16] = {
    {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
    {90, 87, 80, 70, 57, 43, 25, 9, -9, -25, -43, -57, -70, -80, -87, -90},
    {89, 75, 50, 18, -18, -50, -75, -89, -89, -75, -50, -18, 18, 50, 75, 89},
    {87, 57, 9, -43, -80, -90, -70, -25, 25, 70, 90, 80, 43, -9, -57, -87},
    {83, 36, -36, -83, -83, -36, 36, 83, 83, 36, -36, -83, -83, -36, 36, 83},
    {80, 9, -70, -87, -25, 57, 90, 43, -43, -90, -57, 25, 87, 70, -9, -80},
    {75, -18, -89, -50, 50, 89, 18, -75, -75, 18, 89, 50, -50, -89, -18, 75},
    {70, -43, -87, 9, 90, 25, -80, -57, 57, 80, -25, -90, -9, 87, 43, -70},
    {64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64},
    {57, -80, -25, 90, -9, -87, 43, 70, -70, -43, 87, 9, -90, 25, 80, -57},
    {50, -89, 18, 75, -75, -18, 89, -50, -50, 89, -18, -75, 75, 18, -89, 50},
    {43, -90, 57, 25, -87, 70, 9, -80, 80, -9, -70, 87, -25, -57, 90, -43},
    {36, -83, 83, -36, -36, 83, -83, 36, 36, -83, 83, -36, -36, 83, -83, 36},
    {25, -70, 90, -80, 43, 9, -57, 87, -87, 57, -9, -43, 80, -90, 70, -25},
    {18, -50, 75, -89, 89, -75, 50, -18, -18, 50, -75, 89, -89, 75, -50, 18},
    {9, -25, 43, -57, 70, -80, 87, -90, 90, -87, 80, -70, 57, -43, 25, -9},
};

namespace {

// Two's complement wrap to 16 bits (well defined since C++20).
int16_t W(int32_t v) { return static_cast<int16_t>(v); }

int16_t Saturate(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// The even inputs form e and f, the odd ones g and h, and the outputs mirror around the middle.
// Input {0, 3, 0, 0} gives g = 1 and h = 3, hence {3, 1, -1, -3}; the halving drops the low bit,
// so its place in the sum affects the result.
void Step4(const int16_t* d, int16_t* out) {
  const int16_t e = W(d[0] + d[2]);
  const int16_t f = W(d[0] - d[2]);
  const int16_t g = W((d[1] >> 1) - d[3]);
  const int16_t h = W(d[1] + (d[3] >> 1));
  out[0] = W(e + h);
  out[1] = W(f + g);
  out[2] = W(f - g);
  out[3] = W(e - h);
}

void Step8(const int16_t* d, int16_t* out) {
  const int16_t a0 = W(d[0] + d[4]);
  const int16_t a4 = W(d[0] - d[4]);
  const int16_t a2 = W((d[2] >> 1) - d[6]);
  const int16_t a6 = W(d[2] + (d[6] >> 1));
  const int16_t b0 = W(a0 + a6);
  const int16_t b2 = W(a4 + a2);
  const int16_t b4 = W(a4 - a2);
  const int16_t b6 = W(a0 - a6);
  // The odd half: d[1] = 8 alone gives a1 = 0, a3 = 8, a5 = -8, a7 = 12, then b1 = 3, b3 = 6, b5 =
  // 10, b7 = 12, so the outputs run 12, 10, 6, 3, -3, -6, -10, -12.
  const int16_t a1 = W(-d[3] + d[5] - d[7] - (d[7] >> 1));
  const int16_t a3 = W(d[1] + d[7] - d[3] - (d[3] >> 1));
  const int16_t a5 = W(-d[1] + d[7] + d[5] + (d[5] >> 1));
  const int16_t a7 = W(d[3] + d[5] + d[1] + (d[1] >> 1));
  const int16_t b1 = W(a1 + (a7 >> 2));
  const int16_t b7 = W(a7 - (a1 >> 2));
  const int16_t b3 = W(a3 + (a5 >> 2));
  const int16_t b5 = W((a3 >> 2) - a5);
  out[0] = W(b0 + b7);
  out[1] = W(b2 + b5);
  out[2] = W(b4 + b3);
  out[3] = W(b6 + b1);
  out[4] = W(b6 - b1);
  out[5] = W(b4 - b3);
  out[6] = W(b2 - b5);
  out[7] = W(b0 - b7);
}

// Runs a 1-D step over the rows of the transposed block (horizontal pass,
// giving tmp[v][x]) and then down each column (vertical pass, rows y).
template <int N, void (*Step)(const int16_t*, int16_t*)>
void TwoPasses(const int16_t* coef, int16_t (*out)[N]) {
  int16_t tmp[N][N];
  int16_t d[N];
  for (int v = 0; v < N; ++v) {
    for (int u = 0; u < N; ++u) d[u] = coef[N * u + v];
    Step(d, tmp[v]);
  }
  for (int x = 0; x < N; ++x) {
    int16_t col[N];
    for (int v = 0; v < N; ++v) d[v] = tmp[v][x];
    Step(d, col);
    for (int y = 0; y < N; ++y) out[y][x] = col[y];
  }
}

}  // namespace

void wexl_it_4x4(int16_t* coef, int32_t coef_pattern) {
  if (coef_pattern == 1) {
    coef[0] = static_cast<int16_t>((coef[0] + 32) >> 6);
    return;
  }
  int16_t t[4][4];
  TwoPasses<4, Step4>(coef, t);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) coef[4 * y + x] = static_cast<int16_t>((t[y][x] + 32) >> 6);
}

void wexl_it_8x8(int16_t* coef, int32_t coef_pattern) {
  if (coef_pattern == 1) {
    coef[0] = static_cast<int16_t>((coef[0] + 32) >> 6);
    return;
  }
  // The DC reaches every output of both passes with weight 1 and no shift, so 32 added here rounds
  // all 64 samples.
  coef[0] = W(coef[0] + 32);
  int16_t t[8][8];
  TwoPasses<8, Step8>(coef, t);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) coef[8 * y + x] = static_cast<int16_t>(t[y][x] >> 6);
}

void wexl_it_16x16(int16_t* coef, int32_t coef_pattern) {
  if (coef_pattern == 1) {
    // Both roundings must stay separate: a DC of 63 gives g = 32 and then 1, while a single
    // rounding of 63 / 128 would give 0.
    const int32_t g = (coef[0] * 64 + 64) >> 7;
    coef[0] = static_cast<int16_t>((g * 64 + 2048) >> 12);
    return;
  }
  // g[u][y]: the vertical pass for horizontal frequency u.
  int16_t g[16][16];
  for (int u = 0; u < 16; ++u) {
    for (int y = 0; y < 16; ++y) {
      int32_t e = 0;
      // Sixteen products of at most 90 * 32768 stay below 2^26, so the 32-bit sum cannot overflow.
      for (int v = 0; v < 16; ++v) e += wexl_tbl_it16[v][y] * coef[16 * v + u];
      g[u][y] = Saturate((e + 64) >> 7);
    }
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      int32_t r = 0;
      for (int u = 0; u < 16; ++u) r += wexl_tbl_it16[u][x] * g[u][y];
      coef[16 * y + x] = Saturate((r + 2048) >> 12);
    }
  }
}
