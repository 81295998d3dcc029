// Reconstruction steps of the pixel-domain CB modes and the per-CB reference
// lists behind them.
//
// Each CB position keeps, per pass, an ordered list of reference slots (the
// handle's picman maps): position 0, the front, holds the newest version of
// the CB. Inter slices move versions to the front (a skip_ext naming one) or
// reuse the least recent slot for new content, and every CB's final samples
// also go into its front slot, so a later picture can return to any of the
// versions. Intra slices reset each CB's list to the identity.
#ifndef SCREENCODEC_DEC_WEXLD_RECON_H_
#define SCREENCODEC_DEC_WEXLD_RECON_H_

#include <cstdint>

#include "dec/wexld_ctx.h"

// Updates the current CB's list in the current pass before the CB is stored
// (nothing in intra slices or without references): new content takes the
// first unused position (the last one when the list is full), a version
// selection brings position ref_num to the front. Returns 0, or -202 for a
// selection at or past the reference count.
int32_t wexld_list_update(wexld_ctx* h, wexld_core* core);

// Colour pass: skip and skip_ext (copies from the reference front, from the
// current picture or, for a scroll, from prev_pic), and the modes whose
// samples the parser left in buf[0..2]. A copy whose source block does not
// start inside the picture stores nothing and returns -1999, which the slice
// loop passes over; in the alpha pass its skip_ext has moved the CB's list
// first all the same.
int32_t wexld_recon_skip(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y);
int32_t wexld_recon_copy_pred(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y);

// Alpha pass: the same on plane A (buf[3]).
int32_t wexld_recon_skip_a(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y);
int32_t wexld_recon_copy_pred_a(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y);

#endif  // SCREENCODEC_DEC_WEXLD_RECON_H_
