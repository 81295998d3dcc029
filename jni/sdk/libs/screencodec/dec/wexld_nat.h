// Natural (transform-coded) CBs in the decoder: the syntax of a pred_block CB
// in both passes, parsed unit by unit and interleaved with the
// reconstruction of each unit (dequantisation, inverse transform, intra or
// motion-compensated prediction), so that intra blocks predict from their
// reconstructed neighbours.
//
// Every value read from the stream is range-checked before it indexes,
// offsets or multiplies anything; a value outside its range is refused with
// -202 (a coefficient count or run that passes the end of the transform
// block, a unified CBP prefix over 7, a CBP code number over 63, an escape
// level outside 1..32767, a direct plane selector of 3, a motion vector
// beyond +-2^16). A stream that ends inside the CB leaves the reader's sticky
// error, which the parsers and the slice loop turn into -202. An alpha CB of
// prediction type 3 is refused with -103.
//
// The parsers leave the CB's samples in the core: buf[0..3] (8-bit, stride
// 16; 4:2:0 intra chroma as 8x8 at stride 8 in buf[1] and buf[2]) or wbuf
// (16-bit Y, Cg, Co of RGB-family intra CBs); wexld_recon_block stores them.
#ifndef SCREENCODEC_DEC_WEXLD_NAT_H_
#define SCREENCODEC_DEC_WEXLD_NAT_H_

#include <cstdint>

#include "dec/wexld_ctx.h"

// Colour-pass and alpha-pass parsers of a pred_block CB.
int32_t wexld_eco_pred_block(wexld_ctx* h, wexld_core* core);
int32_t wexld_eco_pred_block_a(wexld_ctx* h, wexld_core* core);

// Colour-pass reconstruction step of a pred_block CB: the CB's samples into
// cur_pic (4:2:0 chroma up-sampled, YCoCg-R turned back into G, B, R) and,
// with references, into the CB's front picture.
int32_t wexld_recon_block(wexld_ctx* h, wexld_core* core, int32_t x, int32_t y);

// Zeroes both motion rows (slice and pass starts).
void wexld_nat_reset_mv(wexld_ctx* h, wexld_core* core);

// Syntax pieces, exposed for tests. Each returns its value or a negative
// status (-202 for a value out of range or a failed read).
// Intra CBP of a transform block size (4: table by QP row; else unified).
int32_t wexld_eco_cbp_intra(int32_t tb_size, vqzx_bsr* bs, int32_t qp);
// Inter CBP (8: table by QP row; else unified).
int32_t wexld_eco_cbp_inter(int32_t tb_size, vqzx_bsr* bs, int32_t qp);

// Coefficient code forms.
enum wexld_coef_form {
  WEXLD_COEF_INTRA = 0,           // intra lossy: escapes ((level + 1) << 8) + run
  WEXLD_COEF_INTRA_LOSSLESS = 1,  // intra lossless: escapes 127 + ((level - 1) << 2 log2 n) + run
  WEXLD_COEF_INTER = 2,           // inter, table of the block size: ((level + 1) << 2 log2 n) + run
};
// Reads the coefficient codes of one n x n block (n = 1 << log2_size) into
// coef (raster positions through scan; coef must hold zeros). Returns the
// block's coef_pattern (1 DC only, 7 otherwise) or -202.
int32_t wexld_eco_coef(vqzx_bsr* bs, int32_t form, int32_t log2_size, const uint16_t* scan,
                       int16_t* coef);

// Intra mode of one block from the code after it, with left mode l and above
// mode a (17 already counted as 2). Returns the mode 0..17 or -202.
int32_t wexld_eco_intra_mode_code(vqzx_bsr* bs, int32_t l, int32_t a);

#endif  // SCREENCODEC_DEC_WEXLD_NAT_H_
