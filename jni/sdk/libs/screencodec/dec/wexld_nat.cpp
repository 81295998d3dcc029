// Natural CBs: the pred_block syntax of both passes interleaved with the
// reconstruction of each unit, and the CB's store into the pictures.
#include "dec/wexld_nat.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/wexl_nat_block.h"
#include "common/wexl_nat_predict.h"
#include "common/wexl_qp_tables.h"
#include "dec/wexld_boundary.h"
#include "dec/wexld_recon.h"

namespace {

// Turns the bits of one transform-coded CB into samples. Each of the two pred_block parsers reads
// the block type, sets the QP, has the CB boundary gathered and then runs the intra, inter, skip
// or direct path. The paths share the core's scratch (coef, pattern, ipm, pred), which the next
// unit or plane overwrites, so each unit is reconstructed before the next is parsed. Their output
// stays in the core's buf or wbuf until wexld_recon_block, called after the colour parser with
// pred_type and plane_sel unchanged, stores it. Errors travel as negative values and stop the CB
// at once.
constexpr int32_t kMvLimit = 1 << 16;
constexpr int32_t kMaxLevel = 32767;
constexpr int32_t kCb = 16;
constexpr int32_t kPad = 16;
constexpr int32_t kPlanar = WEXL_IPRED_PLANAR;
// Stands outside the values that ReadChromaMode can read from its two bits (0 to 2 and planar), so
// it can mark the derived mode in the same integer.
constexpr int32_t kChromaFromLuma = 4;
constexpr uint8_t kOffset420[4] = {0, 4, 32, 36};  // 4x4 chroma blocks in an 8x8 (stride 8)

bool Intra(const wexld_core* core) { return core->sh.pic_type == 0; }

// q indexes the chroma QP table without a check, so the caller must pass a QP the table covers.
// Both luma QP fields take the same value.
void SetNatQp(wexld_core* core, int32_t q) {
  core->qp = static_cast<uint8_t>(q);
  core->qp2 = static_cast<uint8_t>(q);
  core->qp_c = wexl_tbl_qp_c[q];
}

// Folds each read failure into one negative status, so callers need only test the sign before they
// use the bit.
int32_t Bit(vqzx_bsr* bs) {
  const int32_t b = vqzx_bsr_read1(bs);
  return b < 0 ? WEXL_ERR_MALFORMED : b;
}

// CBP bit of block i of n blocks: bits 5..2 for four, bit 2 for one.
bool Coded(int32_t cbp, int32_t n, int32_t i) { return ((cbp >> (n + 1 - i)) & 1) != 0; }

// ---------------------------------------------------------------------------
// Intra modes.
// ---------------------------------------------------------------------------

int32_t MpmValue(uint8_t m) { return m == kPlanar ? WEXL_IPRED_DC : m; }

// Reads the mode of the block of tb_size at CB sample position p in plane's
// map and writes it into the map's units of the block.
int32_t ReadIntraMode(wexld_core* core, int32_t plane, wexl_place p, int32_t tb_size) {
  uint8_t* map = core->ipm_row[plane];
  if (map == nullptr) return WEXL_ERR_MALFORMED;
  const int32_t stride = core->ipm_stride;
  // The map holds one entry per 4x4 block across the whole picture row: CB 3 with p.x = 8 gives
  // column 4 * 3 + 2 = 14.
  const int32_t col = 4 * core->cb_x + p.x / 4;
  const int32_t row = p.y / 4;
  // In the CB's top row this index is one row before ipm_row, and for the first column of CB 0 the
  // left read below is at column -1. The map therefore needs a valid border row and border column.
  const int32_t a = MpmValue(map[(row - 1) * stride + col]);
  const int32_t l = MpmValue(map[row * stride + col - 1]);
  const int32_t m = wexld_eco_intra_mode_code(core->bsr, l, a);
  if (m < 0) return m;
  const int32_t n = tb_size / 4;
  // The mode is spread over all the block's 4x4 entries because later neighbours look up single
  // entries: an 8x8 block fills 2 x 2 of them, a 16x16 block 4 x 4.
  for (int32_t r = 0; r < n; ++r) {
    std::memset(map + (row + r) * stride + col, m, static_cast<size_t>(n));
  }
  return m;
}

// The transform split of unit q of an intra CB (split into four when split
// is set) and the modes of its blocks in plane's map into core->ipm; returns
// the blocks' size: 16 unsplit, 8, or 4 when the unit is split again.
int32_t ReadUnitModes(wexld_core* core, int32_t plane, bool split, int32_t q) {
  const wexl_place unit = wexl_unit_place(split, q);
  int32_t tb_split = 0;
  if (split) {
    // The second split bit is present only in a split CB. An unsplit CB has one 16x16 block and
    // goes straight to its mode.
    tb_split = Bit(core->bsr);
    if (tb_split < 0) return tb_split;
  }
  const int32_t tb = !split ? 16 : tb_split ? 4 : 8;
  const int32_t n = tb_split ? 4 : 1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t m = ReadIntraMode(core, plane, wexl_tb_place(unit, tb_split != 0, i), tb);
    if (m < 0) return m;
    // Indexed by the block's number within the unit, so the next unit overwrites it. The residual
    // scan, the prediction and the derived chroma mode must use it before then.
    core->ipm[i] = static_cast<uint8_t>(m);
  }
  return tb;
}

int32_t ReadChromaMode(vqzx_bsr* bs) {
  const int32_t b = Bit(bs);
  // A single 0 bit selects the mode derived from luma. After a 1, two more bits give modes 0 to 2
  // directly, and 3 stands for planar.
  if (b <= 0) return b < 0 ? b : kChromaFromLuma;
  const uint32_t v = vqzx_bsr_read(bs, 2);
  if (bs->err) return WEXL_ERR_MALFORMED;
  const int32_t m = v == 3 ? kPlanar : static_cast<int32_t>(v);
  return m;
}

