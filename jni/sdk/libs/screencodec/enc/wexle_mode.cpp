#include <cmath>
#include <cstdint>
#include <cstring>

#include "enc/wexle_analysis.h"
#include "enc/wexle_motion.h"
#include "enc/wexle_natural.h"
#include "enc/wexle_pixel_cb.h"
#include "enc/wexle_qp.h"
#include "enc/wexle_slice.h"

namespace {

// Starting point of the trial: raw bytes, whose cost carries the same
// discount as a measured trial.
constexpr uint32_t kRawCost = 5683;  // 0.925 x 6144
constexpr double kBitWeight = 0.925;
constexpr double kDistWeight = 0.075;

uint32_t weighted(double w, uint64_t v) {
  return static_cast<uint32_t>(w * static_cast<double>(v));
}

// Codes the CB in `family` on a snapshot of the writer and the palette
// history, measures the bits and puts both back. A trial that ran out of
// buffer measures nothing (*fits = false); the real coding reports it.
// Returns the coder's status.
int32_t trial(wexle_ctx* h, wexle_core* core, uint8_t family, int64_t* bits, bool* fits) {
  core->family = family;
  const vqzx_bsw saved = core->bs;
  const wexle_palette_history hist = core->hist;
  const int64_t before = vqzx_bsw_bit_pos(&core->bs);
  const int32_t ret = wexle_encode_cb_pixel(h, core);
  if (ret < 0) return ret;
  *bits = vqzx_bsw_bit_pos(&core->bs) - before;
  *fits = core->bs.err == 0;
  core->bs = saved;
  core->hist = hist;
  return 0;
}

// The pixel-domain candidates of a trial, in trial order, and whether their
// cost counts the distortion (pcm_idx is judged by its bits alone).
struct PixelCandidate {
  uint8_t family;
  bool weigh_distortion;
};
constexpr PixelCandidate kPixelCandidates[] = {
    {WEXLE_FAMILY_PCM_IDX, false},
    {WEXLE_FAMILY_PRED_PIXEL, true},
};

// Rate-distortion cost of a natural trial; an unfit trial never wins.
uint64_t rd_cost(uint32_t dist, int64_t bits, uint16_t lambda) {
  if (bits < 0) return UINT64_MAX;
  return dist + static_cast<uint64_t>(static_cast<double>(bits) * lambda + 0.5);
}

// The natural trials of an inter picture after the pixel trials: intra, inter
// at the searched vector and the natural skip, by distortion and bits. Sets
// core->family and, for pred_block, core->pred_type, and leaves the searched
// vector and its cost in the core for the real coding.
void natural_trials(wexle_ctx* h, wexle_core* core, const wexle_pixel_best& pixel) {
  core->qp_flag = 0;
  wexle_set_qp(core, h->qp_use);
  const int64_t bits_i = wexle_natural_trial(h, core, WEXLE_PRED_INTRA);
  const uint32_t e_i = bits_i < 0 ? UINT32_MAX : cb_ssd(core);

  mode_decision_pred_blk(core, h->ref_pic);
  int64_t bits_p = -1;
  uint32_t e_p = UINT32_MAX;
  if (h->ppi.me[0] != nullptr) {
    h->ppi.me[0](core, h->ref_pic);
    bits_p = wexle_natural_trial(h, core, WEXLE_PRED_INTER);
    if (bits_p >= 0) e_p = cb_ssd(core);
  }

  const int32_t mv[2] = {core->mv[0], core->mv[1]};
  const uint32_t best_sad = core->best_sad;
  wexle_encode_nat_skip(h, core);
  const uint32_t e_s = cb_ssd(core);
  core->mv[0] = mv[0];
  core->mv[1] = mv[1];
  core->best_sad = best_sad;

  wexle_natural_costs c;
  c.e_intra = e_i;
  c.bits_intra = bits_i;
  c.e_inter = e_p;
  c.bits_inter = bits_p;
  c.e_skip = e_s;
  // At QP 0 the per-plane layout is lossless: a natural skip must be exact
  // there, however cheap an approximate one would be.
  c.exact_skip_only = core->rgb && h->qp_use == 0;
  uint8_t type = WEXLE_PRED_INTRA;
  if (!wexle_pick_natural(c, pixel, core->lambda, &type)) {
    core->family = pixel.family;
    return;
  }
  core->family = WEXLE_FAMILY_PRED_BLOCK;
  core->pred_type = type;
}

}  // namespace

