/*
 * Fills with grey those CBs of the current picture that no slice has written, just before they are
 * read or handed out. Each slice keeps one count per pass of the CBs it has written in raster
 * order, and a CB whose index has not been passed by that count is unwritten. Decoding moves the
 * counts forward, while block copies and picture output consult them. All entry points do nothing
 * unless grey_lazily is set.
 */
#include "dec/wexld_grey.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint8_t kGrey = 128;

struct Planes {
  int first, count;
};

Planes PassPlanes(int32_t pass) {
  return pass == WEXL_PASS_ALPHA ? Planes{3, 1} : Planes{0, 3};
}

std::atomic_ref<int32_t> Done(wexld_ctx* h, int32_t s, int32_t pass) {
  // The colour and alpha counts of a slice are neighbours: slice 3 in the alpha pass is entry 7,
  // which starts at word 112.
  const int32_t entry = 2 * s + (pass == WEXL_PASS_ALPHA ? 1 : 0);
  return std::atomic_ref<int32_t>(h->slice_done[WEXLD_SLICE_DONE_STRIDE * entry]);
}

// Index of CB (x, y) within its slice s, in raster order.
int32_t InSlice(const wexld_ctx* h, int32_t x, int32_t y, int32_t* s) {
  *s = y / h->sqh.slice_rows;
  // With 2 rows per slice and 10 CBs per row, CB (4, 5) is in slice 2 at index 14.
  return (y - *s * h->sqh.slice_rows) * h->cb_w + x;
}

void GreyCb(wexld_ctx* h, int32_t pass, int32_t x, int32_t y) {
  const wexl_picbuf* pic = h->cur_pic;
  const Planes planes = PassPlanes(pass);
  for (int p = planes.first; p < planes.first + planes.count; ++p) {
    // The row offset is computed in 64 bits so a large picture cannot overflow it.
    uint8_t* at = pic->plane[p] + static_cast<ptrdiff_t>(16 * int64_t{y} * pic->stride + 16 * x);
    for (int r = 0; r < 16; ++r) std::memset(at + static_cast<ptrdiff_t>(r) * pic->stride, kGrey, 16);
  }
}

// Greys CB (x, y) in the pass unless its slice has written it.
void GreyIfUnwritten(wexld_ctx* h, int32_t pass, int32_t x, int32_t y) {
  int32_t s = 0;
  const int32_t k = InSlice(h, x, y, &s);
  // The count is also the index of the next CB to be written, so an equal index is still
  // unwritten.
  if (k >= Done(h, s, pass).load(std::memory_order_relaxed)) GreyCb(h, pass, x, y);
}

}  // namespace

void wexld_grey_written(wexld_ctx* h, const wexld_core* core) {
  if (!h->grey_lazily) return;
  int32_t s = 0;
  const int32_t k = InSlice(h, core->cb_x, core->cb_y, &s);
  std::atomic_ref<int32_t> done = Done(h, s, core->pass);
  // A slice sent twice writes its CBs again: what it wrote stays written.
  if (k + 1 > done.load(std::memory_order_relaxed)) done.store(k + 1, std::memory_order_relaxed);
}

// For a CB that keeps what the picture already holds. Call it before wexld_grey_written for the
// same CB, or the count will already cover it and nothing is greyed.
void wexld_grey_kept(wexld_ctx* h, const wexld_core* core) {
  if (!h->grey_lazily) return;
  GreyIfUnwritten(h, core->pass, core->cb_x, core->cb_y);
}

// A 16 x 16 source touches up to four CBs. At (40, 32) it covers columns 2 and 3 of row 2, because
// (40 + 15) / 16 is 3 and (32 + 15) / 16 is 2.
void wexld_grey_source(wexld_ctx* h, int32_t pass, int64_t sx, int64_t sy) {
  if (!h->grey_lazily) return;
  const int32_t x0 = static_cast<int32_t>(sx / 16);
  const int32_t y0 = static_cast<int32_t>(sy / 16);
  const int32_t x1 = std::min<int32_t>(static_cast<int32_t>((sx + 15) / 16), h->cb_w - 1);
  const int32_t y1 = std::min<int32_t>(static_cast<int32_t>((sy + 15) / 16), h->cb_h - 1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) GreyIfUnwritten(h, pass, x, y);
  }
}

void wexld_grey_slice_written(wexld_ctx* h, int32_t s) {
  if (!h->grey_lazily || s < 0 || s >= h->slice_count) return;
  // A shorter last slice gets a count beyond its real CBs, which does no harm because counts are
  // only compared with indices.
  const int32_t cbs = h->sqh.slice_rows * h->cb_w;
  for (int32_t pass : {WEXL_PASS_COLOUR, WEXL_PASS_ALPHA}) {
    Done(h, s, pass).store(cbs, std::memory_order_relaxed);
  }
}

void wexld_grey_all(wexld_ctx* h) {
  if (!h->grey_lazily) return;
  for (int32_t y = 0; y < h->cb_h; ++y) {
    for (int32_t x = 0; x < h->cb_w; ++x) {
      GreyIfUnwritten(h, WEXL_PASS_COLOUR, x, y);
      // Without alpha there is no fourth plane to fill, so that pass is skipped.
      if (h->alpha) GreyIfUnwritten(h, WEXL_PASS_ALPHA, x, y);
    }
  }
  // Every CB is written or grey now, and stays so for the sequence.
  h->grey_lazily = 0;
}
