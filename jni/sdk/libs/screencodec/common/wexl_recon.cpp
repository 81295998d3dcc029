#include "common/wexl_recon.h"

namespace {

// The prediction plus the residual as the wrapping 16-bit sum, clamped to
// 0..max.
int32_t AddClamp(int32_t pred, int32_t res, int32_t max) {
  const int32_t v = static_cast<int16_t>(pred + res);
  return v < 0 ? 0 : (v > max ? max : v);
}

template <typename T>
void Copy(const T* pred, int32_t pred_stride, int32_t size, int32_t dst_stride, T* dst) {
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) dst[y * dst_stride + x] = pred[y * pred_stride + x];
}

// Adds res (every sample's own value, or res[0] throughout when dc_only) and
// clamps to 0..max.
template <typename T>
void Add(const int16_t* res, int32_t res_stride, bool dc_only, const T* pred, int32_t pred_stride,
         int32_t size, int32_t dst_stride, T* dst, int32_t max) {
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const int32_t r = dc_only ? res[0] : res[y * res_stride + x];
      dst[y * dst_stride + x] = static_cast<T>(AddClamp(pred[y * pred_stride + x], r, max));
    }
  }
}

// Pattern 7 (a residual per sample) and 1 (DC only) add a residual; any other
// pattern leaves the prediction as it is.
template <typename T>
void Recon(const int16_t* res, int32_t res_stride, const T* pred, int32_t pred_stride,
           int32_t coef_pattern, int32_t size, int32_t dst_stride, T* dst, int32_t max) {
  if (coef_pattern == 7 || coef_pattern == 1)
    Add(res, res_stride, coef_pattern == 1, pred, pred_stride, size, dst_stride, dst, max);
  else
    Copy(pred, pred_stride, size, dst_stride, dst);
}

}  // namespace

// 128 zeros, 0..255, 128 x 255.
const uint8_t wexl_tbl_clip[512] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   2,   3,   4,
    5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,
    24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,
    43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,
    62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,
    81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,
    100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
    119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137,
    138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156,
    157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194,
    195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213,
    214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232,
    233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251,
    252, 253, 254, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

void wexl_recon(const int16_t* res, int32_t res_stride, const uint8_t* pred, int32_t pred_stride,
                int32_t coef_pattern, int32_t size, int32_t dst_stride, uint8_t* dst) {
  Recon(res, res_stride, pred, pred_stride, coef_pattern, size, dst_stride, dst, 255);
}

void wexl_recon_lossless(const int16_t* res, int32_t res_stride, const uint8_t* pred,
                         int32_t pred_stride, int32_t coef_pattern, int32_t size,
                         int32_t dst_stride, uint8_t* dst) {
  if (coef_pattern == 0)
    Copy(pred, pred_stride, size, dst_stride, dst);
  else
    Add(res, res_stride, false, pred, pred_stride, size, dst_stride, dst, 255);
}

void wexl_recon_ibdi(const int16_t* res, int32_t res_stride, const int16_t* pred,
                     int32_t pred_stride, int32_t coef_pattern, int32_t size, int32_t dst_stride,
                     int16_t* dst, int32_t bit_depth) {
  Recon(res, res_stride, pred, pred_stride, coef_pattern, size, dst_stride, dst,
        (1 << bit_depth) - 1);
}

void wexl_recon_lossless_ibdi(const int16_t* res, int32_t res_stride, const int16_t* pred,
                              int32_t pred_stride, int32_t coef_pattern, int32_t size,
                              int32_t dst_stride, int16_t* dst) {
  if (coef_pattern == 0) {
    Copy(pred, pred_stride, size, dst_stride, dst);
    return;
  }
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x)
      dst[y * dst_stride + x] =
          static_cast<int16_t>(pred[y * pred_stride + x] + res[y * res_stride + x]);
}

void wexl_res_trans_bypass(int16_t* res, int32_t size, int32_t rows, int32_t stride, int32_t mode) {
  const int32_t height = size == 16 ? rows : size;
  if (mode == 0) {
    for (int32_t y = 1; y < height; ++y)
      for (int32_t x = 0; x < size; ++x)
        res[y * stride + x] = static_cast<int16_t>(res[y * stride + x] + res[(y - 1) * stride + x]);
  } else if (mode == 1) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 1; x < size; ++x)
        res[y * stride + x] = static_cast<int16_t>(res[y * stride + x] + res[y * stride + x - 1]);
  }
}