bool wexle_pick_natural(const wexle_natural_costs& c, const wexle_pixel_best& pixel,
                        uint16_t lambda, uint8_t* pred_type) {
  if (c.bits_intra < 0) return false;
  const int64_t bits_intra = c.bits_intra - WEXLE_NAT_HEAD_BITS;
  const int64_t bits_inter = c.bits_inter < 0 ? -1 : c.bits_inter - WEXLE_NAT_HEAD_BITS;
  if (bits_intra >= pixel.bits && c.e_intra >= pixel.dist) return false;
  const uint64_t j_i = rd_cost(c.e_intra, bits_intra, lambda);
  const uint64_t j_p = rd_cost(c.e_inter, bits_inter, lambda);
  const uint64_t j_s =
      c.exact_skip_only && c.e_skip != 0 ? UINT64_MAX : rd_cost(c.e_skip, 1, lambda);
  const int64_t inter_bits = bits_inter < 0 ? INT64_MAX : bits_inter;
  if (j_s != UINT64_MAX && j_i >= j_s && j_p >= j_s) {
    *pred_type = WEXLE_PRED_NAT_SKIP;
  } else if (c.e_intra <= c.e_inter && bits_intra <= inter_bits) {
    *pred_type = WEXLE_PRED_INTRA;
  } else if (c.e_intra > c.e_inter && bits_intra > inter_bits) {
    *pred_type = WEXLE_PRED_INTER;
  } else {
    *pred_type = j_i <= j_p ? WEXLE_PRED_INTRA : WEXLE_PRED_INTER;
  }
  return true;
}

bool wexle_intra_picks_natural(int64_t bits_n, int64_t d_n, const wexle_pixel_best& pixel,
                               int32_t qp, int32_t pixel_step) {
  if (bits_n < 0) return false;
  bits_n -= WEXLE_NAT_INTRA_HEAD_BITS;
  const int64_t bits_p = pixel.bits;
  const int64_t d_p = pixel.dist;
  if (qp == 0 && pixel_step == 0) return bits_n < bits_p;
  if (d_n >= d_p && bits_n >= bits_p) return false;
  if (d_n < d_p && bits_n < bits_p) return true;
  const double wn = pixel_step != 0 ? 4.627777777777778 : 0.09444444444444444;
  const double wp = pixel_step != 0 ? 41.65 : 0.85;
  return std::floor(wp * static_cast<double>(bits_p)) + static_cast<double>(d_p) >
         std::floor(wn * static_cast<double>(bits_n)) + static_cast<double>(d_n);
}

int32_t wexle_pixel_trial(wexle_ctx* h, wexle_core* core, wexle_pixel_best* out) {
  wexle_pixel_best best;
  uint32_t best_cost = kRawCost;
  // The trials compare sizes themselves: the coder must not turn a large
  // result into raw bytes on its own.
  const uint8_t no_rewind = core->no_rewind;
  core->no_rewind = 1;
  for (const PixelCandidate& c : kPixelCandidates) {
    // pred_pixel predicts row 0 from the row above the CB.
    if (c.family == WEXLE_FAMILY_PRED_PIXEL) {
      for (int p = 0; p < 3; ++p) std::memcpy(core->rec[p] - 16, core->upper[p] + 1, 16);
    }
    int64_t bits = 0;
    bool fits = false;
    const int32_t ret = trial(h, core, c.family, &bits, &fits);
    if (ret < 0) {
      core->no_rewind = no_rewind;
      return ret;
    }
    const uint32_t d = c.weigh_distortion ? cb_ssd(core) : 0;
    const uint32_t cost = weighted(kBitWeight, static_cast<uint64_t>(bits)) +
                          (c.weigh_distortion ? weighted(kDistWeight, d) : 0);
    if (fits && cost < best_cost) {
      best_cost = cost;
      best.family = c.family;
      best.bits = bits;
      best.dist = d;
    }
  }
  core->no_rewind = no_rewind;
  core->family = best.family;
  if (out != nullptr) *out = best;
  return 0;
}

uint32_t cb_ssd(wexle_core* core) {
  uint32_t sum = 0;
  for (int p = 0; p < 3; ++p) sum += wexl_ssd(16, 16, core->src[p], core->rec[p], 16, 16);
  return sum;
}

int32_t wexle_decide_cb_mode(wexle_ctx* h, int32_t, int32_t, int32_t, int32_t thread) {
  wexle_core* core = wexle_core_at(h, thread);
  wexle_pixel_best pixel;
  const int32_t ret = wexle_pixel_trial(h, core, &pixel);
  if (ret < 0) return ret;
  if (core->pic_type == WEXLE_PIC_P && h->ref_pic != nullptr) natural_trials(h, core, pixel);
  return 0;
}

int32_t wexle_family_of_class(wexle_ctx* h, wexle_core* core, int32_t, int32_t, int32_t cls) {
  switch (cls) {
    case WEXLE_CLASS_DETAIL:
      core->family = WEXLE_FAMILY_PRED_PIXEL;
      return 0;
    case WEXLE_CLASS_PALETTE:
    case WEXLE_CLASS_REFUSED_LEFT:
      core->family = WEXLE_FAMILY_PCM_IDX;
      return 0;
    case WEXLE_CLASS_SMOOTH:
      core->family = WEXLE_FAMILY_PRED_BLOCK;
      core->qp_flag = 0;
      wexle_set_qp(core, h->qp_use);
      return 0;
    case WEXLE_CLASS_LOW_RANGE:
    case WEXLE_CLASS_SOFT_CHROMA:
      core->family = WEXLE_FAMILY_PRED_BLOCK;
      core->qp_flag = 1;
      wexle_set_qp(core, h->qp2 < h->qp_use ? h->qp2 : h->qp_use);
      return 0;
    default:
      return wexle_pixel_trial(h, core, nullptr);
  }
}
