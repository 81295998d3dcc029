#include "enc/wexle_picture.h"

#include <android/log.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/wexl_clone.h"
#include "common/wexl_cs.h"
#include "enc/wexle_analysis.h"
#include "enc/wexle_natural.h"
#include "enc/wexle_pixel_cb.h"
#include "enc/wexle_qp.h"
#include "enc/wexle_rate_control.h"
#include "enc/wexle_slice.h"
#include "vqzx/vqzx_mem.h"

namespace {

constexpr int32_t kPad = 16;
constexpr int32_t kIpmRows = 9;

bool is_rgb_family(int32_t cs) { return cs >= 200 && cs <= 599; }

int32_t cs_index(int32_t cs) {
  for (int32_t i = 0; i < WEXL_TBL_CS_COUNT; ++i) {
    if (wexl_tbl_cs[i] == cs) return i;
  }
  return -1;
}

wexl_picbuf_param picture_param(const wexle_ctx* h, int32_t w, int32_t ht, int32_t cs,
                                int32_t pad) {
  wexl_picbuf_param p{};
  p.alloc = wexl_picbuf_alloc;
  p.free = wexl_picbuf_free;
  p.w = w;
  p.h = ht;
  p.cs = cs;
  p.pad = pad;
  p.pad2 = pad;
  p.aw = h->alloc_w;
  p.ah = h->alloc_h;
  return p;
}

// The pictures of the sequence: current and (unless all-intra) reference
// reconstructions, and for packed formats the packed output picture.
int32_t setup_pictures(wexle_ctx* h) {
  int32_t status = 0;
  h->pic_param = picture_param(h, h->w, h->h, h->alpha ? VQZX_CS_YUVA4444 : VQZX_CS_YUV444, kPad);
  h->cur_pic = wexl_picman_get_empty_pic2(h->cur_pic, &h->pic_param, &status);
  if (h->cur_pic == nullptr) return status;
  if (!h->all_intra) {
    h->ref_pic = wexl_picman_get_empty_pic2(h->ref_pic, &h->pic_param, &status);
    if (h->ref_pic == nullptr) return status;
  }
  if (h->rgb) {
    const wexl_picbuf_param p = picture_param(h, h->w, h->h, h->cs_hdr, 0);
    h->pack_out_pic = wexl_picman_get_empty_pic2(h->pack_out_pic, &p, &status);
    if (h->pack_out_pic == nullptr) return status;
    h->out_pic = h->pack_out_pic;
  } else {
    h->out_pic = h->cur_pic;
  }
  return 0;
}

int32_t setup_core(wexle_ctx* h, wexle_core* core, int32_t buf_size) {
  core->h = h;
  if (core->buf_size < buf_size) {
    std::free(core->buf);
    core->buf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(buf_size)));
    core->buf_size = core->buf != nullptr ? buf_size : 0;
    if (core->buf == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  }
  vqzx_bsw_init(&core->bs, core->buf, core->buf_size, nullptr);
  vqzx_bsw_sink(&core->bs);

  const int32_t w_cb = h->w_cb;
  core->avail_stride = w_cb + 2;
  if (core->avail_buf == nullptr) {
    core->avail_buf = static_cast<int8_t*>(std::calloc(2 * (w_cb + 2) + 1, 1));
    if (core->avail_buf == nullptr) return WEXL_ERR_NO_OPERATION;
  }
  std::memset(core->avail_buf, 0, 2 * (w_cb + 2));
  core->avail_cur = core->avail_buf + core->avail_stride + 1;

