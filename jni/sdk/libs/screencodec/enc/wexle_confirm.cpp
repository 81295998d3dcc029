/*
 * Compares a candidate copy with the current CB byte for byte, so a signature match can be
 * confirmed on real samples. Each check covers the planes of the core's pass and the part of the
 * CB inside the picture, and gives 0 at the first difference. The entry points differ in where the
 * candidate lies: the input picture, the reference picture or a block of stored samples.
 */
#include <cstring>

#include "enc/wexle_analysis.h"

namespace {

// Planes of the core's pass: 0..2 for colour, 3 for alpha.
void pass_planes(const wexle_core* core, int* first, int* last) {
  if (core->pass == WEXL_PASS_ALPHA) {
    *first = 3;
    *last = 3;
  } else {
    *first = 0;
    *last = 2;
  }
}

}  // namespace

void wexle_cb_visible(const wexle_ctx* h, int32_t x, int32_t y, int32_t* wv, int32_t* hv) {
  // At width 40, column 2 has 40 - 32 = 8 visible samples; column 3 gives -8, which the callers
  // take as nothing to confirm.
  const int32_t w = h->hdr_w - 16 * x;
  const int32_t r = h->hdr_h - 16 * y;
  *wv = w < 16 ? w : 16;
  *hv = r < 16 ? r : 16;
}

int32_t wexle_confirm_planes(const wexle_ctx* h, const wexle_core* core, uint8_t* const* planes,
                             const int32_t* strides, int32_t sx, int32_t sy, int32_t x, int32_t y) {
  int32_t wv, hv;
  wexle_cb_visible(h, x, y, &wv, &hv);
  if (wv <= 0 || hv <= 0) return 0;
  // The candidate may lie off the CB grid, but its visible area must stay inside the picture, or
  // memcmp would read beyond the rows.
  if (sx < 0 || sy < 0 || sx + wv > h->hdr_w || sy + hv > h->hdr_h) return 0;
  int first, last;
  pass_planes(core, &first, &last);
  for (int p = first; p <= last; ++p) {
    if (planes[p] == nullptr) return 0;
    const int32_t stride = strides[p];
    const uint8_t* a = planes[p] + static_cast<intptr_t>(sy) * stride + sx;
    const uint8_t* b = core->src[p];
    for (int32_t k = 0; k < hv; ++k, a += stride, b += 16) {
      if (std::memcmp(a, b, static_cast<size_t>(wv)) != 0) return 0;
    }
  }
  return 1;
}

int32_t wexle_confirm_block(const wexle_ctx* h, const wexle_core* core,
                            const uint8_t (*samples)[256], int32_t x, int32_t y) {
  int32_t wv, hv;
  wexle_cb_visible(h, x, y, &wv, &hv);
  if (wv <= 0 || hv <= 0) return 0;
  int first, last;
  pass_planes(core, &first, &last);
  for (int p = first; p <= last; ++p) {
    for (int32_t k = 0; k < hv; ++k) {
      if (std::memcmp(samples[p] + 16 * k, core->src[p] + 16 * k, static_cast<size_t>(wv)) != 0)
        return 0;
    }
  }
  return 1;
}

int32_t wexle_cur_cb_equal(wexle_ctx* h, const wexle_core* core, int32_t cx, int32_t cy, int32_t x,
                           int32_t y) {
  uint32_t** t = core->pass == WEXL_PASS_ALPHA ? h->sig_cur_a : h->sig_cur;
  // Both blocks belong to the current picture, so the same table is passed twice; samples are read
  // after the signatures agree.
  if (!h->ppi.compare_cb(h, 16 * cx, 16 * cy, 16 * x, 16 * y, t, t)) return 0;
  if (h->in_pic == nullptr) return 0;
  return wexle_confirm_planes(h, core, h->in_pic->plane, h->in_stride, 16 * cx, 16 * cy, x, y);
}

int32_t wexle_confirm_ref(const wexle_ctx* h, const wexle_core* core, int32_t sx, int32_t sy,
                          int32_t x, int32_t y) {
  const wexl_picbuf* ref = h->ref_pic;
  if (ref == nullptr || ref->imgb == nullptr) return 0;
  return wexle_confirm_planes(h, core, ref->plane, ref->imgb->stride, sx, sy, x, y);
}
