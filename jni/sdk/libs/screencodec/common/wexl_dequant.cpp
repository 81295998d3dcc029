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

void DqSmall(int16_t* coef, int n, int32_t s, const int16_t* scale, int32_t coef_pattern) {
  if (coef_pattern == 1) {
    coef[0] = static_cast<int16_t>(ScaleShift(coef[0], scale[0], s));
    return;
  }
  for (int k = 0; k < n; ++k) coef[k] = Saturate(ScaleShift(coef[k], scale[k], s));
}

int32_t Dq16(int32_t c, int32_t per, int32_t scale) { return (((c * scale) << per) + 4) >> 3; }

}  // namespace

void wexl_dq_4x4(int16_t* coef, int32_t per, const int16_t* scale, int32_t coef_pattern) {
  DqSmall(coef, 16, per - 4, scale, coef_pattern);
}

void wexl_dq_8x8(int16_t* coef, int32_t per, const int16_t* scale, int32_t coef_pattern) {
  DqSmall(coef, 64, per - 6, scale, coef_pattern);
}

void wexl_dq_16x16(int16_t* coef, int32_t per, int32_t scale, int32_t coef_pattern) {
  if (coef_pattern == 1) {
    coef[0] = static_cast<int16_t>(Dq16(coef[0], per, scale));
    return;
  }
  for (int k = 0; k < 256; ++k) coef[k] = Saturate(Dq16(coef[k], per, scale));
}
