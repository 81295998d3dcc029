// Slice set-up, the CB walk of both passes with its dispatch by mode, copy
// slices, and threaded slice decoding.
#include "dec/wexld_slice.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "dec/wexld_boundary.h"
#include "dec/wexld_grey.h"
#include "dec/wexld_nat.h"
#include "dec/wexld_pixel_cb.h"
#include "dec/wexld_reader.h"
#include "dec/wexld_recon.h"
#include "vqzx/vqzx_atomic.h"

namespace {

typedef int32_t (*EcoFn)(wexld_ctx* h, wexld_core* core);
typedef int32_t (*ReconFn)(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y);
typedef void (*RowEndFn)(wexld_ctx* h, wexld_core* core, int32_t first_row);

constexpr uint8_t kIpmDefault = 2;
// What every sample of a picture holds before anything is decoded into it.
constexpr uint8_t kGrey = 128;
// Work a worker thread must have for its wake-up and wait to pay off, about
// a millisecond on a phone core (a wake-up on a busy system can take that
// long): stream bytes of natural blocks, or CBs of flat and copied content.
constexpr int64_t kBytesPerThread = 32 << 10;
constexpr int64_t kCbsPerThread = 4096;

// Parsers by [pass][mode].
const EcoFn tbl_fn_eco_cb[2][WEXL_CB_MODES] = {
    {wexld_eco_skip, wexld_eco_skip_ext, wexld_eco_pred_pixel, wexld_eco_pred_block,
     wexld_eco_pcm_idx, wexld_eco_raw_byte},
    {wexld_eco_skip, wexld_eco_skip_ext, wexld_eco_invalid, wexld_eco_pred_block_a,
     wexld_eco_invalid, wexld_eco_raw_byte_a},
};

// Reconstruction steps by [pass][mode].
const ReconFn tbl_fn_recon[2][WEXL_CB_MODES] = {
    {wexld_recon_skip, wexld_recon_skip, wexld_recon_copy_pred, wexld_recon_block,
     wexld_recon_copy_pred, wexld_recon_copy_pred},
    {wexld_recon_skip_a, wexld_recon_skip_a, wexld_recon_copy_pred_a, wexld_recon_copy_pred_a,
     wexld_recon_copy_pred_a, wexld_recon_copy_pred_a},
};

const RowEndFn tbl_fn_row_end[2] = {wexld_row_end, wexld_row_end_a};

void CbInit(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y) {
  core->cb_index = y * h->cb_w + x;
  core->cb_x = x;
  core->cb_y = y;
  core->px = 16 * x;
  core->py = 16 * y;
  core->mflag_row[x] = h->sqh.motion_nb ? 0 : 1;
  if (core->sh.pic_type == 0 && wexld_use_refs(h)) {
    for (int32_t j = 0; j < h->sqh.num_ref; ++j) {
      core->pass_maps[j][core->cb_index] = static_cast<uint8_t>(j);
    }
    h->picman.count[core->cb_index] = 1;
  }
}

int32_t DecodePass(wexld_ctx* h, wexld_core* core, int32_t pass, int32_t end_row) {
  vqzx_bsr* bs = core->bsr;
  core->pass = pass;
  core->pass_maps = pass == WEXL_PASS_ALPHA ? h->picman.list_a : h->picman.list;
  // Each pass predicts its vectors from (0, 0) at the slice's top.
  wexld_nat_reset_mv(h, core);
  for (int32_t y = core->first_row; y < end_row; ++y) {
    for (int32_t x = 0; x < h->cb_w; ++x) {
      if (wexld_abort_get(h)) return WEXL_NOTICE_ABORTED;
      CbInit(h, core, x, y);
      wexld_eco_cb_mode(h, core);
      if (bs->err) return WEXL_ERR_MALFORMED;
      int32_t r = tbl_fn_eco_cb[pass][core->mode](h, core);
      if (r < 0) return r;
      if (bs->err) return WEXL_ERR_MALFORMED;
      // A copy from outside the picture (-1999) leaves the CB as it was.
      r = tbl_fn_recon[pass][core->mode](h, core, x, y);
      if (r < 0 && r != WEXL_ERR_THREAD) return r;
      wexld_grey_written(h, core);
    }
    tbl_fn_row_end[pass](h, core, y == core->first_row ? 1 : 0);
  }
  wexld_reader_realign(bs);
  return WEXL_OK;
}

// Marks slice index s as taken; false when another unit of the picture took
// it already (two threads must never write the same rows).
bool ClaimSlice(wexld_ctx* h, int32_t s) {
  return std::atomic_ref<uint8_t>(h->slice_claim[s]).exchange(1, std::memory_order_relaxed) == 0;
}

}  // namespace

void wexld_slice_init(wexld_ctx* h, wexld_core* core) {
  core->qp = core->sh.qp;
  core->qp2 = core->sh.qp;
  core->qp_d = core->sh.dqp_offset;
  core->first_row = core->sh.slice_idx * h->sqh.slice_rows;
  core->chroma420 = h->sqh.nat420;
  core->palette.size = 0;
  core->palette.width = 0;
  core->ref_sel = 0;
  const int32_t stride = core->ipm_stride;
  for (uint8_t* map : core->ipm_buf) {
    if (map != nullptr) std::memset(map + stride, kIpmDefault, static_cast<size_t>(4 * stride));
  }
  std::memset(core->mflag_row, 0, static_cast<size_t>(h->cb_w) + 1);
}

