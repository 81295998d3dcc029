// Unit framing, sequence and slice headers, and the CB mode code.
#include "common/wexl_units.h"

namespace {

// Writes fields in order; the first failure sticks in the writer, so one
// check at the end is enough.
inline void Put(vqzx_bsw* bs, uint32_t value, int n) { vqzx_bsw_write(bs, value, n); }

inline int32_t WriterStatus(const vqzx_bsw* bs) { return bs->err ? WEXL_ERR_BS_END : WEXL_OK; }

void PutUnitHeader(vqzx_bsw* bs, uint32_t type, uint32_t size) {
  Put(bs, WEXL_UNIT_START, 8);
  Put(bs, type, 8);
  Put(bs, size, 32);
}

}  // namespace

int32_t wexld_eco_unit(vqzx_bsr* bs, wexl_unit* unit) {
  const uint32_t start = vqzx_bsr_read(bs, 8);
  const uint32_t type = vqzx_bsr_read(bs, 8);
  const uint32_t size = vqzx_bsr_read(bs, 32);
  const bool truncated = bs->err != 0;
  if (truncated || start != WEXL_UNIT_START) return WEXL_ERR_MALFORMED;
  if (type != WEXL_UNIT_SQH && type != WEXL_UNIT_SLICE) return WEXL_ERR_MALFORMED;
  unit->type = static_cast<uint8_t>(type);
  unit->size = size;
  return WEXL_OK;
}

int32_t wexld_eco_sqh(vqzx_bsr* bs, wexl_sqh* sqh) {
  wexl_sqh s;
  s.reserved = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  s.max_w = static_cast<uint16_t>(vqzx_bsr_read(bs, 16));
  s.max_h = static_cast<uint16_t>(vqzx_bsr_read(bs, 16));
  s.w = static_cast<uint16_t>(vqzx_bsr_read(bs, 16));
  s.h = static_cast<uint16_t>(vqzx_bsr_read(bs, 16));
  s.cs_idx = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  s.slice_rows = static_cast<uint16_t>(vqzx_bsr_read(bs, 16));
  s.num_ref = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  s.motion_nb = static_cast<uint8_t>(vqzx_bsr_read(bs, 1));
  s.intra_only = static_cast<uint8_t>(vqzx_bsr_read(bs, 1));
  s.scroll = static_cast<uint8_t>(vqzx_bsr_read(bs, 1));
  s.nat420 = static_cast<uint8_t>(vqzx_bsr_read(bs, 1));
  const uint32_t zero3 = vqzx_bsr_read(bs, 3);
  const uint32_t zero1 = vqzx_bsr_read(bs, 1);
  const bool truncated = bs->err != 0;
  if (truncated || zero3 != 0 || zero1 != 0) return WEXL_ERR_MALFORMED;
  if (s.w == 0 || s.h == 0 || s.slice_rows == 0) return WEXL_ERR_MALFORMED;
  if (s.cs_idx > WEXL_SQH_MAX_CS_INDEX || s.num_ref > WEXL_SQH_MAX_REFS) return WEXL_ERR_MALFORMED;
  *sqh = s;
  return WEXL_OK;
}

int32_t wexld_eco_sh(vqzx_bsr* bs, wexl_sh* sh) {
  wexl_sh s;
  s.reserved = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  s.slice_idx = static_cast<uint16_t>(vqzx_bsr_read(bs, 16));
  s.pic_type = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  s.copy = static_cast<uint8_t>(vqzx_bsr_read(bs, 1));
  s.pixel_step = static_cast<uint8_t>(vqzx_bsr_read(bs, 2));
  s.qp = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  s.qp2 = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  s.dqp_offset = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  const uint32_t zero4 = vqzx_bsr_read(bs, 4);
  const uint32_t zero1 = vqzx_bsr_read(bs, 1);
  const bool truncated = bs->err != 0;
  if (truncated || zero4 != 0 || zero1 != 0) return WEXL_ERR_MALFORMED;
  if (s.pic_type > 1 || s.qp > WEXL_MAX_QP || s.qp2 > WEXL_MAX_QP) return WEXL_ERR_MALFORMED;
  *sh = s;
  return WEXL_OK;
}

