#include "enc/wexle_slice.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "common/wexl_boundary.h"
#include "common/wexl_intra.h"
#include "enc/wexle_analysis.h"
#include "enc/wexle_motion.h"
#include "enc/wexle_natural.h"
#include "enc/wexle_pixel_cb.h"
#include "enc/wexle_qp.h"

namespace {

uint8_t* plane_at(const wexl_picbuf* pic, int32_t p, int32_t px, int32_t py) {
  return pic->plane[p] + static_cast<ptrdiff_t>(py) * pic->imgb->stride[p] + px;
}

int32_t plane_stride(const wexl_picbuf* pic, int32_t p) { return pic->imgb->stride[p]; }

// Copies the CB's samples of one input plane; a CB that reaches past the
// picture's right or bottom edge repeats the edge samples.
void copy_source(const wexle_ctx* h, int32_t p, int32_t px, int32_t py, uint8_t* dst) {
  const uint8_t* base = h->in_pic->plane[p];
  const int32_t stride = h->in_stride[p];
  const int32_t w = h->hdr_w;
  const int32_t ht = h->hdr_h;
  if (px + 16 <= w && py + 16 <= ht) {
    h->ppi.cpy_cb(base + static_cast<ptrdiff_t>(py) * stride + px, dst, stride, 16);
    return;
  }
  for (int32_t r = 0; r < 16; ++r) {
    const int32_t sy = py + r < ht ? py + r : ht - 1;
    const uint8_t* row = base + static_cast<ptrdiff_t>(sy) * stride;
    for (int32_t c = 0; c < 16; ++c) {
      const int32_t sx = px + c < w ? px + c : w - 1;
      dst[r * 16 + c] = row[sx];
    }
  }
}

void copy_block(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride) {
  for (int r = 0; r < 16; ++r) {
    std::memcpy(dst + static_cast<ptrdiff_t>(r) * dst_stride,
                src + static_cast<ptrdiff_t>(r) * src_stride, 16);
  }
}

void gather_boundaries(wexle_ctx* h, wexle_core* core) {
  if (core->bnd_done) return;
  for (int32_t p = 0; p < 3; ++p) {
    wexl_read_boundary(core->upper[p], core->left[p], h->cur_pic->plane[p], core->x, core->y,
                       plane_stride(h->cur_pic, p), core->first_row);
  }
  wexle_set_cb_boundary(core, core->x, core->y, core->first_row);
  core->bnd_done = 1;
}

void position_cb(wexle_ctx* h, wexle_core* core, int32_t x, int32_t r) {
  core->x = x;
  core->y = r;
  core->px = 16 * x;
  core->py = 16 * r;
  core->first_row = r == core->first_cb_row;
  core->bnd_done = 0;
  core->ycocg_done = 0;
  core->best_sad = 0xFFFFFFFFu;
  core->avail_cur[x] = h->motion_nb ? 0 : 1;
}

// The copy kind of a skip_ext CB (the skip_ext bit is written).
void write_copy_kind(wexle_ctx* h, wexle_core* core, int32_t x) {
  wexle_skip_info* si = &core->si;
  vqzx_bsw* bs = &core->bs;
  if (core->pic_type == WEXLE_PIC_I) {
    si->ref_hit = 0;
    si->not_scroll = 1;
    core->avail_cur[x] = 1;
    vqzx_bsw_write1(bs, si->copy_above);
    if (!si->copy_above) {
      vqzx_bsw_write_se(bs, si->copy_left ? 1 : si->bv_x);
      vqzx_bsw_write_ue(bs, si->copy_left ? 0u : static_cast<uint32_t>(si->bv_y));
    }
    return;
  }
  if (h->num_ref > 1) {
    vqzx_bsw_write1(bs, si->ref_hit);
    if (si->ref_hit) {
      vqzx_bsw_write_ue(bs, static_cast<uint32_t>(si->ref_pos - 1));
      return;
    }
  } else {
    si->ref_hit = 0;
  }
  if (h->scroll) {
    vqzx_bsw_write1(bs, si->not_scroll);
    if (!si->not_scroll) {
      vqzx_bsw_write_se(bs, si->scroll);
      return;
    }
  } else {
    si->not_scroll = 1;
  }
  core->avail_cur[x] = 1;
  vqzx_bsw_write1(bs, si->copy_left);
  if (si->copy_left) return;
  vqzx_bsw_write1(bs, si->copy_above);
  if (!si->copy_above) {
    vqzx_bsw_write_se(bs, si->bv_x);
    vqzx_bsw_write_ue(bs, static_cast<uint32_t>(si->bv_y));
  }
}

void place_pred_pixel_heads(wexle_core* core) {
  for (int p = 0; p < 3; ++p) std::memcpy(core->rec[p] - 16, core->upper[p] + 1, 16);
}

// The intra trial of an I picture (presets 4 and 5): the pixel trial, then
// the CB coded as an intra natural block at the slice QP, kept when it beats
// the best pixel mode by the trial's weights; sets core->family.
int32_t intra_trial(wexle_ctx* h, wexle_core* core) {
  wexle_pixel_best pixel;
  const int32_t status = wexle_pixel_trial(h, core, &pixel);
  if (status < 0) return status;
  core->qp_flag = 0;
  wexle_set_qp(core, h->qp_use);
  const int64_t bits_n = wexle_natural_trial(h, core, WEXLE_PRED_INTRA);
  const int64_t d_n = cb_ssd(core);
  const bool natural = wexle_intra_picks_natural(bits_n, d_n, pixel, h->qp_use, h->pixel_step);
  core->family = natural ? WEXLE_FAMILY_PRED_BLOCK : pixel.family;
  return 0;
}

// Chooses the family of a coded colour CB: the class decides (presets 1..3),
// or size trials do (presets 4..5).
int32_t choose_family(wexle_ctx* h, wexle_core* core, int32_t x, int32_t r) {
  if (h->preset_lo) {
    if (core->si.left_refused) {
      h->cb_class_map[r * h->w_cb + x] = 4;
      core->si.left_refused = 0;
      core->family = WEXLE_FAMILY_PCM_IDX;
      return 0;
    }
    const int32_t cls = mode_decision_block(h, core, x, r);
    gather_boundaries(h, core);
    return wexle_family_of_class(h, core, x, r, cls);
  }
  gather_boundaries(h, core);
  if (core->pic_type == WEXLE_PIC_P) {
    return wexle_decide_cb_mode(h, x, r, core->first_row, core->index);
  }
  return intra_trial(h, core);
}

void code_raw(wexle_core* core, int32_t planes_from, int32_t planes_to) {
  vqzx_bsw* bs = &core->bs;
  vqzx_bsw_write(bs, WEXLE_FAMILY_RAW, 2);
  vqzx_bsw_sink(bs);
  for (int32_t p = planes_from; p < planes_to; ++p) {
    encode_raw(bs, core->src[p]);
    std::memcpy(core->rec[p], core->src[p], 256);
  }
}

// The most bits a natural CB of the pass may take: what the same CB costs
// stored raw.
int64_t natural_bit_bound(const wexle_core* core) {
  return 2 + 7 + (core->pass == WEXL_PASS_ALPHA ? 1 : 3) * 256 * 8;
}

// An intra natural CB: family code, prediction type (P pictures), QP flag,
// then the natural coder, which sets its own intra modes. A block that came
// out larger than its raw bytes (noise coded losslessly) is stored raw
// instead, which keeps every CB within the slice buffer's bound; so is a CB
// whose search slot is empty.
void code_natural_intra(wexle_ctx* h, wexle_core* core, int32_t x) {
  vqzx_bsw* bs = &core->bs;
  const vqzx_bsw start = *bs;
  core->pred_type = WEXLE_PRED_INTRA;
  vqzx_bsw_write(bs, WEXLE_FAMILY_PRED_BLOCK, 2);
  if (core->pic_type == WEXLE_PIC_P) vqzx_bsw_write(bs, WEXLE_PRED_INTRA, 2);
  if (core->pass == WEXL_PASS_COLOUR) vqzx_bsw_write1(bs, core->qp_flag);
  const int32_t status = wexle_encode_cb_natural(h, core);
  if (status == 0 && bs->err == 0 &&
      vqzx_bsw_bit_pos(bs) - vqzx_bsw_bit_pos(&start) <= natural_bit_bound(core)) {
    return;
  }
  *bs = start;
  core->family = WEXLE_FAMILY_RAW;
  if (core->pass == WEXL_PASS_ALPHA) {
    code_raw(core, 3, 4);
  } else {
    code_raw(core, 0, 3);
  }
  wexle_set_ipm_dc(core, x);
}

// An inter natural CB at the vector in core->mv: family code, prediction
// type 2, QP flag (colour pass), then the inter coder. False when it did not
// fit its raw size or the writer.
bool code_natural_inter(wexle_ctx* h, wexle_core* core) {
  vqzx_bsw* bs = &core->bs;
  const vqzx_bsw start = *bs;
  core->pred_type = WEXLE_PRED_INTER;
  vqzx_bsw_write(bs, WEXLE_FAMILY_PRED_BLOCK, 2);
  vqzx_bsw_write(bs, WEXLE_PRED_INTER, 2);
  if (core->pass == WEXL_PASS_COLOUR) vqzx_bsw_write1(bs, core->qp_flag);
  const int32_t status = wexle_encode_cb_inter(h, core);
  return status == 0 && bs->err == 0 &&
         vqzx_bsw_bit_pos(bs) - vqzx_bsw_bit_pos(&start) <= natural_bit_bound(core);
}

// A natural skip: family code and prediction type 0, nothing more; the
// reference blocks at the predicted vector are the reconstruction.
void code_natural_skip(wexle_ctx* h, wexle_core* core) {
  core->pred_type = WEXLE_PRED_NAT_SKIP;
  vqzx_bsw_write(&core->bs, WEXLE_FAMILY_PRED_BLOCK, 2);
  vqzx_bsw_write(&core->bs, WEXLE_PRED_NAT_SKIP, 2);
  wexle_encode_nat_skip(h, core);
}

// The prediction type of a natural CB of an inter picture: the trials of
// presets 4 and 5 have chosen it for a colour CB and left the searched
// vector; otherwise the prediction-block decision chooses, and an inter CB
// runs the motion search of the pass from what the decision left.
uint8_t natural_type(wexle_ctx* h, wexle_core* core) {
  const bool alpha = core->pass == WEXL_PASS_ALPHA;
  if (!alpha && h->preset_hi) return core->pred_type;
  const int32_t type = alpha ? mode_decision_pred_blk_a(core, h->ref_pic)
                             : mode_decision_pred_blk(core, h->ref_pic);
  if (type == WEXLE_PRED_INTER) {
    const wexle_fn_me search = h->ppi.me[alpha ? 1 : 0];
    if (search == nullptr) return WEXLE_PRED_INTRA;
    search(core, h->ref_pic);
  }
  return static_cast<uint8_t>(type);
}

// A natural CB of either pass (boundaries gathered). In inter pictures the
// CB is a natural skip, intra or inter by its prediction type; an inter CB
// larger than its raw size is coded intra instead. Intra CBs and raw
// fall-backs offer their samples to later intra neighbours, natural skips
// and inter CBs their vector.
void code_natural(wexle_ctx* h, wexle_core* core, int32_t x) {
  if (core->pic_type == WEXLE_PIC_P) {
    const uint8_t type = natural_type(h, core);
    if (type == WEXLE_PRED_NAT_SKIP) {
      code_natural_skip(h, core);
      core->mv_cur[x + 1][0] = core->mv[0];
      core->mv_cur[x + 1][1] = core->mv[1];
      wexle_set_ipm_dc(core, x);
      return;
    }
    if (type == WEXLE_PRED_INTER) {
      const vqzx_bsw start = core->bs;
      if (code_natural_inter(h, core)) {
        core->mv_cur[x + 1][0] = core->mv[0];
        core->mv_cur[x + 1][1] = core->mv[1];
        wexle_set_ipm_dc(core, x);
        return;
      }
      core->bs = start;
      core->family = WEXLE_FAMILY_PRED_BLOCK;
    }
  }
  code_natural_intra(h, core, x);
  core->mv_cur[x + 1][0] = 0;
  core->mv_cur[x + 1][1] = 0;
  core->avail_cur[x] = 1;
}

int32_t code_colour_cb(wexle_ctx* h, wexle_core* core, int32_t x, int32_t r) {
  int32_t status = choose_family(h, core, x, r);
  if (status < 0) return status;
  core->chroma_half = 0;
  switch (core->family) {
    case WEXLE_FAMILY_PRED_PIXEL:
      gather_boundaries(h, core);
      place_pred_pixel_heads(core);
      status = wexle_encode_cb_pixel(h, core);
      break;
    case WEXLE_FAMILY_PCM_IDX:
      status = wexle_encode_cb_pixel(h, core);
      break;
    case WEXLE_FAMILY_PRED_BLOCK:
      gather_boundaries(h, core);
      code_natural(h, core, x);
      return 0;
    default:
      core->family = WEXLE_FAMILY_RAW;
      code_raw(core, 0, 3);
      break;
  }
  if (status < 0) return status;
  core->avail_cur[x] = 1;
  wexle_set_ipm_dc(core, x);
  return 0;
}

int32_t colour_pass(wexle_ctx* h, wexle_core* core) {
  core->pass = WEXL_PASS_COLOUR;
  vqzx_bsw* bs = &core->bs;
  for (int32_t r = core->first_cb_row; r < core->end_cb_row; ++r) {
    for (int32_t x = 0; x < h->w_cb; ++x) {
      position_cb(h, core, x, r);
      core->no_rewind = h->preset_hi;
      core->n_coded += 1;
      for (int32_t p = 0; p < 3; ++p) copy_source(h, p, core->px, core->py, core->src[p]);
      get_skip_info_block(core, h, x, r);
      wexle_skip_info* si = &core->si;
      vqzx_bsw_write1(bs, si->skip);
      if (si->skip) {
        core->n_skipped += 1;
        if (core->pic_type == WEXLE_PIC_I) core->avail_cur[x] = 1;
        wexle_set_ipm_dc(core, x);
      } else {
        vqzx_bsw_write1(bs, si->skip_ext);
        if (si->skip_ext) {
          write_copy_kind(h, core, x);
          wexle_set_ipm_dc(core, x);
        } else {
          const int32_t status = code_colour_cb(h, core, x, r);
          if (status < 0) return status;
        }
      }
      if (!h->all_intra) update_cb_ref_list(h, core, x, r);
      store_cb_samples(h, core, x, r);
      if (x == h->w_cb - 1) wexle_set_mmap(h, core);
    }
  }
  return 0;
}

// Writes the alpha CB's final samples into the picture and, where the
// position's reference list keeps them, into its front candidate.
void store_alpha_samples(wexle_ctx* h, wexle_core* core, int32_t x, int32_t r) {
  const wexle_skip_info* si = &core->si;
  const int32_t stride = plane_stride(h->cur_pic, 3);
  uint8_t* dst = plane_at(h->cur_pic, 3, 16 * x, 16 * r);
  uint8_t* front = nullptr;
  if (!h->all_intra) {
    wexle_cb_ref_entry* e = &h->ref_entries[r][x];
    front = e->cand[e->order_a[0]].samples[3];
  }
  const bool p_pic = core->pic_type == WEXLE_PIC_P;
  uint8_t block[256];
  const uint8_t* src = nullptr;
  int32_t src_stride = 16;
  bool keep = false;
  if (si->skip) {
    if (p_pic) {
      src = front;
    } else {
      src = x > 0 ? dst - 16 : dst - static_cast<ptrdiff_t>(16) * stride;
      src_stride = stride;
      keep = true;
    }
  } else if (si->skip_ext) {
    if (p_pic && si->ref_hit) {
      src = front;
    } else if (p_pic && !si->not_scroll) {
      src = plane_at(h->ref_pic, 3, 16 * x, 16 * r - si->scroll);
      src_stride = plane_stride(h->ref_pic, 3);
      keep = true;
    } else {
      int32_t bx = si->bv_x, by = si->bv_y;
      if (si->copy_left) bx = 1, by = 0;
      if (si->copy_above) bx = 0, by = 1;
      src = plane_at(h->cur_pic, 3, 16 * (x - bx), 16 * (r - by));
      src_stride = stride;
      keep = true;
    }
  } else {
    src = core->rec[3];
    keep = true;
  }
  if (src == nullptr) return;
  copy_block(src, src_stride, block, 16);
  if (keep && front != nullptr) std::memcpy(front, block, 256);
  copy_block(block, 16, dst, stride);
}

int32_t alpha_pass(wexle_ctx* h, wexle_core* core, int32_t slice, int32_t thread) {
  init_slice_enc_alpha(h, slice, thread);
  core->pass = WEXL_PASS_ALPHA;
  vqzx_bsw* bs = &core->bs;
  for (int32_t r = core->first_cb_row; r < core->end_cb_row; ++r) {
    for (int32_t x = 0; x < h->w_cb; ++x) {
      position_cb(h, core, x, r);
      core->no_rewind = 0;
      core->n_coded_a += 1;
      copy_source(h, 3, core->px, core->py, core->src[3]);
      get_skip_info_block_alpha(core, h, x, r);
      wexle_skip_info* si = &core->si;
      vqzx_bsw_write1(bs, si->skip);
      if (si->skip) {
        core->n_skipped_a += 1;
        if (core->pic_type == WEXLE_PIC_I) core->avail_cur[x] = 1;
      } else {
        vqzx_bsw_write1(bs, si->skip_ext);
        if (si->skip_ext) {
          write_copy_kind(h, core, x);
        } else {
          // Alpha CBs are natural blocks at QP 0, lossless; the colour
          // pass's QP is taken up again by its next natural CB.
          core->family = WEXLE_FAMILY_PRED_BLOCK;
          wexle_set_qp(core, 0);
          wexl_read_boundary(core->upper[3], core->left[3], h->cur_pic->plane[3], x, r,
                             plane_stride(h->cur_pic, 3), core->first_row);
          wexle_set_cb_boundary_alpha(core, x, r, core->first_row);
          code_natural(h, core, x);
        }
      }
      if (si->skip || si->skip_ext) wexle_set_ipm_dc(core, x);
      if (!h->all_intra) update_cb_ref_list(h, core, x, r);
      store_alpha_samples(h, core, x, r);
      if (x == h->w_cb - 1) wexle_set_mmap_alpha(h, core);
    }
  }
  return 0;
}

void fill_slice_header(const wexle_ctx* h, wexle_core* core, int32_t slice, uint8_t copy) {
  wexl_sh* sh = &core->sh;
  sh->pic_type = core->pic_type;
  sh->reserved = static_cast<uint8_t>(h->pic_count & 0xFF);
  sh->pixel_step = static_cast<uint8_t>(h->pixel_step);
  sh->qp = static_cast<uint8_t>(h->qp_use);
  sh->qp2 = static_cast<uint8_t>(h->qp2);
  sh->dqp_offset = static_cast<uint8_t>(h->dqp_offset);
  sh->slice_idx = static_cast<uint16_t>(slice);
  sh->copy = copy;
}

}  // namespace

