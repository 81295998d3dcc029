// Intra natural CBs: mode search, transform-block coding and the syntax.
#include "enc/wexle_natural.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/wexl_dequant.h"
#include "common/wexl_intra.h"
#include "common/wexl_itrans.h"
#include "common/wexl_nat_block.h"
#include "common/wexl_nat_predict.h"
#include "common/wexl_nat_tables.h"
#include "common/wexl_qp_tables.h"
#include "common/wexl_recon.h"
#include "common/wexl_ycocg.h"
#include "enc/wexle_motion.h"
#include "enc/wexle_transform.h"

namespace {

constexpr int32_t kCb = 16;
constexpr int32_t kPlanar = WEXL_IPRED_PLANAR;
constexpr int32_t kDc = WEXL_IPRED_DC;
constexpr int32_t kChromaFromLuma = 4;
// Offsets of the four 4x4 quadrants in an 8-wide chroma block: quadrant 3 starts at 4 * 8 + 4 =
// 36.
constexpr uint8_t kOffset420[4] = {0, 4, 32, 36};
// Turns the index of a difference sum in EstDir into a prediction mode; sum 0 compares horizontal
// neighbours and gives mode 1, sum 1 compares vertical ones and gives mode 0.
constexpr int32_t kDirMode[8] = {1, 0, 6, 3, 4, 7, 5, 8};

// A planar neighbour counts as DC, so l and a never hold planar and a planar block is weighed at
// the full 5 bits in ModeBits.
int32_t Mpm(uint8_t m) { return m == kPlanar ? kDc : m; }

// Bits of a mode against its most probable modes, as the search weighs them.
int32_t ModeBits(int32_t l, int32_t a, int32_t m) {
  if (m == l) return l == a ? 1 : 2;
  if (m == a) return 2;
  return 5;
}

template <class S>
int32_t Abs(S v) {
  return v < 0 ? -v : v;
}

// Adds up absolute differences along eight directions and returns the mode of the smallest sum,
// the direction in which the samples change least. Rows are 16 samples apart whatever n is.
template <class S>
int32_t EstDir(const S* s, int32_t n) {
  int64_t d[8] = {};
  auto at = [&](int x, int y) { return static_cast<int32_t>(s[y * kCb + x]); };
  // This loop pair and the next both visit (n - 1) * (n - 2) positions, 6 for n = 4, so the eight
  // sums compare directly without scaling. The bounds keep the farthest sample read, two columns
  // or two rows away, inside the block.
  for (int y = 0; y <= n - 2; ++y) {
    for (int x = 0; x <= n - 3; ++x) {
      d[0] += Abs(at(x, y) - at(x + 1, y));
      d[3] += Abs(at(x, y) - at(x + 1, y + 1));
      d[5] += Abs(at(x, y) - at(x + 2, y + 1));
      d[7] += Abs(at(x, y + 1) - at(x + 2, y));
    }
  }
  for (int y = 0; y <= n - 3; ++y) {
    for (int x = 0; x <= n - 2; ++x) {
      d[1] += Abs(at(x, y) - at(x, y + 1));
      d[4] += Abs(at(x, y) - at(x + 1, y + 2));
      d[6] += Abs(at(x + 1, y) - at(x, y + 2));
      d[2] += Abs(at(x + 1, y) - at(x, y + 1));
    }
  }
  int best = 0;
  // The strict comparison keeps the lower index on a tie, so a flat block, where all sums are 0,
  // gives kDirMode[0], mode 1.
  for (int i = 1; i < 8; ++i)
    if (d[i] < d[best]) best = i;
  return kDirMode[best];
}

// Transform-size thresholds by QP: a 2x2 detail at least this large asks for
// 8x8 transforms.
constexpr uint16_t kSizeThreshold[52] = {
    5,   6,   7,   8,   9,   10,  11,  13,  14,  16,  18,   20,   23,   26,   29,   33,   37,   41,
    47,  52,  59,  66,  74,  83,  94,  105, 118, 132, 149,  167,  188,  211,  236,  265,  298,  335,
    376, 422, 473, 531, 596, 670, 752, 844, 946, 1063, 1193, 1340, 1504, 1689, 1893, 2127};

void Walsh(const wexle_ctx* h, wexle_core* core, const uint8_t* src) {
  h->ppi.walsh2(src, core->nat.walsh, core->nat.walsh_max, kCb);
}

void Walsh(const wexle_ctx* h, wexle_core* core, const int16_t* src) {
  h->ppi.walsh2_ibdi(src, core->nat.walsh, core->nat.walsh_max, kCb);
}

// The transform-size flag from the maxima just analysed, at the QP of the
// pass's blocks (alpha is always coded at QP 0).
int32_t SizeFlag(const wexle_core* core) {
  int32_t qp = core->pass == WEXL_PASS_ALPHA ? 0 : core->qp;
  // The clamp keeps the index inside the 52 entries. The threshold grows from 5 at QP 0 to 2127 at
  // QP 51, so coarser quantisation asks for more detail before it splits.
  if (qp < 0) qp = 0;
  if (qp > 51) qp = 51;
  const uint16_t t = kSizeThreshold[qp];
  for (uint16_t m : core->nat.walsh_max)
    if (m >= t) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Kernels by sample type, all through the encoder's operation table where it
// has a slot.
// ---------------------------------------------------------------------------

// The prediction kernels come from the rule the decoder uses too
// (wexl_nat_predict.h); the reconstruction kernels from the handle's table.
struct K8 : wexl_pred8 {
  // The unnamed last parameter lets PlaneJob code call both kernel sets alike; the 8-bit kernel
  // has no use for a bit depth, while K16 hands it on.
  static void Recon(const wexle_ctx* h, const int16_t* res, const S* pred, int32_t pattern,
                    int32_t n, S* dst, int32_t dst_stride, int32_t) {
    h->ppi.recon(res, n, pred, n, pattern, n, dst_stride, dst);
  }
  static void Lossless(const wexle_ctx* h, const int16_t* res, const S* pred, int32_t pattern,
                       int32_t n, S* dst) {
    h->ppi.recon_lossless(res, n, pred, n, pattern, n, kCb, dst);
  }
  static int32_t EstDir(const wexle_ctx* h, const S* s, int32_t n) {
    return h->ppi.est_dir_l(s, n);
  }
};

struct K16 : wexl_pred16 {
  static void Recon(const wexle_ctx* h, const int16_t* res, const S* pred, int32_t pattern,
                    int32_t n, S* dst, int32_t dst_stride, int32_t bit_depth) {
    h->ppi.recon_ibdi(res, n, pred, n, pattern, n, dst_stride, dst, bit_depth);
  }
  static void Lossless(const wexle_ctx* h, const int16_t* res, const S* pred, int32_t pattern,
                       int32_t n, S* dst) {
    h->ppi.recon_lossless_ibdi(res, n, pred, n, pattern, n, kCb, dst);
  }
  static int32_t EstDir(const wexle_ctx* h, const S* s, int32_t n) {
    return h->ppi.est_dir_ibdi(s, n);
  }
};

// Transform, quantisation, run-level extraction and the decoder's
// dequantisation and inverse transform of one intra block in place. Returns
// the coef_pattern (0: nothing to code, blk is then all zero).
int32_t CodeLossy(const wexle_ctx* h, int16_t* blk, int32_t n, int32_t qp, ne_tb_codes* codes,
                  int64_t* bits) {
  const wexl_qp_parts q = wexl_qp_split(qp);
  const int32_t lg = wexl_tb_log2(n);
  int32_t nonzero;
  if (n == 4) {
    h->ppi.t_4x4(blk);
    // The 4x4 quantiser's result serves as a yes or no and becomes -1, the same value the lossless
    // paths pass to ne_extract_run_level. The larger sizes pass on the quantiser's own result.
    nonzero = h->ppi.q_4x4(blk, ne_tbl_q_scale4x4[qp], ne_tbl_q_offset4x4[qp]) ? -1 : 0;
  } else if (n == 8) {
    h->ppi.t_8x8(blk);
    nonzero = h->ppi.q_8x8(blk, ne_tbl_q_scale8x8[qp], ne_tbl_q_offset8x8[qp]);
  } else {
    h->ppi.t_16x16(blk);
    nonzero = h->ppi.q_16x16(blk, q.per, ne_tbl_q[q.rem], 171 << (q.per + 8));
  }
  // Leaves before the extraction, so codes and bits stay as they were. Callers therefore have to
  // test the pattern before they use codes, which may still hold an earlier block's data.
  if (nonzero == 0) return 0;
  int32_t cost = 0;
  const int32_t pattern =
      ne_extract_run_level(blk, wexl_scan(lg, WEXL_SCAN_ZIGZAG), n * n, nonzero, codes, &cost);
  *bits += cost;
  // From here blk runs through the decoder's steps, so the caller reconstructs from the same
  // rounded residual the decoder will have, and later blocks predict from matching samples.
  if (n == 4) {
    h->ppi.dq_4x4(blk, q.per, nc_tbl_dq_scale4x4[q.rem], pattern);
    h->ppi.it_4x4(blk, pattern);
  } else if (n == 8) {
    h->ppi.dq_8x8(blk, q.per, nc_tbl_dq_scale8x8[q.rem], pattern);
    h->ppi.it_8x8(blk, pattern);
  } else {
    h->ppi.dq_16x16(blk, q.per, wexl_tbl_dq[q.rem], pattern);
    h->ppi.it_16x16(blk, pattern);
  }
  return pattern;
}

// One plane of the per-plane or alpha layout, or luma of 4:2:0.
template <class K>
struct PlaneJob {
  using S = typename K::S;
  wexle_ctx* h;
  wexle_core* core;
  // Index into core->ipm; planes with separate modes keep separate maps, so their neighbour modes
  // do not mix.
  int32_t map_plane;
  const S* src;  // stride 16
  S* rec;        // stride 16
  // Left and upper boundary of the whole CB. A 16x16 block predicts from them directly; smaller
  // blocks use them as input to Prep4 or Prep8.
  const S* cl;
  const S* cu;
  // Passed apart from core->qp because alpha is coded at 0 whatever the core holds.
  int32_t qp;
  bool lossless;
  int32_t bit_depth;
  bool full = false;  // every luma mode and both partitions of every unit
};

// Sum of squared differences between two blocks that both have 16-sample rows, kept in 64 bits so
// it adds up with the rate term of the cost.
template <class S>
int64_t Ssd(const S* a, const S* b, int32_t n) {
  int64_t s = 0;
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const int64_t d = int64_t{a[y * kCb + x]} - b[y * kCb + x];
      s += d * d;
    }
  return s;
}

// Searches, codes and reconstructs one block of size n at p (block index k in
// z-order for 4x4, quadrant q for 8x8); fills tb and adds its cost.
template <class K>
int64_t SearchBlock(const PlaneJob<K>& j, int32_t n, wexl_place p, int32_t q, int32_t k,
                    wexle_nat_tb* tb) {
  using S = typename K::S;
  wexle_core* core = j.core;
  uint8_t* map = core->ipm[j.map_plane];
  const int32_t stride = core->ipm_stride;
  // The mode map has one entry per 4x4 area, four per CB across: with core->x = 3, a block at p.x
  // = 8 lands in column 14. Rows count from the top of the current CB.
  const int32_t col = 4 * core->x + p.x / 4;
  const int32_t row = p.y / 4;
  // For blocks at the top or left edge of the CB this reads row -1 or the column before the CB, so
  // the map needs valid entries there before the search starts.
  const int32_t a = Mpm(map[(row - 1) * stride + col]);
  const int32_t l = Mpm(map[row * stride + col - 1]);
  S* dst = j.rec + p.y * kCb + p.x;
  const S* s = j.src + p.y * kCb + p.x;
  S lb[33];
  S ub[33];
  const S* pl = j.cl;
  const S* pu = j.cu;
  if (n == 4) {
    // The boundary is built from the CB's edges and the reconstruction around dst, so blocks coded
    // earlier in the same CB must already be in rec. This is why blocks are reconstructed during
    // the search and taken in z-order.
    K::Prep4(j.cl, j.cu, dst, lb, ub, k);
    pl = lb;
    pu = ub;
  } else if (n == 8) {
    K::Prep8(j.cl, j.cu, dst, lb, ub, q);
    pl = lb;
    pu = ub;
  }
  // Fast: the direction estimate, DC, planar. Full: planar, then 0..16.
  int32_t cands[18];
  int32_t count = 3;
  if (j.full) {
    count = 18;
    cands[0] = kPlanar;
    for (int32_t m = 0; m < 17; ++m) cands[m + 1] = m;
  } else {
    cands[0] = K::EstDir(j.h, s, n);
    cands[1] = kDc;
    cands[2] = kPlanar;
  }
  // Two buffers used in turn: a candidate is predicted into pred[cur], and a win flips cur, so the
  // best one so far stays in pred[cur ^ 1]. With SADs 900, 700, 800 the second goes to buffer 1,
  // the third overwrites buffer 0, and the best is still in buffer 1.
  S pred[2][256];
  int32_t best = -1;
  int64_t best_sad = 0;
  int32_t cur = 0;
  for (int32_t c = 0; c < count; ++c) {
    const int32_t m = cands[c];
    wexl_predict_luma<K>(j.h->ppi, pl, pu, pred[cur], n, m);
    // The mode is picked by SAD alone; its bits count only in the returned cost, where partitions
    // are compared.
    int64_t sad = 0;
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) {
        const int32_t d = int32_t{s[y * kCb + x]} - pred[cur][y * n + x];
        int32_t e = d;
        if (j.lossless && m <= 1) {
          // Lossless vertical and horizontal blocks code differences along
          // the prediction direction.
          const bool first = m == 0 ? y == 0 : x == 0;
          // The first row or column has no predecessor and keeps its plain residual. A vertical
          // run of residuals 5, 5, 5, 5 counts as 5 and not 20, which is what the coefficients
          // below will really carry.
          if (!first) {
            const int32_t yy = m == 0 ? y - 1 : y;
            const int32_t xx = m == 0 ? x : x - 1;
            e = d - (int32_t{s[yy * kCb + xx]} - pred[cur][yy * n + xx]);
          }
        }
        sad += e < 0 ? -e : e;
      }
    }
    // The first candidate is taken unconditionally, so pred[cur ^ 1] is valid after the loop; on
    // equal SAD the earlier candidate stays.
    if (best < 0 || sad < best_sad) {
      best = m;
      best_sad = sad;
      cur ^= 1;
    }
  }
  const S* bp = pred[cur ^ 1];
  int16_t blk[256];
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x)
      blk[y * n + x] = static_cast<int16_t>(int32_t{s[y * kCb + x]} - bp[y * n + x]);
  int64_t bits = ModeBits(l, a, best);
  int32_t pattern = 0;
  if (j.lossless) {
    // The differences go into a copy because each one needs the original residual of its
    // neighbour, which blk keeps unchanged.
    int16_t d[256];
    std::memcpy(d, blk, sizeof(int16_t) * n * n);
    if (best == 0) {
      for (int32_t y = n - 1; y >= 1; --y)
        for (int32_t x = 0; x < n; ++x) d[y * n + x] = static_cast<int16_t>(blk[y * n + x] - blk[(y - 1) * n + x]);
    } else if (best == 1) {
      for (int32_t y = 0; y < n; ++y)
        for (int32_t x = n - 1; x >= 1; --x) d[y * n + x] = static_cast<int16_t>(blk[y * n + x] - blk[y * n + x - 1]);
    }
    // Planar is tested before the table is read, so it never serves as an index; 16x16 blocks use
    // zigzag in any mode.
    const int32_t type =
        (n == 16 || best == kPlanar) ? WEXL_SCAN_ZIGZAG : wexl_ipred_lossless_scan_idx[best];
    int32_t cost = 0;
    pattern =
        ne_extract_run_level(d, wexl_scan(wexl_tb_log2(n), type), n * n, -1, &tb->codes, &cost);
    // With no codes the pattern must be 0, or the CBP would announce a block whose coefficients
    // are empty.
    if (tb->codes.count == 0) pattern = 0;
    bits += cost;
    // For modes 0 and 1, d holds differences and not residuals, so it goes through this
    // mode-dependent step before it is combined with the prediction.
    j.h->ppi.res_trans_bypass(d, n, n, n, best);
    K::Lossless(j.h, d, bp, pattern, n, dst);
  } else {
    // A prediction this close is kept without a residual: at QP 30 the 8x8 limit is 32, so a SAD
    // of 31 codes nothing. blk then still holds the raw residual, so the reconstruction has to go
    // by pattern 0 and not by blk.
    if (best_sad >= wexle_intra_threshold(n, j.qp)) {
      pattern = CodeLossy(j.h, blk, n, j.qp, &tb->codes, &bits);
    }
    K::Recon(j.h, blk, bp, pattern, n, dst, kCb, j.bit_depth);
  }
  const int32_t units = n / 4;
  // Records the mode in each 4x4 area the block covers, since later blocks derive their l and a
  // from it. This also happens for trial blocks, so a partition that loses has to be undone in the
  // map as well as in rec.
  for (int32_t r = 0; r < units; ++r) std::memset(map + (row + r) * stride + col, best, units);
  tb->mode = static_cast<uint8_t>(best);
  tb->l = static_cast<uint8_t>(l);
  tb->a = static_cast<uint8_t>(a);
  tb->pattern = static_cast<uint8_t>(pattern);
  // Distortion plus lambda times estimated bits; SearchUnit compares these values between the 4x4
  // and 8x8 partitions.
  return Ssd(s, dst, n) + int64_t{j.core->lambda} * bits;
}