// ---------------------------------------------------------------------------
// Prediction kernels by sample type.
// ---------------------------------------------------------------------------

// The prediction kernels come from the shared rule (wexl_nat_predict.h); the
// reconstruction kernels from the handle's table.
struct Kernels8 : wexl_pred8 {
  // The last parameter is unnamed because the 8-bit kernel takes no depth. It is there so that
  // IntraPlane can call both kernel sets in the same way.
  static void Recon(const wexld_ctx* h, const int16_t* res, const S* pred, int32_t pattern,
                    int32_t n, S* dst, int32_t) {
    // Residual and prediction are packed at the block's own width n, while the destination lies in
    // the CB buffer with stride 16.
    h->ppi.recon(res, n, pred, n, pattern, n, kCb, dst);
  }
  static void Lossless(const wexld_ctx* h, const int16_t* res, const S* pred, int32_t pattern,
                       int32_t n, S* dst) {
    h->ppi.recon_lossless(res, n, pred, n, pattern, n, kCb, dst);
  }
};

// The same interface for 16-bit samples. Here the bit depth is passed on to the lossy kernel,
// since the planes of one CB can differ in depth.
struct Kernels16 : wexl_pred16 {
  static void Recon(const wexld_ctx* h, const int16_t* res, const S* pred, int32_t pattern,
                    int32_t n, S* dst, int32_t bit_depth) {
    h->ppi.recon_ibdi(res, n, pred, n, pattern, n, kCb, dst, bit_depth);
  }
  static void Lossless(const wexld_ctx* h, const int16_t* res, const S* pred, int32_t pattern,
                       int32_t n, S* dst) {
    h->ppi.recon_lossless_ibdi(res, n, pred, n, pattern, n, kCb, dst);
  }
};

// The prediction of block i of unit q (size tb, mode m) at dst from the CB
// boundary arrays cl and cu: the 4x4 and 8x8 blocks first take their own
// arrays from the CB's and the samples already reconstructed around dst.
template <class K>
void PredictLuma(const wexld_ctx* h, const typename K::S* cl, const typename K::S* cu,
                 const typename K::S* dst, int32_t tb, int32_t q, int32_t i, int32_t m,
                 typename K::S* pred) {
  using S = typename K::S;
  // Local arrays, filled only for 4x4 and 8x8 blocks. A 16x16 block covers the whole CB, so the
  // CB's own boundary arrays already fit it.
  S l[WEXLD_BOUNDARY];
  S u[WEXLD_BOUNDARY];
  const S* pl = cl;
  const S* pu = cu;
  if (tb == 4) {
    // The helper wants the block's number within the CB, counted unit by unit: block 3 of unit 2
    // is 4 * 2 + 3 = 11. dst must point into the CB's reconstruction, because the neighbouring
    // samples are taken from around it.
    K::Prep4(cl, cu, dst, l, u, 4 * q + i);
    pl = l;
    pu = u;
  } else if (tb == 8) {
    K::Prep8(cl, cu, dst, l, u, q);
    pl = l;
    pu = u;
  }
  wexl_predict_luma<K>(h->ppi, pl, pu, pred, tb, m);
}

// ---------------------------------------------------------------------------
// Dequantisation and inverse transforms.
// ---------------------------------------------------------------------------

// Blocks of one unit: n blocks of size tb (4x4 blocks 16 values apart, 8x8
// blocks 64 apart) at c, with their patterns. inter selects the scale rows
// 6 + rem.
void DqIt(const wexld_ctx* h, int16_t* c, int32_t tb, int32_t n, const uint8_t* pattern,
          int32_t qp, bool inter) {
  const wexl_qp_parts q = wexl_qp_split(qp);
  // The 4x4 and 8x8 scale tables hold the intra rows first and the inter rows after them, so an
  // inter block with remainder 2 uses row 8. The 16x16 table below is indexed by the remainder
  // alone.
  const int32_t row = (inter ? 6 : 0) + q.rem;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t pat = pattern[i];
    // Pattern 0 marks a block without coefficients. Its values are still the zeros the caller put
    // there, so both steps can be skipped.
    if (pat == 0) continue;
    if (tb == 4) {
      int16_t* b = c + 16 * i;
      h->ppi.dq_4x4(b, q.per, wexl_tbl_dq_scale_4x4[row], pat);
      h->ppi.it_4x4(b, pat);
    } else if (tb == 8) {
      int16_t* b = c + 64 * i;
      h->ppi.dq_8x8(b, q.per, wexl_tbl_dq_scale_8x8[row], pat);
      h->ppi.it_8x8(b, pat);
    } else {
      // No offset by i is needed: a 16x16 block fills the CB, so n is 1 here.
      h->ppi.dq_16x16(c, q.per, wexl_tbl_dq[q.rem], pat);
      h->ppi.it_16x16(c, pat);
    }
  }
}

// Coefficients of n blocks of size tb at c (16 or 64 values apart), CBP bits
// 5..2 or bit 2, zigzag scans; patterns into pattern[0..n-1].
int32_t ReadBlocks(vqzx_bsr* bs, int32_t form, int32_t cbp, int32_t tb, int32_t n, int16_t* c,
                   uint8_t* pattern) {
  const int32_t lg = wexl_tb_log2(tb);
  // The step of 64 also covers size 16, where n is 1 and only offset 0 is used. The caller must
  // have zeroed c, as only the coded positions are written.
  const int32_t step = tb == 4 ? 16 : 64;
  for (int32_t i = 0; i < n; ++i) {
    // Cleared before the CBP test, so that an uncoded block does not keep the pattern of an
    // earlier unit or CB.
    pattern[i] = 0;
    if (!Coded(cbp, n, i)) continue;
    const int32_t r = wexld_eco_coef(bs, form, lg, wexl_scan(lg, WEXL_SCAN_ZIGZAG), c + step * i);
    if (r < 0) return r;
    pattern[i] = static_cast<uint8_t>(r);
  }
  return WEXL_OK;
}

