// Greying of the current picture in intra-only sequences (see grey_lazily
// and slice_done in wexld_ctx): a CB no slice has written yet is set to grey
// only when something is about to read it, or when it would be handed out.
// Every call returns at once when the picture needs no more greying.
#ifndef SCREENCODEC_DEC_WEXLD_GREY_H_
#define SCREENCODEC_DEC_WEXLD_GREY_H_

#include <cstdint>

#include "dec/wexld_ctx.h"

// The CB the core stands on is written in the core's pass: the slice's count
// moves past it.
void wexld_grey_written(wexld_ctx* h, const wexld_core* core);

// The core's CB keeps what it holds (a refused or in-place copy): grey it in
// the core's pass when no slice has written it.
void wexld_grey_kept(wexld_ctx* h, const wexld_core* core);

// The 16 x 16 samples from (sx, sy) of the pass's planes are about to be read
// (sx, sy inside the picture): grey each CB under them that is not written.
void wexld_grey_source(wexld_ctx* h, int32_t pass, int64_t sx, int64_t sy);

// Slice s was written whole, in both passes (a copy slice).
void wexld_grey_slice_written(wexld_ctx* h, int32_t s);

// Greys every CB no slice has written, before the picture is handed out.
void wexld_grey_all(wexld_ctx* h);

#endif  // SCREENCODEC_DEC_WEXLD_GREY_H_
