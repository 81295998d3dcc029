/*
 * Gathers neighbour availability for a CB and moves the per-row maps on to the next CB row. The
 * boundary calls pass the flags and edge arrays to the shared completion and keep its code in the
 * core. The mmap calls overwrite the previous row's entries with the current ones, so they must
 * wait until no CB needs the older row.
 */
#include <cstring>

#include "common/wexl_boundary.h"
#include "enc/wexle_analysis.h"

namespace {

// The decoder completes its arrays with the same shared routine, so both
// sides build identical boundaries.
void set_boundary(wexle_core* core, int32_t x, int32_t y, int32_t first_row, int p_first,
                  int planes) {
  const int8_t* a = core->avail_cur;
  const int32_t s = core->avail_stride;
  wexl_nb_flags f;
  // Read even at x = 0, where it yields the sentinel before column 0.
  f.left = a[x - 1];
  f.above = first_row ? 0 : a[x - s];
  f.above_right = first_row ? 0 : a[x + 1 - s];
  f.above_left = first_row ? 0 : a[x - 1 - s];
  uint8_t* upper[4];
  uint8_t* left[4];
  for (int p = 0; p < planes; ++p) {
    upper[p] = core->upper[p_first + p];
    left[p] = core->left[p_first + p];
  }
  core->avail_code = wexl_cb_boundary_complete(first_row, x, y, f, upper, left, planes);
}

// Copies the four current unit rows of an intra-mode map, from the entry
// before column 0, over the four previous ones.
void roll_ipm(uint8_t* ipm, int32_t stride) {
  if (ipm == nullptr) return;
  uint8_t* cur = ipm - 1;
  // Source and destination are adjacent four-row ranges, so they do not overlap and memcpy is
  // allowed.
  std::memcpy(cur - 4 * stride, cur, 4 * static_cast<size_t>(stride));
}

void roll_common(wexle_ctx* h, wexle_core* core) {
  if (core->mv_above != nullptr && core->mv_cur != nullptr) {
    const size_t bytes = static_cast<size_t>(h->w_cb + 1) * sizeof(core->mv_cur[0]);
    std::memcpy(core->mv_above, core->mv_cur, bytes);
    // The new row starts from zero vectors, so no entry still shows the vector of the CB above.
    std::memset(core->mv_cur, 0, bytes);
  }
  int8_t* cur = core->avail_cur - 1;
  // The two extra entries carry both sentinels along; unlike the vectors, the current flags are
  // not cleared.
  std::memcpy(cur - core->avail_stride, cur, static_cast<size_t>(h->w_cb + 2));
}

}  // namespace

void wexle_set_cb_boundary(wexle_core* core, int32_t x, int32_t y, int32_t first_row) {
  set_boundary(core, x, y, first_row, 0, 3);
}

void wexle_set_cb_boundary_alpha(wexle_core* core, int32_t x, int32_t y, int32_t first_row) {
  set_boundary(core, x, y, first_row, 3, 1);
}

void wexle_set_mmap(wexle_ctx* h, wexle_core* core) {
  roll_ipm(core->ipm[0], core->ipm_stride);
  if (h->rgb) {
    roll_ipm(core->ipm[1], core->ipm_stride);
    roll_ipm(core->ipm[2], core->ipm_stride);
  }
  roll_common(h, core);
}

void wexle_set_mmap_alpha(wexle_ctx* h, wexle_core* core) {
  roll_ipm(core->ipm[3], core->ipm_stride);
  roll_common(h, core);
}