// The two chroma blocks of the 4:2:0 layout (size 1 << lg, CBP bits 1 and
// 0) at offset off of coef[1] and coef[2]; patterns into pattern[4..5].
int32_t ReadChromaBlocks(wexld_core* core, int32_t form, int32_t cbp, int32_t lg, int32_t off) {
  for (int p = 1; p < 3; ++p) {
    // Slots 4 and 5 leave the luma patterns in 0 to 3 intact. With the low CBP bits at binary 10,
    // plane 1 is coded and plane 2 is not.
    uint8_t& pat = core->pattern[3 + p];
    pat = 0;
    if (((cbp >> (2 - p)) & 1) == 0) continue;
    const int32_t r =
        wexld_eco_coef(core->bsr, form, lg, wexl_scan(lg, WEXL_SCAN_ZIGZAG), core->coef[p] + off);
    if (r < 0) return r;
    pat = static_cast<uint8_t>(r);
  }
  return WEXL_OK;
}

// ---------------------------------------------------------------------------
// Intra CBs.
// ---------------------------------------------------------------------------

// One plane of the per-plane layout (and alpha): rec is the plane's
// reconstruction (stride 16), cl and cu its CB boundary arrays, plane the
// intra-mode map.
template <class K>
int32_t IntraPlane(wexld_ctx* h, wexld_core* core, int32_t plane, typename K::S* rec,
                   const typename K::S* cl, const typename K::S* cu, int32_t bit_depth) {
  using S = typename K::S;
  vqzx_bsr* bs = core->bsr;
  const int32_t qp = core->qp;
  const int32_t split = Bit(bs);
  if (split < 0) return split;
  const int32_t units = split ? 4 : 1;
  // Every plane parses into coef[0]. This works because a unit's residual is used up before the
  // next unit or plane is read.
  int16_t* coef = core->coef[0];
  for (int32_t q = 0; q < units; ++q) {
    const int32_t tb = ReadUnitModes(core, plane, split != 0, q);
    if (tb < 0) return tb;
    const bool tb_split = tb == 4;
    const int32_t n = tb_split ? 4 : 1;
    const wexl_place unit = wexl_unit_place(split != 0, q);
    const int32_t cbp = wexld_eco_cbp_intra(tb, bs, qp);
    if (cbp < 0) return cbp;
    // Cleared for each unit, since wexld_eco_coef writes only the coded positions and would
    // otherwise leave the previous unit's values between them.
    std::memset(coef, 0, sizeof(core->coef[0]));
    const int32_t lg = wexl_tb_log2(tb);
    for (int32_t i = 0; i < n; ++i) {
      core->pattern[i] = 0;
      if (!Coded(cbp, n, i)) continue;
      int16_t* c = coef + (tb == 4 ? 16 * i : 0);
      int32_t r;
      if (qp != 0) {
        r = wexld_eco_coef(bs, WEXLD_COEF_INTRA, lg, wexl_scan(lg, WEXL_SCAN_ZIGZAG), c);
      } else {
        // The lossless scan depends on the prediction mode, so the modes must be read before the
        // coefficients. Size 16 and planar blocks keep the zigzag and do not index the scan table
        // by mode.
        const int32_t m = core->ipm[i];
        const int32_t type =
            (tb == 16 || m == kPlanar) ? WEXL_SCAN_ZIGZAG : wexl_ipred_lossless_scan_idx[m];
        r = wexld_eco_coef(bs, WEXLD_COEF_INTRA_LOSSLESS, lg, wexl_scan(lg, type), c);
      }
      if (r < 0) return r;
      core->pattern[i] = static_cast<uint8_t>(r);
    }
    if (qp != 0) DqIt(h, coef, tb, n, core->pattern, qp, false);
    // Parsing of the unit is complete here, but reconstruction still goes block by block: the
    // prediction of block i reads samples that blocks before it have just written around dst.
    for (int32_t i = 0; i < n; ++i) {
      const wexl_place p = wexl_tb_place(unit, tb_split, i);
      S* dst = rec + p.y * kCb + p.x;
      const int32_t m = core->ipm[i];
      S pred[WEXLD_CB_SAMPLES];
      PredictLuma<K>(h, cl, cu, dst, tb, q, i, m, pred);
      int16_t* res = coef + (tb == 4 ? 16 * i : 0);
      if (qp != 0) {
        K::Recon(h, res, pred, core->pattern[i], tb, dst, bit_depth);
      } else {
        // QP 0 has no dequantisation or transform. The parsed values are the residual, which goes
        // through a step that depends on the prediction mode before it is added.
        h->ppi.res_trans_bypass(res, tb, tb, tb, m);
        K::Lossless(h, res, pred, core->pattern[i], tb, dst);
      }
    }
  }
  return WEXL_OK;
}

