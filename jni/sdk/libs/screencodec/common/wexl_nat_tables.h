// Code tables of natural (transform-coded) blocks shared by the decoder and
// the encoder: the coded-block-pattern tables, the run-level tables of the
// coefficient codes, the scan orders, the lossless scan choice by intra mode,
// and the motion-vector predictor. The encoder's writer tables are built as
// the inverses of these, so a change here changes both sides at once.
#ifndef SCREENCODEC_COMMON_WEXL_NAT_TABLES_H_
#define SCREENCODEC_COMMON_WEXL_NAT_TABLES_H_

#include <cstdint>

// CBP table row by QP: 0 for QP 0..21 and 51, 1 for 22..26, 2 for 27..31,
// 3 for 32..36, 4 for 37..50.
extern const uint8_t wexl_tbl_cbp_idx[52];
// CBP of the unary-coded pattern by its count of zero bits (0..7).
extern const uint8_t wexl_tbl_cbp_unified[8];
// CBP by [row][code number 0..63] of 8x8 inter blocks and of 4x4 intra blocks.
extern const uint8_t wexl_tbl_cbp_inter8x8[5][64];
extern const uint8_t wexl_tbl_cbp_4x4[5][64];

// Run-level pairs {level, run} by code number: intra blocks (K = 0..126) and
// inter blocks of 8x8 and 16x16 transforms (K = 0..62). Larger code numbers
// are escapes.
constexpr int32_t WEXL_COEF_INTRA_CODES = 127;
constexpr int32_t WEXL_COEF_INTER_CODES = 63;
extern const uint8_t wexl_tbl_coef_intra[WEXL_COEF_INTRA_CODES][2];
extern const uint8_t wexl_tbl_coef_inter8x8[WEXL_COEF_INTER_CODES][2];
extern const uint8_t wexl_tbl_coef_inter16x16[WEXL_COEF_INTER_CODES][2];

// Scan orders by [log2 size - 1][type] for sizes 2, 4, 8, 16 and types
// 0 zigzag, 1 horizontal (raster), 2 vertical (column by column); entries
// are storage positions row x size + column. The zigzag is the JPEG order
// transposed: its first step from the DC goes to the next buffer row.
constexpr int32_t WEXL_SCAN_ZIGZAG = 0;
constexpr int32_t WEXL_SCAN_HORIZONTAL = 1;
constexpr int32_t WEXL_SCAN_VERTICAL = 2;
const uint16_t* wexl_scan(int32_t log2_size, int32_t type);

// Lossless scan type of 4x4 and 8x8 intra blocks by bitstream mode 0..16
// (planar and 16x16 blocks use the zigzag).
extern const uint8_t wexl_ipred_lossless_scan_idx[17];

// A motion vector in whole samples.
struct wexl_mv {
  int32_t x;
  int32_t y;
};

// Predicted vector of the CB at sample column cb_x_samples. avail_code is
// L + 16 A + 256 AR + 4096 AL, each term 1 when that neighbour offers no
// vector; above and cur are the motion rows of the CB row above and the
// current one, entry c + 1 for CB column c (entry 0 and entry cb_w + 1 are
// margins holding (0, 0)).
wexl_mv wexl_get_pmv(int32_t cb_x_samples, uint32_t avail_code, const wexl_mv* above,
                     const wexl_mv* cur);

#endif  // SCREENCODEC_COMMON_WEXL_NAT_TABLES_H_
