// Parsers of the CB mode code and of the pixel-domain CB modes: skip,
// skip_ext, pred_pixel, pcm_idx and raw_byte (and raw_byte of the alpha
// pass). Each reads its syntax through the core's reader and leaves what the
// reconstruction step needs in the core: a block vector or a reference
// selection for the copies, the decoded samples in buf[] for the others. It
// also marks the CB in the motion-flag and intra-mode maps.
//
// Every parser returns 0 or a negative status; -202 for a value out of range
// (a reference number not below the reference count, a palette index not
// below the palette size, a palette of more than 256 colours, a reuse with no
// palette, a run of samples or indices that would pass the block's end). A
// stream that ends inside the CB leaves the reader's sticky error, which the
// slice loop turns into -202.
#ifndef SCREENCODEC_DEC_WEXLD_PIXEL_CB_H_
#define SCREENCODEC_DEC_WEXLD_PIXEL_CB_H_

#include <cstdint>

#include "dec/wexld_ctx.h"

// Reads the CB mode code into core->mode; modes 2..5 clear ref_sel.
void wexld_eco_cb_mode(wexld_ctx* h, wexld_core* core);

int32_t wexld_eco_skip(wexld_ctx* h, wexld_core* core);
int32_t wexld_eco_skip_ext(wexld_ctx* h, wexld_core* core);
int32_t wexld_eco_pred_pixel(wexld_ctx* h, wexld_core* core);
int32_t wexld_eco_pcm_idx(wexld_ctx* h, wexld_core* core);
int32_t wexld_eco_raw_byte(wexld_ctx* h, wexld_core* core);
int32_t wexld_eco_raw_byte_a(wexld_ctx* h, wexld_core* core);

// A mode the pass does not allow: -202.
int32_t wexld_eco_invalid(wexld_ctx* h, wexld_core* core);

// pred_pixel pieces, exposed for tests.
// Reads n sample codes (limited Golomb-Rice codes of order 2 with repeats)
// into codes. Returns 0 or -202 (a repeat reaching the last sample, or the
// reader's error).
int32_t wexld_read_pixel_codes(vqzx_bsr* bs, uint8_t* codes, int32_t n);
// Rebuilds a w x w plane (stride w) from its codes, each sample from the one
// above it (row 0 from above[0..w-1]), at the slice's pixel step 0..3.
void wexld_pixel_recon(const uint8_t* codes, const uint8_t* above, uint8_t* out, int32_t w,
                       int32_t pixel_step);

#endif  // SCREENCODEC_DEC_WEXLD_PIXEL_CB_H_
