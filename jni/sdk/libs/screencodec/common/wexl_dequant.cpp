#include "common/wexl_dequant.h"

namespace {

int16_t Saturate(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// c x scale, shifted left by s or, for negative s, right by -s with rounding.
int32_t ScaleShift(int32_t c, int32_t scale, int32_t s) {
  const int32_t p = c * scale;
  if (s >= 0) return p << s;
  return (p + (1 << (-s - 1))) >> -s;
}

int32_t Dq16(int32_t c, int32_t per, int32_t scale) { return (((c * scale) << per) + 4) >> 3; }

// Applies dq(value, k) to the n coefficients, saturating each; a DC-only block
// (pattern 1) has only coef[0] scaled, wrapped to 16 bits instead.
template <typename Dq>
void Dequant(int16_t* coef, int n, int32_t coef_pattern, Dq dq) {
  if (coef_pattern == 1) {
    coef[0] = static_cast<int16_t>(dq(coef[0], 0));
    return;
  }
  for (int k = 0; k < n; ++k) coef[k] = Saturate(dq(coef[k], k));
}

void DqSmall(int16_t* coef, int n, int32_t s, const int16_t* scale, int32_t coef_pattern) {
  Dequant(coef, n, coef_pattern, [&](int32_t c, int k) { return ScaleShift(c, scale[k], s); });
}

}  // namespace

void wexl_dq_4x4(int16_t* coef, int32_t per, const int16_t* scale, int32_t coef_pattern) {
  DqSmall(coef, 16, per - 4, scale, coef_pattern);
}

void wexl_dq_8x8(int16_t* coef, int32_t per, const int16_t* scale, int32_t coef_pattern) {
  DqSmall(coef, 64, per - 6, scale, coef_pattern);
}

void wexl_dq_16x16(int16_t* coef, int32_t per, int32_t scale, int32_t coef_pattern) {
  Dequant(coef, 256, coef_pattern, [&](int32_t c, int) { return Dq16(c, per, scale); });
}
