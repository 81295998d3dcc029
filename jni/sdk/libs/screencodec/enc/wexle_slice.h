// The slice encoder: one slice of the current picture into one slice unit in
// the core's own buffer.
#ifndef SCREENCODEC_ENC_WEXLE_SLICE_H_
#define SCREENCODEC_ENC_WEXLE_SLICE_H_

#include <cstdint>

#include "enc/wexle_ctx.h"

// Encodes slice `slice` with core `thread`: slice header, colour pass, alpha
// pass for input with alpha, byte alignment, size patch. A slice whose every
// CB repeats the reference becomes a 14-byte copy slice. On return 0 the
// core's buffer holds the unit from its first byte, vqzx_bsw_bytes(&core->bs)
// long. Returns the first negative status of a block coder, or -1 when the
// unit does not fit the core's buffer.
int32_t wexle_encode_slice(wexle_ctx* h, int32_t slice, int32_t thread);

// Prepares the core for the alpha pass of the slice.
void init_slice_enc_alpha(wexle_ctx* h, int32_t slice, int32_t thread);

// Sets the CB's 4x4 units to mode 2 in the intra-mode maps of the pass: plane
// 0 (and planes 1, 2 for the RGB family) in the colour pass, plane 3 in the
// alpha pass (the shared wexl_fn_set_ipm).
void wexle_set_ipm_dc(wexle_core* core, int32_t x);

// Codes the colour CB as a natural block of the given prediction type (intra,
// or inter at core->mv) on a snapshot of the writer and puts the writer
// back; the reconstruction stays in core->rec. The bits written (family code
// and type included), or -1 when the block did not fit its raw size or the
// writer. Needs the boundaries gathered.
int64_t wexle_natural_trial(wexle_ctx* h, wexle_core* core, uint8_t type);

#endif  // SCREENCODEC_ENC_WEXLE_SLICE_H_
