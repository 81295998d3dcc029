/*
 * Builds intra predictions in stages that the caller chains: a prepare routine assembles the left
 * and upper reference arrays of a sub-block, smoothing may filter them into a second pair, and a
 * planar, DC or angular kernel fills the block. DC blocks can then have their first row and column
 * blended with the unsmoothed arrays. Templates hold the arithmetic, and the exported 8-bit and
 * 16-bit functions are thin wrappers over them, so both sample widths follow the same formulas.
 * Sub-blocks must be reconstructed in index order, since later ones read their neighbours from the
 * reconstruction buffer.
 */
#include "common/wexl_intra.h"

#include <cstring>

const int32_t wexl_tbl_ang[5] = {0, 5, 13, 21, 32};
const int16_t wexl_tbl_inv_ang[5] = {0, 1638, 630, 390, 256};

const uint8_t nc_tbl_intra_mode_order[17] = {5,  13, 0, 1, 3, 7,  9,  11, 15,
                                             17, 2,  4, 6, 8, 10, 12, 14};

// Rows N = 4, 8, 16; columns bitstream modes 0..16.
const uint8_t nc_tbl_is_filt[51] = {
    0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
};

// The decoder's names for the same two tables.
const uint8_t (&wexld_nc_tbl_intra_mode_order)[17] = nc_tbl_intra_mode_order;
const uint8_t (&wexld_nc_tbl_is_filt)[51] = nc_tbl_is_filt;

namespace {

// Sizes the extended reference in Angular, so a larger block size needs this raised too.
constexpr int kMaxN = 16;
constexpr uint8_t kIpmDc = 2;

// log2 N for the block sizes, 0 for any other size.
int Log2Size(int32_t n) {
  switch (n) {
    case 4:
      return 2;
    case 8:
      return 3;
    case 16:
      return 4;
    default:
      return 0;
  }
}

template <typename T>
void Planar(const T* left, const T* upper, T* pred, int32_t n) {
  const int shift = Log2Size(n) + 1;
  // An unsupported size has log2 0 and therefore shift 1, which is how it is recognised here.
  if (shift == 1) return;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // The four weights add up to 2N, which the shift divides out, and the final n is half of
      // that for rounding. For N = 4 the weights sum to 8, the shift is 3 and the rounding term is
      // 4.
      const int32_t v = (n - 1 - x) * left[1 + y] + (x + 1) * upper[n] +
                        (n - 1 - y) * upper[1 + x] + (y + 1) * left[n] + n;
      pred[y * n + x] = static_cast<T>(v >> shift);
    }
  }
}

template <typename T>
void Dc(const T* left, const T* upper, T* pred, int32_t n, int log2n) {
  // Starting from n rounds the mean of 2N samples to nearest. With N = 4 and all neighbours 100,
  // (800 + 4) >> 3 gives 100.
  int32_t sum = n;
  for (int i = 1; i <= n; ++i) sum += upper[i] + left[i];
  const T dc = static_cast<T>(sum >> (log2n + 1));
  for (int i = 0; i < n * n; ++i) pred[i] = dc;
}

