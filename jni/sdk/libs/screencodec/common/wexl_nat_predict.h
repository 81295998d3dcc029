// Intra prediction of one natural block, written once for decoder and
// encoder: the luma rule (also used for every plane of the per-plane and
// alpha layouts) and the chroma rule of the 4:2:0 layout. The encoder's
// reconstruction must equal every decoder's, so both predict through these.
//
// The predictors are reached through the caller's operation table (the
// decoder's wexld_ppi or the encoder's wexle_ppi), whose slots ipred_planar,
// ipred_ang, ipred_planar_ibdi and ipred_ang_ibdi carry the same kernels.
#ifndef SCREENCODEC_COMMON_WEXL_NAT_PREDICT_H_
#define SCREENCODEC_COMMON_WEXL_NAT_PREDICT_H_

#include <cstdint>

#include "common/wexl_intra.h"
#include "common/wexl_nat_block.h"

// The prediction kernels of 8-bit samples.
struct wexl_pred8 {
  using S = uint8_t;
  template <class Table>
  static void Planar(const Table& t, const S* l, const S* u, S* p, int32_t n) {
    t.ipred_planar(l, u, p, n);
  }
  template <class Table>
  static void Ang(const Table& t, const S* l, const S* u, S* p, int32_t n, int32_t k) {
    t.ipred_ang(l, u, p, n, k);
  }
  static void Smooth(const S* l, const S* u, S* ol, S* ou, int32_t c) {
    wexl_ipred_smoothing(l, u, ol, ou, c);
  }
  static void DcFilter(const S* l, const S* u, S* p, int32_t n) {
    wexl_ipred_dc_filtering(l, u, p, n);
  }
  static void Prep4(const S* cl, const S* cu, const S* rec, S* ol, S* ou, int32_t k) {
    wexl_prepare_pred_luma4(cl, cu, rec, ol, ou, k);
  }
  static void Prep8(const S* cl, const S* cu, const S* rec, S* ol, S* ou, int32_t q) {
    wexl_prepare_pred_luma8(cl, cu, rec, ol, ou, q);
  }
};

// The same for the 16-bit samples of the YCoCg-R planes.
struct wexl_pred16 {
  using S = int16_t;
  template <class Table>
  static void Planar(const Table& t, const S* l, const S* u, S* p, int32_t n) {
    t.ipred_planar_ibdi(l, u, p, n);
  }
  template <class Table>
  static void Ang(const Table& t, const S* l, const S* u, S* p, int32_t n, int32_t k) {
    t.ipred_ang_ibdi(l, u, p, n, k);
  }
  static void Smooth(const S* l, const S* u, S* ol, S* ou, int32_t c) {
    wexl_ipred_smoothing_ibdi(l, u, ol, ou, c);
  }
  static void DcFilter(const S* l, const S* u, S* p, int32_t n) {
    wexl_ipred_dc_filtering_ibdi(l, u, p, n);
  }
  static void Prep4(const S* cl, const S* cu, const S* rec, S* ol, S* ou, int32_t k) {
    wexl_prepare_pred_4x4_ibdi(cl, cu, rec, ol, ou, k);
  }
  static void Prep8(const S* cl, const S* cu, const S* rec, S* ol, S* ou, int32_t q) {
    wexl_prepare_pred_8x8_ibdi(cl, cu, rec, ol, ou, q);
  }
};

// Luma rule for an n x n block in bitstream mode m from its reference arrays
// l and u: planar unsmoothed; otherwise the arrays smoothed when the table
// says so for the size and mode, the DC/angular predictor, and for DC the
// boundary filter on the unsmoothed arrays.
template <class P, class Table>
void wexl_predict_luma(const Table& t, const typename P::S* l, const typename P::S* u,
                       typename P::S* pred, int32_t n, int32_t m) {
  if (m == WEXL_IPRED_PLANAR) {
    P::Planar(t, l, u, pred, n);
    return;
  }
  const int32_t k = nc_tbl_intra_mode_order[m];
  if (nc_tbl_is_filt[(wexl_tb_log2(n) - 2) * 17 + m]) {
    typename P::S sl[33];
    typename P::S su[33];
    P::Smooth(l, u, sl, su, 2 * n);
    P::Ang(t, sl, su, pred, n, k);
  } else {
    P::Ang(t, l, u, pred, n, k);
  }
  if (m == WEXL_IPRED_DC) P::DcFilter(l, u, pred, n);
}

// Chroma rule of the 4:2:0 layout: never smoothed, never DC-filtered.
template <class Table>
void wexl_predict_chroma(const Table& t, const uint8_t* l, const uint8_t* u, uint8_t* pred,
                         int32_t n, int32_t m) {
  if (m == WEXL_IPRED_PLANAR) {
    t.ipred_planar(l, u, pred, n);
  } else {
    t.ipred_ang(l, u, pred, n, nc_tbl_intra_mode_order[m]);
  }
}

#endif  // SCREENCODEC_COMMON_WEXL_NAT_PREDICT_H_
