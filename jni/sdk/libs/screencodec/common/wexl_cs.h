// Colour-space facts shared by decoder and encoder: the codes a sequence
// header can name, and which of them carry an alpha plane.
#ifndef SCREENCODEC_COMMON_WEXL_CS_H_
#define SCREENCODEC_COMMON_WEXL_CS_H_

#include <cstdint>

// Number of entries of wexl_tbl_cs.
constexpr int32_t WEXL_TBL_CS_COUNT = 8;

// Colour-space codes by sequence-header index 0..7:
// 13, 43, 400, 401, 500, 501, 502, 503.
extern const int32_t wexl_tbl_cs[WEXL_TBL_CS_COUNT];

// True for the codes with an alpha plane: 43 and 500..503.
bool wexl_cs_has_alpha(int32_t cs);

#endif  // SCREENCODEC_COMMON_WEXL_CS_H_