// Partition pre-decision of unit q from the plane's Walsh analysis in the
// core: 1 when the four 4x4 direction estimates agree and their features
// are close (one 8x8 block), 2 when the estimates differ and the features
// are far apart (four 4x4 blocks), else 0 (cost both). The features of a
// 4x4 block are the diagonal of its area in the second Walsh level.
template <class S>
int32_t PreAnalysis(const S* src, const int16_t* w, int32_t q) {
  // Four features for each of the four 4x4 blocks, read from the plane's analysis, so w must come
  // from the same plane as src.
  int32_t f[4][4];
  bool differ = false;
  int32_t prev = -1;
  for (int32_t k = 0; k < 4; ++k) {
    // g and r are the block's column and row in 4x4 steps within the CB. For q = 3, k = 2 they are
    // 2 and 3, so the samples start at x = 8, y = 12 and the features sit at w[456], w[473],
    // w[490] and w[507].
    const int32_t g = 2 * (q & 1) + (k & 1);
    const int32_t r = 2 * (q >> 1) + (k >> 1);
    const int32_t est = EstDir(src + 4 * r * kCb + 4 * g, 4);
    // Comparing with the previous block is enough: if no neighbouring pair in the sequence
    // differs, all four estimates are equal.
    if (k > 0 && est != prev) differ = true;
    prev = est;
    for (int32_t i = 0; i < 4; ++i) f[k][i] = w[256 + 64 * r + 16 * i + 4 * g + i];
  }
  // d becomes the largest feature distance among the six pairs of blocks, so one block that stands
  // out is enough to prevent the early 8x8 choice.
  int32_t d = 0;
  for (int32_t a = 0; a < 4; ++a) {
    for (int32_t b = a + 1; b < 4; ++b) {
      int32_t sum = 0;
      for (int32_t i = 0; i < 4; ++i) sum += std::abs(f[a][i] - f[b][i]);
      if (sum > d) d = sum;
    }
  }
  // Mixed evidence, such as equal directions with d = 200 or different ones with d = 500, falls
  // through to 0 and both partitions are costed.
  if (!differ && d < 150) return 1;
  if (differ && d >= 700) return 2;
  return 0;
}

