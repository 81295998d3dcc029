/*
 * Moves pixels out of separate colour planes, either plane by plane or interleaved into packed
 * pixels. The packed path first asks wexl_packed_order for a byte-to-plane table, then uses it for
 * each output byte, so one loop serves 3-byte and 4-byte formats alike. Strides are widened to
 * ptrdiff_t before multiplying, so large pictures do not overflow int.
 */
#include "common/wexl_clone.h"

#include <cstddef>
#include <cstring>

#include "vqzx_imgb.h"
#include "wexl.h"

namespace {

constexpr uint8_t kRgb[] = {2, 0, 1};
constexpr uint8_t kBgr[] = {1, 0, 2};
constexpr uint8_t kRgba[] = {2, 0, 1, 3};
constexpr uint8_t kBgra[] = {1, 0, 2, 3};
constexpr uint8_t kArgb[] = {3, 2, 0, 1};
constexpr uint8_t kAbgr[] = {3, 1, 0, 2};

}  // namespace

// Both outputs are written only on success. The returned table has static storage, so the caller
// must not free it.
bool wexl_packed_order(int32_t cs, int* bytes_per_pixel, const uint8_t** planes_of_bytes) {
  const uint8_t* order = nullptr;
  int bpp = 4;
  switch (cs) {
    case VQZX_CS_RGB888:
      order = kRgb;
      bpp = 3;
      break;
    case VQZX_CS_BGR888:
      order = kBgr;
      bpp = 3;
      break;
    case VQZX_CS_RGBA8888:
      order = kRgba;
      break;
    case VQZX_CS_BGRA8888:
      order = kBgra;
      break;
    case VQZX_CS_ARGB8888:
      order = kArgb;
      break;
    case VQZX_CS_ABGR8888:
      order = kAbgr;
      break;
    default:
      return false;
  }
  *bytes_per_pixel = bpp;
  *planes_of_bytes = order;
  return true;
}

int32_t wexl_clone_to_yuv444planar_c(int w, int h, uint8_t* const src[4], int src_stride,
                                     uint8_t* const dst[4], const int dst_stride[4], int32_t cs) {
  // A negative w would otherwise become a huge size_t in memcpy.
  if (w < 1 || h < 1) return WEXL_OK;
  int planes = (cs == VQZX_CS_YUVA4444 && src[3] != nullptr && dst[3] != nullptr) ? 4 : 3;
  for (int i = 0; i < planes; ++i) {
    for (int y = 0; y < h; ++y) {
      std::memcpy(dst[i] + static_cast<ptrdiff_t>(y) * dst_stride[i],
                  src[i] + static_cast<ptrdiff_t>(y) * src_stride, static_cast<size_t>(w));
    }
  }
  return WEXL_OK;
}

int32_t wexl_clone_to_rgbgr888pack_c(int w, int h, uint8_t* const src[4], int src_stride,
                                     uint8_t* dst, int dst_stride, int32_t cs) {
  int bpp = 0;
  const uint8_t* order = nullptr;
  if (!wexl_packed_order(cs, &bpp, &order)) return WEXL_ERR_COLOUR_SPACE;
  for (int y = 0; y < h; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    ptrdiff_t in = static_cast<ptrdiff_t>(y) * src_stride;
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < bpp; ++k) {
        const uint8_t* plane = src[order[k]];
        // One row offset serves all planes because they share src_stride. For RGB888 the order 2,
        // 0, 1 emits R, G, B.
        out[k] = plane != nullptr ? plane[in + x] : 255;
      }
      out += bpp;
    }
  }
  return WEXL_OK;
}
