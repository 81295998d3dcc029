#include "enc/wexle_analysis.h"

namespace {

int32_t stride_of(const wexl_picbuf* pic, int p) { return pic->imgb->stride[p]; }

uint8_t* at(const wexl_picbuf* pic, int p, int32_t px, int32_t py) {
  return pic->plane[p] + static_cast<intptr_t>(py) * stride_of(pic, p) + px;
}

// Copies the colour planes of the block of `from` at pixel (sx, sy) into the
// slot (when there is one) and into the CB's place in the current picture.
void copy_block(wexle_ctx* h, const wexl_picbuf* from, int32_t sx, int32_t sy, int32_t x, int32_t y,
                wexle_cb_ref_candidate* slot) {
  wexl_picbuf* cur = h->cur_pic;
  for (int p = 0; p < 3; ++p) {
    const uint8_t* src = at(from, p, sx, sy);
    if (slot != nullptr) h->ppi.cpy_cb(src, slot->samples[p], stride_of(from, p), 16);
    h->ppi.cpy_cb(src, at(cur, p, 16 * x, 16 * y), stride_of(from, p), stride_of(cur, p));
  }
}

// Copies 16 x 16 buffers (16-byte rows) into the slot and the current picture.
void copy_buffers(wexle_ctx* h, uint8_t* const* planes, int32_t x, int32_t y,
                  wexle_cb_ref_candidate* slot) {
  wexl_picbuf* cur = h->cur_pic;
  for (int p = 0; p < 3; ++p) {
    if (slot != nullptr) h->ppi.cpy_cb(planes[p], slot->samples[p], 16, 16);
    h->ppi.cpy_cb(planes[p], at(cur, p, 16 * x, 16 * y), 16, stride_of(cur, p));
  }
}

}  // namespace

void store_cb_samples(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y) {
  const wexle_skip_info* si = &core->si;
  wexle_cb_ref_candidate* slot = nullptr;
  if (!h->all_intra_alloc && h->ref_entries != nullptr) {
    wexle_cb_ref_entry* e = &h->ref_entries[y][x];
    slot = &e->cand[e->order[0]];
  }
  const bool inter = core->pic_type == WEXLE_PIC_P;

  if (inter && (si->skip || (si->skip_ext && si->ref_hit))) {
    // The front candidate is the content being repeated.
    uint8_t* planes[3] = {slot->samples[0], slot->samples[1], slot->samples[2]};
    copy_buffers(h, planes, x, y, nullptr);
    return;
  }
  if (si->skip) {
    // Intra skip: the left CB, or the upper one in column 0.
    if (x == 0) {
      copy_block(h, h->cur_pic, 0, 16 * (y - 1), x, y, slot);
    } else {
      copy_block(h, h->cur_pic, 16 * (x - 1), 16 * y, x, y, slot);
    }
    return;
  }
  if (si->skip_ext) {
    if (!si->not_scroll) {
      copy_block(h, h->ref_pic, 16 * x, 16 * y - si->scroll, x, y, slot);
      return;
    }
    int32_t cx = x - si->bv_x, cy = y - si->bv_y;
    if (si->copy_left) {
      cx = x - 1;
      cy = y;
    } else if (si->copy_above) {
      cx = x;
      cy = y - 1;
    }
    copy_block(h, h->cur_pic, 16 * cx, 16 * cy, x, y, slot);
    return;
  }
  if (core->family == WEXLE_FAMILY_PCM_IDX || core->family == WEXLE_FAMILY_RAW) {
    // These modes are lossless: the source is the reconstruction.
    uint8_t* planes[3] = {core->src[0], core->src[1], core->src[2]};
    copy_buffers(h, planes, x, y, slot);
    return;
  }
  uint8_t* planes[3] = {core->rec[0], core->rec[1], core->rec[2]};
  copy_buffers(h, planes, x, y, nullptr);
}
