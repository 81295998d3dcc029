// The decoder handle: creation and deletion, the operation table, the
// per-thread contexts, and the two operations that hand a picture out.
#include "dec/wexld_ctx.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "common/wexl_clone.h"
#include "common/wexl_pack.h"
#include "dec/wexld_grey.h"
#include "dec/wexld_slice.h"
#include "dec/wexld_units.h"
#include "vqzx/vqzx_mem.h"

namespace {

constexpr uint8_t kGrey = 128;

// A pool count of 0 or 1 means the calling thread works alone, so the result is at least 1.
int32_t ThreadCount(const wexld_ctx* h) { return h->pool.count > 1 ? h->pool.count : 1; }

// A destination plane can take w x h samples of bytes_per_sample each.
bool PlaneFits(const vqzx_imgb* dst, int i, int32_t w, int32_t h, int bytes_per_sample) {
  // The row size is computed in 64 bits so that a large width times the sample size cannot
  // overflow. The stride is compared in bytes, and a negative stride is refused.
  return dst->plane[i] != nullptr &&
         static_cast<int64_t>(dst->stride[i]) >= static_cast<int64_t>(w) * bytes_per_sample &&
         dst->rows[i] >= h;
}

// Samples a worker must pack for its wake-up and wait to pay off (about a
// millisecond of copying).
constexpr int64_t kPackSamplesPerThread = 1 << 20;

// One band of rows of a packed copy.
struct PackBand {
  wexl_fn_pack kernel;
  int32_t w, rows;
  uint8_t* src[4];
  int32_t src_stride;
  uint8_t* dst;
  int32_t dst_stride;
  int32_t cs;
};

int32_t PackBandJob(void* arg) {
  const PackBand* b = static_cast<const PackBand*>(arg);
  return b->kernel(b->w, b->rows, b->src, b->src_stride, b->dst, b->dst_stride, b->cs);
}

// The packed copy of the w x h picture in dst, in bands of whole rows spread
// over the handle's threads when the picture is large enough to gain.
int32_t PackInBands(wexld_ctx* h, uint8_t* const src[4], int32_t src_stride, vqzx_imgb* dst,
                    int32_t cs) {
  const int32_t w = dst->w, ht = dst->h;
  // A 1920 x 1080 picture has 2073600 samples and gives 1, so it stays on one thread; 3840 x 2160
  // gives 7, which the thread count then limits.
  const int64_t useful = std::max<int64_t>(1, int64_t{w} * ht / kPackSamplesPerThread);
  // Limiting the bands to the picture height keeps each band at one row or more, and limiting them
  // to the thread count keeps them within the arrays below.
  const int32_t bands = static_cast<int32_t>(std::min<int64_t>({ThreadCount(h), useful, ht}));
  PackBand band[WEXL_MAX_THREADS];
  void* args[WEXL_MAX_THREADS];
  int32_t y = 0;
  for (int32_t i = 0; i < bands; ++i) {
    // Computing each end from the full height spreads the remainder and makes the last band stop
    // exactly at the bottom. With 2162 rows in 4 bands the ends are 540, 1081, 1621 and 2162.
    const int32_t end = static_cast<int32_t>(int64_t{ht} * (i + 1) / bands);
    PackBand& b = band[i];
    b.kernel = wexl_pack_kernel();
    b.w = w;
    b.rows = end - y;
    for (int k = 0; k < 4; ++k) {
      // An absent plane stays null instead of becoming an offset from null, so the kernel can
      // still tell that it is missing.
      b.src[k] = src[k] != nullptr ? src[k] + static_cast<ptrdiff_t>(y) * src_stride : nullptr;
    }
    b.src_stride = src_stride;
    b.dst = dst->plane[0] + static_cast<ptrdiff_t>(y) * dst->stride[0];
    b.dst_stride = dst->stride[0];
    b.cs = cs;
    args[i] = &band[i];
    y = end;
  }
  // A single band runs directly on the calling thread and does not involve the pool.
  if (bands == 1) return PackBandJob(args[0]);
  // The bands and their argument list live on this stack frame, so the pool must have finished all
  // jobs when it returns.
  return wexl_pool_run(&h->pool, bands, PackBandJob, args, nullptr);
}

}  // namespace

