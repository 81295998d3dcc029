#include "enc/wexle_motion.h"

#include <cmath>
#include <cstddef>

#include "common/wexl_nat_tables.h"
#include "enc/wexle_block_diff.h"
#include "enc/wexle_ctx.h"
#include "vqzx/vqzx_metrics.h"

namespace {

// ---------------------------------------------------------------------------
// Motion-vector cost tables.
// ---------------------------------------------------------------------------

// Costs measured at a few differences for a few QPs; the tables fill the
// differences between them linearly in log2(1 + d) and the QPs between them
// geometrically, so every table rises with the difference and the QP.
constexpr int kKnots = 10;
const int kKnotD[kKnots] = {0, 1, 2, 3, 4, 8, 16, 32, 64, 128};
struct CostRow {
  int qp;
  uint16_t v[kKnots];
};
const CostRow kRows[] = {
    {0, {0, 3, 4, 5, 6, 8, 9, 11, 13, 15}},
    {16, {1, 7, 9, 11, 12, 16, 19, 23, 27, 31}},
    {20, {2, 11, 14, 17, 19, 24, 29, 35, 41, 47}},
    {23, {2, 14, 19, 22, 25, 32, 39, 47, 55, 62}},
    {26, {3, 18, 24, 28, 31, 40, 49, 59, 68, 78}},
    {27, {4, 22, 29, 34, 38, 48, 59, 70, 82, 94}},
    {29, {5, 26, 34, 40, 44, 56, 69, 82, 96, 110}},
    {30, {5, 29, 39, 45, 50, 64, 79, 94, 110, 125}},
    {35, {10, 52, 68, 80, 89, 112, 138, 165, 192, 220}},
    {40, {17, 92, 122, 142, 159, 201, 247, 295, 344, 393}},
    {45, {32, 167, 219, 257, 286, 362, 445, 531, 619, 708}},
    {51, {65, 338, 444, 520, 578, 733, 900, 1074, 1252, 1432}},
};
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Tables are shared by QPs 0..15, 16..19, 20..22, 23..25, 27..28; every other
// QP has its own. first_qp[t] is the lowest QP of table t.
constexpr int kTables = 29;
constexpr int kTableLen = 260;  // -128..128 and three zero entries
constexpr int kZero = 128;      // index of difference 0

int FirstQpOf(int qp) {
  if (qp <= 15) return 0;
  if (qp <= 19) return 16;
  if (qp <= 22) return 20;
  if (qp <= 25) return 23;
  if (qp == 28) return 27;
  return qp;
}

// Cost at difference d >= 0 of a knot row.
double RowCost(const uint16_t* v, int d) {
  int k = 1;
  while (k < kKnots - 1 && kKnotD[k] < d) ++k;
  if (d <= kKnotD[k - 1]) return v[k - 1];
  const double l0 = std::log2(1.0 + kKnotD[k - 1]);
  const double l1 = std::log2(1.0 + kKnotD[k]);
  const double t = (std::log2(1.0 + d) - l0) / (l1 - l0);
  return v[k - 1] + t * (v[k] - v[k - 1]);
}

double QpCost(int qp, int d) {
  int i = 0;
  while (i < kRowCount - 1 && kRows[i + 1].qp <= qp) ++i;
  const double a = RowCost(kRows[i].v, d);
  if (kRows[i].qp == qp || i == kRowCount - 1) return a;
  const double b = RowCost(kRows[i + 1].v, d);
  const double t =
      static_cast<double>(qp - kRows[i].qp) / static_cast<double>(kRows[i + 1].qp - kRows[i].qp);
  // Geometric between the measured rows; a zero end stays linear.
  if (a <= 0.0) return a + t * (b - a);
  return a * std::pow(b / a, t);
}

struct CostTables {
  uint16_t v[kTables][kTableLen];
  const uint16_t* by_qp[52];
  CostTables() : v{}, by_qp{} {
    int t = -1;
    int last_first = -1;
    for (int qp = 0; qp < 52; ++qp) {
      const int first = FirstQpOf(qp);
      if (first != last_first) {
        ++t;
        last_first = first;
        for (int d = 0; d <= 128; ++d) {
          const auto c = static_cast<uint16_t>(std::lround(QpCost(first, d)));
          v[t][kZero + d] = c;
          v[t][kZero - d] = c;
        }
      }
      by_qp[qp] = &v[t][kZero];
    }
  }
};

const CostTables& Costs() {
  static const CostTables tables;
  return tables;
}

// ---------------------------------------------------------------------------
// Searches.
// ---------------------------------------------------------------------------

constexpr int32_t kCb = 16;

// Hexagon around a point, its first and last entries repeating the sixth and
// the first so that k - 1 and k + 1 stay in the table for k = 1..6.
const int8_t kHex[8][2] = {{-1, -2}, {-2, 0}, {-1, 2}, {1, 2}, {2, 0}, {1, -2}, {-1, -2}, {-2, 0}};
const int8_t kSquare[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// One search: the plane searched and the window of block positions.
struct Search {
  wexle_core* core;
  const uint8_t* src;  // 16x16, stride 16
  const uint8_t* ref;  // sample (0, 0) of the reference plane
  int32_t stride;
  int32_t lo_x, hi_x, lo_y, hi_y;  // vectors whose block stays in the padding
  const uint16_t* m;               // cost of a component difference
  bool overflow_skip;              // alpha: pass over blocks that differ by 128

  bool Inside(int64_t mx, int64_t my) const {
    return mx >= lo_x && mx <= hi_x && my >= lo_y && my <= hi_y;
  }
  const uint8_t* Block(int32_t mx, int32_t my) const {
    return ref + (static_cast<ptrdiff_t>(core->py) + my) * stride + core->px + mx;
  }
  uint32_t Sad(int32_t mx, int32_t my) const {
    ++core->me_tested;
    return vqzx_sad16x16(Block(mx, my), src, stride, kCb);
  }
  // The SAD of a candidate around the centre: alpha blocks with a sample
  // pair 128 apart give WEXLE_SAD_OVERFLOW.
  uint32_t CandidateSad(int32_t mx, int32_t my) const {
    if (!overflow_skip) return Sad(mx, my);
    ++core->me_tested;
    return core->h->ppi.sad_overflow(kCb, kCb, Block(mx, my), src, stride, kCb);
  }
};

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}

Search MakeSearch(wexle_core* core, const wexl_picbuf* ref, int plane) {
  Search s{};
  s.core = core;
  s.src = core->src[plane];
  s.ref = ref->plane[plane];
  s.stride = ref->imgb->stride[plane];
  const int32_t pad = ref->padding[0];
  const int32_t w16 = (ref->w + 15) & ~15;
  const int32_t h16 = (ref->h + 15) & ~15;
  s.lo_x = -(pad + core->px);
  s.hi_x = w16 + pad - kCb - core->px;
  s.lo_y = -(pad + core->py);
  s.hi_y = h16 + pad - kCb - core->py;
  s.m = core->mv_cost != nullptr ? core->mv_cost : wexle_tbl_mv_cost[0];
  s.overflow_skip = false;
  core->me_tested = 0;
  return s;
}

void FullSearch(Search s) {
  wexle_core* core = s.core;
  const wexl_mv pmv =
      wexl_get_pmv(core->px, core->avail_code, reinterpret_cast<const wexl_mv*>(core->mv_above),
                   reinterpret_cast<const wexl_mv*>(core->mv_cur));
  core->pmv[0] = pmv.x;
  core->pmv[1] = pmv.y;
  const int32_t cx = Clamp(pmv.x, s.lo_x, s.hi_x);
  const int32_t cy = Clamp(pmv.y, s.lo_y, s.hi_y);
  const int32_t r = core->h->me_range;
  uint32_t best = 0xFFFFFFFFu;
  int32_t bx = cx, by = cy;
  for (int32_t dx = -r; dx <= r; ++dx) {
    for (int32_t dy = -r; dy <= r; ++dy) {
      if (!s.Inside(int64_t{cx} + dx, int64_t{cy} + dy)) continue;
      const uint32_t total = s.Sad(cx + dx, cy + dy) + s.m[dx] + s.m[dy];
      if (total < best) {
        best = total;
        bx = cx + dx;
        by = cy + dy;
      }
    }
  }
  core->mv[0] = bx;
  core->mv[1] = by;
  core->best_sad = best;
}

void FastSearch(Search s) {
  wexle_core* core = s.core;
  if (core->best_sad < WEXLE_ME_FAST_SKIP) return;
  const int32_t cx = Clamp(core->pmv[0], s.lo_x, s.hi_x);
  const int32_t cy = Clamp(core->pmv[1], s.lo_y, s.hi_y);
  uint32_t sad0 = core->best_sad;
  // The caller's SAD serves when it was measured at the centre; an all-ones
  // value (nothing measured, or a pair 128 apart) would wrap the total.
  if (core->px + cx != core->blk_x || core->py + cy != core->blk_y ||
      sad0 == WEXLE_SAD_OVERFLOW) {
    sad0 = s.Sad(cx, cy);
    core->best_sad = sad0;
  }
  int32_t bx = cx, by = cy;
  uint32_t best = sad0 + 2u * s.m[0];
  // Costs are of the offset from the centre, in quarter-sample units.
  auto total_at = [&](int32_t mx, int32_t my, uint32_t* total) {
    if (!s.Inside(int64_t{mx}, int64_t{my})) return false;
    const uint32_t sad = s.CandidateSad(mx, my);
    if (sad == WEXLE_SAD_OVERFLOW && s.overflow_skip) return false;
    *total = sad + s.m[4 * (mx - cx)] + s.m[4 * (my - cy)];
    return true;
  };
  int k = 0;
  for (int e = 1; e <= 6; ++e) {
    uint32_t total;
    if (total_at(cx + kHex[e][0], cy + kHex[e][1], &total) && total < best) {
      best = total;
      bx = cx + kHex[e][0];
      by = cy + kHex[e][1];
      k = e;
    }
  }
  const int32_t steps = core->h->me_range / 2 - 2;
  if (core->h->me_range / 2 != 2 && k != 0) {
    for (int32_t step = 0; step < steps; ++step) {
      const int32_t ox = bx, oy = by;
      const int k0 = k;
      bool better = false;
      for (int e = k0 - 1; e <= k0 + 1; ++e) {
        uint32_t total;
        if (total_at(ox + kHex[e][0], oy + kHex[e][1], &total) && total < best) {
          best = total;
          bx = ox + kHex[e][0];
          by = oy + kHex[e][1];
          k = e;
          better = true;
        }
      }
      if (k == 0) k = 6;
      if (k == 7) k = 1;
      if (!better) break;
    }
  }
  const int32_t sx = bx, sy = by;
  for (const auto& e : kSquare) {
    uint32_t total;
    if (total_at(sx + e[0], sy + e[1], &total) && total < best) {
      best = total;
      bx = sx + e[0];
      by = sy + e[1];
    }
  }
  core->mv[0] = bx;
  core->mv[1] = by;
  core->best_sad = best;
}

}  // namespace

