// Greying of the current picture in intra-only sequences, slice by slice
// (see grey_lazily in wexld_ctx).
#ifndef SCREENCODEC_DEC_WEXLD_GREY_H_
#define SCREENCODEC_DEC_WEXLD_GREY_H_

#include <cstdint>

#include "dec/wexld_ctx.h"

// wexld_grey_slice makes slice s's rows grey unless they already are
// (waiting while another thread greys them); wexld_grey_rows does so for
// every slice holding one of the sample rows [y0, y1]; wexld_grey_all for
// every slice, before the picture is handed out. All three return at once
// when the picture is greyed whole.
void wexld_grey_slice(wexld_ctx* h, int32_t s);
void wexld_grey_rows(wexld_ctx* h, int64_t y0, int64_t y1);
void wexld_grey_all(wexld_ctx* h);

#endif  // SCREENCODEC_DEC_WEXLD_GREY_H_