// The 4:2:0 layout: luma at full size in buf[0], chroma as 8x8 (stride 8) in
// buf[1] and buf[2], from the down-sampled boundary arrays.
int32_t IntraNat(wexld_ctx* h, wexld_core* core) {
  vqzx_bsr* bs = core->bsr;
  const int32_t qp = core->qp;
  const int32_t split = Bit(bs);
  if (split < 0) return split;
  // One clear serves the whole CB, because each unit has its own range in the coefficient arrays,
  // unlike in IntraPlane, where the units share one.
  for (int p = 0; p < 3; ++p) std::memset(core->coef[p], 0, sizeof(core->coef[p]));
  const int32_t units = split ? 4 : 1;
  const int32_t ctb = split ? 4 : 8;
  for (int32_t q = 0; q < units; ++q) {
    const int32_t tb = ReadUnitModes(core, 0, split != 0, q);
    if (tb < 0) return tb;
    const bool tb_split = tb == 4;
    const int32_t n = tb_split ? 4 : 1;
    const wexl_place unit = wexl_unit_place(split != 0, q);
    const int32_t cm = ReadChromaMode(bs);
    if (cm < 0) return cm;
    const int32_t cbp = wexld_eco_cbp_intra(tb, bs, qp);
    if (cbp < 0) return cbp;
    // Each luma unit owns 64 values, so unit 3 uses 192 to 255. In a split CB the 4x4 chroma
    // blocks start 32 apart, and an unsplit 8x8 chroma block fills 0 to 63.
    int16_t* luma = core->coef[0] + 64 * q;
    int32_t r = ReadBlocks(bs, WEXLD_COEF_INTRA, cbp, tb, n, luma, core->pattern);
    if (r < 0) return r;
    r = ReadChromaBlocks(core, WEXLD_COEF_INTRA, cbp, wexl_tb_log2(ctb), 32 * q);
    if (r < 0) return r;
    DqIt(h, luma, tb, n, core->pattern, qp, false);
    for (int p = 1; p < 3; ++p) {
      // Chroma is dequantised with qp_c, which SetNatQp derived from the luma QP, and has its
      // pattern in slot 4 or 5.
      DqIt(h, core->coef[p] + 32 * q, ctb, 1, &core->pattern[3 + p], core->qp_c, false);
    }
    // Luma blocks of the unit, each predicted from the ones before it.
    for (int32_t i = 0; i < n; ++i) {
      const wexl_place p = wexl_tb_place(unit, tb_split, i);
      uint8_t* dst = core->buf[0] + p.y * kCb + p.x;
      uint8_t pred[WEXLD_CB_SAMPLES];
      PredictLuma<Kernels8>(h, core->left[0], core->upper[0], dst, tb, q, i, core->ipm[i], pred);
      h->ppi.recon(luma + (tb == 4 ? 16 * i : 0), tb, pred, tb, core->pattern[i], tb, kCb, dst);
    }
    // Chroma mode 4 follows the unit's first luma block.
    const int32_t cmode = cm == kChromaFromLuma ? core->ipm[0] : cm;
    for (int p = 1; p < 3; ++p) {
      // Quarter 3 starts at row 4, column 4 of the 8x8 chroma block, so its offset is 4 * 8 + 4 =
      // 36.
      const int32_t off = split ? kOffset420[q] : 0;
      uint8_t* dst = core->buf[p] + off;
      uint8_t l[WEXLD_BOUNDARY];
      uint8_t u[WEXLD_BOUNDARY];
      const uint8_t* pl = core->left[p];
      const uint8_t* pu = core->upper[p];
      if (ctb == 4) {
        // A 4x4 chroma block needs boundary arrays of its own, built partly from the quarters
        // already reconstructed around dst. The unsplit 8x8 block uses the CB's arrays as they
        // are.
        wexl_prepare_pred_chroma4(core->left[p], core->upper[p], dst, l, u, q);
        pl = l;
        pu = u;
      }
      uint8_t pred[64];
      wexl_predict_chroma(h->ppi, pl, pu, pred, ctb, cmode);
      h->ppi.recon(core->coef[p] + 32 * q, ctb, pred, ctb, core->pattern[3 + p], ctb, 8, dst);
    }
  }
  return WEXL_OK;
}

// ---------------------------------------------------------------------------
// Motion.
// ---------------------------------------------------------------------------

wexl_mv Pmv(const wexld_core* core) {
  return wexl_get_pmv(core->px, core->avail_code, core->mv_above, core->mv_cur);
}

void StoreMv(wexld_core* core, wexl_mv mv) {
  core->mv = mv;
  // The row is shifted by one entry, so that CB 0 still has a slot to its left. wexld_nat_reset_mv
  // sizes the rows to match, as the picture's width in CBs plus 2.
  core->mv_cur[core->cb_x + 1] = mv;
}

int32_t ReadMv(wexld_core* core) {
  const wexl_mv p = Pmv(core);
  // The differences are kept in 64 bits, so adding the predictor cannot overflow before the range
  // test.
  const int64_t dx = vqzx_bsr_read_se(core->bsr);
  const int64_t dy = vqzx_bsr_read_se(core->bsr);
  // The reader's error is sticky, so one test after both reads catches a failure in either.
  if (core->bsr->err) return WEXL_ERR_MALFORMED;
  const int64_t x = p.x + dx;
  const int64_t y = p.y + dy;
  // The limit itself is accepted: 65536 passes and 65537 is refused. The test comes before the
  // store, so a refused vector does not become a predictor.
  if (x > kMvLimit || x < -kMvLimit || y > kMvLimit || y < -kMvLimit) return WEXL_ERR_MALFORMED;
  StoreMv(core, wexl_mv{static_cast<int32_t>(x), static_cast<int32_t>(y)});
  return WEXL_OK;
}

// Copies the 16x16 block of prev_pic's plane at the CB moved by mv, clamped
// to the picture's padding, into dst (stride 16).
void MotionCopy(const wexld_ctx* h, const wexld_core* core, int plane, wexl_mv mv, uint8_t* dst) {
  const wexl_picbuf* ref = h->prev_pic;
  // Vectors count whole samples. The block may lie entirely in the 16-sample padding but no
  // further: px = 32 with mv.x = -100 gives -68, which is clamped to -16. The reference must have
  // that padding on all four sides.
  const int64_t rx = std::clamp<int64_t>(int64_t{core->px} + mv.x, -kPad, core->aligned_w);
  const int64_t ry = std::clamp<int64_t>(int64_t{core->py} + mv.y, -kPad, core->aligned_h);
  // The offset is negative when the block starts in the top or left padding, so it must stay
  // signed, and plane[] must point at the picture's first sample and not at the start of its
  // padding.
  h->ppi.cpy_cb(ref->plane[plane] + static_cast<ptrdiff_t>(ry * ref->stride + rx), dst,
                ref->stride, kCb);
}

