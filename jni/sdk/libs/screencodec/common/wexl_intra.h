// Intra prediction of natural blocks from reconstructed neighbours: the
// reference arrays of the sub-blocks of a CB, their smoothing, the planar, DC
// and angular predictors, the DC boundary filter, and the intra-mode maps that
// later blocks read for their most probable modes. Decoder and encoder call
// the same routines with the same inputs; a difference of one sample makes
// the decoder drift from the encoder.
//
// Reference arrays of a block of size N (4, 8 or 16) hold 2N + 1 samples:
// entry 0 is the corner above-left of the block; upper entry 1 + x is the
// sample above column x (N + 1..2N continue above-right), left entry 1 + y
// the sample left of row y (N + 1..2N continue below-left). A CB's boundary
// arrays are laid out the same way for the whole CB: 33 samples, 17 for a
// chroma plane of a 4:2:0 CB, every entry defined.
//
// Prediction blocks are N x N samples packed row by row. The _ibdi forms work
// on 16-bit samples (non-negative, up to 9 significant bits) with the same
// formulas; the angular and planar predictors compute in 32 bits either way.
//
// Bitstream modes m = 0..17: 17 is planar, the others go to the DC/angular
// predictor as kernel mode nc_tbl_intra_mode_order[m]. Kernel modes k: 0 DC;
// 1..9 the vertical family with offset d = k - 5; 10..17 the horizontal
// family with d = k - 13; the angle is sign(d) x wexl_tbl_ang[|d|] in 1/32
// sample per line (a positive vertical angle leans above-right, a positive
// horizontal one below-left).
#ifndef SCREENCODEC_COMMON_WEXL_INTRA_H_
#define SCREENCODEC_COMMON_WEXL_INTRA_H_

#include <cstdint>

constexpr int WEXL_IPRED_MODES = 18;  // bitstream modes 0..17
constexpr int WEXL_IPRED_PLANAR = 17;
constexpr int WEXL_IPRED_DC = 2;  // bitstream mode of DC

typedef void (*wexl_fn_ipred_planar)(const uint8_t* left, const uint8_t* upper, uint8_t* pred,
                                     int32_t n);
typedef void (*wexl_fn_ipred_ang)(const uint8_t* left, const uint8_t* upper, uint8_t* pred,
                                  int32_t n, int32_t k);
typedef void (*wexl_fn_ipred_planar_ibdi)(const int16_t* left, const int16_t* upper, int16_t* pred,
                                          int32_t n);
typedef void (*wexl_fn_ipred_ang_ibdi)(const int16_t* left, const int16_t* upper, int16_t* pred,
                                       int32_t n, int32_t k);
typedef void (*wexl_fn_set_ipm_t)(uint8_t* const* maps, int32_t stride, int32_t col,
                                  int32_t all_planes);

// Angle magnitudes by |d| (1/32 sample per line) and their inverses
// (8192 / angle) for projecting the side array.
extern const int32_t wexl_tbl_ang[5];
extern const int16_t wexl_tbl_inv_ang[5];

// Kernel mode of each bitstream mode 0..16, under the encoder's name and the
// decoder's (one array).
extern const uint8_t nc_tbl_intra_mode_order[17];
extern const uint8_t (&wexld_nc_tbl_intra_mode_order)[17];

// Whether the reference arrays are smoothed before the DC/angular predictor:
// entry (log2 N - 2) x 17 + m for bitstream modes m = 0..16 (planar is never
// smoothed); under the encoder's name and the decoder's (one array).
extern const uint8_t nc_tbl_is_filt[51];
extern const uint8_t (&wexld_nc_tbl_is_filt)[51];

// Planar: ((N-1-x) left[1+y] + (x+1) upper[N] + (N-1-y) upper[1+x] +
// (y+1) left[N] + N) >> (log2 N + 1). The corner terms are the last samples
// above and left of the block, not the above-right and below-left ones.
// Other sizes than 4, 8, 16 leave pred untouched.
void wexl_ipred_planar(const uint8_t* left, const uint8_t* upper, uint8_t* pred, int32_t n);
void wexl_ipred_planar_ibdi(const int16_t* left, const int16_t* upper, int16_t* pred, int32_t n);

