/*
 * Keeps, for each CB position, a most-recently-used list of earlier contents that later P pictures
 * can refer to. Candidates stay in their slots and only the order array is permuted, so a position
 * in the list is not a slot number. update_cb_ref_list runs after a CB's mode is decided, since it
 * reads the skip, hit and family results from the core.
 */
#include <cstring>

#include "enc/wexle_analysis.h"

namespace {

// Moves the slot at position p to the front; positions 0 .. p-1 move back.
void rotate_to_front(uint32_t* order, int32_t p) {
  const uint32_t slot = order[p];
  for (int32_t j = p; j > 0; --j) order[j] = order[j - 1];
  order[0] = slot;
}

// Fills only the planes and signatures of the current pass, leaving the other pass's part of the
// candidate as it was.
void store(wexle_ctx* h, const wexle_core* core, int32_t x, int32_t y, wexle_cb_ref_candidate* c) {
  const bool alpha = core->pass == WEXL_PASS_ALPHA;
  const uint32_t* sig = (alpha ? h->sig_cur_a : h->sig_cur)[x] + 16 * y;
  std::memcpy(alpha ? c->sig_a : c->sig, sig, 16 * sizeof(uint32_t));
  if (alpha) {
    std::memcpy(c->src[3], core->src[3], 256);
  } else {
    for (int p = 0; p < 3; ++p) std::memcpy(c->src[p], core->src[p], 256);
  }
  // Copies, and in the colour pass pcm_idx CBs, get their samples when the
  // final samples are written; everything else is its reconstruction.
  if (core->si.skip_ext) return;
  if (alpha) {
    std::memcpy(c->samples[3], core->rec[3], 256);
    return;
  }
  if (core->family == WEXLE_FAMILY_PCM_IDX) return;
  for (int p = 0; p < 3; ++p) std::memcpy(c->samples[p], core->rec[p], 256);
}

}  // namespace

void update_cb_ref_list(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y) {
  wexle_cb_ref_entry* e = &h->ref_entries[y][x];
  uint32_t* order = core->pass == WEXL_PASS_ALPHA ? e->order_a : e->order;
  int32_t n = h->num_ref;
  if (n > WEXLE_MAX_REFS) n = WEXLE_MAX_REFS;
  if (n < 1) n = 1;

  // Outside P pictures the list restarts with this CB as its single entry in slot 0.
  if (core->pic_type != WEXLE_PIC_P) {
    for (int32_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    store(h, core, x, y, &e->cand[order[0]]);
    e->count = 1;
    return;
  }
  const wexle_skip_info* si = &core->si;
  if (si->skip || si->ref_hit) {
    // The content is already held, so only its rank changes; position 0 is at the front already.
    if (si->ref_pos > 0 && si->ref_pos < n) rotate_to_front(order, si->ref_pos);
    return;
  }
  // When the list is full, the least recently used slot is overwritten. With n = 4 and order {2,
  // 0, 3, 1}, slot 1 is reused and the order becomes {1, 2, 0, 3}.
  if (e->count >= n) {
    store(h, core, x, y, &e->cand[order[n - 1]]);
    rotate_to_front(order, n - 1);
    return;
  }
  // Positions from count onward name the unused slots, so order[count] is the next free one.
  store(h, core, x, y, &e->cand[order[e->count]]);
  if (e->count > 0) rotate_to_front(order, e->count);
  ++e->count;
}

void wexle_reset_ref_lists(wexle_ctx* h) {
  if (h->ref_entries == nullptr) return;
  for (int32_t y = 0; y < h->alloc_h_cb; ++y) {
    for (int32_t x = 0; x < h->alloc_w_cb; ++x) {
      wexle_cb_ref_entry* e = &h->ref_entries[y][x];
      // A count of 0 is what makes lookup_cb_cache find nothing here; the fills below just give
      // the slots fixed contents.
      e->count = 0;
      for (int32_t i = 0; i < WEXLE_MAX_REFS; ++i) {
        e->order[i] = static_cast<uint32_t>(i);
        e->order_a[i] = static_cast<uint32_t>(i);
      }
      if (e->cand == nullptr) continue;
      for (int32_t i = 0; i < h->num_ref && i < WEXLE_MAX_REFS; ++i) {
        std::memset(e->cand[i].samples, 128, sizeof(e->cand[i].samples));
        std::memset(e->cand[i].src, 128, sizeof(e->cand[i].src));
        std::memset(e->cand[i].sig, 0xFF, sizeof(e->cand[i].sig));
        std::memset(e->cand[i].sig_a, 0xFF, sizeof(e->cand[i].sig_a));
      }
    }
  }
}
