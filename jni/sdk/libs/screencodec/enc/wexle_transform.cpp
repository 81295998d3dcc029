// Forward transforms, quantisers and their tables.
#include "enc/wexle_transform.h"

#include <cstdlib>

#include "common/wexl_itrans.h"

namespace {

// Rows are QP % 6 and columns follow the classes of Class4, so a multiplier is read as
// kQ4[rem][Class4(k)].
constexpr int32_t kQ4[6][3] = {{13107, 5243, 8066}, {11916, 4660, 7490}, {10082, 4194, 6554},
                               {9362, 3647, 5825},  {8192, 3355, 5243}, {7282, 2893, 4559}};
constexpr int32_t kQ8[6][6] = {
    {13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
    {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
    {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640}};

// Position classes: 4x4 0 even/even, 1 odd/odd, 2 mixed; 8x8 the six
// classes of the dequantiser.
constexpr int Class4(int k) {
  const int i = k / 4, j = k % 4;
  if (i % 2 == 0 && j % 2 == 0) return 0;
  if (i % 2 == 1 && j % 2 == 1) return 1;
  return 2;
}

// The tests run in order and the last return takes what is left: one index odd, the other 2 or 6.
// For k = 10, i = 1 and j = 2 give class 5. Both class functions are symmetric in i and j, so the
// transposed coefficient storage needs no tables of its own.
constexpr int Class8(int k) {
  const int i = k / 8, j = k % 8;
  if (i % 4 == 0 && j % 4 == 0) return 0;
  if (i % 2 == 1 && j % 2 == 1) return 1;
  if (i % 4 == 2 && j % 4 == 2) return 2;
  if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) return 3;
  if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) return 4;
  return 5;
}

// Rounding offsets that the encoder's rate and quality were tuned with, by
// QP row and class; other rows take a third (intra) or a sixth (inter) of
// the quantisation step.
struct Tuned {
  // Matched exactly, not as the start of a range: QP 13 does not use the row of QP 12.
  int qp;
  int intra[6];
  int inter[6];
};
// 4x4 by class even, odd, mixed.
constexpr Tuned kTuned4[5] = {{0, {1, 2, 1}, {0, 1, 1}},
                              {12, {3, 8, 5}, {2, 4, 3}},
                              {24, {13, 33, 21}, {7, 17, 11}},
                              {36, {52, 131, 85}, {27, 69, 45}},
                              {51, {295, 768, 467}, {154, 402, 245}}};
// 8x8 by classes 0..4 (class 5 follows the rule).
constexpr Tuned kTuned8[5] = {{0, {2, 2, 1, 2, 1}, {1, 1, 1, 1, 1}},
                              {12, {7, 8, 4, 7, 5}, {3, 4, 2, 4, 3}},
                              {24, {26, 30, 16, 28, 20}, {14, 16, 9, 15, 11}},
                              {36, {105, 120, 66, 113, 82}, {55, 63, 34, 59, 43}},
                              {51, {581, 672, 371, 614, 458}, {304, 352, 194, 322, 240}}};

template <int N>
struct Rows {
  uint16_t v[104][N];
};

// Adds a half and truncates, which rounds correctly only for non-negative values that fit 16 bits.
constexpr uint16_t Round(double v) { return static_cast<uint16_t>(v + 0.5); }

template <int N>
constexpr Rows<N> MakeScale() {
  Rows<N> t{};
  for (int q = 0; q < 52; ++q) {
    const int per = q / 6, rem = q % 6;
    for (int k = 0; k < N; ++k) {
      double s;
      if (N == 16) {
        // The 4x4 multipliers belong to a shift of 15 + per, while Quant shifts by 16, hence the
        // doubling; the halvings fold in per. QP 24 in class 0 gives 26214 / 16 = 1638.4, stored
        // as 1638. The 8x8 multipliers belong to 16 + per and need no doubling.
        s = kQ4[rem][Class4(k)] * 2.0;
        for (int i = 0; i < per; ++i) s /= 2;
      } else {
        s = kQ8[rem][Class8(k)];
        for (int i = 0; i < per; ++i) s /= 2;
      }
      t.v[q][k] = t.v[52 + q][k] = Round(s);
    }
  }
  return t;
}

template <int N>
constexpr Rows<N> MakeOffset(const Tuned (&tuned)[5]) {
  Rows<N> t{};
  for (int q = 0; q < 52; ++q) {
    const int per = q / 6, rem = q % 6;
    const Tuned* row = nullptr;
    for (const Tuned& r : tuned)
      if (r.qp == q) row = &r;
    for (int k = 0; k < N; ++k) {
      const int cls = N == 16 ? Class4(k) : Class8(k);
      // The coefficient magnitude worth one level. Offsets are in the same unit because Quant adds
      // them before it multiplies. QP 6 in class 0 gives 2.5 doubled to 5, so the offsets are 5 /
      // 3 rounded to 2 for intra and 5 / 6 rounded to 1 for inter.
      double step = N == 16 ? 32768.0 / kQ4[rem][cls] : 65536.0 / kQ8[rem][cls];
      for (int i = 0; i < per; ++i) step *= 2;
      // The 8x8 rows list five values and leave the sixth at 0, so class 5 must go to the computed
      // offset.
      const bool listed = row != nullptr && (N == 16 || cls < 5);
      t.v[q][k] = listed ? static_cast<uint16_t>(row->intra[cls]) : Round(step / 3);
      t.v[52 + q][k] = listed ? static_cast<uint16_t>(row->inter[cls]) : Round(step / 6);
    }
  }
  return t;
}

// The tables are built at compile time, so the exported references below can be used even while
// other static objects are being constructed.
constexpr Rows<16> kScale4 = MakeScale<16>();
constexpr Rows<64> kScale8 = MakeScale<64>();
constexpr Rows<16> kOffset4 = MakeOffset<16>(kTuned4);
constexpr Rows<64> kOffset8 = MakeOffset<64>(kTuned8);

// Reduces modulo 65536: 40000 becomes -25536.
int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

int16_t Sat(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// Inputs are promoted to int, so only the final store wraps. The input 1, 2, 3, 4 gives 10, -7, 0,
// -1.
void Step4(const int16_t* p, int16_t* o) {
  o[0] = Wrap(p[0] + p[1] + p[2] + p[3]);
  o[1] = Wrap(2 * p[0] + p[1] - p[2] - 2 * p[3]);
  o[2] = Wrap(p[0] - p[1] - p[2] + p[3]);
  o[3] = Wrap(p[0] - 2 * p[1] + 2 * p[2] - p[3]);
}

// Intermediates are wrapped before they are shifted, so moving or dropping a Wrap changes the
// result once a sum leaves 16 bits. A row of eight ones gives 8 followed by seven zeros.
void Step8(const int16_t* p, int16_t* o) {
  const int16_t a0 = Wrap(p[0] + p[7]), a1 = Wrap(p[1] + p[6]), a2 = Wrap(p[2] + p[5]),
                a3 = Wrap(p[3] + p[4]);
  const int16_t b0 = Wrap(a0 + a3), b1 = Wrap(a1 + a2), b2 = Wrap(a0 - a3), b3 = Wrap(a1 - a2);
  const int16_t a4 = Wrap(p[0] - p[7]), a5 = Wrap(p[1] - p[6]), a6 = Wrap(p[2] - p[5]),
                a7 = Wrap(p[3] - p[4]);
  const int16_t b4 = Wrap(a5 + a6 + ((a4 >> 1) + a4));
  const int16_t b5 = Wrap(a4 - a7 - ((a6 >> 1) + a6));
  const int16_t b6 = Wrap(a4 + a7 - ((a5 >> 1) + a5));
  const int16_t b7 = Wrap(a5 - a6 + ((a7 >> 1) + a7));
  o[0] = Wrap(b0 + b1);
  o[1] = Wrap(b4 + (b7 >> 2));
  o[2] = Wrap(b2 + (b3 >> 1));
  o[3] = Wrap(b5 + (b6 >> 2));
  o[4] = Wrap(b0 - b1);
  o[5] = Wrap(b6 - (b5 >> 2));
  o[6] = Wrap((b2 >> 1) - b3);
  o[7] = Wrap((b4 >> 2) - b7);
}

}  // namespace

const uint16_t (&ne_tbl_q_scale4x4)[104][16] = kScale4.v;
const uint16_t (&ne_tbl_q_scale8x8)[104][64] = kScale8.v;
const uint16_t (&ne_tbl_q_offset4x4)[104][16] = kOffset4.v;
const uint16_t (&ne_tbl_q_offset8x8)[104][64] = kOffset8.v;
const uint16_t ne_tbl_q[6] = {26214, 23302, 20560, 18396, 16384, 14564};

void wexle_t_4x4(int16_t* blk) {
  int16_t rows[16];
  for (int y = 0; y < 4; ++y) {
    // Horizontal frequencies u of row y.
    int16_t o[4];
    Step4(blk + 4 * y, o);
    for (int u = 0; u < 4; ++u) rows[4 * y + u] = o[u];
  }
  // The first pass is held entirely in rows, so blk can now be overwritten. Writing to 4 * u + v,
  // not 4 * v + u, is what transposes the result.
  for (int u = 0; u < 4; ++u) {
    const int16_t col[4] = {rows[u], rows[4 + u], rows[8 + u], rows[12 + u]};
    int16_t o[4];
    Step4(col, o);
    for (int v = 0; v < 4; ++v) blk[4 * u + v] = o[v];
  }
}

void wexle_t_8x8(int16_t* blk) {
  int16_t cols[64];  // [v][x]: vertical frequency v of column x
  // The shifts in Step8 drop low bits, so running rows before columns could give different
  // coefficients.
  for (int x = 0; x < 8; ++x) {
    int16_t p[8], o[8];
    for (int y = 0; y < 8; ++y) p[y] = blk[8 * y + x];
    Step8(p, o);
    for (int v = 0; v < 8; ++v) cols[8 * v + x] = o[v];
  }
  for (int v = 0; v < 8; ++v) {
    int16_t o[8];
    Step8(cols + 8 * v, o);
    for (int u = 0; u < 8; ++u) blk[8 * u + v] = o[u];
  }
}

void wexle_t_16x16(int16_t* blk) {
  int16_t t[256];  // [y][u]
  for (int y = 0; y < 16; ++y) {
    for (int u = 0; u < 16; ++u) {
      // Sixteen products of at most 90 x 32768 stay near 47 million, so 32 bits hold the sum. For
      // a flat block of ones, the row pass gives 1024 >> 3 = 128 and the column pass a DC of
      // 131072 >> 10 = 128.
      int32_t s = 0;
      for (int x = 0; x < 16; ++x) s += wexl_tbl_it16[u][x] * blk[16 * y + x];
      t[16 * y + u] = Sat((int64_t{s} + 4) >> 3);
    }
  }
  for (int v = 0; v < 16; ++v) {
    for (int u = 0; u < 16; ++u) {
      int32_t s = 0;
      for (int y = 0; y < 16; ++y) s += wexl_tbl_it16[v][y] * t[16 * y + u];
      blk[16 * v + u] = Sat((int64_t{s} + 512) >> 10);
    }
  }
}

namespace {

// Quantises the magnitude and then restores the sign, so rounding is symmetric around zero. At QP
// 24, class 0, intra (scale 1638, offset 13), 27 gives 40 x 1638 = 65520 and level 0, 28 gives
// level 1, and -100 gives -2.
int32_t Quant(int16_t* coef, int32_t n, const uint16_t* scale, const uint16_t* offset) {
  int32_t nonzero = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t c = coef[k];
    // The magnitude of -32768 is 32768, which fits uint16_t but not int16_t.
    const uint16_t mag = static_cast<uint16_t>(c < 0 ? -c : c);
    // The product can pass 32 bits, so it is widened before the multiplication.
    int64_t level = (static_cast<int64_t>(mag + offset[k]) * scale[k]) >> 16;
    if (level > 32767) level = 32767;
    const int32_t v = static_cast<int32_t>(level);
    coef[k] = static_cast<int16_t>(c > 0 ? v : -v);
    nonzero += v != 0;
  }
  return nonzero;
}

}  // namespace