// Luma-type blocks of one plane at 16 or 8, from pred[plane] into buf[plane].
void ReconBlocks(const wexld_ctx* h, wexld_core* core, int plane, int32_t tb, bool lossless) {
  const int32_t n = tb == 8 ? 4 : 1;
  for (int32_t i = 0; i < n; ++i) {
    const wexl_place p = wexl_unit_place(tb == 8, i);
    // Prediction and output share this offset, as both are whole CBs with stride 16. The residual
    // is packed instead, 64 values for each 8x8 block.
    const int32_t at = p.y * kCb + p.x;
    const int16_t* res = core->coef[plane] + 64 * i;
    if (lossless) {
      h->ppi.recon_lossless(res, tb, core->pred[plane] + at, kCb, core->pattern[i], tb, kCb,
                            core->buf[plane] + at);
    } else {
      h->ppi.recon(res, tb, core->pred[plane] + at, kCb, core->pattern[i], tb, kCb,
                   core->buf[plane] + at);
    }
  }
}

// One plane of an inter CB in the per-plane layout (and alpha).
int32_t InterPlane(wexld_ctx* h, wexld_core* core, int plane) {
  vqzx_bsr* bs = core->bsr;
  const int32_t qp = core->qp;
  const int32_t split = Bit(bs);
  if (split < 0) return split;
  const int32_t tb = split ? 8 : 16;
  const int32_t n = split ? 4 : 1;
  const int32_t cbp = wexld_eco_cbp_inter(tb, bs, qp);
  if (cbp < 0) return cbp;
  std::memset(core->coef[plane], 0, sizeof(core->coef[plane]));
  const int32_t r = ReadBlocks(bs, WEXLD_COEF_INTER, cbp, tb, n, core->coef[plane], core->pattern);
  if (r < 0) return r;
  // At QP 0 the parsed values already are the residual, so both steps are skipped and ReconBlocks
  // is told to use the lossless kernel.
  if (qp != 0) DqIt(h, core->coef[plane], tb, n, core->pattern, qp, true);
  MotionCopy(h, core, plane, core->mv, core->pred[plane]);
  ReconBlocks(h, core, plane, tb, qp == 0);
  return WEXL_OK;
}

// An inter CB of the 4:2:0 layout.
int32_t InterNat(wexld_ctx* h, wexld_core* core) {
  vqzx_bsr* bs = core->bsr;
  const int32_t qp = core->qp;
  const int32_t split = Bit(bs);
  if (split < 0) return split;
  const int32_t tb = split ? 8 : 16;
  const int32_t n = split ? 4 : 1;
  const int32_t cbp = wexld_eco_cbp_inter(tb, bs, qp);
  if (cbp < 0) return cbp;
  for (int p = 0; p < 3; ++p) std::memset(core->coef[p], 0, sizeof(core->coef[p]));
  int32_t r = ReadBlocks(bs, WEXLD_COEF_INTER, cbp, tb, n, core->coef[0], core->pattern);
  if (r < 0) return r;
  // Chroma is one 8x8 block per plane (log2 size 3) at offset 0, whether or not the luma is split.
  r = ReadChromaBlocks(core, WEXLD_COEF_INTER, cbp, 3, 0);
  if (r < 0) return r;
  DqIt(h, core->coef[0], tb, n, core->pattern, qp, true);
  for (int p = 1; p < 3; ++p) DqIt(h, core->coef[p], 8, 1, &core->pattern[3 + p], core->qp_c, true);
  for (int p = 0; p < 3; ++p) MotionCopy(h, core, p, core->mv, core->pred[p]);
  ReconBlocks(h, core, 0, tb, false);
  // Unlike 4:2:0 intra CBs, inter chroma ends up at full size with stride 16 in buf, so the store
  // needs no up-sampling for it.
  for (int p = 1; p < 3; ++p) {
    const int32_t pat = core->pattern[3 + p];
    if (pat == 1) {
      // A DC alone is added to the full-size prediction.
      h->ppi.recon(core->coef[p], kCb, core->pred[p], kCb, 1, kCb, kCb, core->buf[p]);
    } else if (pat == 7) {
      // The residual exists only at 8x8, so the prediction is down-sampled, corrected in place in
      // this buffer and then up-sampled into buf.
      uint8_t small[64];
      h->ppi.c444_to_420_8x8c(core->pred[p], small);
      h->ppi.recon(core->coef[p], 8, small, 8, 7, 8, 8, small);
      h->ppi.c420_to_444_8x8c(small, 8, core->buf[p], kCb);
    } else {
      // Without a residual the full-size prediction is kept, which avoids the loss of detail from
      // going down to 8x8 and back. wexld_eco_coef returns only patterns 1 and 7, so this branch
      // means pattern 0.
      std::memcpy(core->buf[p], core->pred[p], WEXLD_CB_SAMPLES);
    }
  }
  return WEXL_OK;
}

