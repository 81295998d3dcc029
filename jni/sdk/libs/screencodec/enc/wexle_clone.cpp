/*
 * Deinterleaves packed pixels byte by byte, sending byte k of each pixel to the plane that the
 * colour code's order table names.
 */
#include "enc/wexle_clone.h"

#include <cstddef>

#include "common/wexl_clone.h"
#include "wexl.h"

int32_t wexle_clone_from_rgbgr888pack(int w, int h, const uint8_t* src, int src_stride, int32_t cs,
                                      uint8_t* const dst[4]) {
  int bpp = 0;
  const uint8_t* order = nullptr;
  if (!wexl_packed_order(cs, &bpp, &order)) return WEXL_ERR_PACKED_COLOUR_SPACE;
  if (w < 1 || h < 1) return WEXL_OK;
  // Rounds up to 16, so 17 becomes 32 and 16 stays; the wide type keeps the row offsets below from
  // overflowing int.
  const ptrdiff_t dst_stride = (static_cast<ptrdiff_t>(w) + 15) & ~static_cast<ptrdiff_t>(15);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * src_stride;
    ptrdiff_t row = static_cast<ptrdiff_t>(y) * dst_stride;
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < bpp; ++k) {
        uint8_t* plane = dst[order[k]];
        if (plane != nullptr) plane[row + x] = in[k];
      }
      in += bpp;
    }
  }
  return WEXL_OK;
}
