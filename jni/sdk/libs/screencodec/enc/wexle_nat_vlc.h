// The encoder's writers of natural-block syntax: intra and chroma modes,
// coded-block patterns, run-level extraction and the coefficient codes of
// one transform block, and the motion-vector difference. Their tables are the
// inverses of the decoder's (common/wexl_nat_tables.h), built once from them.
//
// Every writer returns the bit writer's status: 0, or -1 once a write found
// no room (the writer's sticky error; later writes then do nothing).
#ifndef SCREENCODEC_ENC_WEXLE_NAT_VLC_H_
#define SCREENCODEC_ENC_WEXLE_NAT_VLC_H_

#include <cstdint>

#include "common/wexl_nat_tables.h"
#include "vqzx/vqzx_bsw.h"

// Run-level pairs of one transform block in scan order.
struct ne_tb_codes {
  int32_t count;  // pairs, 0..256
  uint16_t level[256];
  uint8_t run[256];
  uint8_t sign[256];  // 1 negative
};

// Coefficient code forms (the same numbering as the decoder's).
enum ne_coef_form {
  NE_COEF_INTRA = 0,
  NE_COEF_INTRA_LOSSLESS = 1,
  NE_COEF_INTER = 2,
};

// Exp-Golomb length of K plus one sign bit, K = 0..255.
extern const uint8_t (&ne_tbl_len_eg)[256];
// Largest level with a table code by run; larger levels are escaped.
extern const uint8_t (&nc_tbl_levrun_intra)[256];
extern const uint8_t (&nc_tbl_levrun_inter16x16)[256];
extern const uint8_t (&nc_tbl_levrun_inter8x8)[64];
// Code number K by [level - 1][run] (entries past the levrun bound unused).
extern const uint8_t (&ne_tbl_ntab_intra)[34][38];
extern const uint8_t (&ne_tbl_ntab_inter16x16)[8][50];
extern const uint8_t (&ne_tbl_ntab_inter8x8)[18][32];
// CBP codes {code, length} by [row][CBP] and the unified lengths by CBP.
extern const uint8_t (&ne_tbl_cbp4x4)[5][64][2];
extern const uint8_t (&ne_tbl_cbp8x8_inter)[5][64][2];
extern const uint8_t ne_tbl_cbp_unified[8];

// Pairs of an n-value block walked through scan (n = 16, 64 or 256), stopping
// after nonzero pairs when nonzero >= 0. Returns the coef_pattern (1 when the
// one pair has run 0, else 7; 7 also for none). With cost, adds the bit
// estimate sum(level + 1) + ((sum(run + 1) mod 256) >> 2).
int32_t ne_extract_run_level(const int16_t* coef, const uint16_t* scan, int32_t n,
                             int32_t nonzero, ne_tb_codes* out, int32_t* cost);

// Intra mode m with the most probable modes l (left) and a (above), both with
// 17 counted as 2.
int32_t ne_write_intra_mode(vqzx_bsw* bs, int32_t l, int32_t a, int32_t m);
// Chroma mode 0, 1, 2, 4 or 17.
int32_t ne_write_chroma_mode(vqzx_bsw* bs, int32_t m);
// CBP of intra blocks of transform size tb (4: table row of qp; else the
// unified code of cbp & 7) and of inter blocks (8: table; else unified).
int32_t ne_write_cbp_intra(vqzx_bsw* bs, int32_t tb, int32_t qp, int32_t cbp);
int32_t ne_write_cbp_inter(vqzx_bsw* bs, int32_t tb, int32_t qp, int32_t cbp);
// The codes of one block of 1 << log2_size squared values (count at least 1).
int32_t ne_write_coef(vqzx_bsw* bs, const ne_tb_codes* tb, int32_t form, int32_t log2_size);
// Signed Exp-Golomb of any 32-bit value (motion-vector differences).
int32_t ne_write_se(vqzx_bsw* bs, int64_t v);
// Unsigned Exp-Golomb of K followed by a sign bit.
int32_t ne_write_eg_sign(vqzx_bsw* bs, uint64_t k, int32_t sign);

#endif  // SCREENCODEC_ENC_WEXLE_NAT_VLC_H_