template <typename T>
void Angular(const T* left, const T* upper, T* pred, int32_t n, int32_t k) {
  const int log2n = Log2Size(n);
  if (log2n == 0 || k < 0 || k > 17) return;
  if (k == 0) {
    Dc(left, upper, pred, n, log2n);
    return;
  }
  const bool vertical = k <= 9;
  // The range check on k keeps d within -4..4, so mag always indexes the five-entry angle tables.
  const int d = vertical ? k - 5 : k - 13;
  const int mag = d < 0 ? -d : d;
  const int32_t angle = d < 0 ? -wexl_tbl_ang[mag] : wexl_tbl_ang[mag];
  const T* main = vertical ? upper : left;
  const T* side = vertical ? left : upper;

  // Extended reference: ref[c + i] = main[i]; below c the side array projected
  // for negative angles. The entry after the last copied one stays 0 and is
  // only ever read with weight 0.
  int32_t ref[2 * kMaxN + 2] = {};
  int c = 0;
  // A positive angle moves forward along the main array alone, so all 2N + 1 entries are taken and
  // no side samples are needed.
  if (d > 0) {
    for (int i = 0; i <= 2 * n; ++i) ref[i] = main[i];
  } else {
    // p is the number of entries needed before the corner: N x |angle| / 32 rounded up. For N = 8
    // and angle -13 that is 135 / 32 = 4, and j = 1 takes side[(630 + 128) >> 8] = side[2]. Angle
    // 0 gives p = 0, so nothing is projected.
    const int p = (-angle * n + 31) / 32;
    const int32_t inv = wexl_tbl_inv_ang[mag];
    for (int j = 1; j <= p; ++j) ref[p - j] = side[(j * inv + 128) >> 8];
    for (int i = 0; i <= n; ++i) ref[p + i] = main[i];
    c = p;
  }

  for (int t = 0; t < n; ++t) {
    const int32_t pos = (t + 1) * angle;
    // The shift must round towards minus infinity so that f stays in 0..31. For angle -13 on the
    // first line, pos = -13 gives idx = -1 and f = 19, so the first sample weighs the corner by 13
    // and main[1] by 19.
    const int32_t idx = pos >> 5;
    const int32_t f = pos & 31;
    const int32_t* r = ref + c + 1 + idx;
    for (int x = 0; x < n; ++x) {
      const T v = static_cast<T>(((32 - f) * r[x] + f * r[x + 1] + 16) >> 5);
      // The horizontal family is computed as the vertical one with the arrays swapped, so line t
      // is a column and the result is stored transposed.
      if (vertical)
        pred[t * n + x] = v;
      else
        pred[x * n + t] = v;
    }
  }
}

// Each step reads the unfiltered entry i - 1 after output i - 1 has been stored, so filtering in
// place would feed smoothed values back into the filter.
template <typename T>
void Smoothing(const T* left, const T* upper, T* out_left, T* out_upper, int32_t count) {
  out_left[0] = out_upper[0] = static_cast<T>((left[1] + 2 * left[0] + upper[1] + 2) >> 2);
  for (int i = 1; i < count; ++i) {
    out_left[i] = static_cast<T>((left[i - 1] + 2 * left[i] + left[i + 1] + 2) >> 2);
    out_upper[i] = static_cast<T>((upper[i - 1] + 2 * upper[i] + upper[i + 1] + 2) >> 2);
  }
  // The last entry has no further neighbour; filtering it would read past the 2N + 1 samples.
  out_left[count] = left[count];
  out_upper[count] = upper[count];
}

template <typename T>
void DcFiltering(const T* left, const T* upper, T* pred, int32_t n) {
  // Weights by size: corner (dc, left[1] and upper[1] each), edge (dc,
  // neighbour), rounding and shift.
  struct Weights {
    int corner_dc, corner_nb, edge_dc, edge_nb, round, shift;
  };
  // In each row corner_dc + 2 x corner_nb and edge_dc + edge_nb both equal 1 << shift, so a flat
  // area keeps its value. For N = 4 with DC 100 and neighbours 60, the corner becomes (200 + 360 +
  // 4) >> 3 = 70 and the edges (500 + 180 + 4) >> 3 = 85.
  Weights w;
  switch (n) {
    case 4:
      w = {2, 3, 5, 3, 4, 3};
      break;
    case 8:
      w = {2, 1, 3, 1, 2, 2};
      break;
    case 16:
      w = {6, 1, 7, 1, 4, 3};
      break;
    default:
      return;
  }
  // The bottom-right sample lies outside the filtered row and column, so it still holds the plain
  // DC value.
  const int32_t dc = pred[n * n - 1];
  pred[0] =
      static_cast<T>((w.corner_dc * dc + w.corner_nb * (left[1] + upper[1]) + w.round) >> w.shift);
  for (int i = 1; i < n; ++i) {
    pred[i] = static_cast<T>((w.edge_dc * dc + w.edge_nb * upper[1 + i] + w.round) >> w.shift);
    pred[i * n] = static_cast<T>((w.edge_dc * dc + w.edge_nb * left[1 + i] + w.round) >> w.shift);
  }
}

