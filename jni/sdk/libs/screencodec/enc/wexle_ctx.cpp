/*
 * Builds, configures and tears down the encoder handle. Creation checks the description, sets up
 * the pool, fills the operation table and allocates through its ready slot. The handle is sealed
 * last, and the other public calls check that seal before they do anything. Tables are sized by
 * the creation-time picture, so later settings can shrink the picture but not grow it past that
 * size. A failed creation and a delete share one release path, which relies on zeroed memory to
 * tell what was allocated.
 */
#include "enc/wexle_ctx.h"

#include <cstdlib>
#include <cstring>

#include "common/wexl_cs.h"
#include "common/wexl_intra.h"
#include "common/wexl_itrans.h"
#include "common/wexl_recon.h"
#include "enc/wexle_analysis.h"
#include "enc/wexle_natural.h"
#include "enc/wexle_picture.h"
#include "enc/wexle_sig_fast.h"
#include "enc/wexle_est_dir_fast.h"
#include "enc/wexle_split.h"
#include "enc/wexle_transform_fast.h"
#include "enc/wexle_transform.h"
#include "vqzx/vqzx_mem.h"

namespace {

// The default coding configuration.
struct DefaultCoding {
  int32_t sqh_lead;
  int32_t slice_rows_single;  // 0: the whole picture is one slice
  uint8_t scroll;
  int32_t dqp_offset;
  int32_t bc_limit;
  int32_t scroll_limit;
  int32_t refs;
  int32_t pixel_step;
  int32_t me_range;
  uint8_t motion_nb;
  int32_t qp2_knee;
};
// Values match the fields by position, so a field added or moved above needs the same change here;
// the second 5 is refs and 22 is qp2_knee.
constexpr DefaultCoding kDefaultCC = {0, 0, 1, 5, 100, 50, 5, 2, 16, 1, 22};

constexpr int32_t kDefaultPreset = 3;
// The sequence header carries width and height in 16 bits.
constexpr int32_t kMaxDimension = 0xFFFF;

// A column-major table of w_cb columns of rows words, all bytes 0xFF: one
// block holding the column pointers followed by the words.
uint32_t** alloc_sig_table(int32_t w_cb, int32_t rows) {
  const uint64_t words = static_cast<uint64_t>(w_cb) * static_cast<uint64_t>(rows);
  const uint64_t bytes = static_cast<uint64_t>(w_cb) * sizeof(uint32_t*) + words * 4u;
  // The size is summed in 64 bits and limited to 2 GiB before the cast. With 8-byte pointers, 120
  // columns of 1088 words need 960 + 522240 = 523200 bytes.
  if (bytes > (static_cast<uint64_t>(1) << 31)) return nullptr;
  void* block = std::malloc(static_cast<size_t>(bytes));
  if (block == nullptr) return nullptr;
  uint32_t** cols = static_cast<uint32_t**>(block);
  uint32_t* data = reinterpret_cast<uint32_t*>(cols + w_cb);
  std::memset(data, 0xFF, static_cast<size_t>(words) * 4u);
  // Columns point into the same block, so a single free of the table releases pointers and words
  // together.
  for (int32_t c = 0; c < w_cb; ++c) cols[c] = data + static_cast<size_t>(c) * rows;
  return cols;
}

// Builds the grid from the top down: row pointers, entries, then candidates. The first two levels
// come from calloc, so after a failure midway the pointers not yet set are null. Nothing is undone
// here; free_ref_entries walks the partial grid later.
int32_t alloc_ref_entries(wexle_ctx* h) {
  const int32_t w_cb = h->alloc_w_cb;
  const int32_t h_cb = h->alloc_h_cb;
  const uint64_t total = static_cast<uint64_t>(w_cb) * static_cast<uint64_t>(h_cb) *
                         WEXLE_MAX_REFS * sizeof(wexle_cb_ref_candidate);
  // The estimate counts all 5 candidates per CB: at 2184 bytes each, 120 x 68 CBs come to 89107200
  // bytes.
  if (total > (static_cast<uint64_t>(1) << 31)) return WEXL_ERR_OUT_OF_MEMORY;
  h->ref_entries = static_cast<wexle_cb_ref_entry**>(std::calloc(h_cb, sizeof(void*)));
  if (h->ref_entries == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  const int32_t refs = h->num_ref < 1 ? 1 : h->num_ref;
  for (int32_t r = 0; r < h_cb; ++r) {
    wexle_cb_ref_entry* row =
        static_cast<wexle_cb_ref_entry*>(std::calloc(w_cb, sizeof(wexle_cb_ref_entry)));
    h->ref_entries[r] = row;
    if (row == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
    for (int32_t c = 0; c < w_cb; ++c) {
      // Both lists start in slot order, naming each slot once, while count stays 0 from calloc
      // because no candidate is valid yet.
      for (int32_t k = 0; k < refs && k < WEXLE_MAX_REFS; ++k) {
        row[c].order[k] = static_cast<uint32_t>(k);
        row[c].order_a[k] = static_cast<uint32_t>(k);
      }
      row[c].cand = static_cast<wexle_cb_ref_candidate*>(
          vqzx_malloc_align32(refs * sizeof(wexle_cb_ref_candidate)));
      if (row[c].cand == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
      std::memset(row[c].cand, 0, refs * sizeof(wexle_cb_ref_candidate));
    }
  }
  return 0;
}

// Uses the creation-time counts, since w_cb and h_cb follow the picture size and need not match
// the allocation. A null row is one that allocation did not reach.
void free_ref_entries(wexle_ctx* h) {
  if (h->ref_entries == nullptr) return;
  for (int32_t r = 0; r < h->alloc_h_cb; ++r) {
    wexle_cb_ref_entry* row = h->ref_entries[r];
    if (row == nullptr) continue;
    for (int32_t c = 0; c < h->alloc_w_cb; ++c) vqzx_mfree_align32(row[c].cand);
    std::free(row);
  }
  std::free(h->ref_entries);
  h->ref_entries = nullptr;
}

// The order matters. The pool goes before the cores and tables that slices work on, and flush has
// to be called before wexle_platform_deinit clears its slot. A null flush slot means the table was
// not filled, so ready did not run and flush has nothing to free. The head is unsealed while its
// memory is still owned.
void release_handle(wexle_ctx* h) {
  wexl_pool_release(&h->pool);
  if (h->ppi.flush != nullptr) h->ppi.flush(h);
  wexle_platform_deinit(h);
  wexl_handle_unseal(&h->head);
  std::free(h);
}

}  // namespace

// Assigns the general kernels first and lets the choosers at the end replace some of them; a slot
// assigned after its chooser would lose the fast variant.
int32_t wexle_set_ppi(wexle_ctx* h) {
  wexle_ppi* t = &h->ppi;
  t->ready = wexle_ready;
  t->push_frm = wexle_push_frm;
  t->enc = wexle_enc;
  t->enc_header = wexle_enc_header;
  t->flush = wexle_flush;
  t->enc_pic = wexle_enc_pic;
  t->cpy_cb = wexl_cpy_cb;
  t->up_420_to_444 = wexl_420_to_444_8x8c;
  t->down_444_to_422 = wexl_444_to_422;
  t->down_422_to_420 = wexl_422_to_420;
  t->ds_top_boundary = wexl_ds_top_boundary;
  t->ds_left_boundary = wexl_ds_left_boundary;
  t->sad_overflow = wexle_sad_overflow;
  t->diff_128 = wexle_diff_128;
  t->blk_copy8x8 = ne_blk_copy8x8;
  t->icb_cost = wexle_icb_cost;
  t->ipred_sad = wexle_ipred_sad;
  t->diff_ipred = wexle_diff_ipred;
  t->sad_ibdi = wexle_sad_ibdi;
  t->ssd_ibdi = wexle_ssd_ibdi;
  t->diff_ibdi = wexle_diff_ibdi;
  t->ipred_sad_ibdi = wexle_ipred_sad_ibdi;
  t->diff_ipred_ibdi = wexle_diff_ipred_ibdi;
  t->blk_copy8x8_ibdi = wexle_blk_copy8x8_ibdi;
  t->get_crc_row = get_crc_row;
  t->get_crc = get_crc;
  // Chosen from the creation-time period, not from h->intra_period, which wexle_config can change.
  // The comparator has to fit the signature tables, whose words per CB are fixed once in
  // wexle_ready.
  t->compare_cb = h->desc.intra_period == 1 ? compare_one_CB_all_intra : compare_one_CB;
  t->get_crc_row_alpha = get_crc_row_alpha;
  t->get_crc_alpha = get_crc_alpha;
  // Kernels of natural blocks: the decoder's own, so both rebuild the same
  // samples.
  t->recon = wexl_recon;
  t->recon_lossless = wexl_recon_lossless;
  t->t_4x4 = wexle_t_4x4;
  t->it_4x4 = wexl_it_4x4;
  t->it_8x8 = wexl_it_8x8;
  t->it_16x16 = wexl_it_16x16;
  t->t_8x8 = wexle_t_8x8;
  t->t_16x16 = wexle_t_16x16;
  t->ipred_planar = wexl_ipred_planar;
  t->ipred_ang = wexl_ipred_ang;
  t->res_trans_bypass = wexl_res_trans_bypass;
  t->ipred_planar_ibdi = wexl_ipred_planar_ibdi;
  t->ipred_ang_ibdi = wexl_ipred_ang_ibdi;
  t->recon_ibdi = wexl_recon_ibdi;
  t->recon_lossless_ibdi = wexl_recon_lossless_ibdi;
  t->walsh2 = wexle_walsh2;
  t->walsh2_ibdi = wexle_walsh2_ibdi;
  t->q_16x16 = wexle_q_16x16;
  t->dq_16x16 = wexl_dq_16x16;
  t->q_8x8 = wexle_q_8x8;
  t->dq_8x8 = wexl_dq_8x8;
  t->q_4x4 = wexle_q_4x4;
  t->dq_4x4 = wexl_dq_4x4;
  t->est_dir_l = wexl_est_dir_l;
  t->est_dir_ibdi = wexl_est_dir_ibdi;
  t->ipred[0] = wexle_ipred_420;
  t->ipred[1] = wexle_ipred_alpha;
  t->ipred[3] = wexle_ipred_ibdi;
  // Fast variants where the processor runs them; they give the same bits.
  wexle_choose_sig_kernels(t);
  wexle_choose_transform_kernels(t);
  wexle_choose_est_dir_kernels(t);
  h->split_packed = wexle_choose_split_packed();
  return 0;
}

int32_t wexle_platform_init(wexle_ctx* h) {
  if (h->desc.platform != WEXLE_PLATFORM_KIND) return WEXL_ERR_UNSUPPORTED;
  return wexle_set_ppi(h);
}

void wexle_platform_deinit(wexle_ctx* h) { std::memset(&h->ppi, 0, sizeof(h->ppi)); }

// Needs the size, intra period, colour code and thread count already copied into the handle. On
// failure, what was obtained stays attached to the handle, and release_handle frees it through
// wexle_flush.
int32_t wexle_ready(wexle_ctx* h) {
  if (h == nullptr) return WEXL_ERR_THREAD;
  const int32_t threads = h->threads < 1 ? 1 : h->threads;
  const size_t core_bytes = static_cast<size_t>(threads) * sizeof(wexle_core);
  h->cores = static_cast<wexle_core*>(vqzx_malloc_fast_align32(core_bytes));
  if (h->cores == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  // Makes the buffer pointers inside the cores null, which wexle_free_cores depends on when no
  // header step has run.
  std::memset(static_cast<void*>(h->cores), 0, core_bytes);
  for (int32_t i = 0; i < threads; ++i) {
    wexle_core* core = &h->cores[i];
    core->h = h;
    core->index = i;
    // With 16-byte rows, row -1 of rec[p] is thus the row above the CB, and still inside
    // rec_buf[p].
    for (int p = 0; p < 4; ++p) core->rec[p] = core->rec_buf[p] + 16;
  }

  // Just a period of 1 means all-intra; 0 and larger values need the reference tables and
  // candidate lists.
  h->all_intra = h->intra_period == 1;
  h->all_intra_alloc = h->all_intra;
  h->alloc_w = h->hdr_w = h->w;
  h->alloc_h = h->hdr_h = h->h;
  h->alloc_w_cb = h->w_cb = wexl_cb_count(h->w);
  h->alloc_h_cb = h->h_cb = wexl_cb_count(h->h);
  h->cs_create = h->cs_hdr = h->cs;
  h->alpha = wexl_cs_has_alpha(h->cs);

  h->num_ref = h->all_intra ? 0 : (kDefaultCC.refs == 0 ? 1 : kDefaultCC.refs);
  h->sqh_lead = kDefaultCC.sqh_lead;
  h->scroll = kDefaultCC.scroll;
  h->dqp_offset = kDefaultCC.dqp_offset;
  h->bc_limit = kDefaultCC.bc_limit;
  h->scroll_limit = kDefaultCC.scroll_limit;
  h->pixel_step = kDefaultCC.pixel_step;
  h->me_range = kDefaultCC.me_range;
  h->motion_nb = kDefaultCC.motion_nb;
  h->qp2_knee = kDefaultCC.qp2_knee;
  h->slice_rows = kDefaultCC.slice_rows_single;
  h->preset_hdr = h->preset;

  h->slice_args = static_cast<wexle_slice_arg*>(std::calloc(threads, sizeof(wexle_slice_arg)));
  if (h->slice_args == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  for (int32_t i = 0; i < threads; ++i) {
    h->slice_args[i].core = i;
    h->slice_args[i].threads = threads;
  }

  const size_t cbs = static_cast<size_t>(h->alloc_w_cb) * static_cast<size_t>(h->alloc_h_cb);
  if (h->cb_class_map == nullptr) h->cb_class_map = static_cast<uint8_t*>(std::malloc(cbs));
  if (h->cb_class_map == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  std::memset(h->cb_class_map, 0, cbs);

  h->tbl_hash = wexl_tbl_hash;
  // One word per CB for all-intra, otherwise one per sample row: 68 CB rows give 68 or 1088 words
  // per column.
  h->sig_rows = h->all_intra ? h->alloc_h_cb : 16 * h->alloc_h_cb;
  h->sig_cur = alloc_sig_table(h->alloc_w_cb, h->sig_rows);
  h->sig_cur_a = alloc_sig_table(h->alloc_w_cb, h->sig_rows);
  if (h->sig_cur == nullptr || h->sig_cur_a == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  if (!h->all_intra) {
    h->sig_ref = alloc_sig_table(h->alloc_w_cb, h->sig_rows);
    h->sig_ref_a = alloc_sig_table(h->alloc_w_cb, h->sig_rows);
    if (h->sig_ref == nullptr || h->sig_ref_a == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
    const int32_t status = alloc_ref_entries(h);
    if (status < 0) return status;
  }
  return 0;
}

// Releases what hangs off each core but not the core array itself, which wexle_flush frees. ipm[p]
// and avail_cur point into buffers freed here, so they are cleared with them.
void wexle_free_cores(wexle_core* cores, int32_t threads) {
  if (cores == nullptr) return;
  for (int32_t i = 0; i < threads; ++i) {
    wexle_core* core = &cores[i];
    std::free(core->buf);
    core->buf = nullptr;
    core->buf_size = 0;
    for (int p = 0; p < 4; ++p) {
      std::free(core->ipm_buf[p]);
      core->ipm_buf[p] = nullptr;
      core->ipm[p] = nullptr;
    }
    std::free(core->avail_buf);
    core->avail_buf = nullptr;
    core->avail_cur = nullptr;
    std::free(core->mv_above);
    std::free(core->mv_cur);
    core->mv_above = nullptr;
    core->mv_cur = nullptr;
  }
}

void wexle_free_ctx(wexle_ctx* h) {
  wexle_free_cores(h->cores, h->threads);
  wexl_picbuf_free(&h->pic_param, h->cur_pic);
  wexl_picbuf_free(&h->pic_param, h->ref_pic);
  wexl_picbuf_free(&h->pic_param, h->pack_in_pic);
  wexl_picbuf_free(&h->pic_param, h->pack_out_pic);
  h->cur_pic = h->ref_pic = h->pack_in_pic = h->pack_out_pic = nullptr;
  // out_pic, pack_out_pending and in_pic get no release of their own; they are cleared so that
  // they do not name pictures released above.
  h->out_pic = nullptr;
  h->pack_out_pending = nullptr;
  h->in_pic = nullptr;
  h->pushed = 0;
}

int32_t wexle_flush(wexle_ctx* h) {
  // Walks the cores, so it must come before the core array is freed below.
  wexle_free_ctx(h);
  release_rate_control(h);
  std::free(h->slice_args);
  h->slice_args = nullptr;
  free_ref_entries(h);
  std::free(h->sig_ref);
  std::free(h->sig_ref_a);
  std::free(h->sig_cur);
  std::free(h->sig_cur_a);
  h->sig_ref = h->sig_ref_a = h->sig_cur = h->sig_cur_a = nullptr;
  std::free(h->cb_class_map);
  h->cb_class_map = nullptr;
  std::free(h->slice_sizes);
  h->slice_sizes = nullptr;
  vqzx_mfree_fast_align32(h->cores);
  h->cores = nullptr;
  return 0;
}

extern "C" {

wexle_ctx* wexle_create(const wexle_create_desc* desc, int32_t* status) {
  if (status != nullptr) *status = 0;
  int32_t code = 0;
  if (desc == nullptr || desc->w <= 0 || desc->h <= 0 || desc->w > kMaxDimension ||
      desc->h > kMaxDimension) {
    code = WEXL_ERR_BAD_ARG;
  } else if (desc->rc_on != 0 && (desc->bitrate <= 0 || desc->fps < 1)) {
    // Rate control divides the bitrate by the frame rate.
    code = WEXL_ERR_BAD_ARG;
  } else if (desc->rc_on == 0 && static_cast<uint32_t>(desc->qp) > WEXL_MAX_QP) {
    // The cast folds both bounds into one test: a qp of -1 becomes 4294967295 and fails like one
    // above WEXL_MAX_QP.
    code = WEXL_ERR_BAD_ARG;
  }
  if (code < 0) {
    if (status != nullptr) *status = code;
    return nullptr;
  }

  wexle_ctx* h = static_cast<wexle_ctx*>(std::calloc(1, sizeof(wexle_ctx)));
  if (h == nullptr) {
    if (status != nullptr) *status = WEXL_ERR_OUT_OF_MEMORY;
    return nullptr;
  }
  h->desc = *desc;
  code = wexl_pool_create(&h->pool, desc->pool);
  // The copied description would otherwise keep the caller's pool pointer; the table inside the
  // handle lives as long as the handle does.
  if (desc->pool != nullptr) h->desc.pool = &h->pool.table;
  h->threads = h->pool.count;

  if (code == 0) {
    h->w = desc->w;
    h->h = desc->h;
    h->rc_on = desc->rc_on;
    h->bitrate = desc->bitrate;
    h->intra_period = desc->intra_period;
    h->fps = desc->fps;
    // With rate control on, an out-of-range qp passes the checks above and is replaced by 0 here.
    h->qp = static_cast<uint32_t>(desc->qp) > WEXL_MAX_QP ? 0 : desc->qp;
    h->platform = desc->platform;
    h->cs = desc->cs;
    h->preset = kDefaultPreset;
    code = wexle_platform_init(h);
  }
  if (code == 0 && h->ppi.ready != nullptr) code = h->ppi.ready(h);
  if (code < 0) {
    release_handle(h);
    if (status != nullptr) *status = code;
    return nullptr;
  }
  for (int32_t i = 0; i < h->threads; ++i) {
    h->slice_args[i].h = h;
    h->slice_args[i].core = i;
  }
  wexl_handle_seal(&h->head, WEXLE_MAGIC);
  return h;
}

// Works in three stages: integer reads, the picture read, then writes. The first switch gives a
// source pointer for the integer reads; another id falls through to the later stages, and one that
// none of them knows ends in WEXL_ERR_UNSUPPORTED.
int32_t wexle_config(wexle_ctx* h, int32_t id, void* value, int32_t* size) {
  const int32_t check = wexl_handle_check(h, WEXLE_MAGIC);
  if (check < 0) return check;
  if (value == nullptr || size == nullptr) return WEXL_ERR_BAD_ARG;
  int32_t* word = static_cast<int32_t*>(value);

  // GETs whose size word must be 4, then GETs that set it.
  const int32_t* strict = nullptr;
  const int32_t* loose = nullptr;
  switch (id) {
    case WEXLE_CFG_GET_PRESET:
      strict = &h->preset;
      break;
    case WEXLE_CFG_GET_WIDTH:
      strict = &h->w;
      break;
    case WEXLE_CFG_GET_HEIGHT:
      strict = &h->h;
      break;
    case WEXLE_CFG_GET_QP:
      strict = &h->qp;
      break;
    case WEXLE_CFG_GET_INTRA_PERIOD:
      strict = &h->intra_period;
      break;
    case WEXLE_CFG_GET_PLATFORM:
      loose = &h->platform;
      break;
    case WEXLE_CFG_GET_RC:
      loose = &h->rc_on;
      break;
    case WEXLE_CFG_GET_BITRATE:
      loose = &h->bitrate;
      break;
    case WEXLE_CFG_GET_FPS:
      loose = &h->fps;
      break;
    case WEXLE_CFG_GET_CS:
      loose = &h->cs;
      break;
    default:
      break;
  }
  if (strict != nullptr) {
    if (*size != 4) return WEXL_ERR_BAD_ARG;
    *word = *strict;
    return 0;
  }
  if (loose != nullptr) {
    *size = 4;
    *word = *loose;
    return 0;
  }
  if (id == WEXLE_CFG_GET_OUTPUT_PICTURE) {
    // Packing is put off until this read, so it has to run before out_pic is looked at.
    wexle_pack_output(h);
    vqzx_imgb* img = h->out_pic != nullptr ? h->out_pic->imgb : nullptr;
    // The caller gets a reference of its own to release. Without a picture the pointer handed back
    // is null and the call still returns 0.
    if (img != nullptr) img->addref(img);
    *static_cast<vqzx_imgb**>(value) = img;
    *size = static_cast<int32_t>(sizeof(vqzx_imgb*));
    return 0;
  }

  int32_t* target = nullptr;
  bool ok = false;
  const int32_t v = *word;
  switch (id) {
    case WEXLE_CFG_SET_PRESET:
      target = &h->preset, ok = v >= 1 && v <= 5;
      break;
    case WEXLE_CFG_SET_QP:
      target = &h->qp, ok = static_cast<uint32_t>(v) <= WEXL_MAX_QP;
      break;
    case WEXLE_CFG_SET_BITRATE:
      // No id here changes rc_on, so an encoder created without rate control refuses every
      // bitrate.
      target = &h->bitrate, ok = v > 0 && h->rc_on != 0;
      break;
    case WEXLE_CFG_SET_FPS:
      target = &h->fps, ok = v >= 1;
      break;
    case WEXLE_CFG_SET_INTRA_PERIOD:
      target = &h->intra_period, ok = v >= 0;
      break;
    case WEXLE_CFG_SET_WIDTH:
      // Bounded by the creation-time width, which sized the class map and signature tables: after
      // creation at 1280, 640 is accepted and 1281 refused.
      target = &h->w, ok = v >= 1 && v <= h->alloc_w;
      break;
    case WEXLE_CFG_SET_HEIGHT:
      target = &h->h, ok = v >= 1 && v <= h->alloc_h;
      break;
    case WEXLE_CFG_SET_CS:
      target = &h->cs, ok = true;
      break;
    default:
      return WEXL_ERR_UNSUPPORTED;
  }
  // Checked before the store, so a refused value leaves the old setting in place.
  if (*size != 4 || !ok) return WEXL_ERR_BAD_ARG;
  *target = v;
  return 0;
}

int32_t wexle_encode_header(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat) {
  const int32_t check = wexl_handle_check(h, WEXLE_MAGIC);
  if (check < 0) return check;
  if (h->ppi.enc_header == nullptr) return WEXL_ERR_NO_OPERATION;
  return h->ppi.enc_header(h, out, stat);
}

int32_t wexle_push(wexle_ctx* h, const vqzx_imgb* picture) {
  const int32_t check = wexl_handle_check(h, WEXLE_MAGIC);
  if (check < 0) return check;
  if (h->ppi.push_frm == nullptr) return WEXL_ERR_NO_OPERATION;
  return h->ppi.push_frm(h, picture);
}

int32_t wexle_encode(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat) {
  const int32_t check = wexl_handle_check(h, WEXLE_MAGIC);
  if (check < 0) return check;
  if (h->ppi.enc == nullptr) return WEXL_ERR_NO_OPERATION;
  return h->ppi.enc(h, out, stat);
}

void wexle_delete(wexle_ctx* h) {
  // A handle that fails the check is left alone: none of its slots is called and its memory is not
  // freed.
  if (wexl_handle_check(h, WEXLE_MAGIC) < 0) return;
  release_handle(h);
}

}  // extern "C"
