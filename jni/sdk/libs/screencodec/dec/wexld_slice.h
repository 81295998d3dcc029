// The decoder's slice loops: setting a slice up, walking its CBs in the
// colour and the alpha pass, copy slices, and threaded decoding in which the
// threads claim the slices of a picture one at a time.
#ifndef SCREENCODEC_DEC_WEXLD_SLICE_H_
#define SCREENCODEC_DEC_WEXLD_SLICE_H_

#include <cstdint>

#include "dec/wexld_ctx.h"

// Checks the slice header just parsed into core->sh against the sequence and
// sets the slice up (wexld_slice_init). -202 when no sequence is in force, the
// slice index is not below the slice count, or an inter slice comes in a
// sequence that is intra-only or keeps no references.
int32_t wexld_slice_begin(wexld_ctx* h, wexld_core* core);

// Per-slice reset: QPs, first CB row, palette, the intra-mode rows above the
// slice and the current motion-flag row.
void wexld_slice_init(wexld_ctx* h, wexld_core* core);

// Decodes the data of the slice whose header *cores holds (the dec_slice slot
// with one thread). Returns 0, 402 when the abort flag stopped it at a CB, or
// the first parser failure (-202; -103 for a natural block).
int32_t wexld_dec_slice(wexld_ctx* h, wexld_core** cores);

// Decodes all slices found by wexld_find_slices on every thread (the
// dec_slice slot with two or more threads). Returns 0 or the last negative
// thread result; leaves the main reader at the end of the buffer. An abort
// stops the remaining slices at their first CB and is not reported.
int32_t wexld_dec_slice_mt(wexld_ctx* h, wexld_core** cores);

// Job of each thread: claims slices through the shared counter until none is
// left; 0 or the thread's first failure.
int32_t wexld_dec_slice_worker(void* core);

// With the main reader just past the unit header of a slice of size bytes:
// records where each of the picture's slice_count slice headers begins by
// jumping over the units by their size fields, then puts the reader back at
// the first. -202 when no sequence is in force, a size is below 14 or runs
// past the buffer, or a following unit is not a slice.
int32_t wexld_find_slices(wexld_ctx* h, uint32_t size);

// Copies the rows of slice s, left padding included, from prev_pic into
// cur_pic, in every plane.
void wexld_cpy_slice(wexld_ctx* h, wexld_core* core, int32_t s);

#endif  // SCREENCODEC_DEC_WEXLD_SLICE_H_