int64_t wexle_natural_trial(wexle_ctx* h, wexle_core* core, uint8_t type) {
  const vqzx_bsw saved = core->bs;
  const uint8_t family = core->family;
  core->family = WEXLE_FAMILY_PRED_BLOCK;
  bool fits;
  if (type == WEXLE_PRED_INTER) {
    fits = code_natural_inter(h, core);
  } else {
    code_natural_intra(h, core, core->x);
    fits = core->bs.err == 0 && core->family == WEXLE_FAMILY_PRED_BLOCK;
  }
  const int64_t bits = vqzx_bsw_bit_pos(&core->bs) - vqzx_bsw_bit_pos(&saved);
  core->bs = saved;
  core->family = family;
  return fits ? bits : -1;
}

void wexle_set_ipm_dc(wexle_core* core, int32_t x) {
  wexl_fn_set_ipm[core->pass == WEXL_PASS_ALPHA ? 1 : 0](core->ipm, core->ipm_stride, 4 * x,
                                                         core->rgb);
}

void init_slice_enc_alpha(wexle_ctx* h, int32_t slice, int32_t thread) {
  wexle_core* core = &h->cores[thread];
  core->first_cb_row = slice * h->slice_rows;
  core->n_coded_a = 0;
  core->n_skipped_a = 0;
  core->si.left_check = 1;
  core->si.left_refused = 0;
  if (core->ipm[3] != nullptr) {
    std::memset(core->ipm[3] - 4 * core->ipm_stride - 1, 2, 4 * core->ipm_stride);
  }
  std::memset(core->avail_cur - 1, 0, h->w_cb + 2);
}

