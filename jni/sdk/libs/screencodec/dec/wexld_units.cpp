// The unit loop over one buffer and the set-up of a sequence.
#include "dec/wexld_units.h"

#include <cstdlib>
#include <cstring>

#include "common/wexl_cs.h"
#include "dec/wexld_reader.h"
#include "dec/wexld_slice.h"

namespace {

constexpr int32_t kPad = 16;
constexpr int kIpmRows = 9;
constexpr uint8_t kIpmDefault = 2;

int32_t ThreadCount(const wexld_ctx* h) { return h->pool.count > 1 ? h->pool.count : 1; }

void FreeThreadMaps(wexld_core* core) {
  for (auto*& map : core->ipm_buf) {
    std::free(map);
    map = nullptr;
  }
  for (auto*& row : core->ipm_row) row = nullptr;
  std::free(core->mflag_buf);
  core->mflag_buf = nullptr;
  core->mflag_row = nullptr;
  std::free(core->mv_buf);
  core->mv_buf = nullptr;
  core->mv_above = nullptr;
  core->mv_cur = nullptr;
}

void FreePic(wexl_picbuf** pic) {
  wexl_picbuf_free(nullptr, *pic);
  *pic = nullptr;
}

// Intra-mode maps (G always, B and R for the RGB family, A with alpha) and the
// motion-flag map of one thread, made when missing, then reset.
bool ResetThreadMaps(wexld_ctx* h, wexld_core* core) {
  const int32_t stride = 4 * h->cb_w + 1;
  const size_t ipm_bytes = static_cast<size_t>(stride) * kIpmRows;
  // Planes 1 and 2 carry their own modes whenever natural blocks code them
  // at full size.
  const bool full = h->rgb != 0 || h->sqh.nat420 == 0;
  const bool wanted[4] = {true, full, full, h->alpha != 0};
  core->ipm_stride = stride;
  for (int p = 0; p < 4; ++p) {
    if (!wanted[p]) continue;
    if (core->ipm_buf[p] == nullptr)
      core->ipm_buf[p] = static_cast<uint8_t*>(std::malloc(ipm_bytes));
    if (core->ipm_buf[p] == nullptr) return false;
    std::memset(core->ipm_buf[p], kIpmDefault, ipm_bytes);
    core->ipm_row[p] = core->ipm_buf[p] + 5 * stride + 1;
  }
  const size_t row = static_cast<size_t>(h->cb_w) + 2;
  if (core->mflag_buf == nullptr) core->mflag_buf = static_cast<uint8_t*>(std::malloc(2 * row));
  if (core->mflag_buf == nullptr) return false;
  std::memset(core->mflag_buf, 0, 2 * row);
  core->mflag_row = core->mflag_buf + row + 1;
  if (core->mv_buf == nullptr)
    core->mv_buf = static_cast<wexl_mv*>(std::calloc(2 * row, sizeof(wexl_mv)));
  if (core->mv_buf == nullptr) return false;
  std::memset(static_cast<void*>(core->mv_buf), 0, 2 * row * sizeof(wexl_mv));
  core->mv_above = core->mv_buf;
  core->mv_cur = core->mv_buf + row;
  core->aligned_w = (h->width + 15) & ~15;
  core->aligned_h = (h->height + 15) & ~15;
  return true;
}

// Slice offsets and claim flags for threaded decoding, grown when needed.
bool ReserveSliceTables(wexld_ctx* h) {
  const int64_t bytes = static_cast<int64_t>(h->slice_count) * sizeof(const uint8_t*);
  if (bytes <= h->slice_offsets_cap) return true;
  std::free(h->slice_offsets);
  std::free(h->slice_claim);
  h->slice_offsets_cap = 0;
  h->slice_offsets = static_cast<const uint8_t**>(std::malloc(static_cast<size_t>(bytes)));
  h->slice_claim = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(h->slice_count)));
  if (h->slice_offsets == nullptr || h->slice_claim == nullptr) return false;
  h->slice_offsets_cap = static_cast<int32_t>(bytes);
  return true;
}

// The state of a handle without a sequence in force.
void ClearSequence(wexld_ctx* h) {
  h->seq_ok = 0;
  h->sqh = wexl_sqh{};
  h->width = h->height = 0;
  h->cb_w = h->cb_h = 0;
  h->cs = wexl_tbl_cs[0];
  h->rgb = h->alpha = 0;
  h->slice_count = 0;
  h->slice_counter = 0;
  h->pic_index = -1;
}

int32_t FailSetup(wexld_ctx* h, int32_t code) {
  wexld_free_pics(h);
  return code;
}

// A picture finished: number it and, with reference slots, decode the next
// one into the older buffer.
void FinishPicture(wexld_ctx* h) {
  ++h->pic_index;
  if (h->sqh.intra_only) {
    h->out_pic = h->cur_pic;
    return;
  }
  wexl_picbuf* old_prev = h->prev_pic;
  h->prev_pic = h->cur_pic;
  h->out_pic = h->cur_pic;
  h->cur_pic = old_prev;
}

