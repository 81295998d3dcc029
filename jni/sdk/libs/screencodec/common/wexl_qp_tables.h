// Quantiser tables shared by the decoder and the encoder. Both sides must
// read the same values, or the encoder's reconstruction drifts from every
// decoder's.
//
// QP runs 0..51, one value for luma and one for the two chroma planes.
#ifndef SCREENCODEC_COMMON_WEXL_QP_TABLES_H_
#define SCREENCODEC_COMMON_WEXL_QP_TABLES_H_

#include <cstdint>

constexpr int WEXL_QP_COUNT = 52;

// By QP q: ((q % 6) << 4) | (q / 6). The low nibble is the shift ("per"),
// the high nibble the scale index ("rem").
extern const uint8_t wexl_tbl_qp_div_6[WEXL_QP_COUNT];

// Chroma QP by luma QP (the chroma QP mapping of ITU-T H.264): q itself up to
// 29, then flattening to 39 at 51.
extern const uint8_t wexl_tbl_qp_c[WEXL_QP_COUNT];

// Level scale of 16x16 blocks by rem: 40, 45, 51, 57, 64, 72 (the levelScale
// of ITU-T H.265).
extern const int16_t wexl_tbl_dq[6];

// Dequantisation scales of 4x4 and 8x8 blocks, one row per (kind, rem): row
// rem serves blocks of intra CBs, row 6 + rem blocks of inter and direct CBs
// (both halves hold the same values). Entry = 16 x normAdjust of ITU-T H.264
// for the position; the position classes are symmetric, so the transposed
// storage of these blocks reads the same row.
extern const int16_t (&wexl_tbl_dq_scale_4x4)[12][16];
extern const int16_t (&wexl_tbl_dq_scale_8x8)[12][64];

// The encoder's names for the two scale tables: the very same arrays.
extern const int16_t (&nc_tbl_dq_scale4x4)[12][16];
extern const int16_t (&nc_tbl_dq_scale8x8)[12][64];

#endif  // SCREENCODEC_COMMON_WEXL_QP_TABLES_H_
