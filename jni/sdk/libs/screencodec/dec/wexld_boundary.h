// The CB neighbourhood as the decoder keeps it: boundary samples of a CB,
// the intra-mode and motion-flag maps, and their roll at the end of a CB row.
#ifndef SCREENCODEC_DEC_WEXLD_BOUNDARY_H_
#define SCREENCODEC_DEC_WEXLD_BOUNDARY_H_

#include <cstdint>

#include "dec/wexld_ctx.h"

// Completes the boundaries of planes G, B, R (the alpha form: plane A) of the
// CB at (x, y) from the motion flags and stores the avail_code in the core.
void wexld_set_cb_boundary(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y, int32_t above_ok);
void wexld_set_cb_boundary_alpha(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y,
                                 int32_t above_ok);

// Reads (the shared wexl_read_boundary) and completes the boundaries of the
// current CB for the pass's planes (G, B, R in the colour pass, A in the
// alpha pass) from cur_pic.
void wexld_cb_boundary(wexld_ctx* h, wexld_core* core);

// Sets the current CB's 4x4 units to intra mode 2 in the maps of the pass: G,
// B and R for the RGB family (G alone otherwise), A in the alpha pass.
void wexld_set_ipm_pixel(wexld_ctx* h, wexld_core* core);

// Marks the current CB as offering its samples to its neighbours.
inline void wexld_set_mflag(wexld_core* core) { core->mflag_row[core->cb_x] = 1; }

// End of a CB row of the colour and of the alpha pass: the boundary of the
// row's last CB, then the current rows of the intra-mode maps and the motion
// flags become the rows above.
void wexld_row_end(wexld_ctx* h, wexld_core* core, int32_t first_row);
void wexld_row_end_a(wexld_ctx* h, wexld_core* core, int32_t first_row);

#endif  // SCREENCODEC_DEC_WEXLD_BOUNDARY_H_