// Saved reconstruction and map units of one unit (for comparing partitions).
template <class S>
struct UnitSave {
  // An 8x8 unit stored tightly, plus its 2x2 map entries: all that a trial block changes outside
  // its own wexle_nat_tb.
  S rec[64];
  uint8_t map[2][2];
};

template <class S>
void SaveUnit(const S* rec, const uint8_t* map, int32_t stride, int32_t col, int32_t row,
              UnitSave<S>* s) {
  for (int32_t y = 0; y < 8; ++y) std::memcpy(s->rec + 8 * y, rec + y * kCb, 8 * sizeof(S));
  for (int32_t r = 0; r < 2; ++r) std::memcpy(s->map[r], map + (row + r) * stride + col, 2);
}

template <class S>
void RestoreUnit(S* rec, uint8_t* map, int32_t stride, int32_t col, int32_t row,
                 const UnitSave<S>& s) {
  for (int32_t y = 0; y < 8; ++y) std::memcpy(rec + y * kCb, s.rec + 8 * y, 8 * sizeof(S));
  for (int32_t r = 0; r < 2; ++r) std::memcpy(map + (row + r) * stride + col, s.map[r], 2);
}

// Decides and codes the luma blocks of unit q: one 16x16 block for an
// unsplit CB; else four 4x4 blocks against one 8x8 block. Leaves the blocks
// in nat.tb[0..n-1]; returns the number of blocks (1 or 4) and adds the cost.
template <class K>
int32_t SearchUnit(const PlaneJob<K>& j, bool split, int32_t q, int64_t* cost) {
  using S = typename K::S;
  wexle_nat_state& nat = j.core->nat;
  if (!split) {
    *cost += SearchBlock<K>(j, 16, {0, 0}, 0, 0, &nat.tb[0]);
    return 1;
  }
  // From here the CB is split and unit q is an 8x8 quadrant.
  const wexl_place unit = wexl_unit_place(true, q);
  // The full search skips the pre-decision and costs both partitions. The fast one relies on
  // nat.walsh still holding this plane's analysis.
  const int32_t pre = j.full ? 0 : PreAnalysis(j.src, j.core->nat.walsh, q);
  if (pre == 1) {
    *cost += SearchBlock<K>(j, 8, unit, q, 0, &nat.tb[0]);
    return 1;
  }
  int64_t cost4 = 0;
  // The order matters: each 4x4 block predicts from the reconstruction and the modes that the ones
  // before it have just written. 4 * q + i is its z-order index in the whole CB.
  for (int32_t i = 0; i < 4; ++i) {
    cost4 += SearchBlock<K>(j, 4, wexl_tb_place(unit, true, i), q, 4 * q + i, &nat.tb[i]);
  }
  if (pre == 2) {
    *cost += cost4;
    return 4;
  }
  uint8_t* map = j.core->ipm[j.map_plane];
  const int32_t stride = j.core->ipm_stride;
  const int32_t col = 4 * j.core->x + unit.x / 4;
  const int32_t row = unit.y / 4;
  S* rec = j.rec + unit.y * kCb + unit.x;
  UnitSave<S> four;
  // The 8x8 trial below writes over the same samples and map entries, so the 4x4 result is saved
  // first.
  SaveUnit(rec, map, stride, col, row, &four);
  // A separate block, because nat.tb[0] still holds the first 4x4 block, which is needed if that
  // partition wins.
  wexle_nat_tb eight;
  const int64_t cost8 = SearchBlock<K>(j, 8, unit, q, 0, &eight);
  // A tie goes to the four 4x4 blocks, whose reconstruction and modes must then be put back; their
  // entries in nat.tb were not touched.
  if (cost4 <= cost8) {
    RestoreUnit(rec, map, stride, col, row, four);
    *cost += cost4;
    return 4;
  }
  // The 8x8 block was searched last, so rec and the map already hold its result and just the block
  // data has to move.
  nat.tb[0] = eight;
  *cost += cost8;
  return 1;
}