const uint16_t* const wexle_tbl_mv_cost[52] = {
    Costs().by_qp[0],  Costs().by_qp[1],  Costs().by_qp[2],  Costs().by_qp[3],  Costs().by_qp[4],
    Costs().by_qp[5],  Costs().by_qp[6],  Costs().by_qp[7],  Costs().by_qp[8],  Costs().by_qp[9],
    Costs().by_qp[10], Costs().by_qp[11], Costs().by_qp[12], Costs().by_qp[13], Costs().by_qp[14],
    Costs().by_qp[15], Costs().by_qp[16], Costs().by_qp[17], Costs().by_qp[18], Costs().by_qp[19],
    Costs().by_qp[20], Costs().by_qp[21], Costs().by_qp[22], Costs().by_qp[23], Costs().by_qp[24],
    Costs().by_qp[25], Costs().by_qp[26], Costs().by_qp[27], Costs().by_qp[28], Costs().by_qp[29],
    Costs().by_qp[30], Costs().by_qp[31], Costs().by_qp[32], Costs().by_qp[33], Costs().by_qp[34],
    Costs().by_qp[35], Costs().by_qp[36], Costs().by_qp[37], Costs().by_qp[38], Costs().by_qp[39],
    Costs().by_qp[40], Costs().by_qp[41], Costs().by_qp[42], Costs().by_qp[43], Costs().by_qp[44],
    Costs().by_qp[45], Costs().by_qp[46], Costs().by_qp[47], Costs().by_qp[48], Costs().by_qp[49],
    Costs().by_qp[50], Costs().by_qp[51],
};

