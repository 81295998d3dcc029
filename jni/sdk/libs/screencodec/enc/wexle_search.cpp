/*
 * Looks for an exact match of the current CB, within the picture, in the reference picture at a
 * vertical offset, or in the position's candidate list. The scroll and list searches compare row
 * signatures first and confirm a match before accepting it, because equal hashes do not prove
 * equal samples. Block copy and scroll results go into core->si, while the list lookup returns a
 * position. The current CB's signatures must have been computed beforehand.
 */
#include "enc/wexle_analysis.h"

namespace {

void copy_class(wexle_ctx* h, int32_t from, int32_t to) {
  h->cb_class_map[to] = h->cb_class_map[from];
}

// Tries left, then above, then earlier CBs from nearest to farthest, and stops at the first match.
// The colour pass also copies the source CB's class, so that a chain of copies passes on the class
// of its origin.
int32_t search(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y, bool colour) {
  wexle_skip_info* si = &core->si;
  const int32_t w_cb = h->w_cb;
  const int32_t idx = y * w_cb + x;
  const int32_t s0 = core->first_cb_row;

  if (x > 0 && wexle_cur_cb_equal(h, core, x - 1, y, x, y)) {
    if (colour) {
      const uint8_t left_class = h->cb_class_map[idx - 1];
      // Copying a lossy-coded CB to the right would repeat its coding error;
      // the first such copy of a run is refused so that the CB is coded
      // exactly and the CBs after it copy the exact version.
      if (si->left_check == 1 && h->qp_use != 0 && h->pixel_step != 0 &&
          left_class != WEXLE_CLASS_PALETTE && left_class != WEXLE_CLASS_REFUSED_LEFT) {
        si->left_check = 0;
        si->left_refused = 1;
        return 0;
      }
      copy_class(h, idx - 1, idx);
    }
    si->copy_left = 1;
    return 1;
  }

  // Rows before first_cb_row are out of bounds for this core, here and in the window below.
  if (y > s0 && wexle_cur_cb_equal(h, core, x, y - 1, x, y)) {
    if (colour) copy_class(h, idx - w_cb, idx);
    si->copy_above = 1;
    return 1;
  }

  int32_t start = idx - h->bc_limit;
  if (start < s0 * w_cb) start = s0 * w_cb;
  for (int32_t c = idx - 1; c >= start; --c) {
    // At x = 0, idx - 1 is the last CB of the row above, which has not been tried, so it is not
    // skipped.
    if (c == idx - 1 && x > 0) continue;  // the left CB was tried above
    const int32_t cx = c % w_cb;
    const int32_t cy = c / w_cb;
    if (wexle_cur_cb_equal(h, core, cx, cy, x, y)) {
      // The vector is current minus source, so bv_x may be negative: from CB (2, 3) to (9, 1) it
      // is (-7, 2).
      si->bv_x = x - cx;
      si->bv_y = y - cy;
      if (colour) copy_class(h, c, idx);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int32_t search_block_copy(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y) {
  return search(h, core, x, y, true);
}

int32_t search_block_copy_alpha(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y) {
  return search(h, core, x, y, false);
}

int32_t search_vertical_scroll(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y) {
  const bool alpha = core->pass == WEXL_PASS_ALPHA;
  uint32_t** ref = alpha ? h->sig_ref_a : h->sig_ref;
  uint32_t** cur = alpha ? h->sig_cur_a : h->sig_cur;
  // Row signatures exist only in encoders that keep reference tables.
  if (h->all_intra_alloc || ref == nullptr) return 0;
  const int32_t L = h->scroll_limit;
  const int32_t top = 16 * y;

  const int32_t up = top < L ? top : L;
  for (int32_t d = 1; d <= up; ++d) {
    // Signatures are kept per sample row, so d can be any number of rows, not just multiples of
    // 16. Smaller offsets are tried first, and all upward ones before any downward one.
    if (compare_one_CB(h, 16 * x, top - d, 16 * x, top, ref, cur) &&
        wexle_confirm_ref(h, core, 16 * x, top - d, x, y)) {
      core->si.scroll = d;
      return 1;
    }
  }
  // Keeps all 16 reference rows inside the picture. For a height of 1080 and y = 66, top is 1056
  // and down is 8; a negative result means the loop does not run.
  int32_t down = h->hdr_h - 16 - top;
  if (down > L) down = L;
  for (int32_t d = 1; d <= down; ++d) {
    if (compare_one_CB(h, 16 * x, top + d, 16 * x, top, ref, cur) &&
        wexle_confirm_ref(h, core, 16 * x, top + d, x, y)) {
      // A negative scroll marks a match below the CB's own position, a positive one a match above.
      core->si.scroll = -d;
      return 1;
    }
  }
  return 0;
}

int32_t lookup_cb_cache(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y, int32_t pass) {
  if (h->ref_entries == nullptr) return -1;
  const wexle_cb_ref_entry* e = &h->ref_entries[y][x];
  const bool alpha = pass == WEXL_PASS_ALPHA;
  const uint32_t* cur = (alpha ? h->sig_cur_a : h->sig_cur)[x] + 16 * y;
  const uint32_t* order = alpha ? e->order_a : e->order;
  for (int32_t i = 0; i < e->count && i < WEXLE_MAX_REFS; ++i) {
    const wexle_cb_ref_candidate* cand = &e->cand[order[i]];
    const uint32_t* sig = alpha ? cand->sig_a : cand->sig;
    bool equal = true;
    for (int k = 0; k < 16 && equal; ++k) equal = sig[k] == cur[k];
    // Returns the position in the order array, not the slot; update_cb_ref_list reorders by such
    // positions.
    if (equal && wexle_confirm_block(h, core, cand->src, x, y)) return i;
  }
  return -1;
}