int32_t StatusPicType(int32_t pic_type) {
  if (pic_type == 0) return 1;
  if (pic_type == 1) return 2;
  return 0;
}

}  // namespace

void wexld_free_pics(wexld_ctx* h) {
  for (wexld_core* core : h->core) {
    if (core != nullptr) FreeThreadMaps(core);
  }
  std::free(h->slice_offsets);
  h->slice_offsets = nullptr;
  std::free(h->slice_claim);
  h->slice_claim = nullptr;
  h->slice_offsets_cap = 0;
  std::free(h->slice_done);
  h->slice_done = nullptr;
  h->slice_done_cap = 0;
  h->grey_lazily = 0;
  FreePic(&h->cur_pic);
  FreePic(&h->prev_pic);
  h->out_pic = nullptr;
  for (auto*& ref : h->ref) FreePic(&ref);
  wexl_picman_deinit(&h->picman);
  ClearSequence(h);
}

uint64_t wexld_seq_bytes(const wexl_sqh* s, int32_t aw, int32_t ah) {
  const int32_t cs = wexl_tbl_cs[s->cs_idx];
  const uint64_t planes = wexl_cs_has_alpha(cs) ? 4 : 3;
  const uint64_t refs = (!s->intra_only && s->num_ref > 0) ? s->num_ref : 0;
  const uint64_t pictures = 2 + refs;  // current, previous and the references
  const uint64_t side_w = static_cast<uint64_t>(aw) + 2 * kPad;
  const uint64_t side_h = static_cast<uint64_t>(ah) + 2 * kPad;
  return pictures * planes * side_w * side_h;
}

int32_t wexld_seq_setup(wexld_ctx* h, const wexl_sqh* s) {
  const int32_t cs = wexl_tbl_cs[s->cs_idx];
  // The RGB family codes its natural blocks plane by plane; half-size chroma
  // would mean sampling G, B and R differently.
  if (cs >= 200 && cs <= 599 && s->nat420) return WEXL_ERR_MALFORMED;
  const bool changed = !h->seq_ok || s->w != h->width || s->h != h->height || cs != h->cs;
  int32_t aw = h->alloc_w > s->w ? h->alloc_w : s->w;
  int32_t ah = h->alloc_h > s->h ? h->alloc_h : s->h;
  if (s->max_w != 0 && s->max_h != 0) {
    // Declared largest sides below the picture's own are a contradiction.
    if (s->max_w < s->w || s->max_h < s->h) return WEXL_ERR_MALFORMED;
    aw = s->max_w;
    ah = s->max_h;
  }
  // Memory is bounded by the budget, not by what a header claims. Buffers kept
  // larger from an earlier sequence are given up before the header is refused.
  if (wexld_seq_bytes(s, aw, ah) > h->mem_budget) {
    if (s->max_w == 0 || s->max_h == 0) {
      aw = s->w;
      ah = s->h;
    }
    if (wexld_seq_bytes(s, aw, ah) > h->mem_budget) return WEXL_ERR_MALFORMED;
  }
  if (changed) {
    for (wexld_core* core : h->core) {
      if (core != nullptr) FreeThreadMaps(core);
    }
    wexl_picman_deinit(&h->picman);
  }
  h->sqh = *s;
  h->seq_ok = 0;
  h->width = s->w;
  h->height = s->h;
  h->cb_w = wexl_cb_count(s->w);
  h->cb_h = wexl_cb_count(s->h);
  h->cs = cs;
  h->rgb = (cs >= 200 && cs <= 599) ? 1 : 0;
  h->alpha = wexl_cs_has_alpha(cs) ? 1 : 0;
  h->slice_count = wexl_slice_count(h->cb_h, s->slice_rows);
  h->slice_counter = 0;

  wexl_picbuf_param& p = h->param;
  p.alloc = wexl_picbuf_alloc;
  p.free = wexl_picbuf_free;
  p.w = h->width;
  p.h = h->height;
  p.cs = h->alpha ? VQZX_CS_YUVA4444 : VQZX_CS_YUV444;
  p.pad = kPad;
  p.pad2 = kPad;
  p.aw = aw;
  p.ah = ah;

  if (ThreadCount(h) >= 2 && !ReserveSliceTables(h)) {
    return FailSetup(h, WEXL_ERR_OUT_OF_MEMORY);
  }
  // Only intra-only sequences leave the current picture's aligned area to be
  // greyed where it is read unwritten: an inter picture may read any part of
  // the pictures before it.
  h->grey_lazily = 0;
  if (s->intra_only) {
    const int32_t entries = 2 * WEXLD_SLICE_DONE_STRIDE * h->slice_count;
    if (entries > h->slice_done_cap) {
      std::free(h->slice_done);
      h->slice_done_cap = 0;
      h->slice_done = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * entries));
      if (h->slice_done == nullptr) return FailSetup(h, WEXL_ERR_OUT_OF_MEMORY);
      h->slice_done_cap = entries;
    }
    std::memset(h->slice_done, 0, sizeof(int32_t) * entries);
  }
  int32_t st = WEXL_OK;
  if (s->intra_only) {
    h->cur_pic = wexl_picbuf_alloc2_border(h->cur_pic, &p, &st);
    h->grey_lazily = 1;
  } else {
    h->cur_pic = wexl_picman_get_empty_pic2(h->cur_pic, &p, &st);
  }
  h->out_pic = h->cur_pic;
  if (h->cur_pic == nullptr) return FailSetup(h, st);
  if (s->intra_only) {
    // Pictures of an intra-only sequence never become the previous picture,
    // so it would stay grey for good: copy slices write grey instead.
    FreePic(&h->prev_pic);
  } else {
    h->prev_pic = wexl_picman_get_empty_pic2(h->prev_pic, &p, &st);
    if (h->prev_pic == nullptr) return FailSetup(h, st);
  }
  const int32_t refs = wexld_use_refs(h) ? s->num_ref : 0;
  for (int32_t j = 0; j < WEXL_PICMAN_LISTS; ++j) {
    if (j >= refs) {
      FreePic(&h->ref[j]);
      continue;
    }
    h->ref[j] = wexl_picman_get_empty_pic2(h->ref[j], &p, &st);
    if (h->ref[j] == nullptr) return FailSetup(h, st);
  }
  for (int32_t t = 0; t < ThreadCount(h); ++t) {
    if (!ResetThreadMaps(h, h->core[t])) return FailSetup(h, WEXL_ERR_OUT_OF_MEMORY);
  }
  st = wexl_picman_init(&h->picman, h->cb_w, h->cb_h, s);
  if (st != WEXL_OK) return FailSetup(h, st);
  h->alloc_w = aw;
  h->alloc_h = ah;
  h->pic_index = -1;
  h->seq_ok = 1;
  return changed ? WEXL_NOTICE_SEQ_CHANGED : WEXL_OK;
}