// A direct CB: plane plane_sel from the co-located block plus a residual.
int32_t Direct(wexld_ctx* h, wexld_core* core) {
  vqzx_bsr* bs = core->bsr;
  const int plane = core->plane_sel;
  // Clamped at 0, which selects the lossless path: QP 5 with an offset of 8 gives 0. The result is
  // written back through SetNatQp, so the core's QP fields hold the reduced value from here on.
  const int32_t dqp = std::max(0, int32_t{core->qp} - int32_t{core->sh.dqp_offset});
  SetNatQp(core, dqp);
  const int32_t split = Bit(bs);
  if (split < 0) return split;
  // Lossless direct blocks are always four 8x8 blocks; the bit means nothing.
  const int32_t tb = (split || dqp == 0) ? 8 : 16;
  const int32_t n = tb == 8 ? 4 : 1;
  const int32_t cbp = wexld_eco_cbp_inter(tb, bs, dqp);
  if (cbp < 0) return cbp;
  std::memset(core->coef[plane], 0, sizeof(core->coef[plane]));
  const int32_t r = ReadBlocks(bs, WEXLD_COEF_INTER, cbp, tb, n, core->coef[plane], core->pattern);
  if (r < 0) return r;
  if (dqp != 0) DqIt(h, core->coef[plane], tb, n, core->pattern, dqp, true);
  // Co-located means a zero vector. It is passed straight to the copy and not through StoreMv.
  MotionCopy(h, core, plane, wexl_mv{0, 0}, core->pred[plane]);
  ReconBlocks(h, core, plane, tb, dqp == 0);
  // A direct CB has no chroma blocks of its own, so the slots are cleared to keep values from an
  // earlier CB out of them.
  core->pattern[4] = core->pattern[5] = 0;
  return WEXL_OK;
}

// Natural skip: the predicted vector, no residual, into buf of the pass's
// planes.
void NaturalSkip(wexld_ctx* h, wexld_core* core, int first, int count) {
  const wexl_mv mv = Pmv(core);
  // The vector is stored although none was read, because later CBs take their predictors from this
  // row. With no residual to add, the copy goes straight to buf and not through pred.
  StoreMv(core, mv);
  for (int p = first; p < first + count; ++p) MotionCopy(h, core, p, mv, core->buf[p]);
}

void Downsample420Boundary(wexld_ctx* h, wexld_core* core) {
  for (int p = 1; p < 3; ++p) {
    // Works from entry 1 of the arrays of planes 1 and 2 only. The luma arrays keep their full
    // resolution.
    h->ppi.ds_top_boundary(core->upper[p] + 1);
    h->ppi.ds_left_boundary(core->left[p] + 1);
  }
}

void BoundaryToYCoCg(wexld_core* core) {
  // Each output array depends on all three input planes, so they are converted together from the
  // 8-bit arrays into the 16-bit ones that IntraPlane reads for RGB content.
  wexl_boundary_ibdi(core->upper[0], core->upper[1], core->upper[2], core->upper16[0],
                     core->upper16[1], core->upper16[2], WEXLD_BOUNDARY);
  wexl_boundary_ibdi(core->left[0], core->left[1], core->left[2], core->left16[0],
                     core->left16[1], core->left16[2], WEXLD_BOUNDARY);
}

int32_t ColourIntra(wexld_ctx* h, wexld_core* core) {
  wexld_set_mflag(core);
  if (core->chroma420) {
    Downsample420Boundary(h, core);
    return IntraNat(h, core);
  }
  for (int p = 0; p < 3; ++p) {
    int32_t r;
    if (h->rgb) {
      // Done once, ahead of the first plane, since the call fills the 16-bit boundaries of all
      // three.
      if (p == 0) BoundaryToYCoCg(core);
      // The first plane stays within 8 bits. The two colour-difference planes get 9, because a
      // difference of two 8-bit samples runs from -255 to 255.
      r = IntraPlane<Kernels16>(h, core, p, core->wbuf[p], core->left16[p], core->upper16[p],
                                p == 0 ? 8 : 9);
    } else {
      r = IntraPlane<Kernels8>(h, core, p, core->buf[p], core->left[p], core->upper[p], 8);
    }
    if (r < 0) return r;
  }
  return WEXL_OK;
}

ptrdiff_t At(const wexl_picbuf* pic, const wexld_core* core) {
  // The row product is formed in 64 bits, so a large stride cannot overflow it. The stride is that
  // of the picture passed in, so an offset must not be reused for a picture with another stride.
  return static_cast<ptrdiff_t>(int64_t{core->py} * pic->stride + core->px);
}

}  // namespace

// ---------------------------------------------------------------------------
// Syntax pieces.
// ---------------------------------------------------------------------------

int32_t wexld_eco_intra_mode_code(vqzx_bsr* bs, int32_t l, int32_t a) {
  int32_t b = Bit(bs);
  if (b < 0) return b;
  // A leading 1 means the mode equals a neighbour's. When both neighbours agree, no further bit is
  // present, so l and a must be the values the encoder used or the reader loses its place.
  if (b == 1) {
    if (l == a) return a;
    b = Bit(bs);
    if (b < 0) return b;
    return b ? a : l;
  }
  b = Bit(bs);
  if (b < 0) return b;
  if (b == 1) {
    b = Bit(bs);
    if (b < 0) return b;
    return b ? kPlanar : WEXL_IPRED_DC;
  }
  const uint32_t v = vqzx_bsr_read(bs, 4);
  if (bs->err) return WEXL_ERR_MALFORMED;
  const int32_t m = static_cast<int32_t>(v & 15);
  // The 4-bit code numbers the modes left after removing DC (2) and the left mode; the above mode
  // is not removed. With l = 5, codes 0 and 1 stay as they are, 2 and 3 become 3 and 4, and 4
  // becomes 6.
  if (m <= 1 && l > m) return m;
  const int32_t t = m + 1;
  // Steps over the left mode as well as DC. When the left mode is DC only one mode is removed, so
  // t is already right: code 2 gives 3.
  if (l != WEXL_IPRED_DC && t >= 2 && l <= t) return m + 2;
  return t;
}

namespace {

int32_t ReadUnifiedCbp(vqzx_bsr* bs) {
  // The table index is the number of 0 bits before the first 1, so 0001 picks entry 3. Eight zeros
  // in a row match no entry and are refused.
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t b = Bit(bs);
    if (b < 0) return b;
    if (b == 1) return wexl_tbl_cbp_unified[k];
  }
  return WEXL_ERR_MALFORMED;
}

