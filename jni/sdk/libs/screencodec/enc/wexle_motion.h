// Motion estimation of inter natural CBs: whole-pixel searches of the 16x16
// block against the reference picture (the reconstruction of the previous
// picture), their motion-vector costs, and the plain SSD of the intra search.
//
// A search reads from its core: the CB's position (core->px, py), the source
// block of the plane searched (core->src[0], or src[3] for alpha), the search
// range (core->h->me_range), the motion-vector cost table of the core's QP
// (core->mv_cost), and the predicted vector (core->pmv). The fast searches
// also take what the prediction-block decision leaves: the SAD of the block at
// the predicted position (core->best_sad), that position (core->blk_x,
// blk_y) and the best vector set to the predictor (core->mv). A search
// writes the best vector (relative to the CB) into core->mv and its total
// cost (SAD plus vector cost) into core->best_sad.
//
// The window of a search is the set of vectors whose block lies inside the
// reference plane's padding: block positions -P .. W16 + P - 16 in x (W16 the
// width rounded up to 16) and the same in y. The centre is the predictor
// clamped into it; candidates around the centre that leave it are passed
// over, so no search reads outside the plane's memory and every vector found
// is one the decoder copies without clamping.
//
// Each search counts the positions it measured in core->me_tested.
#ifndef SCREENCODEC_ENC_WEXLE_MOTION_H_
#define SCREENCODEC_ENC_WEXLE_MOTION_H_

#include <cstdint>

#include "common/wexl_picbuf.h"

struct wexle_core;
struct wexle_ctx;

// Motion search slot of the operation table.
typedef void (*wexle_fn_me)(wexle_core* core, const wexl_picbuf* ref);

// Below this SAD at the predicted position the fast searches do not search.
constexpr uint32_t WEXLE_ME_FAST_SKIP = 800;

// Full search (preset 5): every vector within the range around the centre,
// outer loop over dx, inner over dy; costs M[dx] + M[dy]. Ties keep the
// earlier candidate (smaller dx, then smaller dy). Computes the predictor
// itself (wexl_get_pmv from the core's availability and vector rows).
void me_ipel_full(wexle_core* core, const wexl_picbuf* ref);
// The same on the alpha planes.
void me_ipel_full_a(wexle_core* core, const wexl_picbuf* ref);

// Fast search (presets 1..4): nothing below WEXLE_ME_FAST_SKIP, else the
// centre (its SAD measured unless the caller's is of the centre and not all
// ones), a hexagon ring, up to range / 2 - 2 hexagon refinement steps and a
// final square; costs M[4 dx] + M[4 dy] of the offset from the centre.
void me_ipel_fast(wexle_core* core, const wexl_picbuf* ref);
// The same on the alpha planes; ring, refinement and square candidates with
// a sample pair that differs by 128 or more are passed over.
void me_ipel_fast_a(wexle_core* core, const wexl_picbuf* ref);

// Natural-skip SAD threshold of a QP, also the cost below which an inter
// 16x16 luma-type block keeps its prediction uncoded: 64 x min(8, max(0,
// (qp - 2) / 5)), 0 for QP 0..6, 512 from QP 42.
uint32_t wexle_inter_skip_threshold(int32_t qp);

// Prediction type of a natural CB of an inter picture in the colour pass: 0
// natural skip, 1 intra, 2 inter. Computes the predicted vector (core->pmv)
// from the core's availability code and vector rows, the predicted block
// position clamped into the padding (core->blk_x, blk_y) and the plane-0 SAD
// S0 there. Natural skip when S0 is at most the QP's threshold T and the
// planes 1 and 2 differ by at most 4 T; intra when some sample differs by 128
// or more; otherwise the CB is inter when its intra complexity exceeds S0
// times the core's prediction-block cost factor, else intra. S0 and the
// predictor become the search's start (core->best_sad, core->mv) whatever
// the result.
int32_t mode_decision_pred_blk(wexle_core* core, const wexl_picbuf* ref);
// The same on the alpha plane with threshold 0 and no second planes.
int32_t mode_decision_pred_blk_a(wexle_core* core, const wexl_picbuf* ref);

// Puts the searches of the sequence's preset into the motion slots: the full
// pair at preset 5, the fast pair otherwise.
void wexle_pinter_set_complexity(wexle_ctx* h);

// Motion-vector costs by QP: each pointer addresses the cost of a component
// difference 0, with the costs of -128 .. 128 around it. Symmetric, never
// falling with the difference, and rising with the QP.
extern const uint16_t* const wexle_tbl_mv_cost[52];

// Sum of (a - b)^2 over a w x h block; 0 when h < 1, and no row adds
// anything when w < 1.
uint32_t wexl_ssd(int32_t w, int32_t h, const uint8_t* a, const uint8_t* b, int32_t sa,
                  int32_t sb);

#endif  // SCREENCODEC_ENC_WEXLE_MOTION_H_
