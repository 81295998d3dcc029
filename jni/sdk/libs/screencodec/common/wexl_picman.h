// wexl_picman: the per-CB maps of the reference slots that the decoder's
// per-CB reference lists work on.
//
// Every map has one byte per 16 x 16 CB in raster order (CB row x CBs per row
// + CB column). Entry [k][cb] of a pass's map k is the reference slot (0..4)
// holding the k-th most recent version of that CB; the count map holds, per
// CB, how many list positions are in use. Maps are plain heap memory owned by
// the record until wexl_picman_deinit.
#ifndef SCREENCODEC_COMMON_WEXL_PICMAN_H_
#define SCREENCODEC_COMMON_WEXL_PICMAN_H_

#include <cstdint>

#include "common/wexl_units.h"

// List positions a stream may use (the decoder keeps five reference slots).
constexpr int WEXL_PICMAN_LISTS = 5;

struct wexl_picman {
  uint8_t* list[WEXL_PICMAN_LISTS];    // colour pass, list positions 0..4
  uint8_t* list_a[WEXL_PICMAN_LISTS];  // alpha pass, list positions 0..4
  uint8_t* count;                      // list positions in use per CB
};

// Sets the maps up for a picture of cbw x cbh CBs under sequence header sqh:
// nothing when the header is intra-only; otherwise colour maps 0..n-1 (n the
// header's reference count, at most 5) filled with their own index, the same
// alpha maps when the colour space has alpha, and the count map filled with
// 0. Missing maps are allocated, existing ones reused as they are, so a caller
// that changes the picture size calls wexl_picman_deinit first. Returns 0;
// -102 when a map cannot be allocated or cbw x cbh is too large (all maps are
// then freed); -105 for a null record or header or a CB count below 1; -202
// for a colour-space index outside the table (nothing changed).
int32_t wexl_picman_init(wexl_picman* pm, int32_t cbw, int32_t cbh, const wexl_sqh* sqh);

// Frees every map and clears its pointer; null is ignored.
void wexl_picman_deinit(wexl_picman* pm);

#endif  // SCREENCODEC_COMMON_WEXL_PICMAN_H_