int32_t ReadTableCbp(vqzx_bsr* bs, const uint8_t (*tbl)[64], int32_t qp) {
  const uint32_t k = vqzx_bsr_read_ue(bs);
  if (bs->err || k > 63) return WEXL_ERR_MALFORMED;
  // The QP picks the table row and the code number the column. Both callers check that the QP is
  // within 0 to 51 before they come here.
  return tbl[wexl_tbl_cbp_idx[qp]][k];
}

}  // namespace

int32_t wexld_eco_cbp_intra(int32_t tb_size, vqzx_bsr* bs, int32_t qp) {
  if (qp < 0 || qp > 51) return WEXL_ERR_MALFORMED;
  return tb_size == 4 ? ReadTableCbp(bs, wexl_tbl_cbp_4x4, qp) : ReadUnifiedCbp(bs);
}

int32_t wexld_eco_cbp_inter(int32_t tb_size, vqzx_bsr* bs, int32_t qp) {
  if (qp < 0 || qp > 51) return WEXL_ERR_MALFORMED;
  return tb_size == 8 ? ReadTableCbp(bs, wexl_tbl_cbp_inter8x8, qp) : ReadUnifiedCbp(bs);
}

int32_t wexld_eco_coef(vqzx_bsr* bs, int32_t form, int32_t log2_size, const uint16_t* scan,
                       int16_t* coef) {
  if (log2_size < 2 || log2_size > 4 || scan == nullptr) return WEXL_ERR_MALFORMED;
  // The inter form has code tables for 8x8 and 16x16 only, so a 4x4 block is refused before one is
  // chosen.
  if (form == WEXLD_COEF_INTER && log2_size == 2) return WEXL_ERR_MALFORMED;
  const int32_t s = 2 * log2_size;
  const int64_t n = int64_t{1} << s;
  // The stream holds the number of coefficients minus one, so a coded block has at least one, and
  // an 8x8 block accepts 0 to 63 here.
  const uint32_t count = vqzx_bsr_read_ue(bs);
  if (bs->err || int64_t{count} >= n) return WEXL_ERR_MALFORMED;
  int64_t pos = 0;
  int64_t first = 0;
  for (uint32_t i = 0; i <= count; ++i) {
    const int64_t k = vqzx_bsr_read_ue(bs);
    const int32_t sign = vqzx_bsr_read1(bs);
    if (bs->err) return WEXL_ERR_MALFORMED;
    int64_t level;
    int64_t run;
    if (form == WEXLD_COEF_INTER) {
      const uint8_t(*tbl)[2] = log2_size == 4 ? wexl_tbl_coef_inter16x16 : wexl_tbl_coef_inter8x8;
      if (k < WEXL_COEF_INTER_CODES) {
        level = tbl[k][0];
        run = tbl[k][1];
      } else {
        // An escape packs level and run into one number. For an 8x8 block, k = 1000 gives level
        // (1000 >> 6) - 1 = 14 and run 1000 & 63 = 40.
        level = (k >> s) - 1;
        run = k & (n - 1);
      }
    } else if (k < WEXL_COEF_INTRA_CODES) {
      level = wexl_tbl_coef_intra[k][0];
      run = wexl_tbl_coef_intra[k][1];
    } else if (form == WEXLD_COEF_INTRA) {
      // The run takes 8 bits whatever the block size: k = 1000 gives level 2 and run 232. Such a
      // run fits only a 16x16 block, and the position test below refuses it for smaller ones.
      level = (k >> 8) - 1;
      run = k & 255;
    } else {
      // Lossless escapes start at 0 once the table's codes are subtracted. For a 4x4 block, e = 70
      // gives level (70 >> 4) + 1 = 5 and run 70 & 15 = 6.
      const int64_t e = k - WEXL_COEF_INTRA_CODES;
      level = (e >> s) + 1;
      run = e & (n - 1);
    }
    // The lower bound catches escapes too small to hold a level, which come out as 0 or -1. The
    // upper bound lets the signed level fit in int16_t.
    if (level < 1 || level > kMaxLevel) return WEXL_ERR_MALFORMED;
    // Must come before the scan lookup, as pos indexes both the scan and, through it, the
    // coefficient block.
    if (pos + run >= n) return WEXL_ERR_MALFORMED;
    pos += run;
    if (i == 0) first = pos;
    coef[scan[pos]] = static_cast<int16_t>(sign ? -level : level);
    ++pos;
  }
  // Pattern 1 needs a single coefficient at scan position 0. A single one further along gives 7,
  // like several do.
  return (count == 0 && first == 0) ? 1 : 7;
}

// ---------------------------------------------------------------------------
// CB parsers and the store.
// ---------------------------------------------------------------------------

void wexld_nat_reset_mv(wexld_ctx* h, wexld_core* core) {
  // Without a motion buffer there is nothing to clear.
  if (core->mv_buf == nullptr) return;
  const size_t row = static_cast<size_t>(h->cb_w) + 2;
  // Both rows lie one after the other in a single buffer, so one call zeroes them together with
  // their extra end entries.
  std::memset(static_cast<void*>(core->mv_buf), 0, 2 * row * sizeof(wexl_mv));
}

namespace {

// The block type: 0 skip, 1 intra (the only one in an I picture), 2 inter,
// 3 direct.
int32_t ReadPredType(wexld_core* core) {
  if (Intra(core)) return 1;
  const uint32_t v = vqzx_bsr_read(core->bsr, 2);
  if (core->bsr->err) return WEXL_ERR_MALFORMED;
  return static_cast<int32_t>(v & 3);
}

}  // namespace