// Reference-array assembly. R(dx, dy) is the reconstructed sample dx columns
// right of and dy rows below the block's top-left sample (negative for the
// neighbours).
template <typename T, int Stride>
struct Rec {
  const T* rec;
  // Offsets of -1 reach outside the block, so this is used only where that neighbour lies inside
  // the CB; on the CB's edge the boundary arrays supply it.
  T operator()(int dx, int dy) const { return rec[dy * Stride + dx]; }
};

// Gives entries from + 1 .. last the value of entry from.
template <typename T>
void Fill(T* a, int from, int last) {
  for (int i = from + 1; i <= last; ++i) a[i] = a[from];
}

template <typename T>
void CopyBoundary(const T* cb, int first, int count, T* out) {
  std::memcpy(out, cb + first, sizeof(T) * count);
}

// Upper array from the row above inside the CB: the corner and `count`
// samples to its right.
template <typename T, int S>
void UpperFromRec(const Rec<T, S>& r, int count, T* upper) {
  for (int i = 0; i < count; ++i) upper[i] = r(i - 1, -1);
}

// Left array from the column to the left inside the CB: the corner and `rows`
// samples below it.
template <typename T, int S>
void LeftFromRec(const Rec<T, S>& r, int rows, T* left) {
  left[0] = r(-1, -1);
  for (int y = 0; y < rows; ++y) left[1 + y] = r(-1, y);
}

// Chooses a source for each neighbour by the block's place in z-order: the CB boundary arrays on
// the top and left edges, the reconstruction elsewhere, and padding where the neighbour comes
// later in the order or lies beyond the CB.
template <typename T>
void PrepareLuma4(const T* cb_left, const T* cb_upper, const T* rec, T* out_left, T* out_upper,
                  int32_t k) {
  // Sample offsets of each 4x4 block within the CB by z-order index; block 6, for example, starts
  // at column 8, row 4.
  static const int kX0[16] = {0, 4, 0, 4, 8, 12, 8, 12, 0, 4, 0, 4, 8, 12, 8, 12};
  static const int kY0[16] = {0, 0, 4, 4, 0, 0, 4, 4, 8, 8, 12, 12, 8, 8, 12, 12};
  const Rec<T, 16> r{rec};
  switch (k) {
    case 0:
      CopyBoundary(cb_upper, 0, 9, out_upper);
      CopyBoundary(cb_left, 0, 9, out_left);
      break;
    case 1:
    case 4:
    case 5: {
      const int x0 = kX0[k];
      CopyBoundary(cb_upper, x0, 9, out_upper);
      // Upper entry x0 is the sample above column x0 - 1, which is this block's corner. Block 5
      // has x0 = 12 and takes the sample above column 11.
      out_left[0] = cb_upper[x0];
      for (int y = 0; y < 4; ++y) out_left[1 + y] = r(-1, y);
      // Below-left of block 4 is block 3, already reconstructed. For blocks 1 and 5 it is block 2
      // or 6, which come later, so the last left sample is repeated.
      if (k == 4)
        for (int y = 4; y < 8; ++y) out_left[1 + y] = r(-1, y);
      else
        Fill(out_left, 4, 8);
      break;
    }
    case 2:
    case 8:
    case 10: {
      const int y0 = kY0[k];
      CopyBoundary(cb_left, y0, 9, out_left);
      // Here the corner comes from the left array: entry y0 is the sample beside row y0 - 1.
      out_upper[0] = cb_left[y0];
      for (int x = 0; x < 8; ++x) out_upper[1 + x] = r(x, -1);
      break;
    }
    case 6:
    case 9:
    case 14:
      // Above-right of these blocks is block 5, 6 or 13, already done, so eight real samples are
      // read; below-left is not available.
      UpperFromRec(r, 9, out_upper);
      LeftFromRec(r, 4, out_left);
      Fill(out_left, 4, 8);
      break;
    // The one interior block with both extensions: block 7 lies above-right and block 11
    // below-left, and both precede it.
    case 12:
      UpperFromRec(r, 9, out_upper);
      LeftFromRec(r, 8, out_left);
      break;
    case 7:
    case 11:
    case 13:
    case 15:
      // Above-right is either a later block (12 for block 11) or beyond the CB's right edge, so
      // both arrays are padded.
      UpperFromRec(r, 5, out_upper);
      Fill(out_upper, 4, 8);
      LeftFromRec(r, 4, out_left);
      Fill(out_left, 4, 8);
      break;
    case 3:
      // The above-right samples repeat the four samples above the block.
      UpperFromRec(r, 5, out_upper);
      // Block 4, above-right, is not yet reconstructed. Unlike the padding elsewhere, this repeats
      // a pattern of four samples, so replacing it with Fill would change the prediction.
      for (int x = 0; x < 4; ++x) out_upper[5 + x] = r(x, -1);
      LeftFromRec(r, 4, out_left);
      Fill(out_left, 4, 8);
      break;
    default:
      break;
  }
}

