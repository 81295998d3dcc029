// Neighbour availability of a CB and the completion of its boundary samples,
// shared by decoder and encoder: both must build exactly the same arrays, or
// intra prediction and pred_pixel drift apart.
//
// Both read the raw boundary with wexl_read_boundary and then complete it
// with wexl_cb_boundary_complete, which returns the avail_code that
// motion-vector prediction reads.
//
// Each plane has an upper array of 33 samples (0 the corner above-left, 1..16
// the row above, 17..32 the row above-right) and a left array of 33 (0 the
// corner, 1..16 the column to the left, 17..32 below-left). The neighbours'
// motion flags are 1 for a CB that offers its samples (no motion vector) and
// 0 otherwise; flags outside the picture or the slice read 0.
#ifndef SCREENCODEC_COMMON_WEXL_BOUNDARY_H_
#define SCREENCODEC_COMMON_WEXL_BOUNDARY_H_

#include <cstdint>

// Motion flags of the four neighbours of a CB.
struct wexl_nb_flags {
  int32_t left;
  int32_t above;
  int32_t above_right;
  int32_t above_left;
};

// Reads one plane's raw boundary of the CB at CB column cx, CB row cy from a
// reconstructed plane (sample (0, 0) at `plane`, rows `stride` apart; the
// picture's margin covers the reads at its edges). Let p be the sample one
// left of the CB's top-left sample: upper[0..32] = the 33 samples of the row
// above p from p's column on, or 128 throughout when first_row is set (the
// row above is not available); left[0] = upper[0]; left[1..16] = the 16
// samples from p down. wexl_cb_boundary_complete settles the rest.
void wexl_read_boundary(uint8_t* upper, uint8_t* left, const uint8_t* plane, int32_t cx, int32_t cy,
                        int32_t stride, int32_t first_row);

// Completes the arrays of `planes` planes of the CB at CB column x, CB row y
// and returns its avail_code.
//
// In the first CB row of a slice (first_row != 0) only the left flag counts:
// away from the picture's first CB, with the left flag 1, the code is 0x1111
// and every upper entry takes left[1], left[17..32] take left[16]; otherwise
// every entry becomes 128 and the code is 0x1110 (0x1111 at x = 0, y = 0).
//
// Elsewhere the code is left + 16 above + 256 above-right + 4096 above-left
// and each code fills the entries its missing neighbours would have given:
// 128s when nothing is there, runs of the nearest available sample, the
// rounded mean (a + b + 1) >> 1 where a corner sits between two. A code with a
// flag other than 0 or 1 leaves the arrays as they are.
uint16_t wexl_cb_boundary_complete(int32_t first_row, int32_t x, int32_t y,
                                   const wexl_nb_flags& flags, uint8_t* const* upper,
                                   uint8_t* const* left, int32_t planes);

#endif  // SCREENCODEC_COMMON_WEXL_BOUNDARY_H_