int32_t wexle_encode_slice(wexle_ctx* h, int32_t slice, int32_t thread) {
  wexle_core* core = &h->cores[thread];
  core->coded_slice = -1;
  vqzx_bsw_init(&core->bs, core->buf, core->buf_size, nullptr);
  core->bs_slice = core->bs;

  core->first_cb_row = slice * h->slice_rows;
  const int32_t end = core->first_cb_row + h->slice_rows;
  core->end_cb_row = end < h->h_cb ? end : h->h_cb;
  core->n_coded = core->n_skipped = core->n_coded_a = core->n_skipped_a = 0;
  core->si.left_check = 1;
  core->si.left_refused = 0;
  core->pass = WEXL_PASS_COLOUR;
  core->hist.size = 0;
  core->hist.width = 0;
  core->hist.valid = 0;
  // One core may code several slices of a picture: every slice starts from
  // the picture's QP.
  wexle_set_qp(core, h->qp_use);
  for (int32_t p = 0; p < (core->rgb ? 3 : 1); ++p) {
    std::memset(core->ipm[p] - 4 * core->ipm_stride - 1, 2, 4 * core->ipm_stride);
  }
  std::memset(core->avail_cur - 1, 0, h->w_cb + 2);

  fill_slice_header(h, core, slice, 0);
  wexle_eco_sh(&core->bs, &core->sh);
  core->clamp_x = (h->hdr_w + 15) & ~15;
  core->clamp_y = (h->hdr_h + 15) & ~15;

  if (core->first_cb_row < core->end_cb_row) {
    int32_t status = colour_pass(h, core);
    if (status < 0) return status;
    vqzx_bsw_sink(&core->bs);
    if (h->alpha) {
      status = alpha_pass(h, core, slice, thread);
      if (status < 0) return status;
    }
  } else if (h->alpha) {
    init_slice_enc_alpha(h, slice, thread);
  }

  vqzx_bsw_sink(&core->bs);
  if (core->n_skipped == core->n_coded && (!h->alpha || core->n_skipped_a == core->n_coded_a)) {
    core->bs = core->bs_slice;
    fill_slice_header(h, core, slice, 1);
    wexle_eco_sh(&core->bs, &core->sh);
  }
  if (vqzx_bsw_deinit(&core->bs) < 0 || core->bs.err) return WEXL_ERR_BS_END;
  const int32_t size = vqzx_bsw_bytes(&core->bs);
  if (wexle_unit_patch(core->buf, static_cast<uint32_t>(size)) < 0) return WEXL_ERR_BS_END;
  core->coded_slice = slice;
  return 0;
}
