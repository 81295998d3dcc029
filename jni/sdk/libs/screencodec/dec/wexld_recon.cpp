// Reconstruction of skip, skip_ext and the sample-carrying pixel modes, and
// the per-CB reference lists.
#include "dec/wexld_recon.h"

#include <cstddef>

#include "dec/wexld_grey.h"

namespace {

struct Planes {
  int first;
  int count;
};
constexpr Planes kColour = {0, 3};
constexpr Planes kAlpha = {3, 1};

bool Intra(const wexld_core* core) { return core->sh.pic_type == 0; }

wexl_picbuf* Front(wexld_ctx* h, const wexld_core* core) {
  return h->ref[core->pass_maps[0][core->cb_index]];
}

ptrdiff_t At(const wexl_picbuf* pic, int64_t x, int64_t y) {
  return static_cast<ptrdiff_t>(y * pic->stride + x);
}

// 16x16 blocks of the given planes from (sx, sy) of src to the CB of dst.
void CopyBlock(wexld_ctx* h, const wexl_picbuf* src, int64_t sx, int64_t sy, wexl_picbuf* dst,
               const wexld_core* core, Planes planes) {
  for (int p = planes.first; p < planes.first + planes.count; ++p) {
    h->ppi.cpy_cb(src->plane[p] + At(src, sx, sy), dst->plane[p] + At(dst, core->px, core->py),
                  src->stride, dst->stride);
  }
}

void StoreBuf(wexld_ctx* h, const wexld_core* core, wexl_picbuf* dst, Planes planes) {
  for (int p = planes.first; p < planes.first + planes.count; ++p) {
    h->ppi.cpy_cb(core->buf[p], dst->plane[p] + At(dst, core->px, core->py), WEXLD_CB_ROW,
                  dst->stride);
  }
}

// Moves list position r of the current CB to the front.
void Rotate(const wexld_core* core, int32_t r) {
  uint8_t* const* maps = core->pass_maps;
  const int32_t cb = core->cb_index;
  for (int32_t j = r; j >= 1; --j) {
    const uint8_t t = maps[j - 1][cb];
    maps[j - 1][cb] = maps[j][cb];
    maps[j][cb] = t;
  }
}

int32_t RecallFront(wexld_ctx* h, wexld_core* core, Planes planes) {
  wexl_picbuf* front = Front(h, core);
  CopyBlock(h, front, core->px, core->py, h->cur_pic, core, planes);
  return WEXL_OK;
}

int32_t ReconSkip(wexld_ctx* h, wexld_core* core, Planes planes) {
  const bool intra = Intra(core);
  if (!intra && core->mode == WEXL_CB_SKIP) return RecallFront(h, core, planes);
  // The alpha pass moves the CB's list for every skip_ext before it looks
  // at the copy's source, so a copy it refuses has still used a position;
  // the colour pass moves the list only for a copy it makes.
  const bool listed = !intra && (core->ref_sel || planes.first == kAlpha.first);
  if (listed) {
    const int32_t r = wexld_list_update(h, core);
    if (r < 0) return r;
  }
  if (!intra && core->ref_sel) return RecallFront(h, core, planes);
  const wexl_picbuf* src = (intra || core->scroll_choice) ? h->cur_pic : h->prev_pic;
  const int64_t sx = int64_t{core->px} - core->dx;
  const int64_t sy = int64_t{core->py} - core->dy;
  if (sx < 0 || sx >= h->width || sy < 0 || sy >= h->height) {
    wexld_grey_kept(h, core);
    return WEXL_ERR_THREAD;
  }
  // A damaged stream may copy from CBs no slice has written yet, this one
  // included.
  if (src == h->cur_pic) wexld_grey_source(h, core->pass, sx, sy);
  if (wexld_use_refs(h)) {
    if (!listed) {
      const int32_t r = wexld_list_update(h, core);
      if (r < 0) return r;
    }
    CopyBlock(h, src, sx, sy, Front(h, core), core, planes);
  }
  // A block copied onto itself keeps its samples (greyed above when no
  // slice had written them).
  if (src != h->cur_pic || sx != core->px || sy != core->py) {
    CopyBlock(h, src, sx, sy, h->cur_pic, core, planes);
  }
  return WEXL_OK;
}

int32_t ReconCopyPred(wexld_ctx* h, wexld_core* core, Planes planes) {
  if (wexld_use_refs(h)) {
    const int32_t r = wexld_list_update(h, core);
    if (r < 0) return r;
    StoreBuf(h, core, Front(h, core), planes);
  }
  StoreBuf(h, core, h->cur_pic, planes);
  return WEXL_OK;
}

}  // namespace

int32_t wexld_list_update(wexld_ctx* h, wexld_core* core) {
  if (Intra(core) || !wexld_use_refs(h)) return WEXL_OK;
  uint8_t* count = &h->picman.count[core->cb_index];
  const int32_t c = *count;
  const int32_t n = h->sqh.num_ref;
  if (!core->ref_sel) {
    if (c >= n) {
      Rotate(core, n - 1);
    } else if (c == 0) {
      *count = 1;
    } else {
      Rotate(core, c);
      *count = static_cast<uint8_t>(c + 1);
    }
    return WEXL_OK;
  }
  const int32_t r = core->ref_num;
  if (r < 1 || r >= n) return WEXL_ERR_MALFORMED;
  if (r >= c) *count = static_cast<uint8_t>(r + 1);
  Rotate(core, r);
  return WEXL_OK;
}

int32_t wexld_recon_skip(wexld_ctx* h, wexld_core* core, int32_t, int32_t) {
  return ReconSkip(h, core, kColour);
}

int32_t wexld_recon_copy_pred(wexld_ctx* h, wexld_core* core, int32_t, int32_t) {
  return ReconCopyPred(h, core, kColour);
}

int32_t wexld_recon_skip_a(wexld_ctx* h, wexld_core* core, int32_t, int32_t) {
  return ReconSkip(h, core, kAlpha);
}

int32_t wexld_recon_copy_pred_a(wexld_ctx* h, wexld_core* core, int32_t, int32_t) {
  return ReconCopyPred(h, core, kAlpha);
}