// One N x N block of a 2N x 2N CB (q: 0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right) whose rows lie Stride samples apart in rec. The 8 x 8 luma
// and the 4 x 4 chroma quarters follow the same rule at their own size.
template <typename T, int Stride, int N>
void PrepareQuarter(const T* cb_left, const T* cb_upper, const T* rec, T* out_left, T* out_upper,
                    int32_t q) {
  const Rec<T, Stride> r{rec};
  switch (q) {
    case 0:
      CopyBoundary(cb_upper, 0, 2 * N + 1, out_upper);
      CopyBoundary(cb_left, 0, 2 * N + 1, out_left);
      break;
    case 1:
      // Reads boundary entries N..3N, within the 4N + 1 the CB array holds. With N = 8 that is
      // 8..24 of 33.
      CopyBoundary(cb_upper, N, 2 * N + 1, out_upper);
      out_left[0] = cb_upper[N];
      for (int y = 0; y < N; ++y) out_left[1 + y] = r(-1, y);
      Fill(out_left, N, 2 * N);
      break;
    case 2:
      CopyBoundary(cb_left, N, 2 * N + 1, out_left);
      out_upper[0] = cb_left[N];
      // The top-right quarter is already reconstructed, so all 2N samples above are real.
      for (int x = 0; x < 2 * N; ++x) out_upper[1 + x] = r(x, -1);
      break;
    case 3:
      // Nothing above-right or below-left lies inside the CB, so both arrays repeat their entry N.
      UpperFromRec(r, N + 1, out_upper);
      Fill(out_upper, N, 2 * N);
      LeftFromRec(r, N, out_left);
      Fill(out_left, N, 2 * N);
      break;
    default:
      break;
  }
}

template <typename T>
void PrepareLuma8(const T* cb_left, const T* cb_upper, const T* rec, T* out_left, T* out_upper,
                  int32_t q) {
  PrepareQuarter<T, 16, 8>(cb_left, cb_upper, rec, out_left, out_upper, q);
}

void PrepareChroma4(const uint8_t* cb_left, const uint8_t* cb_upper, const uint8_t* rec,
                    uint8_t* out_left, uint8_t* out_upper, int32_t k) {
  PrepareQuarter<uint8_t, 8, 4>(cb_left, cb_upper, rec, out_left, out_upper, k);
}

// Covers one 16x16 CB at one entry per 4x4 block; the value stored is the bitstream mode of DC,
// not the kernel mode 0.
void SetUnits(uint8_t* map, int32_t stride, int32_t col) {
  if (map == nullptr) return;
  for (int r = 0; r < 4; ++r) std::memset(map + r * stride + col, kIpmDc, 4);
}

}  // namespace

void wexl_ipred_planar(const uint8_t* left, const uint8_t* upper, uint8_t* pred, int32_t n) {
  Planar(left, upper, pred, n);
}

