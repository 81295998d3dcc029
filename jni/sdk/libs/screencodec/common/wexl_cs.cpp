/*
 * Maps header indices to colour-space codes and tests for alpha, relying on the packed four-byte
 * codes being contiguous.
 */
#include "common/wexl_cs.h"

#include "vqzx_imgb.h"

const int32_t wexl_tbl_cs[WEXL_TBL_CS_COUNT] = {
    VQZX_CS_YUV444,   VQZX_CS_YUVA4444, VQZX_CS_RGB888,   VQZX_CS_BGR888,
    VQZX_CS_RGBA8888, VQZX_CS_BGRA8888, VQZX_CS_ARGB8888, VQZX_CS_ABGR8888};

bool wexl_cs_has_alpha(int32_t cs) {
  return cs == VQZX_CS_YUVA4444 || (cs >= VQZX_CS_RGBA8888 && cs <= VQZX_CS_ABGR8888);
}