int32_t wexld_dec(wexld_ctx* h, const vqzx_bitbuf* in, wexld_status* status) {
  if (status != nullptr) std::memset(status, 0, sizeof(*status));
  if (in == nullptr || in->bsize < 0 || (in->bsize > 0 && in->addr == nullptr)) {
    return WEXL_ERR_BAD_ARG;
  }
  vqzx_bsr* bs = &h->bsr[0];
  vqzx_bsr_init(bs, static_cast<const uint8_t*>(in->addr), in->bsize, nullptr);
  int32_t pending = WEXL_ERR_THREAD;
  int32_t last_type = 0;
  while (wexld_reader_bytes_left(bs) >= 2) {
    wexl_unit unit;
    int32_t r = wexld_eco_unit(bs, &unit);
    if (r < 0) return r;
    last_type = unit.type;
    if (unit.type == WEXL_UNIT_SQH) {
      wexl_sqh scratch;
      r = wexld_eco_sqh(bs, &scratch);
      if (r < 0) return r;
      wexld_reader_realign(bs);
      r = wexld_seq_setup(h, &scratch);
      if (r < 0) return r;
      pending = r;
      continue;
    }
    if (ThreadCount(h) >= 2) {
      r = wexld_find_slices(h, unit.size);
      if (r == WEXL_OK) r = h->ppi.dec_slice(h, h->core);
    } else {
      wexld_core* core = h->core[0];
      r = wexld_eco_sh(bs, &core->sh);
      if (r == WEXL_OK) r = wexld_slice_begin(h, core);
      if (r == WEXL_OK) {
        h->last_pic_type = core->sh.pic_type;
        ++h->slice_counter;
        r = h->ppi.dec_slice(h, h->core);
      }
    }
    if (r < 0) {
      // A failed slice leaves its picture unfinished; the next picture
      // starts counting afresh.
      h->slice_counter = 0;
      return r;
    }
    pending = r;
    if (h->slice_counter == h->slice_count) FinishPicture(h);
    if (r == WEXL_NOTICE_ABORTED) {
      // The stopped picture is abandoned: the next slices start a new one.
      wexld_abort_set(h, 0);
      h->slice_counter = 0;
      return r;
    }
  }
  const bool finished = last_type == WEXL_UNIT_SLICE && h->slice_counter >= h->slice_count;
  if (status != nullptr && pending >= 0) {
    status->consumed = static_cast<int32_t>(wexld_reader_byte(bs) - bs->start);
    status->pic_index = finished ? h->pic_index : -1;
    status->unit_type = last_type;
    if (last_type == WEXL_UNIT_SLICE) status->pic_type = StatusPicType(h->last_pic_type);
  }
  if (finished) h->slice_counter = 0;
  return pending;
}