// The pool must exist before this runs, because the thread count decides which slice driver goes
// into the table.
void wexld_set_ppi(wexld_ctx* h) {
  wexld_ppi& p = h->ppi;
  p.ready = wexld_ready;
  p.flush = wexld_flush;
  p.dec = wexld_dec;
  p.dec_slice = wexld_dec_slice;
  p.pull_frm = wexld_pull_frm;
  p.clone_frm = wexld_clone_frm;
  p.ds_top_boundary = wexl_ds_top_boundary;
  p.ds_left_boundary = wexl_ds_left_boundary;
  p.c420_to_444_8x8c = wexl_420_to_444_8x8c;
  p.c444_to_420_8x8c = wexl_444_to_420_8x8c;
  p.c444_to_422 = wexl_444_to_422;
  p.c422_to_420 = wexl_422_to_420;
  p.cpy_cb = wexl_cpy_cb;
  p.ipred_planar = wexl_ipred_planar;
  p.ipred_ang = wexl_ipred_ang;
  p.it_4x4 = wexl_it_4x4;
  p.it_8x8 = wexl_it_8x8;
  p.it_16x16 = wexl_it_16x16;
  p.dq_16x16 = wexl_dq_16x16;
  p.dq_8x8 = wexl_dq_8x8;
  p.dq_4x4 = wexl_dq_4x4;
  p.recon = wexl_recon;
  p.recon_lossless = wexl_recon_lossless;
  p.res_trans_bypass = wexl_res_trans_bypass;
  p.ipred_planar_ibdi = wexl_ipred_planar_ibdi;
  p.ipred_ang_ibdi = wexl_ipred_ang_ibdi;
  p.recon_ibdi = wexl_recon_ibdi;
  p.recon_lossless_ibdi = wexl_recon_lossless_ibdi;
  // Replaces the single-thread driver set above once there are at least two threads to share the
  // slices.
  if (ThreadCount(h) >= 2) p.dec_slice = wexld_dec_slice_mt;
}

// Allocates one zeroed context per thread. If one allocation fails, the contexts made so far are
// freed and their slots cleared, so the caller has only the pool and the handle left to release.
int32_t wexld_ready(wexld_ctx* h) {
  for (int32_t t = 0; t < ThreadCount(h); ++t) {
    auto* core = static_cast<wexld_core*>(vqzx_malloc_fast_align32(sizeof(wexld_core)));
    if (core == nullptr) {
      for (int32_t k = 0; k < t; ++k) {
        vqzx_mfree_fast_align32(h->core[k]);
        h->core[k] = nullptr;
      }
      return WEXL_ERR_OUT_OF_MEMORY;
    }
    std::memset(core, 0, sizeof(*core));
    // Grey also fills the extra row in front of each block, so the buffers start from a defined
    // value rather than zero.
    std::memset(core->cb_mem, kGrey, sizeof(core->cb_mem));
    for (int k = 0; k < 4; ++k) {
      // The pointers skip that extra row, so buf[k] - 16 is still inside the buffer.
      core->buf[k] = core->cb_mem[0][k] + WEXLD_CB_ROW;
      core->buf2[k] = core->cb_mem[1][k] + WEXLD_CB_ROW;
    }
    core->handle = h;
    // Thread 0 shares the reader of the unit loop, while each worker reads through the one in its
    // own context.
    core->bsr = t == 0 ? &h->bsr[0] : &core->reader;
    h->core[t] = core;
  }
  return WEXL_OK;
}

// Walks all the context slots instead of asking for the thread count, since wexld_delete has
// released the pool by the time it calls this.
void wexld_flush(wexld_ctx* h) {
  wexld_free_pics(h);
  for (auto*& core : h->core) {
    vqzx_mfree_fast_align32(core);
    core = nullptr;
  }
}

int32_t wexld_pull_frm(wexld_ctx* h, vqzx_imgb** out) {
  // Having no current picture is not an error: the caller gets a null image and WEXL_OK.
  if (h->cur_pic == nullptr) {
    *out = nullptr;
    return WEXL_OK;
  }
  // The caller may read the buffer: none of it may be left ungreyed.
  wexld_grey_all(h);
  vqzx_imgb* imgb = h->cur_pic->imgb;
  // The extra reference belongs to the caller; images without an addref function are handed out
  // uncounted.
  if (imgb != nullptr && imgb->addref != nullptr) imgb->addref(imgb);
  *out = imgb;
  return WEXL_OK;
}