int32_t WriteLuma(vqzx_bsw* bs, const wexle_nat_state& nat, int32_t n, int32_t lg, int32_t form) {
  int32_t r = 0;
  for (int32_t i = 0; i < n && r == 0; ++i) {
    // A block with pattern 0 may hold stale codes, so it must be skipped here. The first write
    // error ends the loop and is returned.
    if (nat.tb[i].pattern != 0) r = ne_write_coef(bs, &nat.tb[i].codes, form, lg);
  }
  return r;
}

int32_t LumaCbp(const wexle_nat_state& nat, int32_t n) {
  int32_t cbp = 0;
  // Luma takes the bits above the two lowest, which are left for chroma: four blocks use bits 5
  // down to 2, a single block uses bit 2.
  for (int32_t i = 0; i < n; ++i)
    if (nat.tb[i].pattern != 0) cbp |= 1 << (n + 1 - i);
  return cbp;
}

int32_t WriteModes(vqzx_bsw* bs, const wexle_nat_state& nat, int32_t n) {
  int32_t r = 0;
  for (int32_t i = 0; i < n && r == 0; ++i) {
    // l and a are the neighbour modes noted when the block was searched, so writing does not
    // depend on what the map holds by now.
    r = ne_write_intra_mode(bs, nat.tb[i].l, nat.tb[i].a, nat.tb[i].mode);
  }
  return r;
}

// One plane of the per-plane and alpha layouts: split flag t, then each unit.
template <class K>
int32_t CodePlane(const PlaneJob<K>& j, bool split) {
  vqzx_bsw* bs = &j.core->bs;
  wexle_nat_state& nat = j.core->nat;
  int32_t r = vqzx_bsw_write1(bs, split ? 1 : 0);
  const int32_t form = j.lossless ? NE_COEF_INTRA_LOSSLESS : NE_COEF_INTRA;
  // A unit is searched and written before the next one starts, because the next search reuses the
  // same nat.tb entries.
  for (int32_t q = 0; q < (split ? 4 : 1) && r == 0; ++q) {
    int64_t cost = 0;
    const int32_t n = SearchUnit<K>(j, split, q, &cost);
    // The transform size follows from the split and the number of blocks: 16 unsplit, 4 for four
    // blocks, 8 for one. It selects the CBP coding and, as a log2, the coefficient coding.
    const int32_t tb = !split ? 16 : n == 4 ? 4 : 8;
    if (split) r = vqzx_bsw_write1(bs, n == 4 ? 1 : 0);
    if (r == 0) r = WriteModes(bs, nat, n);
    if (r == 0) r = ne_write_cbp_intra(bs, tb, j.qp, LumaCbp(nat, n));
    if (r == 0) r = WriteLuma(bs, nat, n, wexl_tb_log2(tb), form);
  }
  return r;
}

// ---------------------------------------------------------------------------
// 4:2:0.
// ---------------------------------------------------------------------------