void me_ipel_full(wexle_core* core, const wexl_picbuf* ref) { FullSearch(MakeSearch(core, ref, 0)); }

void me_ipel_full_a(wexle_core* core, const wexl_picbuf* ref) {
  FullSearch(MakeSearch(core, ref, 3));
}

void me_ipel_fast(wexle_core* core, const wexl_picbuf* ref) { FastSearch(MakeSearch(core, ref, 0)); }

void me_ipel_fast_a(wexle_core* core, const wexl_picbuf* ref) {
  Search s = MakeSearch(core, ref, 3);
  s.overflow_skip = true;
  FastSearch(s);
}

uint32_t wexle_inter_skip_threshold(int32_t qp) {
  const int32_t step = qp < 2 ? 0 : (qp - 2) / 5;
  return 64u * static_cast<uint32_t>(step < 8 ? step : 8);
}

namespace {

int32_t PredBlk(wexle_core* core, const wexl_picbuf* ref, bool alpha) {
  const wexle_ctx* h = core->h;
  const wexl_mv pmv =
      wexl_get_pmv(core->px, core->avail_code, reinterpret_cast<const wexl_mv*>(core->mv_above),
                   reinterpret_cast<const wexl_mv*>(core->mv_cur));
  core->pmv[0] = pmv.x;
  core->pmv[1] = pmv.y;
  core->blk_x = Clamp(int64_t{core->px} + pmv.x, -16, core->clamp_x);
  core->blk_y = Clamp(int64_t{core->py} + pmv.y, -16, core->clamp_y);
  const auto block = [&](int p) {
    return ref->plane[p] + static_cast<ptrdiff_t>(core->blk_y) * ref->imgb->stride[p] + core->blk_x;
  };
  const int first = alpha ? 3 : 0;
  const uint32_t s0 = h->ppi.sad_overflow(kCb, kCb, block(first), core->src[first],
                                          ref->imgb->stride[first], kCb);
  // The search that may follow starts from the predictor and this SAD, even
  // when the decision below does not ask for it (the trials of presets 4
  // and 5 search every CB).
  core->best_sad = s0;
  core->mv[0] = pmv.x;
  core->mv[1] = pmv.y;
  const uint32_t t = alpha ? 0 : wexle_inter_skip_threshold(core->qp);
  if (s0 <= t) {
    if (alpha) return 0;
    const uint32_t s1 = vqzx_sad16x16(block(1), core->src[1], ref->imgb->stride[1], kCb);
    const uint32_t s2 = vqzx_sad16x16(block(2), core->src[2], ref->imgb->stride[2], kCb);
    return s1 > 4 * t || s2 > 4 * t ? 1 : 0;
  }
  if (s0 == WEXLE_SAD_OVERFLOW) return 1;
  const uint32_t k = h->ppi.icb_cost(core->src[first]);
  return uint64_t{k} > uint64_t{s0} * core->pb_factor ? 2 : 1;
}

}  // namespace

int32_t mode_decision_pred_blk(wexle_core* core, const wexl_picbuf* ref) {
  return PredBlk(core, ref, false);
}

int32_t mode_decision_pred_blk_a(wexle_core* core, const wexl_picbuf* ref) {
  return PredBlk(core, ref, true);
}

void wexle_pinter_set_complexity(wexle_ctx* h) {
  const bool full = h->preset_hdr == 5;
  h->ppi.me[0] = full ? me_ipel_full : me_ipel_fast;
  h->ppi.me[1] = full ? me_ipel_full_a : me_ipel_fast_a;
}

uint32_t wexl_ssd(int32_t w, int32_t h, const uint8_t* a, const uint8_t* b, int32_t sa,
                  int32_t sb) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t d = a[x] - b[x];
      sum += static_cast<uint32_t>(d * d);
    }
    a += sa;
    b += sb;
  }
  return sum;
}