// Copies the last finished picture, whereas wexld_pull_frm hands out the current one. The size and
// origin in dst are set before the format checks, so they change even when the call then fails;
// PackInBands takes its dimensions from them.
int32_t wexld_clone_frm(wexld_ctx* h, vqzx_imgb* dst) {
  const wexl_picbuf* pic = h->out_pic;
  if (pic == nullptr) return WEXL_ERR_NO_OPERATION;
  // Slices that never came (or failed) leave grey rows.
  wexld_grey_all(h);
  const int32_t w = pic->w;
  const int32_t ht = pic->h;
  dst->w = w;
  dst->h = ht;
  dst->x = 0;
  dst->y = 0;
  uint8_t* const src[4] = {pic->plane[0], pic->plane[1], pic->plane[2], pic->plane[3]};
  const int32_t cs = dst->cs;
  // Values 200 to 599 are treated as packed formats written to plane 0, values 0 to 99 as planar
  // ones, and the rest are refused.
  if (cs >= 200 && cs <= 599) {
    int bpp = 0;
    const uint8_t* order = nullptr;
    if (!wexl_packed_order(cs, &bpp, &order)) return WEXL_ERR_COLOUR_SPACE;
    if (!PlaneFits(dst, 0, w, ht, bpp)) return WEXL_ERR_BAD_ARG;
    return PackInBands(h, src, pic->stride, dst, cs);
  }
  if (cs < 0 || cs > 99) return WEXL_ERR_COLOUR_SPACE;
  // Alpha is copied only when the format asks for it and both pictures have a fourth plane;
  // otherwise three planes are checked and copied.
  const int planes =
      (cs == VQZX_CS_YUVA4444 && src[3] != nullptr && dst->plane[3] != nullptr) ? 4 : 3;
  for (int i = 0; i < planes; ++i) {
    if (!PlaneFits(dst, i, w, ht, 1)) return WEXL_ERR_BAD_ARG;
  }
  return wexl_clone_to_yuv444planar_c(w, ht, src, pic->stride, dst->plane, dst->stride, cs);
}

int32_t wexld_abort_get(const wexld_ctx* h) {
  // The cast is needed because atomic_ref takes a non-const object; the load does not modify the
  // handle. Relaxed order is enough because the flag publishes no other data.
  return std::atomic_ref<int32_t>(const_cast<wexld_ctx*>(h)->abort).load(std::memory_order_relaxed);
}