int32_t ChromaEstimate(const wexle_nat_state& nat, int32_t off, int32_t n, int32_t luma_mode) {
  int64_t hs = 0, vs = 0;
  for (int p = 0; p < 2; ++p) {
    const uint8_t* s = nat.src_c[p] + off;
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) {
        // The bounds keep both differences inside the n x n block, so a 4x4 quadrant does not pick
        // up samples of its neighbour in the 8-wide plane.
        if (x + 1 < n) hs += std::abs(s[y * 8 + x] - s[y * 8 + x + 1]);
        if (y + 1 < n) vs += std::abs(s[y * 8 + x] - s[(y + 1) * 8 + x]);
      }
  }
  // Less change along rows than along columns suggests mode 1; a tie gives 0. If luma already uses
  // that mode, the value for taking over the luma mode stands in for it.
  const int32_t est = hs < vs ? 1 : 0;
  return est == luma_mode ? kChromaFromLuma : est;
}

// Chroma of unit q: mode search over U and V, then each plane coded.
void SearchChroma(wexle_ctx* h, wexle_core* core, bool split, int32_t q, bool full) {
  wexle_nat_state& nat = core->nat;
  const int32_t n = split ? 4 : 8;
  const int32_t off = split ? kOffset420[q] : 0;
  // With four luma blocks the first one's mode counts for chroma, so SearchUnit must have run for
  // this unit before.
  const int32_t luma_mode = nat.tb[0].mode;
  // Fast: the estimate, then the luma mode. Full: planar, 0, 1, 2 and the
  // luma mode, without the entry that would repeat the luma mode.
  int32_t cands[5];
  int32_t count = 0;
  if (full) {
    for (int32_t m : {kPlanar, 0, 1, 2, kChromaFromLuma}) {
      if (m != kChromaFromLuma && m == luma_mode) continue;
      cands[count++] = m;
    }
  } else {
    const int32_t est = ChromaEstimate(nat, off, n, luma_mode);
    cands[count++] = est;
    if (est != kChromaFromLuma) cands[count++] = kChromaFromLuma;
  }
  uint8_t pred[2][2][64];
  int32_t best = -1;
  int64_t best_cost = 0;
  int32_t cur = 0;
  for (int32_t c = 0; c < count; ++c) {
    // Among the candidates the value 4 means the luma mode, not direction 4. The predictor gets
    // the real mode, while best keeps the candidate value, since that is what the syntax writes.
    const int32_t m = cands[c] == kChromaFromLuma ? luma_mode : cands[c];
    int64_t cost = 0;
    for (int p = 0; p < 2; ++p) {
      uint8_t lb[33], ub[33];
      const uint8_t* pl = nat.left_c[p];
      const uint8_t* pu = nat.upper_c[p];
      // A 4x4 quadrant needs a boundary made from chroma already reconstructed in this CB; the
      // single 8x8 block uses the CB's boundaries as they are.
      if (n == 4) {
        wexl_prepare_pred_chroma4(nat.left_c[p], nat.upper_c[p], nat.rec_c[p] + off, lb, ub, q);
        pl = lb;
        pu = ub;
      }
      wexl_predict_chroma(h->ppi, pl, pu, pred[cur][p], n, m);
      for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
          cost += std::abs(nat.src_c[p][off + y * 8 + x] - pred[cur][p][y * n + x]);
    }
    // cost covers U and V together because both planes share one mode.
    if (best < 0 || cost < best_cost) {
      best = cands[c];
      best_cost = cost;
      cur ^= 1;
    }
  }
  nat.chroma_mode = static_cast<uint8_t>(best);
  const int32_t qp_c = wexl_tbl_qp_c[core->qp];
  // The limit is looked up by the luma QP and quartered for a quarter of the area: at QP 30 it is
  // 176 for 8x8 and 44 for 4x4.
  const int32_t th = n == 8 ? wexle_intra_threshold(-8, core->qp) : wexle_intra_threshold(-8, core->qp) / 4;
  for (int p = 0; p < 2; ++p) {
    // Entries 4 and 5 belong to U and V; entries 0 to 3 are left alone, since the unit's luma has
    // not been written yet.
    wexle_nat_tb* tb = &nat.tb[4 + p];
    const uint8_t* bp = pred[cur ^ 1][p];
    int16_t blk[64];
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x)
        blk[y * n + x] = static_cast<int16_t>(nat.src_c[p][off + y * 8 + x] - bp[y * n + x]);
    int64_t bits = 0;
    int32_t pattern = 0;
    // best_cost is the sum over both planes, so this test passes or skips U and V together; after
    // it, either plane can still quantise to nothing.
    if (best_cost >= th) pattern = CodeLossy(h, blk, n, qp_c, &tb->codes, &bits);
    tb->pattern = static_cast<uint8_t>(pattern);
    K8::Recon(h, blk, bp, pattern, n, nat.rec_c[p] + off, 8, 8);
  }
}

int32_t Code420(wexle_ctx* h, wexle_core* core, bool split, bool full) {
  vqzx_bsw* bs = &core->bs;
  wexle_nat_state& nat = core->nat;
  const PlaneJob<K8> j = {h,        core,  0, core->src[0], core->rec[0], core->left[0], core->upper[0],
                          core->qp, false, 8, full};
  int32_t r = vqzx_bsw_write1(bs, split ? 1 : 0);
  for (int32_t q = 0; q < (split ? 4 : 1) && r == 0; ++q) {
    int64_t cost = 0;
    // Luma first, then chroma, then the syntax: chroma needs the luma mode, and the CBP needs the
    // patterns of all blocks before any coefficient is written.
    const int32_t n = SearchUnit<K8>(j, split, q, &cost);
    SearchChroma(h, core, split, q, full);
    const int32_t tb = !split ? 16 : n == 4 ? 4 : 8;
    int32_t cbp = LumaCbp(nat, n);
    // U and V fill the two bits LumaCbp leaves free. An unsplit CB with luma and V coded gives 4 +
    // 1 = 5.
    if (nat.tb[4].pattern) cbp |= 2;
    if (nat.tb[5].pattern) cbp |= 1;
    if (split) r = vqzx_bsw_write1(bs, n == 4 ? 1 : 0);
    if (r == 0) r = WriteModes(bs, nat, n);
    if (r == 0) r = ne_write_chroma_mode(bs, nat.chroma_mode);
    if (r == 0) r = ne_write_cbp_intra(bs, tb, core->qp, cbp);
    if (r == 0) r = WriteLuma(bs, nat, n, wexl_tb_log2(tb), NE_COEF_INTRA);
    const int32_t clg = split ? 2 : 3;
    for (int p = 0; p < 2 && r == 0; ++p) {
      if (nat.tb[4 + p].pattern) r = ne_write_coef(bs, &nat.tb[4 + p].codes, NE_COEF_INTRA, clg);
    }
  }
  return r;
}

