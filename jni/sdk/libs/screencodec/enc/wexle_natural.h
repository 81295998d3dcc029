// Natural (transform-coded) CBs in the encoder: the intra mode search, the
// transform-block coding of each block with the decoder's own dequantisation,
// inverse transforms, prediction and reconstruction kernels, and the syntax
// of the pred_block CB after its prediction type and QP flag.
//
// Three layouts: 4:2:0 (planar input: luma at 16x16, planes 1 and 2 halved
// to 8x8), per-plane (RGB family: three 16x16 planes of 16-bit YCoCg-R), and
// the alpha plane (always lossless). The search leaves the CB's
// reconstruction in core->rec (G, B, R or Y, U, V at full size; alpha in
// rec[3]) exactly as a decoder rebuilds it, and the chosen modes in the
// core's intra-mode maps.
//
// Called from the slice encoder on the slice's own core; nothing shared is
// written.
#ifndef SCREENCODEC_ENC_WEXLE_NATURAL_H_
#define SCREENCODEC_ENC_WEXLE_NATURAL_H_

#include <cstdint>

#include "enc/wexle_ctx.h"

// Codes the intra natural CB of the core's pass after its prediction type and
// QP flag: the boundaries must be gathered (core->upper/left of the pass's
// planes). At QP 0 the per-plane and alpha layouts are lossless. Returns 0,
// or the bit writer's -1 when it ran out of room.
int32_t wexle_encode_cb_natural(wexle_ctx* h, wexle_core* core);

// Codes the inter natural CB of the core's pass after its prediction type
// and QP flag at the vector core->mv: the difference to the predicted vector
// (left in core->pmv), then the residual against the reference picture's
// blocks there (clamped into its padding as the decoder clamps), transformed
// and quantised (lossless at QP 0 in the per-plane and alpha layouts), with
// the reconstruction left in core->rec. A lossy 16x16 luma-type block is left
// uncoded while core->best_sad (the search's cost) is below
// wexle_inter_skip_threshold. Needs core->avail_code (the boundaries
// gathered). Does not store the vector. Returns 0 or the bit writer's -1.
int32_t wexle_encode_cb_inter(wexle_ctx* h, wexle_core* core);

// A natural skip of the core's pass: the reference blocks at the predicted
// vector (core->pmv and core->mv set to it) become the reconstruction in
// core->rec. Writes nothing. Needs core->avail_code.
void wexle_encode_nat_skip(wexle_ctx* h, wexle_core* core);

// Copies the reference picture's 16x16 blocks of planes first..first+count-1
// at the CB moved by mv, each coordinate clamped to -16 .. the core's clamp
// limit, into dst[p].
void wexle_motion_copy(const wexle_ctx* h, const wexle_core* core, const int32_t mv[2],
                       int32_t first, int32_t count, uint8_t (*dst)[256]);

// The intra search families of the operation table (slots ipred[0], [1]
// and [3]): each searches, codes and writes the whole CB of its layout.
int32_t wexle_ipred_420(wexle_ctx* h, wexle_core* core);
int32_t wexle_ipred_alpha(wexle_ctx* h, wexle_core* core);
int32_t wexle_ipred_ibdi(wexle_ctx* h, wexle_core* core);
// The 4:2:0 search of preset 5: every luma mode, the five chroma modes and
// both partitions of every 8x8 unit, without the pre-analysis.
int32_t wexle_ipred_full(wexle_ctx* h, wexle_core* core);
// Chooses the 4:2:0 search by the sequence's preset (slot ipred[0]).
void wexle_pintra_set_complexity(wexle_ctx* h);

// Transform-size flag of plane p of the CB (1: four 8x8 blocks, 0: one
// 16x16): whether any 2x2 detail of the 8-bit source (core->src[p]), or of
// the 16-bit YCoCg-R plane (core->nat.src16[p]), reaches the threshold of
// the pass's QP. Leaves the plane's Walsh analysis in core->nat for the
// intra pre-analysis.
int32_t wexle_analyze_cb(const wexle_ctx* h, wexle_core* core, int32_t p);
int32_t wexle_analyze_mode_cb_ibdi(const wexle_ctx* h, wexle_core* core, int32_t p);

// Partition pre-decision of 8x8 unit q (z-order) of a 16x16 source (stride
// 16) from its Walsh analysis (wexle_walsh2): 1 when the four 4x4 direction
// estimates agree and the blocks' second-level features differ by less than
// 150 (one 8x8 block), 2 when the estimates differ and by 700 or more (four
// 4x4 blocks), else 0 (both partitions are costed).
int32_t wexle_ipred_pre_analysis(const uint8_t* src, const int16_t* walsh, int32_t q);

// Direction estimate of an n x n block (stride 16): the bitstream mode of the
// direction along which the samples change least.
int32_t wexl_est_dir_l(const uint8_t* src, int32_t n);
int32_t wexl_est_dir_ibdi(const int16_t* src, int32_t n);

// Skip thresholds of intra blocks by size (4, 8, 16) and QP: a block whose
// best prediction is nearer than this carries no coefficients.
int32_t wexle_intra_threshold(int32_t n, int32_t qp);

#endif  // SCREENCODEC_ENC_WEXLE_NATURAL_H_
