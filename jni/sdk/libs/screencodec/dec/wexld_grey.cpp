#include "dec/wexld_grey.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <thread>

namespace {

constexpr uint8_t kGrey = 128;
constexpr uint8_t kGreyPending = 0;
constexpr uint8_t kGreyBusy = 1;
constexpr uint8_t kGreyDone = 2;

}  // namespace

void wexld_grey_slice(wexld_ctx* h, int32_t s) {
  if (!h->grey_lazily || s < 0 || s >= h->slice_count) return;
  std::atomic_ref<uint8_t> state(h->slice_grey[s]);
  if (state.load(std::memory_order_acquire) == kGreyDone) return;
  uint8_t expected = kGreyPending;
  if (!state.compare_exchange_strong(expected, kGreyBusy, std::memory_order_acq_rel)) {
    // Another thread greys these rows; they are read only once it is done.
    while (state.load(std::memory_order_acquire) != kGreyDone) std::this_thread::yield();
    return;
  }
  const wexl_picbuf* pic = h->cur_pic;
  const int64_t first = int64_t{s} * h->sqh.slice_rows;
  const int64_t end = std::min<int64_t>(first + h->sqh.slice_rows, h->cb_h);
  const size_t row_bytes = static_cast<size_t>(h->cb_w) * 16;
  const int planes = h->alpha ? 4 : 3;
  for (int p = 0; p < planes; ++p) {
    for (int64_t y = 16 * first; y < 16 * end; ++y) {
      std::memset(pic->plane[p] + static_cast<ptrdiff_t>(y * pic->stride), kGrey, row_bytes);
    }
  }
  state.store(kGreyDone, std::memory_order_release);
}

void wexld_grey_rows(wexld_ctx* h, int64_t y0, int64_t y1) {
  if (!h->grey_lazily) return;
  const int64_t rows = 16 * int64_t{h->sqh.slice_rows};
  const int64_t last = std::min<int64_t>(y1, 16 * int64_t{h->cb_h} - 1);
  for (int64_t y = std::max<int64_t>(y0, 0); y <= last; y = (y / rows + 1) * rows) {
    wexld_grey_slice(h, static_cast<int32_t>(y / rows));
  }
}

void wexld_grey_all(wexld_ctx* h) {
  if (!h->grey_lazily) return;
  for (int32_t s = 0; s < h->slice_count; ++s) wexld_grey_slice(h, s);
  // Every row is grey or decoded now, and stays so for the sequence.
  h->grey_lazily = 0;
}