int32_t Encode420(wexle_ctx* h, wexle_core* core, bool full) {
  wexle_nat_state& nat = core->nat;
  for (int p = 0; p < 2; ++p) {
    wexl_444_to_420_8x8c(core->src[1 + p], nat.src_c[p]);
    // The boundaries are copied because the downsampling below works in place and must not alter
    // the core's 4:4:4 samples. The + 1 leaves entry 0 out of it.
    std::memcpy(nat.upper_c[p], core->upper[1 + p], 33);
    std::memcpy(nat.left_c[p], core->left[1 + p], 33);
    h->ppi.ds_top_boundary(nat.upper_c[p] + 1);
    h->ppi.ds_left_boundary(nat.left_c[p] + 1);
  }
  // The analysis of luma decides the split at every QP and leaves its Walsh
  // array for the quadrants' pre-analysis.
  const bool split = wexle_analyze_cb(h, core, 0) != 0;
  const int32_t r = Code420(h, core, split, full);
  // Upsampling waits until all units are done, as chroma prediction within the CB works on the
  // 4:2:0 samples in rec_c.
  for (int p = 0; p < 2; ++p) h->ppi.up_420_to_444(nat.rec_c[p], 8, core->rec[1 + p], kCb);
  return r;
}

int32_t EncodeRgb(wexle_ctx* h, wexle_core* core) {
  wexle_nat_state& nat = core->nat;
  // Source and boundaries go through the same kind of conversion, so prediction and residual are
  // in one sample domain. This must precede the analysis, which reads nat.src16.
  wexl_cb_for_ibdi(core->src[0], core->src[1], core->src[2], nat.src16[0], nat.src16[1],
                   nat.src16[2]);
  wexl_boundary_ibdi(core->upper[0], core->upper[1], core->upper[2], nat.upper16[0],
                     nat.upper16[1], nat.upper16[2], 33);
  wexl_boundary_ibdi(core->left[0], core->left[1], core->left[2], nat.left16[0], nat.left16[1],
                     nat.left16[2], 33);
  int32_t r = 0;
  for (int32_t p = 0; p < 3 && r == 0; ++p) {
    // QP 0 selects lossless coding. The first converted plane is treated as 8 bits deep and the
    // other two as 9.
    const PlaneJob<K16> j = {h,          core,           p,        nat.src16[p], nat.rec16[p],
                             nat.left16[p], nat.upper16[p], core->qp, core->qp == 0,
                             p == 0 ? 8 : 9};
    // Lossless planes always split; their pre-analysis analyses the plane
    // itself, so that no decision reads what another plane or CB left.
    bool split = true;
    if (core->qp == 0) {
      Walsh(h, core, nat.src16[p]);
    } else {
      split = wexle_analyze_mode_cb_ibdi(h, core, p) != 0;
    }
    r = CodePlane<K16>(j, split);
  }
  // The inverse conversion needs all three reconstructed planes at once, so it can only follow the
  // loop.
  wexl_cb_inv_ibdi(nat.rec16[0], nat.rec16[1], nat.rec16[2], core->rec[0], core->rec[1],
                   core->rec[2], kCb);
  return r;
}

// ---------------------------------------------------------------------------
// Inter CBs and natural skips.
// ---------------------------------------------------------------------------

// Codes one inter block of size tb at `at` of a 16-wide plane: residual of
// src against pred, transform and quantisation with the inter rows (or the
// residual itself when lossless), and the decoder's reconstruction into rec.
int32_t InterBlock(const wexle_ctx* h, const uint8_t* src, const uint8_t* pred, uint8_t* rec,
                   int32_t at, int32_t tb, int32_t qp, bool lossless, ne_tb_codes* codes) {
  int16_t blk[256];
  for (int32_t y = 0; y < tb; ++y)
    for (int32_t x = 0; x < tb; ++x)
      blk[y * tb + x] = static_cast<int16_t>(src[at + y * kCb + x] - pred[at + y * kCb + x]);
  const int32_t lg = wexl_tb_log2(tb);
  int32_t pattern = 0;
  if (lossless) {
    // No cost is requested here or in the lossy branch, since inter blocks are coded without
    // comparing alternatives by rate.
    pattern = ne_extract_run_level(blk, wexl_scan(lg, WEXL_SCAN_ZIGZAG), tb * tb, -1, codes,
                                   nullptr);
    if (codes->count == 0) pattern = 0;
    h->ppi.recon_lossless(blk, tb, pred + at, kCb, pattern, tb, kCb, rec + at);
    return pattern;
  }
  const wexl_qp_parts q = wexl_qp_split(qp);
  int32_t nonzero;
  if (tb == 8) {
    h->ppi.t_8x8(blk);
    // The inter rows of the 8x8 tables start at index 52, after the 52 intra rows; QP 30 reads row
    // 82. The 16x16 quantiser below gets the same arguments as in intra coding.
    nonzero = h->ppi.q_8x8(blk, ne_tbl_q_scale8x8[52 + qp], ne_tbl_q_offset8x8[52 + qp]);
  } else {
    h->ppi.t_16x16(blk);
    nonzero = h->ppi.q_16x16(blk, q.per, ne_tbl_q[q.rem], 171 << (q.per + 8));
  }
  if (nonzero > 0) {
    pattern = ne_extract_run_level(blk, wexl_scan(lg, WEXL_SCAN_ZIGZAG), tb * tb, nonzero, codes,
                                   nullptr);
    if (tb == 8) {
      h->ppi.dq_8x8(blk, q.per, wexl_tbl_dq_scale_8x8[6 + q.rem], pattern);
      h->ppi.it_8x8(blk, pattern);
    } else {
      h->ppi.dq_16x16(blk, q.per, wexl_tbl_dq[q.rem], pattern);
      h->ppi.it_16x16(blk, pattern);
    }
  }
  h->ppi.recon(blk, tb, pred + at, kCb, pattern, tb, kCb, rec + at);
  return pattern;
}

// Luma-type blocks of one plane (one 16x16 or four 8x8); their CBP bits.
int32_t InterLuma(const wexle_ctx* h, wexle_core* core, const uint8_t* src, const uint8_t* pred,
                  uint8_t* rec, int32_t qp, bool lossless, bool split) {
  wexle_nat_state& nat = core->nat;
  const int32_t tb = split ? 8 : 16;
  const int32_t n = split ? 4 : 1;
  int32_t cbp = 0;
  // A lossy 16x16 block whose motion match is already close enough keeps
  // the prediction: its few small coefficients would not pay for their bits.
  if (!split && !lossless && core->best_sad < wexle_inter_skip_threshold(qp)) {
    nat.tb[0].pattern = 0;
    nat.tb[0].codes.count = 0;
    std::memcpy(rec, pred, 256);
    return 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    const wexl_place p = wexl_unit_place(split, i);
    const int32_t pat =
        InterBlock(h, src, pred, rec, p.y * kCb + p.x, tb, qp, lossless, &nat.tb[i].codes);
    nat.tb[i].pattern = static_cast<uint8_t>(pat);
    // Same bit layout as LumaCbp, so the two low bits stay free for chroma.
    if (pat) cbp |= 1 << (n + 1 - i);
  }
  return cbp;
}

