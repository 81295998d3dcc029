// Boundary samples, intra-mode and motion-flag maps of the decoder.
#include "dec/wexld_boundary.h"

#include <cstddef>
#include <cstring>

#include "common/wexl_boundary.h"

namespace {

// Collects the flags of the left, above, above-right and above-left CBs, in that order. Each flag
// row has cb_w + 2 entries, one margin entry at either end, so x - 1 in column 0 and x + 1 in the
// last column still land inside the row.
wexl_nb_flags Flags(const wexld_ctx* h, const wexld_core* core, int32_t x) {
  const uint8_t* cur = core->mflag_row;
  const uint8_t* above = cur - (h->cb_w + 2);
  return wexl_nb_flags{cur[x - 1], above[x], above[x + 1], above[x - 1]};
}

// Works on the planes from first_plane on: 0 and 3 for colour, 3 and 1 for alpha. The boundaries
// are completed in place in the core's upper and left arrays.
void SetBoundary(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y, int32_t above_ok,
                 int first_plane, int planes) {
  uint8_t* upper[3];
  uint8_t* left[3];
  for (int p = 0; p < planes; ++p) {
    upper[p] = core->upper[first_plane + p];
    left[p] = core->left[first_plane + p];
  }
  core->avail_code =
      wexl_cb_boundary_complete(above_ok ? 0 : 1, x, y, Flags(h, core, x), upper, left, planes);
}

// Current CB row's four unit rows over the four rows above, from the margin.
void RollIpm(uint8_t* map, int32_t stride) {
  // A plane without an intra-mode map has a null buffer. Row 0 of the map is a margin that stays
  // put; rows 5 to 8 are copied over rows 1 to 4, so the two ranges do not overlap.
  if (map == nullptr) return;
  std::memcpy(map + stride, map + 5 * stride, static_cast<size_t>(4 * stride));
}

void RollMflag(wexld_ctx* h, wexld_core* core) {
  const int32_t row = h->cb_w + 2;
  // mflag_row points at column 0, so stepping back one includes the left margin entry in the copy.
  std::memcpy(core->mflag_row - 1 - row, core->mflag_row - 1, static_cast<size_t>(row));
  // The motion rows roll with the flags: the current row becomes the row
  // above and starts again from (0, 0).
  const size_t mv_bytes = static_cast<size_t>(row) * sizeof(wexl_mv);
  std::memcpy(static_cast<void*>(core->mv_above), core->mv_cur, mv_bytes);
  std::memset(static_cast<void*>(core->mv_cur), 0, mv_bytes);
}

}  // namespace

void wexld_set_cb_boundary(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y, int32_t above_ok) {
  SetBoundary(h, core, x, y, above_ok, 0, 3);
}

void wexld_set_cb_boundary_alpha(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y,
                                 int32_t above_ok) {
  SetBoundary(h, core, x, y, above_ok, 3, 1);
}

void wexld_cb_boundary(wexld_ctx* h, wexld_core* core) {
  const wexl_picbuf* pic = h->cur_pic;
  // The row above counts as available only inside the same slice, so the first CB row of a slice
  // does not depend on the slice before it.
  const int32_t above_ok = core->cb_y > core->first_row ? 1 : 0;
  const int32_t first_row = above_ok ? 0 : 1;
  if (core->pass == WEXL_PASS_ALPHA) {
    wexl_read_boundary(core->upper[3], core->left[3], pic->plane[3], core->cb_x, core->cb_y,
                       pic->stride, first_row);
    wexld_set_cb_boundary_alpha(h, core, core->cb_x, core->cb_y, above_ok);
    return;
  }
  for (int p = 0; p < 3; ++p) {
    wexl_read_boundary(core->upper[p], core->left[p], pic->plane[p], core->cb_x, core->cb_y,
                       pic->stride, first_row);
  }
  wexld_set_cb_boundary(h, core, core->cb_x, core->cb_y, above_ok);
}

void wexld_set_ipm_pixel(wexld_ctx* h, wexld_core* core) {
  // The flag is also set for a CB that is not 4:2:0 in a picture outside the RGB family.
  const int32_t all_planes = (h->rgb || !core->chroma420) ? 1 : 0;
  // A CB spans four 4x4 units across, hence the column 4 * cb_x.
  wexl_fn_set_ipm[core->pass == WEXL_PASS_ALPHA ? 1 : 0](core->ipm_row, core->ipm_stride,
                                                         4 * core->cb_x, all_planes);
}

// Here first_row is a yes/no flag, not a row index. The boundary has to be completed before the
// roll, because it reads the above flags that RollMflag overwrites.
void wexld_row_end(wexld_ctx* h, wexld_core* core, int32_t first_row) {
  wexld_set_cb_boundary(h, core, h->cb_w - 1, core->cb_y, first_row ? 0 : 1);
  for (int p = 0; p < 3; ++p) RollIpm(core->ipm_buf[p], core->ipm_stride);
  RollMflag(h, core);
}

void wexld_row_end_a(wexld_ctx* h, wexld_core* core, int32_t first_row) {
  wexld_set_cb_boundary_alpha(h, core, h->cb_w - 1, core->cb_y, first_row ? 0 : 1);
  // Only the alpha map rolls here, but the flag and motion rows roll just as in the colour pass.
  RollIpm(core->ipm_buf[3], core->ipm_stride);
  RollMflag(h, core);
}