// DC (k = 0): every sample (sum of upper[1..N] and left[1..N] + N) >>
// (log2 N + 1). Angular (k = 1..17): the 1/32-sample interpolation of
// ITU-T H.265 along the mode's angle, projecting the side array through the
// inverse angle when the angle is negative; an angle of 0 copies the row
// above (or the column to the left) with no further filter. Other sizes or
// kernel modes leave pred untouched. wexl_ipred_ang_c is the portable form,
// with output identical to wexl_ipred_ang.
void wexl_ipred_ang(const uint8_t* left, const uint8_t* upper, uint8_t* pred, int32_t n, int32_t k);
void wexl_ipred_ang_c(const uint8_t* left, const uint8_t* upper, uint8_t* pred, int32_t n,
                      int32_t k);
void wexl_ipred_ang_ibdi(const int16_t* left, const int16_t* upper, int16_t* pred, int32_t n,
                         int32_t k);

// [1 2 1] smoothing of both arrays into out_left and out_upper, count = 2N:
// both corners become (left[1] + 2 left[0] + upper[1] + 2) >> 2, entries
// 1..count-1 the filtered value of their neighbours, entry count is copied.
// The inputs are not changed and must not overlap the outputs.
void wexl_ipred_smoothing(const uint8_t* left, const uint8_t* upper, uint8_t* out_left,
                          uint8_t* out_upper, int32_t count);
void wexl_ipred_smoothing_ibdi(const int16_t* left, const int16_t* upper, int16_t* out_left,
                               int16_t* out_upper, int32_t count);

// Boundary filter of a DC block (every sample the DC value) with the
// unsmoothed arrays: row 0 and column 0 are blended with their neighbours by
// weights that depend on N (4, 8 or 16); other sizes leave pred untouched.
// The DC value is read from the block itself.
void wexl_ipred_dc_filtering(const uint8_t* left, const uint8_t* upper, uint8_t* pred, int32_t n);
void wexl_ipred_dc_filtering_ibdi(const int16_t* left, const int16_t* upper, int16_t* pred,
                                  int32_t n);

// Reference arrays of one sub-block of a CB from the CB's boundary arrays
// (cb_left, cb_upper) and the reconstruction buffer, where rec addresses the
// block's top-left sample (16 samples per row; 8 for a 4:2:0 chroma plane).
// Neighbours not yet reconstructed are filled with the last sample before
// them. Other indices leave the outputs untouched.
//   luma4: 4x4 block k = 0..15 of a 16x16 CB in z-order; block 3 repeats the
//          four samples above it as its above-right samples.
//   luma8: 8x8 block q = 0..3 (top left, top right, bottom left, bottom right).
//   chroma4: 4x4 block k = 0..3 of an 8x8 chroma plane (boundary arrays of 17).
void wexl_prepare_pred_luma4(const uint8_t* cb_left, const uint8_t* cb_upper, const uint8_t* rec,
                             uint8_t* out_left, uint8_t* out_upper, int32_t k);
void wexl_prepare_pred_luma8(const uint8_t* cb_left, const uint8_t* cb_upper, const uint8_t* rec,
                             uint8_t* out_left, uint8_t* out_upper, int32_t q);
void wexl_prepare_pred_chroma4(const uint8_t* cb_left, const uint8_t* cb_upper, const uint8_t* rec,
                               uint8_t* out_left, uint8_t* out_upper, int32_t k);
void wexl_prepare_pred_4x4_ibdi(const int16_t* cb_left, const int16_t* cb_upper, const int16_t* rec,
                                int16_t* out_left, int16_t* out_upper, int32_t k);
void wexl_prepare_pred_8x8_ibdi(const int16_t* cb_left, const int16_t* cb_upper, const int16_t* rec,
                                int16_t* out_left, int16_t* out_upper, int32_t q);

// Marks the CB at 4x4 column col as DC (mode 2) in the intra-mode maps: the
// four rows of four entries from maps[p] + col, stride apart, for plane 0, or
// planes 0, 1 and 2 when all_planes is non-zero (the RGB family); a plane
// without a map (null) is passed over. Used by encoder and decoder alike for
// CBs that carry no intra modes of their own.
void wexl_set_ipm(uint8_t* const* maps, int32_t stride, int32_t col, int32_t all_planes);
// The same in plane 3's map (the alpha pass); the fourth argument is ignored.
void wexl_set_ipm_alpha(uint8_t* const* maps, int32_t stride, int32_t col, int32_t unused);
// Indexed by the pass: 0 colour, 1 alpha.
extern const wexl_fn_set_ipm_t wexl_fn_set_ipm[2];

#endif  // SCREENCODEC_COMMON_WEXL_INTRA_H_