  core->ipm_stride = 4 * w_cb + 1;
  const size_t ipm_bytes = static_cast<size_t>(kIpmRows) * core->ipm_stride;
  for (int p = 0; p < 4; ++p) {
    if (core->ipm_buf[p] == nullptr) {
      core->ipm_buf[p] = static_cast<uint8_t*>(std::malloc(ipm_bytes));
      if (core->ipm_buf[p] == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
    }
    std::memset(core->ipm_buf[p], 2, ipm_bytes);
    core->ipm[p] = core->ipm_buf[p] + 5 * core->ipm_stride + 1;
  }
  if (core->mv_above == nullptr) {
    core->mv_above = static_cast<int32_t(*)[2]>(std::calloc(w_cb + 2, sizeof(int32_t[2])));
    core->mv_cur = static_cast<int32_t(*)[2]>(std::calloc(w_cb + 2, sizeof(int32_t[2])));
    if (core->mv_above == nullptr || core->mv_cur == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  }
  wexle_set_qp(core, h->qp_use);
  core->rgb = h->rgb;
  core->alpha = h->alpha;
  core->pixel_step = h->pixel_step;
  return 0;
}

void fill_sqh(wexle_ctx* h, int32_t index) {
  wexl_sqh* s = &h->sqh;
  std::memset(s, 0, sizeof(*s));
  s->reserved = static_cast<uint8_t>(h->sqh_lead);
  s->w = static_cast<uint16_t>(h->hdr_w);
  s->h = static_cast<uint16_t>(h->hdr_h);
  s->cs_idx = static_cast<uint8_t>(index);
  s->slice_rows = static_cast<uint16_t>(h->slice_rows);
  s->num_ref = static_cast<uint8_t>(h->num_ref);
  s->motion_nb = h->motion_nb;
  s->intra_only = h->all_intra;
  s->scroll = h->scroll;
  s->nat420 = h->rgb ? 0 : 1;
}

void slice_layout(wexle_ctx* h) {
  const int32_t threads = h->threads;
  if (threads >= 2) {
    const int32_t m = threads < h->h_cb ? threads : h->h_cb;
    h->slice_rows = (h->h_cb + m - 1) / m;
  } else {
    h->slice_rows = h->h_cb;
  }
  h->slices = wexl_slice_count(h->h_cb, h->slice_rows);
}

// Pictures of at least this many pixels are split into planes by all the
// workers, each a band of rows; below it waking them costs more than it saves.
constexpr int64_t kSplitSpreadPixels = 512 * 512;

// One band of rows of a split.
struct split_band {
  wexle_fn_split_packed split;
  const uint8_t* src;
  ptrdiff_t src_stride;
  int32_t w, rows, bpp;
  const uint8_t* order;
  uint8_t* dst[4];
  int32_t dst_stride[4];
};

int32_t run_split_band(void* arg) {
  const split_band* b = static_cast<const split_band*>(arg);
  b->split(b->src, b->src_stride, b->w, b->rows, b->bpp, b->order, b->dst, b->dst_stride);
  return 0;
}

// Splits the pushed packed pixels into the packed-input picture's planes,
// in bands over the workers for a large picture. The planes get the same
// bytes however the rows are shared out.
void split_packed(wexle_ctx* h, const vqzx_imgb* img, const uint8_t* src, wexl_picbuf* pic,
                  int32_t bpp, const uint8_t* plane_of_byte) {
  const wexle_fn_split_packed split =
      h->split_packed != nullptr ? h->split_packed : wexle_split_packed;
  int32_t bands = 1;
  if (h->threads >= 2 && static_cast<int64_t>(img->w) * img->h >= kSplitSpreadPixels) {
    bands = h->threads < img->h ? h->threads : img->h;
  }
  split_band band[WEXL_MAX_THREADS];
  const int32_t per_band = (img->h + bands - 1) / bands;
  for (int32_t i = 0; i < bands; ++i) {
    split_band& b = band[i];
    const int32_t y0 = i * per_band;
    const int32_t y1 = y0 + per_band < img->h ? y0 + per_band : img->h;
    b.split = split;
    b.src = src + static_cast<ptrdiff_t>(y0) * img->stride[0];
    b.src_stride = img->stride[0];
    b.w = img->w;
    b.rows = y1 > y0 ? y1 - y0 : 0;
    b.bpp = bpp;
    b.order = plane_of_byte;
    for (int p = 0; p < 4; ++p) {
      b.dst_stride[p] = pic->imgb->stride[p];
      b.dst[p] = pic->plane[p] != nullptr
                     ? pic->plane[p] + static_cast<ptrdiff_t>(y0) * pic->imgb->stride[p]
                     : nullptr;
    }
  }
  wexl_pool* pool = &h->pool;
  bool posted[WEXL_MAX_THREADS] = {};
  for (int32_t i = 1; i < bands; ++i) {
    posted[i] = pool->table.run(pool->worker[i], run_split_band, &band[i]) >= 0;
  }
  run_split_band(&band[0]);
  for (int32_t i = 1; i < bands; ++i) {
    int32_t result = 0;
    // A band no worker took, or whose worker failed, is split here.
    if (!posted[i] || pool->table.wait(pool->worker[i], &result) < 0) run_split_band(&band[i]);
  }
}

int32_t append_unit(wexle_ctx* h, vqzx_bitbuf* out, wexle_core* core, int32_t slice,
                    int32_t* total) {
  // A job the pool did not run leaves no unit of this slice behind.
  if (core->coded_slice != slice) return WEXL_ERR_THREAD;
  const int32_t len = vqzx_bsw_bytes(&core->bs);
  if (len < 0 || static_cast<int64_t>(*total) + len > out->bsize) return WEXL_ERR_BS_END;
  std::memcpy(static_cast<uint8_t*>(out->addr) + *total, core->buf, static_cast<size_t>(len));
  h->slice_sizes[slice] = len;
  *total += len;
  return 0;
}

// One round of slices: workers 1 .. threads-1 are posted their slices, the
// calling thread codes slice 0's share, then the workers are waited for in
// order; results[i] receives thread i's slice status. Returns the first
// negative status of the pool's run callback (posting stops there and the
// calling thread codes nothing), else the first negative one of its wait
// callback, else 0. Every call that was posted is waited for, so no worker
// is left running once the round ends.
int32_t run_round(wexle_ctx* h, int32_t threads, void* const* args, int32_t* results) {
  wexl_pool* pool = &h->pool;
  int32_t status = 0;
  int32_t posted = 1;
  for (; posted < threads; ++posted) {
    const int32_t r = pool->table.run(pool->worker[posted], wexle_mt_enc_slice, args[posted]);
    if (r < 0) {
      status = r;
      break;
    }
  }
  if (status == 0) results[0] = wexle_mt_enc_slice(args[0]);
  for (int32_t i = 1; i < posted; ++i) {
    const int32_t r = pool->table.wait(pool->worker[i], &results[i]);
    if (r < 0 && status == 0) status = r;
  }
  return status;
}

// Encodes the slices in rounds over the workers and appends their units in
// slice order; the first failure ends it.
int32_t run_slices(wexle_ctx* h, vqzx_bitbuf* out, int32_t* total_out) {
  const int32_t threads = h->threads;
  int32_t& total = *total_out;
  const int32_t slices = h->slices;
  int32_t s = 0;
  if (threads >= 2) {
    void* args[WEXL_MAX_THREADS];
    for (int32_t i = 0; i < threads; ++i) {
      h->slice_args[i].h = h;
      h->slice_args[i].core = i;
      h->slice_args[i].threads = threads;
      args[i] = &h->slice_args[i];
    }
    const int32_t full = slices - slices % threads;
    for (; s < full; s += threads) {
      for (int32_t i = 0; i < threads; ++i) {
        h->slice_args[i].slice = s + i;
        h->cores[i].coded_slice = -1;
      }
      int32_t results[WEXL_MAX_THREADS] = {};
      const int32_t pool_status = run_round(h, threads, args, results);
      if (pool_status < 0) return pool_status;
      for (int32_t i = 0; i < threads; ++i) {
        if (results[i] < 0) return results[i];
      }
      for (int32_t i = 0; i < threads; ++i) {
        const int32_t status = append_unit(h, out, &h->cores[i], s + i, &total);
        if (status < 0) return status;
      }
    }
  }
  for (; s < slices; ++s) {
    int32_t status = wexle_encode_slice(h, s, 0);
    if (status < 0) return status;
    status = append_unit(h, out, &h->cores[0], s, &total);
    if (status < 0) return status;
  }

  return 0;
}

}  // namespace

uint32_t ceiling_log2(uint32_t n) {
  if (n <= 1) return 0;
  uint32_t k = 0;
  for (uint32_t v = n - 1; v != 0; v >>= 1) ++k;
  return k;
}

int32_t wexle_picbuf_get_inbuf(wexle_ctx* h, vqzx_imgb** img) {
  if (h == nullptr || img == nullptr) return WEXL_ERR_BAD_ARG;
  vqzx_imgb_pair align[4];
  for (auto& a : align) a = {16, 16};
  int32_t status = 0;
  *img =
      vqzx_imgb_create(h->hdr_w, h->hdr_h, h->cs_hdr, 1, align, nullptr, nullptr, nullptr, &status);
  return *img != nullptr ? 0 : WEXL_ERR_IMAGE_BUFFER;
}

int32_t wexle_enc_header(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat) {
  if (out == nullptr || out->addr == nullptr || out->bsize < 1) return WEXL_ERR_BAD_ARG;
  vqzx_bsw_init(&h->bs, static_cast<uint8_t*>(out->addr), out->bsize, nullptr);
  // Tables are sized at creation; a larger picture cannot be coded.
  if (h->w < 1 || h->h < 1 || h->w > h->alloc_w || h->h > h->alloc_h) return WEXL_ERR_BAD_ARG;
  // Reference tables exist only for the creation-time class of intra period.
  if ((h->intra_period == 1) != (h->all_intra_alloc != 0)) return WEXL_ERR_BAD_ARG;
  // Rate control averages over a group of pictures that its quantiser-step
  // history must cover, and divides by what is left of the group of the
  // intra period its state was made for.
  if (h->rc_on != 0 && (h->intra_period < 1 || h->intra_period > WEXLE_RC_MAX_INTRA_PERIOD ||
                        (h->rc != nullptr && h->intra_period > h->rc->intra_period))) {
    return WEXL_ERR_BAD_ARG;
  }
  const int32_t index = cs_index(h->cs);
  if (index < 0) return WEXL_ERR_COLOUR_SPACE;
  // The pictures may be reshaped below; the output picture keeps the last
  // picture's reconstruction as it always has.
  wexle_pack_output(h);

  int32_t result = 0;
  if (h->w != h->hdr_w || h->h != h->hdr_h || h->cs != h->cs_hdr) {
    wexle_free_cores(h->cores, h->threads);
    h->hdr_w = h->w;
    h->hdr_h = h->h;
    h->w_cb = wexl_cb_count(h->w);
    h->h_cb = wexl_cb_count(h->h);
    h->cs_hdr = h->cs;
    result = WEXL_NOTICE_SEQ_CHANGED;
  }

  h->fps_f = static_cast<double>(h->fps);
  h->alpha = wexl_cs_has_alpha(h->cs_hdr);
  h->preset_hdr = h->preset;
  h->intra_period_hdr = h->intra_period;
  h->all_intra = h->intra_period == 1;
  h->rgb = is_rgb_family(h->cs_hdr);
  h->pic_count = 0;
  h->pixel_step = h->qp == 0 ? 0 : 2;
  h->preset_lo = h->preset <= 3;
  h->preset_hi = h->preset >= 4;
  wexle_pintra_set_complexity(h);
  wexle_pinter_set_complexity(h);
  slice_layout(h);
  h->qp_use = h->qp;
  h->rc_hdr = h->rc_on;
  for (auto& f : h->trial_on) f = 1;
  if (h->rc_hdr != 0) {
    h->bitrate_hdr = h->bitrate;
    h->fps_hdr = h->fps;
    if (init_rate_control(h) < 0) return WEXL_ERR_OUT_OF_MEMORY;
  }
  h->num_ref = h->all_intra ? 0 : 5;

  int32_t status = setup_pictures(h);
  for (int32_t i = 0; status == 0 && i < h->threads; ++i) {
    status = setup_core(h, &h->cores[i], out->bsize);
  }
  if (status < 0) {
    wexle_free_ctx(h);
    return status;
  }
  h->ppi.pred_pixel = h->qp == 0 ? wexle_pred_pixel_lossless : wexle_pred_pixel_quant;
  // The decoder greys its reference slots at every sequence header; the
  // candidates kept here must start from the same state or later copies drift.
  wexle_reset_ref_lists(h);

  fill_sqh(h, index);
  if (wexle_eco_sqh(&h->bs, &h->sqh) < 0 || vqzx_bsw_deinit(&h->bs) < 0) return WEXL_ERR_BS_END;
  h->last_bytes = vqzx_bsw_bytes(&h->bs);

  if (stat == nullptr) {
    __android_log_print(ANDROID_LOG_VERBOSE, "", "fail to write stat info\n");
    return WEXL_ERR_BAD_ARG;
  }
  std::memset(stat, 0, sizeof(*stat));
  stat->bytes = h->last_bytes;
  stat->version = 2;
  stat->slices = h->slices;
  return result;
}

int32_t wexle_push_frm(wexle_ctx* h, const vqzx_imgb* img) {
  if (img == nullptr) return WEXL_ERR_BAD_ARG;
  if (img->w <= 0 || img->h <= 0) return WEXL_ERR_BAD_ARG;
  const int32_t cs = img->cs;
  h->pushed = 0;
  if (is_rgb_family(cs)) {
    int bpp = 0;
    const uint8_t* plane_of_byte = nullptr;
    if (!wexl_packed_order(cs, &bpp, &plane_of_byte)) return WEXL_ERR_COLOUR_SPACE;
    if (img->plane[0] == nullptr || img->x < 0 || img->y < 0 ||
        static_cast<int64_t>(img->x) + static_cast<int64_t>(img->w) * bpp > img->stride[0]) {
      return WEXL_ERR_BAD_ARG;
    }
    h->w = img->w;
    h->h = img->h;
    h->cs = cs;
    int32_t status = 0;
    const int32_t plane_cs = wexl_cs_has_alpha(cs) ? VQZX_CS_YUVA4444 : VQZX_CS_YUV444;
    const wexl_picbuf_param p = picture_param(h, img->w, img->h, plane_cs, 0);
    h->pack_in_pic = wexl_picman_get_empty_pic2(h->pack_in_pic, &p, &status);
    if (h->pack_in_pic == nullptr) return status;
    const uint8_t* src = img->plane[0] + img->x + static_cast<ptrdiff_t>(img->y) * img->stride[0];
    split_packed(h, img, src, h->pack_in_pic, bpp, plane_of_byte);
    h->in_pic = h->pack_in_pic;
    for (int i = 0; i < 4; ++i) h->in_stride[i] = h->pack_in_pic->imgb->stride[i];
  } else if (cs == VQZX_CS_YUV444 || cs == VQZX_CS_YUVA4444) {
    const int planes = cs == VQZX_CS_YUVA4444 ? 4 : 3;
    if (img->w > h->alloc_w || img->h > h->alloc_h) return WEXL_ERR_BAD_ARG;
    for (int i = 0; i < planes; ++i) {
      if (img->plane[i] == nullptr || img->stride[i] < img->w) return WEXL_ERR_BAD_ARG;
    }
    h->w = img->w;
    h->h = img->h;
    h->cs = cs;
    wexl_picbuf* pic = &h->in_planar;
    std::memset(pic, 0, sizeof(*pic));
    for (int i = 0; i < planes; ++i) {
      pic->base[i] = img->base[i];
      pic->plane[i] = img->plane[i];
      h->in_stride[i] = img->stride[i];
    }
    pic->stride = img->stride[0];
    pic->stride_c = img->stride[1];
    pic->w = pic->w2 = img->w;
    pic->h = pic->h2 = img->h;
    pic->imgb = const_cast<vqzx_imgb*>(img);
    h->in_pic = pic;
  } else {
    return WEXL_ERR_COLOUR_SPACE;
  }
  h->push_w = img->w;
  h->push_h = img->h;
  h->push_cs = cs;
  h->pushed = 1;
  return 0;
}

int32_t wexle_enc(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat) {
  if (out == nullptr || out->addr == nullptr || out->bsize < 1 || stat == nullptr) {
    return WEXL_ERR_BAD_ARG;
  }
  // The array is the encoder's own; anything else in the record is not freed.
  if (stat->slice_sizes != nullptr && stat->slice_sizes == h->slice_sizes) {
    std::free(h->slice_sizes);
    h->slice_sizes = nullptr;
    stat->slice_sizes = nullptr;
  }
  if (h->slices < 1 || h->cores == nullptr || h->cores[0].buf == nullptr) return WEXL_ERR_BAD_ARG;
  stat->bytes = 0;
  std::free(h->slice_sizes);
  h->slice_sizes = static_cast<int32_t*>(std::calloc(h->slices, sizeof(int32_t)));
  if (h->slice_sizes == nullptr) return WEXL_ERR_OUT_OF_MEMORY;
  stat->slice_sizes = h->slice_sizes;
  const int32_t status =
      h->ppi.enc_pic != nullptr ? h->ppi.enc_pic(h, out, stat) : WEXL_ERR_NO_OPERATION;
  if (status < 0) return status;
  std::free(h->slice_sizes);
  h->slice_sizes = nullptr;
  stat->slice_sizes = nullptr;
  return status;
}

void wexle_pack_output(wexle_ctx* h) {
  wexl_picbuf* src = h->pack_out_pending;
  if (src == nullptr) return;
  h->pack_out_pending = nullptr;
  wexl_picbuf* dst = h->pack_out_pic;
  if (dst == nullptr) return;
  wexl_clone_to_rgbgr888pack_c(h->hdr_w, h->hdr_h, src->plane, src->stride, dst->imgb->plane[0],
                               dst->imgb->stride[0], h->cs_hdr);
}

int32_t wexle_mt_enc_slice(void* arg) {
  const wexle_slice_arg* a = static_cast<const wexle_slice_arg*>(arg);
  return wexle_encode_slice(a->h, a->slice, a->core);
}

int32_t wexle_enc_pic(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat) {
  // A picture must have been pushed for the sequence the last header set up.
  if (!h->pushed || h->in_pic == nullptr || h->push_w != h->hdr_w || h->push_h != h->hdr_h ||
      h->push_cs != h->cs_hdr || h->cur_pic == nullptr) {
    return WEXL_ERR_BAD_ARG;
  }
  h->pushed = 0;

  if (h->pic_count == 0 || h->intra_period_hdr == 1) {
    h->pic_type = WEXLE_PIC_I;
  } else if (h->intra_period_hdr == 0) {
    h->pic_type = WEXLE_PIC_P;
  } else {
    h->pic_type = h->pic_count % h->intra_period_hdr == 0 ? WEXLE_PIC_I : WEXLE_PIC_P;
  }
  if (h->pic_type == WEXLE_PIC_I) h->pic_count = 0;

  if (h->rc_hdr != 0 && !h->all_intra) {
    h->qp_use = rate_control(static_cast<int64_t>(h->last_bytes) * 8, h);
  }
  const int32_t qp = h->qp_use;
  const int32_t base = h->all_intra ? 17 : 27;
  int32_t edge = 50 + 5 * (qp - base);
  h->edge_th = edge < 50 ? 50 : (edge > 200 ? 200 : edge);
  h->qp2 = qp > h->qp2_knee ? qp - (qp - 22) / 2 : qp;

  const int32_t threads = h->threads;
  for (int32_t i = 0; i < threads; ++i) {
    wexle_core* core = &h->cores[i];
    wexle_set_qp(core, qp);
    core->rgb = h->rgb;
    core->alpha = h->alpha;
    core->pixel_step = h->pixel_step;
    core->avail_cur = core->avail_buf + core->avail_stride + 1;
    core->pic_type = h->pic_type;
    core->si.pic_type = h->pic_type;
  }

  vqzx_bsw_init(&h->bs, static_cast<uint8_t*>(out->addr), out->bsize, nullptr);
  int32_t total = 0;
  const int32_t status = run_slices(h, out, &total);
  if (status < 0) {
    // The reference lists already hold this picture's CBs, which the decoder
    // never sees: the next picture starts afresh as an intra picture.
    h->pic_count = 0;
    // A reconstruction still to be packed may have been overwritten in part.
    if (h->pack_out_pending == h->cur_pic) h->pack_out_pending = nullptr;
    return status;
  }
  const int32_t slices = h->slices;

  // The reconstruction is packed for the output picture only when it is read.
  h->pack_out_pending = h->rgb ? h->cur_pic : nullptr;
  make_ref_hash_table(h);
  if (!h->all_intra) {
    h->pic_count += 1;
    wexl_picbuf* t = h->cur_pic;
    h->cur_pic = h->ref_pic;
    h->ref_pic = t;
    if (!h->rgb) h->out_pic = h->ref_pic;
  }

  h->last_bytes = total;
  stat->bytes = total;
  stat->pic_count = h->pic_count;
  stat->version = 2;
  stat->pic_type = h->pic_type == WEXLE_PIC_I ? 1 : 2;
  stat->qp = qp;
  stat->slices = slices;
  return 0;
}
