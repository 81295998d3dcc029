// The CB mode code, the copy modes skip and skip_ext, raw_byte, and the modes
// this decoder refuses.
#include "dec/wexld_pixel_cb.h"

#include "dec/wexld_boundary.h"

namespace {

constexpr int32_t kCb = 16;
// Block vectors are kept within this range; anything larger points outside
// every picture (sizes are 16-bit) and is refused by the copy.
constexpr int64_t kVectorLimit = int64_t{1} << 20;

int32_t ClampVector(int64_t v) {
  if (v > kVectorLimit) return static_cast<int32_t>(kVectorLimit);
  if (v < -kVectorLimit) return static_cast<int32_t>(-kVectorLimit);
  return static_cast<int32_t>(v);
}

bool Intra(const wexld_core* core) { return core->sh.pic_type == 0; }

void SetVector(wexld_core* core, int64_t dx, int64_t dy) {
  core->dx = ClampVector(dx);
  core->dy = ClampVector(dy);
}

// dx = 16 se, dy = 16 ue: a copy of the CB a whole number of CBs away.
void ReadCbVector(wexld_core* core) {
  const int64_t sx = vqzx_bsr_read_se(core->bsr);
  const int64_t uy = vqzx_bsr_read_ue(core->bsr);
  SetVector(core, kCb * sx, kCb * uy);
}

void ReadBytes(vqzx_bsr* bs, uint8_t* out, int n) {
  for (int i = 0; i < n; i += 4) {
    const uint32_t w = vqzx_bsr_read(bs, 32);
    out[i] = static_cast<uint8_t>(w >> 24);
    out[i + 1] = static_cast<uint8_t>(w >> 16);
    out[i + 2] = static_cast<uint8_t>(w >> 8);
    out[i + 3] = static_cast<uint8_t>(w);
  }
}

}  // namespace

void wexld_eco_cb_mode(wexld_ctx*, wexld_core* core) {
  core->mode = static_cast<uint8_t>(wexld_read_cb_mode(core->bsr));
  if (core->mode >= WEXL_CB_PRED_PIXEL) core->ref_sel = 0;
}

int32_t wexld_eco_skip(wexld_ctx* h, wexld_core* core) {
  if (Intra(core)) {
    // The CB to the left, or in column 0 the CB above.
    if (core->cb_x > 0) {
      SetVector(core, kCb, 0);
    } else {
      SetVector(core, 0, kCb);
    }
    core->scroll_choice = 1;
    wexld_set_mflag(core);
  }
  wexld_set_ipm_pixel(h, core);
  return WEXL_OK;
}

int32_t wexld_eco_skip_ext(wexld_ctx* h, wexld_core* core) {
  vqzx_bsr* bs = core->bsr;
  core->ref_sel = 0;
  core->scroll_choice = 1;
  wexld_set_ipm_pixel(h, core);
  if (Intra(core)) {
    wexld_set_mflag(core);
    if (vqzx_bsr_read1(bs) == 1) {
      SetVector(core, 0, kCb);
    } else {
      ReadCbVector(core);
    }
    return WEXL_OK;
  }
  const int32_t refs = h->sqh.num_ref;
  if (refs >= 2 && vqzx_bsr_read1(bs) == 1) {
    const uint32_t k = vqzx_bsr_read_ue(bs);
    if (bs->err) return WEXL_ERR_MALFORMED;
    // The number is a list position, 1 or more; the list has refs positions.
    if (int64_t{k} + 1 >= refs) return WEXL_ERR_MALFORMED;
    core->ref_sel = 1;
    core->ref_num = static_cast<int32_t>(k) + 1;
    return WEXL_OK;
  }
  if (h->sqh.scroll && vqzx_bsr_read1(bs) == 0) {
    // A vertical scroll: the previous picture, dy samples higher.
    core->scroll_choice = 0;
    SetVector(core, 0, vqzx_bsr_read_se(bs));
    return WEXL_OK;
  }
  wexld_set_mflag(core);
  if (vqzx_bsr_read1(bs) == 1) {
    SetVector(core, kCb, 0);
  } else if (vqzx_bsr_read1(bs) == 0) {
    ReadCbVector(core);
  } else {
    SetVector(core, 0, kCb);
  }
  return WEXL_OK;
}

int32_t wexld_eco_raw_byte(wexld_ctx* h, wexld_core* core) {
  vqzx_bsr_skip_align8(core->bsr);
  for (int p = 0; p < 3; ++p) ReadBytes(core->bsr, core->buf[p], WEXLD_CB_SAMPLES);
  wexld_set_mflag(core);
  wexld_set_ipm_pixel(h, core);
  return WEXL_OK;
}

int32_t wexld_eco_raw_byte_a(wexld_ctx* h, wexld_core* core) {
  vqzx_bsr_skip_align8(core->bsr);
  ReadBytes(core->bsr, core->buf[3], WEXLD_CB_SAMPLES);
  wexld_set_mflag(core);
  wexld_set_ipm_pixel(h, core);
  return WEXL_OK;
}

int32_t wexld_eco_invalid(wexld_ctx*, wexld_core*) { return WEXL_ERR_MALFORMED; }
