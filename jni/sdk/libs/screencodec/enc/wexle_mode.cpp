#include <cstring>

#include "enc/wexle_analysis.h"
#include "enc/wexle_pixel_cb.h"
#include "enc/wexle_qp.h"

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

int32_t pixel_trial(wexle_ctx* h, wexle_core* core) {
  uint8_t best = WEXLE_FAMILY_RAW;
  uint32_t best_cost = kRawCost;
  // The trials compare sizes themselves: the coder must not turn a large
  // result into raw bytes on its own.
  const uint8_t no_rewind = core->no_rewind;
  core->no_rewind = 1;

  int64_t bits = 0;
  bool fits = false;
  int32_t ret = trial(h, core, WEXLE_FAMILY_PCM_IDX, &bits, &fits);
  if (ret < 0) {
    core->no_rewind = no_rewind;
    return ret;
  }
  uint32_t cost = weighted(kBitWeight, static_cast<uint64_t>(bits));
  if (fits && cost < best_cost) {
    best_cost = cost;
    best = WEXLE_FAMILY_PCM_IDX;
  }

  // pred_pixel predicts row 0 from the row above the CB.
  for (int p = 0; p < 3; ++p) std::memcpy(core->rec[p] - 16, core->upper[p] + 1, 16);
  ret = trial(h, core, WEXLE_FAMILY_PRED_PIXEL, &bits, &fits);
  core->no_rewind = no_rewind;
  if (ret < 0) return ret;
  cost = weighted(kBitWeight, static_cast<uint64_t>(bits)) + weighted(kDistWeight, cb_ssd(core));
  if (fits && cost < best_cost) best = WEXLE_FAMILY_PRED_PIXEL;

  core->family = best;
  return 0;
}

}  // namespace

uint32_t cb_ssd(wexle_core* core) {
  uint32_t sum = 0;
  for (int p = 0; p < 3; ++p) {
    const uint8_t* s = core->src[p];
    const uint8_t* r = core->rec[p];
    for (int i = 0; i < 256; ++i) {
      const int32_t d = s[i] - r[i];
      sum += static_cast<uint32_t>(d * d);
    }
  }
  return sum;
}

int32_t wexle_decide_cb_mode(wexle_ctx* h, int32_t, int32_t, int32_t, int32_t thread) {
  return pixel_trial(h, wexle_core_at(h, thread));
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
      return pixel_trial(h, core);
  }
}
