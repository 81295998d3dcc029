// The decoder's unit loop and what a sequence header sets up.
#ifndef SCREENCODEC_DEC_WEXLD_UNITS_H_
#define SCREENCODEC_DEC_WEXLD_UNITS_H_

#include <cstdint>

#include "dec/wexld_ctx.h"

// Decodes every unit of the buffer (the dec slot). Units follow each other
// with nothing between them; a trailing single byte is not read. Returns the
// result of the last unit (0, 203, 402) or the first failure; -1999 when no
// unit starts in the buffer. The status words are filled only on success.
int32_t wexld_dec(wexld_ctx* h, const vqzx_bitbuf* in, wexld_status* status);

// Puts an accepted sequence header in force: pictures back to grey (resized
// or rebuilt when the size or colour space changed), maps and lists reset.
// Returns 203 when the size or colour space changed (or no sequence was in
// force), else 0; on failure (-102, -203) every picture and map is freed and
// no sequence is in force.
int32_t wexld_seq_setup(wexld_ctx* h, const wexl_sqh* sqh);

// Frees every picture, map and slice table of the handle and clears the
// pointers; the handle then has no sequence in force.
void wexld_free_pics(wexld_ctx* h);

#endif  // SCREENCODEC_DEC_WEXLD_UNITS_H_