int32_t WriteInterLuma(vqzx_bsw* bs, const wexle_nat_state& nat, bool split) {
  return WriteLuma(bs, nat, split ? 4 : 1, split ? 3 : 4, NE_COEF_INTER);
}

// One plane of the per-plane layout (G, B, R) or alpha.
int32_t InterPlane(const wexle_ctx* h, wexle_core* core, int32_t p, bool split) {
  vqzx_bsw* bs = &core->bs;
  const int32_t qp = core->pass == WEXL_PASS_ALPHA ? 0 : core->qp;
  // The blocks are coded before the split flag is written because the CBP that follows the flag
  // depends on their patterns.
  const int32_t cbp =
      InterLuma(h, core, core->src[p], core->pred[p], core->rec[p], qp, qp == 0, split);
  int32_t r = vqzx_bsw_write1(bs, split ? 1 : 0);
  if (r == 0) r = ne_write_cbp_inter(bs, split ? 8 : 16, qp, cbp);
  if (r == 0) r = WriteInterLuma(bs, core->nat, split);
  return r;
}

int32_t Inter420(const wexle_ctx* h, wexle_core* core, bool split) {
  vqzx_bsw* bs = &core->bs;
  wexle_nat_state& nat = core->nat;
  const int32_t qp = core->qp;
  int32_t cbp = InterLuma(h, core, core->src[0], core->pred[0], core->rec[0], qp, false, split);
  const int32_t qp_c = wexl_tbl_qp_c[qp];
  const wexl_qp_parts qc = wexl_qp_split(qp_c);
  for (int p = 0; p < 2; ++p) {
    uint8_t src_c[64], pred_c[64];
    // Source and prediction are both reduced to 4:2:0, so the residual is formed at the resolution
    // at which it is coded. Chroma is one 8x8 block here, whether luma splits or not.
    wexl_444_to_420_8x8c(core->src[1 + p], src_c);
    wexl_444_to_420_8x8c(core->pred[1 + p], pred_c);
    int16_t blk[64];
    for (int i = 0; i < 64; ++i) blk[i] = static_cast<int16_t>(src_c[i] - pred_c[i]);
    h->ppi.t_8x8(blk);
    const int32_t nonzero =
        h->ppi.q_8x8(blk, ne_tbl_q_scale8x8[52 + qp_c], ne_tbl_q_offset8x8[52 + qp_c]);
    int32_t pattern = 0;
    wexle_nat_tb* tb = &nat.tb[4 + p];
    if (nonzero > 0) {
      pattern = ne_extract_run_level(blk, wexl_scan(3, WEXL_SCAN_ZIGZAG), 64, nonzero, &tb->codes,
                                     nullptr);
      h->ppi.dq_8x8(blk, qc.per, wexl_tbl_dq_scale_8x8[6 + qc.rem], pattern);
      h->ppi.it_8x8(blk, pattern);
    }
    tb->pattern = static_cast<uint8_t>(pattern);
    uint8_t* rec = core->rec[1 + p];
    const uint8_t* pred = core->pred[1 + p];
    // The residual goes straight onto the 16x16 prediction, which keeps its full chroma detail.
    // blk has just 64 entries, so this relies on the kernel not reading a whole 16x16 residual for
    // pattern 1.
    if (pattern == 1) {
      h->ppi.recon(blk, kCb, pred, kCb, 1, kCb, kCb, rec);
    } else if (pattern == 7) {
      // pred_c is both prediction and output: the 4:2:0 result replaces it and is then upsampled
      // into rec.
      h->ppi.recon(blk, 8, pred_c, 8, 7, 8, 8, pred_c);
      h->ppi.up_420_to_444(pred_c, 8, rec, kCb);
    } else {
      // With nothing coded the 4:4:4 prediction is copied as it is, without the loss of going down
      // to 4:2:0 and back.
      std::memcpy(rec, pred, 256);
    }
    // 2 >> p gives bit 1 for U and bit 0 for V, as in intra CBs.
    if (pattern) cbp |= 2 >> p;
  }
  int32_t r = vqzx_bsw_write1(bs, split ? 1 : 0);
  if (r == 0) r = ne_write_cbp_inter(bs, split ? 8 : 16, qp, cbp);
  if (r == 0) r = WriteInterLuma(bs, nat, split);
  for (int p = 0; p < 2 && r == 0; ++p) {
    if (nat.tb[4 + p].pattern) r = ne_write_coef(bs, &nat.tb[4 + p].codes, NE_COEF_INTER, 3);
  }
  return r;
}

// Body of an inter CB: each plane (luma alone in 4:2:0) takes the split its
// analysis gives.
int32_t InterBody(const wexle_ctx* h, wexle_core* core) {
  if (core->pass == WEXL_PASS_ALPHA) {
    return InterPlane(h, core, 3, wexle_analyze_cb(h, core, 3) != 0);
  }
  if (!core->rgb) return Inter420(h, core, wexle_analyze_cb(h, core, 0) != 0);
  int32_t r = 0;
  // The analysis for a plane is an argument of its InterPlane call, so it runs directly before
  // that plane is coded; the shared Walsh state then belongs to that plane.
  for (int p = 0; p < 3 && r == 0; ++p) {
    r = InterPlane(h, core, p, wexle_analyze_cb(h, core, p) != 0);
  }
  return r;
}

}  // namespace

int32_t wexle_encode_cb_inter(wexle_ctx* h, wexle_core* core) {
  vqzx_bsw* bs = &core->bs;
  const bool alpha = core->pass == WEXL_PASS_ALPHA;
  // core->mv must already hold the chosen vector. Its difference from this predictor is written, x
  // before y, ahead of the planes' syntax.
  const wexl_mv pmv =
      wexl_get_pmv(core->px, core->avail_code, reinterpret_cast<const wexl_mv*>(core->mv_above),
                   reinterpret_cast<const wexl_mv*>(core->mv_cur));
  core->pmv[0] = pmv.x;
  core->pmv[1] = pmv.y;
  // Fills core->pred, which InterBody subtracts from the source; alpha needs just plane 3, other
  // passes planes 0 to 2.
  wexle_motion_copy(h, core, core->mv, alpha ? 3 : 0, alpha ? 1 : 3, core->pred);
  int32_t r = ne_write_se(bs, int64_t{core->mv[0]} - pmv.x);
  if (r == 0) r = ne_write_se(bs, int64_t{core->mv[1]} - pmv.y);
  if (r != 0) return r;
  return InterBody(h, core);
}

