/*
 * Decides for each CB whether it is skipped, copied or coded anew, and leaves the answer in
 * core->si for the slice writer. Inter pictures try the reference list, then a block copy, then a
 * vertical scroll; other pictures compare with the left or upper CB before trying a block copy.
 * The colour and alpha entries share this path and differ in the searches they call and in the
 * class map, which only colour touches.
 */
#include "enc/wexle_analysis.h"

namespace {

void set_none(wexle_skip_info* si) {
  si->skip = 0;
  si->skip_ext = 0;
  si->ref_hit = 0;
}

void set_skip(wexle_skip_info* si) {
  si->skip = 1;
  si->skip_ext = 0;
  si->ref_hit = 0;
  si->ref_pos = 0;
}

void set_copy(wexle_skip_info* si) {
  si->skip = 0;
  si->skip_ext = 1;
  si->ref_hit = 0;
  si->not_scroll = 1;
}

int32_t skip_info(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y, bool colour) {
  wexle_skip_info* si = &core->si;
  si->pic_type = core->pic_type;
  // The writer sends no vector when either flag is set, so a value left from the previous CB would
  // corrupt this one.
  si->copy_left = 0;
  si->copy_above = 0;
  wexle_cb_signatures(h, core, x, y);
  const int32_t pass = colour ? WEXL_PASS_COLOUR : WEXL_PASS_ALPHA;
  const int32_t idx = y * h->w_cb + x;

  if (si->pic_type == WEXLE_PIC_P) {
    const int32_t p = lookup_cb_cache(h, core, x, y, pass);
    if (p == 0) {
      set_skip(si);
      return 0;
    }
    // A positive result is a place in the reference list counted from 1: the writer sends 3 as 2.
    // A negative one falls through to the searches.
    if (p > 0) {
      si->ref_pos = p;
      si->skip = 0;
      si->skip_ext = 1;
      si->ref_hit = 1;
      return 0;
    }
    const int32_t found =
        colour ? search_block_copy(h, core, x, y) : search_block_copy_alpha(h, core, x, y);
    if (found) {
      si->left_check = 1;
      set_copy(si);
      return 0;
    }
    if (colour && si->left_refused) {
      set_none(si);
      return 0;
    }
    const int32_t s = search_vertical_scroll(core, h, x, y);
    si->left_check = 1;
    if (s) {
      si->skip = 0;
      si->skip_ext = 1;
      si->ref_hit = 0;
      si->not_scroll = 0;
    } else {
      set_none(si);
    }
    return 0;
  }

  // Intra picture: a skip repeats the left CB, or the upper one in column 0.
  si->ref_hit = 0;
  si->not_scroll = 1;
  if (x > 0) {
    if (wexle_cur_cb_equal(h, core, x - 1, y, x, y)) {
      const uint8_t left_class = h->cb_class_map[idx - 1];
      // A CB equal to its left neighbour is still coded anew here. Clearing left_check keeps this
      // test from refusing again until a later search or column 0 sets it back to 1.
      if (colour && si->left_check && h->qp_use != 0 && h->pixel_step != 0 &&
          left_class != WEXLE_CLASS_PALETTE && left_class != WEXLE_CLASS_REFUSED_LEFT) {
        si->left_refused = 1;
        si->left_check = 0;
        si->skip = 0;
        si->skip_ext = 0;
        return 0;
      }
      if (colour) h->cb_class_map[idx] = left_class;
      set_skip(si);
      return 0;
    }
    const int32_t found =
        colour ? search_block_copy(h, core, x, y) : search_block_copy_alpha(h, core, x, y);
    si->left_check = 1;
    if (found) {
      set_copy(si);
    } else {
      set_none(si);
    }
    return 0;
  }
  // The bound is the slice's first row, not the picture's, so a skip never repeats a CB of the
  // slice above.
  if (y > core->first_cb_row) {
    si->left_check = 1;
    if (wexle_cur_cb_equal(h, core, x, y - 1, x, y)) {
      if (colour) h->cb_class_map[idx] = h->cb_class_map[idx - h->w_cb];
      set_skip(si);
      return 0;
    }
    const int32_t found =
        colour ? search_block_copy(h, core, x, y) : search_block_copy_alpha(h, core, x, y);
    if (found) {
      set_copy(si);
    } else {
      set_none(si);
    }
    return 0;
  }
  set_none(si);
  return 0;
}

}  // namespace

int32_t get_skip_info_block(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y) {
  return skip_info(core, h, x, y, true);
}

int32_t get_skip_info_block_alpha(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y) {
  return skip_info(core, h, x, y, false);
}