int32_t wexle_q_4x4(int16_t* coef, const uint16_t* scale, const uint16_t* offset) {
  return Quant(coef, 16, scale, offset) != 0 ? 1 : 0;
}

int32_t wexle_q_8x8(int16_t* coef, const uint16_t* scale, const uint16_t* offset) {
  return Quant(coef, 64, scale, offset);
}

// Unlike Quant, the offset is added after scaling, so it is in units of the scaled product, and
// per acts through the shift instead of the table. With scale 26214 and per 4 the shift is 21, so
// one level is worth about 80. The count is taken after the cut to 16 bits.
int32_t wexle_q_16x16(int16_t* coef, int32_t per, int32_t scale, int32_t offset) {
  int32_t nonzero = 0;
  for (int k = 0; k < 256; ++k) {
    const int32_t c = coef[k];
    const int64_t mag = c < 0 ? -int64_t{c} : c;
    const int64_t level = (mag * scale + offset) >> (per + 17);
    const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(level));
    coef[k] = static_cast<int16_t>(c > 0 ? v : -v);
    nonzero += v != 0;
  }
  return nonzero;
}

namespace {

int16_t W16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

uint16_t Mag(int16_t v) { return static_cast<uint16_t>(v < 0 ? -int32_t{v} : v); }

// Needs room for 512 values in out and 64 in max. With 8-bit samples nothing wraps, since sums
// reach at most 4080; 16-bit samples can wrap.
template <class S>
void Walsh2(const S* src, int16_t* out, uint16_t* max, int32_t stride) {
  // First level: bands [DC, H, V, D] of each 2x2 block.
  int16_t band[4][8][8];
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      const S* p = src + 2 * r * stride + 2 * c;
      const int32_t a = p[0], b = p[1], d = p[stride], e = p[stride + 1];
      const int16_t dc = W16(a + b + d + e);
      const int16_t hh = W16((a - b) + (d - e));
      const int16_t vv = W16((a + b) - (d + e));
      const int16_t dd = W16((a - b) - (d - e));
      band[0][r][c] = dc;
      band[1][r][c] = hh;
      band[2][r][c] = vv;
      band[3][r][c] = dd;
      // DC is left out, so a flat block gives 0. Samples 10, 12 over 14, 20 give H = -8, V = -12,
      // D = 4 and a maximum of 12.
      uint16_t m = Mag(hh);
      if (Mag(vv) > m) m = Mag(vv);
      if (Mag(dd) > m) m = Mag(dd);
      max[8 * r + c] = m;
      // Seen as a 16-wide array, each 2x2 block is replaced in place by DC, H over V, D.
      out[32 * r + 2 * c] = dc;
      out[32 * r + 2 * c + 1] = hh;
      out[32 * r + 16 + 2 * c] = vv;
      out[32 * r + 16 + 2 * c + 1] = dd;
    }
  }
  // Second level: each band over 2x2 groups of blocks. Row k of group row R
  // holds, per group, the pair (s, hd) or (vd, dd) of the bands (DC, H) or
  // (V, D).
  for (int32_t gr = 0; gr < 4; ++gr) {
    // Each group row fills four 16-wide rows, which is why the offsets below step by 16.
    int16_t* row = out + 256 + 64 * gr;
    for (int32_t g = 0; g < 4; ++g) {
      int16_t s[4], hd[4], vd[4], dg[4];
      for (int32_t b = 0; b < 4; ++b) {
        // The digits are column then row: x10 is the block to the right and x01 the block below.
        const int32_t x00 = band[b][2 * gr][2 * g];
        const int32_t x10 = band[b][2 * gr][2 * g + 1];
        const int32_t x01 = band[b][2 * gr + 1][2 * g];
        const int32_t x11 = band[b][2 * gr + 1][2 * g + 1];
        s[b] = W16(x00 + x10 + x01 + x11);
        hd[b] = W16((x00 - x10) + (x01 - x11));
        vd[b] = W16((x00 + x10) - (x01 + x11));
        dg[b] = W16((x00 - x10) - (x01 - x11));
      }
      int16_t* o = row + 4 * g;
      o[0] = s[0], o[1] = s[1], o[2] = hd[0], o[3] = hd[1];
      o[16] = s[2], o[17] = s[3], o[18] = hd[2], o[19] = hd[3];
      o[32] = vd[0], o[33] = vd[1], o[34] = dg[0], o[35] = dg[1];
      o[48] = vd[2], o[49] = vd[3], o[50] = dg[2], o[51] = dg[3];
    }
  }
}

}  // namespace

void wexle_walsh2(const uint8_t* src, int16_t* out, uint16_t* max, int32_t stride) {
  Walsh2(src, out, max, stride);
}

void wexle_walsh2_ibdi(const int16_t* src, int16_t* out, uint16_t* max, int32_t stride) {
  Walsh2(src, out, max, stride);
}