void wexld_abort_set(wexld_ctx* h, int32_t value) {
  std::atomic_ref<int32_t>(h->abort).store(value, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Entry points.
// ---------------------------------------------------------------------------

wexld_ctx* wexld_create(const wexld_create_desc* desc, int32_t* status) {
  // Each stage runs only while st is WEXL_OK, and a failing stage frees what it holds and nulls h,
  // so one exit below serves all failures. The status argument is written only on failure.
  int32_t st = WEXL_OK;
  if (desc == nullptr)
    st = WEXL_ERR_BAD_ARG;
  else if (desc->kind != WEXLD_INTERFACE_KIND)
    st = WEXL_ERR_UNSUPPORTED;
  wexld_ctx* h = nullptr;
  if (st == WEXL_OK) {
    h = static_cast<wexld_ctx*>(vqzx_malloc_fast_align32(sizeof(wexld_ctx)));
    if (h == nullptr) st = WEXL_ERR_OUT_OF_MEMORY;
  }
  if (st == WEXL_OK) {
    std::memset(h, 0, sizeof(*h));
    h->desc = *desc;
    h->cs = VQZX_CS_YUV444;
    h->pic_index = -1;
    h->mem_budget = static_cast<uint64_t>(WEXLD_DEFAULT_MEM_BUDGET_MIB) << 20;
    st = wexl_pool_create(&h->pool, desc->pool);
    // The copied descriptor would otherwise keep pointing at the caller's pool table; it now names
    // the one inside the handle.
    if (desc->pool != nullptr) h->desc.pool = &h->pool.table;
    if (st != WEXL_OK) {
      vqzx_mfree_fast_align32(h);
      h = nullptr;
    }
  }
  if (st == WEXL_OK) {
    wexld_set_ppi(h);
    h->platform = 0;
    if (h->ppi.ready != nullptr) st = h->ppi.ready(h);
    if (st < 0) {
      // wexld_ready has already freed its contexts on failure, so only the pool and the handle
      // remain.
      wexl_pool_release(&h->pool);
      vqzx_mfree_fast_align32(h);
      h = nullptr;
    }
  }
  if (h == nullptr) {
    if (status != nullptr) *status = st;
    return nullptr;
  }
  // Sealing comes last, so the handle carries its magic only once it is complete.
  wexl_handle_seal(&h->head, WEXLD_MAGIC);
  return h;
}

// The value is an input for the abort flag and the memory budget and an output for the width,
// height and colour space. Its size must be exactly 4 bytes.
int32_t wexld_config(wexld_ctx* h, int32_t id, int32_t* value, int32_t* size) {
  if (wexl_handle_check(h, WEXLD_MAGIC) != WEXL_OK) return WEXL_ERR_BAD_ARG;
  if (id != WEXLD_CFG_WIDTH && id != WEXLD_CFG_HEIGHT && id != WEXLD_CFG_CS &&
      id != WEXLD_CFG_ABORT && id != WEXLD_CFG_MEM_BUDGET) {
    return WEXL_ERR_UNSUPPORTED;
  }
  if (value == nullptr || size == nullptr || *size != 4) return WEXL_ERR_BAD_ARG;
  switch (id) {
    case WEXLD_CFG_MEM_BUDGET:
      if (*value < 1) return WEXL_ERR_BAD_ARG;
      // The budget arrives in MiB and is kept in bytes: 256 becomes 268435456. Widening before the
      // shift avoids 32-bit overflow.
      h->mem_budget = static_cast<uint64_t>(*value) << 20;
      break;
    case WEXLD_CFG_WIDTH:
      *value = h->width;
      break;
    case WEXLD_CFG_HEIGHT:
      *value = h->height;
      break;
    case WEXLD_CFG_CS:
      *value = h->cs;
      break;
    default:
      // Only the abort id reaches the default case, as others were refused above. Any nonzero
      // value is stored as 1.
      wexld_abort_set(h, *value != 0 ? 1 : 0);
      break;
  }
  return WEXL_OK;
}

int32_t wexld_decode(wexld_ctx* h, const vqzx_bitbuf* in, wexld_status* status) {
  if (wexl_handle_check(h, WEXLD_MAGIC) != WEXL_OK) return WEXL_ERR_BAD_ARG;
  if (h->ppi.dec == nullptr) return WEXL_ERR_NO_OPERATION;
  return h->ppi.dec(h, in, status);
}

int32_t wexld_pull(wexld_ctx* h, vqzx_imgb** out) {
  if (wexl_handle_check(h, WEXLD_MAGIC) != WEXL_OK) return WEXL_ERR_BAD_ARG;
  if (h->ppi.pull_frm == nullptr) return WEXL_ERR_NO_OPERATION;
  if (out == nullptr) return WEXL_ERR_BAD_ARG;
  return h->ppi.pull_frm(h, out);
}

int32_t wexld_clone(wexld_ctx* h, vqzx_imgb* out) {
  if (wexl_handle_check(h, WEXLD_MAGIC) != WEXL_OK) return WEXL_ERR_BAD_ARG;
  if (h->ppi.clone_frm == nullptr) return WEXL_ERR_NO_OPERATION;
  if (out == nullptr) return WEXL_ERR_BAD_ARG;
  return h->ppi.clone_frm(h, out);
}

void wexld_delete(wexld_ctx* h) {
  if (wexl_handle_check(h, WEXLD_MAGIC) != WEXL_OK) return;
  // The order matters: the seal goes first so the entry points refuse the handle, the pool goes
  // before the contexts its jobs use, and flush is called before the table holding it is cleared.
  wexl_handle_unseal(&h->head);
  wexl_pool_release(&h->pool);
  if (h->ppi.flush != nullptr) h->ppi.flush(h);
  std::memset(&h->ppi, 0, sizeof(h->ppi));
  h->platform = 0;
  vqzx_mfree_fast_align32(h);
}