int32_t wexld_eco_pred_block(wexld_ctx* h, wexld_core* core) {
  vqzx_bsr* bs = core->bsr;
  const int32_t type = ReadPredType(core);
  if (type < 0) return type;
  core->pred_type = static_cast<uint8_t>(type);
  const int32_t slice_qp = core->sh.qp;
  // The minimum keeps the alternative QP from exceeding the slice's. Direct CBs take it without a
  // flag, intra and inter CBs choose it with one bit, and skip CBs read nothing.
  const int32_t low_qp = std::min<int32_t>(core->sh.qp2, slice_qp);
  int32_t qp = slice_qp;
  if (type == 3) {
    qp = low_qp;
    const uint32_t sel = vqzx_bsr_read(bs, 2);
    if (bs->err || sel > 2) return WEXL_ERR_MALFORMED;
    core->plane_sel = static_cast<uint8_t>(sel);
  } else if (type != 0) {
    const int32_t flag = Bit(bs);
    if (flag < 0) return flag;
    if (flag) qp = low_qp;
  }
  SetNatQp(core, qp);
  // The boundary must be gathered before dispatch, because the intra paths predict from these
  // arrays and convert or down-sample them in place of fetching their own.
  wexld_cb_boundary(h, core);
  int32_t r = WEXL_OK;
  switch (type) {
    case 0:
      NaturalSkip(h, core, 0, 3);
      break;
    case 1:
      // Intra CBs leave here, having written their modes into the map while parsing. The other
      // types go on to wexld_set_ipm_pixel after the switch.
      return ColourIntra(h, core);
    case 2:
      r = ReadMv(core);
      if (r < 0) return r;
      if (core->chroma420) {
        r = InterNat(h, core);
      } else {
        // The planes follow one another in the stream and share the vector just read. The loop
        // ends at the first failure, since the position of the next plane is then unknown.
        for (int p = 0; p < 3 && r == WEXL_OK; ++p) r = InterPlane(h, core, p);
      }
      break;
    default:
      r = Direct(h, core);
      break;
  }
  if (r < 0) return r;
  wexld_set_ipm_pixel(h, core);
  return WEXL_OK;
}

int32_t wexld_eco_pred_block_a(wexld_ctx* h, wexld_core* core) {
  const int32_t type = ReadPredType(core);
  if (type < 0) return type;
  // Refused before pred_type or the QP is changed.
  if (type == 3) return WEXL_ERR_UNSUPPORTED;
  core->pred_type = static_cast<uint8_t>(type);
  // Alpha is always coded losslessly.
  SetNatQp(core, 0);
  wexld_cb_boundary(h, core);
  int32_t r = WEXL_OK;
  if (type == 1) {
    wexld_set_mflag(core);
    return IntraPlane<Kernels8>(h, core, 3, core->buf[3], core->left[3], core->upper[3], 8);
  }
  if (type == 0) {
    NaturalSkip(h, core, 3, 1);
  } else {
    r = ReadMv(core);
    // QP 0 set above sends this through the lossless branch, as it does for the intra call.
    if (r == WEXL_OK) r = InterPlane(h, core, 3);
  }
  if (r < 0) return r;
  wexld_set_ipm_pixel(h, core);
  return WEXL_OK;
}

int32_t wexld_recon_block(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y) {
  wexl_picbuf* cur = h->cur_pic;
  const ptrdiff_t off = At(cur, core);
  if (core->pred_type == 1) {
    if (core->chroma420) {
      h->ppi.cpy_cb(core->buf[0], cur->plane[0] + off, kCb, cur->stride);
      for (int p = 1; p < 3; ++p) {
        // Only 4:2:0 intra chroma is held as 8x8 with stride 8, so this up-sampling belongs to the
        // intra branch alone.
        h->ppi.c420_to_444_8x8c(core->buf[p], 8, cur->plane[p] + off, cur->stride);
      }
    } else if (!h->rgb) {
      return wexld_recon_copy_pred(h, core, x, y);
    } else {
      wexl_cb_inv_ibdi(core->wbuf[0], core->wbuf[1], core->wbuf[2], cur->plane[0] + off,
                       cur->plane[1] + off, cur->plane[2] + off, cur->stride);
    }
    if (wexld_use_refs(h)) {
      const int32_t r = wexld_list_update(h, core);
      if (r < 0) return r;
      // Looked up after wexld_list_update, so the index is the one that call leaves in the map.
      // The copy is taken from cur_pic, where the samples already have their final size and colour
      // form.
      wexl_picbuf* front = h->ref[core->pass_maps[0][core->cb_index]];
      for (int p = 0; p < 3; ++p) {
        h->ppi.cpy_cb(cur->plane[p] + off, front->plane[p] + At(front, core), cur->stride,
                      front->stride);
      }
    }
    return WEXL_OK;
  }
  if (core->pred_type == 3) {
    const int sel = core->plane_sel;
    if (wexld_use_refs(h)) {
      wexl_picbuf* front = h->ref[core->pass_maps[0][core->cb_index]];
      // Only the selected plane carries new samples, so this branch writes no other plane of the
      // front picture.
      h->ppi.cpy_cb(core->buf[sel], front->plane[sel] + At(front, core), kCb, front->stride);
    }
    const wexl_picbuf* prev = h->prev_pic;
    for (int p = 0; p < 3; ++p) {
      if (p == sel) {
        h->ppi.cpy_cb(core->buf[p], cur->plane[p] + off, kCb, cur->stride);
      } else {
        // cur_pic still needs a complete CB, so the two planes without a residual are copied from
        // the same place in prev_pic.
        h->ppi.cpy_cb(prev->plane[p] + At(prev, core), cur->plane[p] + off, prev->stride,
                      cur->stride);
      }
    }
    return WEXL_OK;
  }
  return wexld_recon_copy_pred(h, core, x, y);
}