int32_t wexld_slice_begin(wexld_ctx* h, wexld_core* core) {
  if (!h->seq_ok) return WEXL_ERR_MALFORMED;
  if (core->sh.slice_idx >= h->slice_count) return WEXL_ERR_MALFORMED;
  if (core->sh.pic_type == 1 && !wexld_use_refs(h)) return WEXL_ERR_MALFORMED;
  wexld_slice_init(h, core);
  return WEXL_OK;
}

void wexld_cpy_slice(wexld_ctx* h, wexld_core*, int32_t s) {
  const int32_t rows = h->sqh.slice_rows;
  const int32_t first = s * rows;
  const int32_t cb_rows = first + rows <= h->cb_h ? rows : h->cb_h - first;
  const int64_t n = 16 * int64_t{cb_rows};
  const int planes = h->alpha ? 4 : 3;
  const wexl_picbuf* src = h->prev_pic;
  wexl_picbuf* dst = h->cur_pic;
  const ptrdiff_t start = static_cast<ptrdiff_t>(16 * int64_t{first} * dst->stride - 16);
  const size_t bytes = static_cast<size_t>(n * dst->stride);
  for (int p = 0; p < planes; ++p) {
    if (src == nullptr) {
      std::memset(dst->plane[p] + start, kGrey, bytes);
    } else {
      std::memcpy(dst->plane[p] + start, src->plane[p] + start, bytes);
    }
  }
}

int32_t wexld_dec_slice(wexld_ctx* h, wexld_core** cores) {
  wexld_core* core = cores[0];
  if (core->sh.copy) {
    if (core->sh.slice_idx >= h->slice_count) return WEXL_ERR_MALFORMED;
    wexld_cpy_slice(h, core, core->sh.slice_idx);
    wexld_grey_slice_written(h, core->sh.slice_idx);
    return WEXL_OK;
  }
  int32_t end_row = core->first_row + h->sqh.slice_rows;
  if (end_row > h->cb_h) end_row = h->cb_h;
  const int32_t passes = h->alpha ? 2 : 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    const int32_t r = DecodePass(h, core, pass, end_row);
    if (r != WEXL_OK) return r;
  }
  return WEXL_OK;
}

int32_t wexld_dec_slice_worker(void* arg) {
  wexld_core* core = static_cast<wexld_core*>(arg);
  wexld_ctx* h = core->handle;
  vqzx_bsr* bs = core->bsr;
  for (;;) {
    const int32_t k = vqzx_atomic_inc(&h->slice_counter) - 1;
    if (k >= h->slice_count) return WEXL_OK;
    wexld_reader_seek(bs, h->slice_offsets[k]);
    bs->err = 0;
    int32_t r = wexld_eco_sh(bs, &core->sh);
    if (r < 0) return r;
    if (core->sh.slice_idx >= h->slice_count || !ClaimSlice(h, core->sh.slice_idx)) {
      return WEXL_ERR_MALFORMED;
    }
    r = wexld_slice_begin(h, core);
    if (r < 0) return r;
    if (k == 0) h->last_pic_type = core->sh.pic_type;
    r = wexld_dec_slice(h, &core);
    if (r < 0) return r;
  }
}

int32_t wexld_dec_slice_mt(wexld_ctx* h, wexld_core** cores) {
  // A thread earns its wake-up and wait only with a slice of its own and
  // enough work, judged by the picture's stream bytes and CBs: a light
  // picture is decoded on the calling thread alone, through the same claims,
  // so its result does not depend on the thread count.
  const int64_t cbs = int64_t{h->cb_w} * h->cb_h;
  const int64_t bytes = h->bsr[0].lim - h->slice_offsets[0];
  const int64_t useful = std::max<int64_t>(1, bytes / kBytesPerThread + cbs / kCbsPerThread);
  const int32_t threads =
      static_cast<int32_t>(std::min<int64_t>({h->pool.count, h->slice_count, useful}));
  void* args[WEXL_MAX_THREADS];
  for (int32_t i = 0; i < threads; ++i) {
    if (i > 0) *cores[i]->bsr = h->bsr[0];
    args[i] = cores[i];
  }
  const int32_t r = wexl_pool_run(&h->pool, threads, wexld_dec_slice_worker, args, nullptr);
  // Every slice was claimed (each thread overshoots the counter by one).
  h->slice_counter = h->slice_count;
  vqzx_bsr* bs = &h->bsr[0];
  wexld_reader_seek(bs, bs->lim);
  return r;
}

int32_t wexld_find_slices(wexld_ctx* h, uint32_t size) {
  if (!h->seq_ok) return WEXL_ERR_MALFORMED;
  vqzx_bsr* bs = &h->bsr[0];
  const int32_t n = h->slice_count;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const uint8_t* pos = wexld_reader_byte(bs);
    h->slice_offsets[i] = pos;
    // The unit's header is behind us; its remaining bytes must be in the buffer.
    const int64_t rest = int64_t{size} - WEXL_UNIT_HEADER_BYTES;
    if (size < WEXL_COPY_SLICE_UNIT_BYTES || rest > bs->lim - pos) return WEXL_ERR_MALFORMED;
    wexld_reader_seek(bs, pos + rest);
    wexl_unit unit;
    if (wexld_eco_unit(bs, &unit) != WEXL_OK || unit.type != WEXL_UNIT_SLICE) {
      return WEXL_ERR_MALFORMED;
    }
    size = unit.size;
  }
  h->slice_offsets[n - 1] = wexld_reader_byte(bs);
  std::memset(h->slice_claim, 0, static_cast<size_t>(n));
  wexld_reader_seek(bs, h->slice_offsets[0]);
  return WEXL_OK;
}