void wexl_ipred_planar_ibdi(const int16_t* left, const int16_t* upper, int16_t* pred, int32_t n) {
  Planar(left, upper, pred, n);
}

void wexl_ipred_ang(const uint8_t* left, const uint8_t* upper, uint8_t* pred, int32_t n,
                    int32_t k) {
  Angular(left, upper, pred, n, k);
}

// Runs the same template instance as wexl_ipred_ang, which is what keeps the two outputs
// identical.
void wexl_ipred_ang_c(const uint8_t* left, const uint8_t* upper, uint8_t* pred, int32_t n,
                      int32_t k) {
  Angular(left, upper, pred, n, k);
}

void wexl_ipred_ang_ibdi(const int16_t* left, const int16_t* upper, int16_t* pred, int32_t n,
                         int32_t k) {
  Angular(left, upper, pred, n, k);
}

void wexl_ipred_smoothing(const uint8_t* left, const uint8_t* upper, uint8_t* out_left,
                          uint8_t* out_upper, int32_t count) {
  Smoothing(left, upper, out_left, out_upper, count);
}

void wexl_ipred_smoothing_ibdi(const int16_t* left, const int16_t* upper, int16_t* out_left,
                               int16_t* out_upper, int32_t count) {
  Smoothing(left, upper, out_left, out_upper, count);
}

void wexl_ipred_dc_filtering(const uint8_t* left, const uint8_t* upper, uint8_t* pred, int32_t n) {
  DcFiltering(left, upper, pred, n);
}

void wexl_ipred_dc_filtering_ibdi(const int16_t* left, const int16_t* upper, int16_t* pred,
                                  int32_t n) {
  DcFiltering(left, upper, pred, n);
}

void wexl_prepare_pred_luma4(const uint8_t* cb_left, const uint8_t* cb_upper, const uint8_t* rec,
                             uint8_t* out_left, uint8_t* out_upper, int32_t k) {
  PrepareLuma4(cb_left, cb_upper, rec, out_left, out_upper, k);
}

void wexl_prepare_pred_luma8(const uint8_t* cb_left, const uint8_t* cb_upper, const uint8_t* rec,
                             uint8_t* out_left, uint8_t* out_upper, int32_t q) {
  PrepareLuma8(cb_left, cb_upper, rec, out_left, out_upper, q);
}

void wexl_prepare_pred_chroma4(const uint8_t* cb_left, const uint8_t* cb_upper, const uint8_t* rec,
                               uint8_t* out_left, uint8_t* out_upper, int32_t k) {
  PrepareChroma4(cb_left, cb_upper, rec, out_left, out_upper, k);
}

// Shares the 8-bit block rules; CopyBoundary scales its byte count by the sample size, so counts
// stay in samples.
void wexl_prepare_pred_4x4_ibdi(const int16_t* cb_left, const int16_t* cb_upper, const int16_t* rec,
                                int16_t* out_left, int16_t* out_upper, int32_t k) {
  PrepareLuma4(cb_left, cb_upper, rec, out_left, out_upper, k);
}

void wexl_prepare_pred_8x8_ibdi(const int16_t* cb_left, const int16_t* cb_upper, const int16_t* rec,
                                int16_t* out_left, int16_t* out_upper, int32_t q) {
  PrepareLuma8(cb_left, cb_upper, rec, out_left, out_upper, q);
}

void wexl_set_ipm(uint8_t* const* maps, int32_t stride, int32_t col, int32_t all_planes) {
  const int planes = all_planes ? 3 : 1;
  for (int p = 0; p < planes; ++p) SetUnits(maps[p], stride, col);
}

void wexl_set_ipm_alpha(uint8_t* const* maps, int32_t stride, int32_t col, int32_t /*unused*/) {
  SetUnits(maps[3], stride, col);
}

// Both entries have one signature, which is why the alpha form carries a fourth parameter it
// ignores.
const wexl_fn_set_ipm_t wexl_fn_set_ipm[2] = {wexl_set_ipm, wexl_set_ipm_alpha};
