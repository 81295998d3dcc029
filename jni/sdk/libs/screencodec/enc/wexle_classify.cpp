/*
 * Sorts a 16 x 16 CB into a coding class from statistics of its source samples. One pass gathers
 * steps, distinct values and range of plane 0 and the largest step in planes 1 and 2. An ordered
 * chain of thresholds then picks the class, which is returned and also stored in the handle's
 * per-CB map.
 */
#include <cstdlib>

#include "enc/wexle_analysis.h"

namespace {

constexpr int kSharpEdge = 80;

}  // namespace

int32_t mode_decision_block(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y) {
  const uint8_t* s0 = core->src[0];
  const uint8_t* s1 = core->src[1];
  const uint8_t* s2 = core->src[2];
  uint8_t seen[256] = {};
  int32_t sharp = 0, zero = 0, distinct = 0, chroma = 0;
  int32_t lo = 255, hi = 0;
  for (int i = 0; i < 256; ++i) {
    // Difference to the sample before it: left, or above in column 0.
    const int prev = (i & 15) != 0 ? i - 1 : (i >= 16 ? i - 16 : i);
    // Sample 0 is its own predecessor, so zero ends up at least 1.
    const int d0 = s0[i] - s0[prev];
    const int d1 = std::abs(s1[i] - s1[prev]);
    const int d2 = std::abs(s2[i] - s2[prev]);
    if (std::abs(d0) > kSharpEdge) {
      ++sharp;
    } else if (d0 == 0) {
      ++zero;
    }
    if (!seen[s0[i]]) {
      seen[s0[i]] = 1;
      ++distinct;
    }
    if (s0[i] < lo) lo = s0[i];
    if (s0[i] > hi) hi = s0[i];
    const int m = d1 > d2 ? d1 : d2;
    if (m > chroma) chroma = m;
  }
  const int32_t range = hi - lo;
  const int32_t edge = h->edge_th;

  int32_t cls;
  // More sharp steps leave room for fewer equal neighbours: sharp = 10 allows zero up to 100. The
  // tests below see just the blocks that fail this one.
  if (sharp <= 30 && zero <= 5 * (30 - sharp)) {
    cls = chroma <= edge + 15 ? WEXLE_CLASS_SMOOTH : WEXLE_CLASS_DETAIL;
  } else if (zero > 250) {
    cls = WEXLE_CLASS_PALETTE;
  } else if (range <= 9) {
    cls = WEXLE_CLASS_LOW_RANGE;
  } else if (distinct <= 4) {
    cls = WEXLE_CLASS_PALETTE;
  } else if (distinct <= 20 && zero >= 190 && range >= 250) {
    cls = WEXLE_CLASS_PALETTE;
  } else if (chroma < edge) {
    cls = WEXLE_CLASS_SOFT_CHROMA;
  } else if (distinct <= 32) {
    cls = WEXLE_CLASS_PALETTE;
  } else {
    cls = WEXLE_CLASS_DETAIL;
  }
  h->cb_class_map[y * h->w_cb + x] = static_cast<uint8_t>(cls);
  return cls;
}