int32_t wexle_eco_sqh(vqzx_bsw* bs, const wexl_sqh* sqh) {
  PutUnitHeader(bs, WEXL_UNIT_SQH, WEXL_SQH_UNIT_BYTES);
  Put(bs, sqh->reserved, 8);
  Put(bs, sqh->max_w, 16);
  Put(bs, sqh->max_h, 16);
  Put(bs, sqh->w, 16);
  Put(bs, sqh->h, 16);
  Put(bs, sqh->cs_idx, 8);
  Put(bs, sqh->slice_rows, 16);
  Put(bs, sqh->num_ref, 8);
  Put(bs, sqh->motion_nb, 1);
  Put(bs, sqh->intra_only, 1);
  Put(bs, sqh->scroll, 1);
  Put(bs, sqh->nat420, 1);
  Put(bs, 0, 4);
  return WriterStatus(bs);
}

int32_t wexle_eco_sh(vqzx_bsw* bs, const wexl_sh* sh) {
  PutUnitHeader(bs, WEXL_UNIT_SLICE, 0);
  Put(bs, sh->reserved, 8);
  Put(bs, sh->slice_idx, 16);
  Put(bs, sh->pic_type, 8);
  Put(bs, sh->copy, 1);
  Put(bs, sh->pixel_step, 2);
  Put(bs, sh->qp, 8);
  Put(bs, sh->qp2, 8);
  Put(bs, sh->dqp_offset, 8);
  Put(bs, 0, 5);
  return WriterStatus(bs);
}

int32_t wexle_unit_patch(uint8_t* unit, uint32_t size) {
  if (unit == nullptr || size < WEXL_COPY_SLICE_UNIT_BYTES) return WEXL_ERR_BAD_ARG;
  unit[2] = static_cast<uint8_t>(size >> 24);
  unit[3] = static_cast<uint8_t>(size >> 16);
  unit[4] = static_cast<uint8_t>(size >> 8);
  unit[5] = static_cast<uint8_t>(size);
  unit[6] = 0;
  return WEXL_OK;
}

int32_t wexld_read_cb_mode(vqzx_bsr* bs) {
  if (vqzx_bsr_read1(bs) == 1) return WEXL_CB_SKIP;
  if (vqzx_bsr_read1(bs) == 1) return WEXL_CB_SKIP_EXT;
  // A failed read leaves the reader's error set; the value stays in 2..5.
  return WEXL_CB_PRED_PIXEL + static_cast<int32_t>(vqzx_bsr_read(bs, 2) & 3);
}

int32_t wexle_write_cb_mode(vqzx_bsw* bs, int32_t mode) {
  switch (mode) {
    case WEXL_CB_SKIP:
      return vqzx_bsw_write(bs, 1, 1);
    case WEXL_CB_SKIP_EXT:
      return vqzx_bsw_write(bs, 1, 2);
    case WEXL_CB_PRED_PIXEL:
    case WEXL_CB_PRED_BLOCK:
    case WEXL_CB_PCM_IDX:
    case WEXL_CB_RAW_BYTE:
      return vqzx_bsw_write(bs, static_cast<uint32_t>(mode - WEXL_CB_PRED_PIXEL), 4);
    default:
      return WEXL_ERR_BAD_ARG;
  }
}

bool wexl_cb_mode_in_pass(int32_t pass, int32_t mode) {
  if (mode < 0 || mode >= WEXL_CB_MODES) return false;
  if (pass == WEXL_PASS_COLOUR) return true;
  if (pass == WEXL_PASS_ALPHA) return mode != WEXL_CB_PRED_PIXEL && mode != WEXL_CB_PCM_IDX;
  return false;
}

int32_t wexl_cb_count(int32_t samples) {
  return samples <= 0 ? 0 : static_cast<int32_t>((int64_t{samples} + 15) >> 4);
}

int32_t wexl_slice_count(int32_t cb_rows, int32_t slice_rows) {
  if (slice_rows < 1 || cb_rows <= 0) return 0;
  return static_cast<int32_t>((int64_t{cb_rows} + slice_rows - 1) / slice_rows);
}

int32_t wexl_slice_cb_rows(int32_t slice_idx, int32_t slice_rows, int32_t cb_rows, int32_t* first,
                           int32_t* count) {
  if (slice_rows < 1 || slice_idx < 0) return WEXL_ERR_MALFORMED;
  const int64_t begin = int64_t{slice_idx} * slice_rows;
  if (begin >= cb_rows) return WEXL_ERR_MALFORMED;
  int64_t end = begin + slice_rows;
  if (end > cb_rows) end = cb_rows;
  *first = static_cast<int32_t>(begin);
  *count = static_cast<int32_t>(end - begin);
  return WEXL_OK;
}