void wexle_motion_copy(const wexle_ctx* h, const wexle_core* core, const int32_t mv[2],
                       int32_t first, int32_t count, uint8_t (*dst)[256]) {
  // Clamped into the reference's padding exactly as the decoder clamps.
  int64_t rx = int64_t{core->px} + mv[0];
  int64_t ry = int64_t{core->py} + mv[1];
  rx = rx < -16 ? -16 : rx > core->clamp_x ? core->clamp_x : rx;
  ry = ry < -16 ? -16 : ry > core->clamp_y ? core->clamp_y : ry;
  const wexl_picbuf* ref = h->ref_pic;
  for (int32_t p = first; p < first + count; ++p) {
    const int32_t stride = ref->imgb->stride[p];
    h->ppi.cpy_cb(ref->plane[p] + static_cast<ptrdiff_t>(ry * stride + rx), dst[p], stride, kCb);
  }
}

void wexle_encode_nat_skip(wexle_ctx* h, wexle_core* core) {
  const bool alpha = core->pass == WEXL_PASS_ALPHA;
  const wexl_mv pmv =
      wexl_get_pmv(core->px, core->avail_code, reinterpret_cast<const wexl_mv*>(core->mv_above),
                   reinterpret_cast<const wexl_mv*>(core->mv_cur));
  // The vector becomes the predictor itself, so there is no difference to code. core->mv is
  // updated too, as the copy below reads it.
  core->pmv[0] = core->mv[0] = pmv.x;
  core->pmv[1] = core->mv[1] = pmv.y;
  // Despite its name, rec points at core->pred; the motion copy fills the prediction, and the loop
  // below copies it to the reconstruction because a skip has no residual.
  uint8_t(*rec)[256] = reinterpret_cast<uint8_t(*)[256]>(core->pred);
  wexle_motion_copy(h, core, core->mv, alpha ? 3 : 0, alpha ? 1 : 3, rec);
  for (int32_t p = alpha ? 3 : 0; p < (alpha ? 4 : 3); ++p) std::memcpy(core->rec[p], rec[p], 256);
}

int32_t wexl_est_dir_l(const uint8_t* src, int32_t n) { return EstDir(src, n); }

int32_t wexl_est_dir_ibdi(const int16_t* src, int32_t n) { return EstDir(src, n); }

int32_t wexle_intra_threshold(int32_t n, int32_t qp) {
  static const uint8_t k4[52] = {0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,
                                 2, 2, 2,  2,  4,  4,  4,  4,  4,  8,  8,  8,  8,
                                 8, 16, 16, 16, 16, 16, 32, 32, 32, 32, 32, 64, 64,
                                 64, 64, 64, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80};
  static const uint16_t k8[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   2,
                                  2,  3,  3,  4,  5,  6,  6,  8,  8,   16,  16,  16,  16,
                                  16, 32, 32, 32, 32, 32, 64, 64, 64,  64,  64,  96,  96,
                                  96, 96, 96, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
  static const uint16_t k16[52] = {0,   0,   0,   0,   0,   0,   0,   2,   2,   2,   2,   2,   4,
                                   5,   6,   7,   8,   9,   10,  11,  12,  13,  32,  38,  44,  56,
                                   64,  72,  80,  92,  104, 128, 256, 256, 256, 256, 256, 384, 384,
                                   384, 384, 384, 448, 448, 448, 448, 448, 448, 448, 448, 448, 448};
  static const uint16_t kc[52] = {0,   0,   0,   0,   0,   0,   0,   32,  32,  32,  32,  32,  64,
                                  64,  64,  64,  64,  96,  96,  96,  96,  96,  128, 128, 128, 128,
                                  128, 176, 176, 176, 176, 176, 240, 240, 240, 240, 240, 320, 320,
                                  320, 320, 320, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400};
  // Out-of-range QPs use the nearest table end. Where an entry is 0, as for 4x4 below QP 12, no
  // SAD can fall under it and the block goes to the transform.
  if (qp < 0) qp = 0;
  if (qp > 51) qp = 51;
  switch (n) {
    case 4:
      return k4[qp];
    case 8:
      return k8[qp];
    case 16:
      return k16[qp];
    default:
      return kc[qp];  // 8x8 chroma (n = -8)
  }
}

int32_t wexle_ipred_420(wexle_ctx* h, wexle_core* core) { return Encode420(h, core, false); }

int32_t wexle_ipred_full(wexle_ctx* h, wexle_core* core) { return Encode420(h, core, true); }

void wexle_pintra_set_complexity(wexle_ctx* h) {
  // Slot 0 is the one wexle_encode_cb_natural picks for 4:2:0. Both choices run Encode420 and
  // differ just in how many candidates they try, not in the syntax they write.
  h->ppi.ipred[0] = h->preset_hdr == 5 ? wexle_ipred_full : wexle_ipred_420;
}

// Here walsh must be the complete two-level analysis of the same 16x16 source, since the features
// are read from index 256 on.
int32_t wexle_ipred_pre_analysis(const uint8_t* src, const int16_t* walsh, int32_t q) {
  return PreAnalysis(src, walsh, q);
}

int32_t wexle_analyze_cb(const wexle_ctx* h, wexle_core* core, int32_t p) {
  // Besides the returned flag, the call leaves its Walsh array in the core, where the search of
  // split units reads it.
  Walsh(h, core, core->src[p]);
  return SizeFlag(core);
}

int32_t wexle_analyze_mode_cb_ibdi(const wexle_ctx* h, wexle_core* core, int32_t p) {
  // Reads the converted plane, so EncodeRgb has to fill nat.src16 first.
  Walsh(h, core, core->nat.src16[p]);
  return SizeFlag(core);
}

int32_t wexle_ipred_ibdi(wexle_ctx* h, wexle_core* core) { return EncodeRgb(h, core); }

int32_t wexle_ipred_alpha(wexle_ctx* h, wexle_core* core) {
  // Alpha is coded at QP 0: always four lossless 8x8 units.
  const PlaneJob<K8> j = {h,             core,           3, core->src[3], core->rec[3],
                          core->left[3], core->upper[3], 0, true,         8};
  // The split is fixed, so no size flag is needed, but the units' pre-decision still reads the
  // Walsh array and it must describe alpha.
  Walsh(h, core, core->src[3]);
  return CodePlane<K8>(j, true);
}

int32_t wexle_encode_cb_natural(wexle_ctx* h, wexle_core* core) {
  // Alpha is tested first, so it takes slot 1 even when the colour planes are coded as RGB. An
  // empty slot is reported as an error and nothing is written.
  const int slot = core->pass == WEXL_PASS_ALPHA ? 1 : core->rgb ? 3 : 0;
  const wexle_fn_ipred search = h->ppi.ipred[slot];
  return search != nullptr ? search(h, core) : WEXL_ERR_NO_OPERATION;
}
