// Fast variants of the block-signature kernels (wexle_analysis.h): the
// processor's own CRC-32C instruction in place of the table walk. They give
// the very values of the plain kernels for the codec's table wexl_tbl_hash,
// the only one the encoder passes, and leave any other table to the plain
// kernels.
#ifndef SCREENCODEC_ENC_WEXLE_SIG_FAST_H_
#define SCREENCODEC_ENC_WEXLE_SIG_FAST_H_

#include "enc/wexle_ctx.h"

// The SSE4.2 kernels; null where they cannot be built.
struct wexle_sig_kernels {
  wexle_fn_crc_row get_crc_row;
  wexle_fn_crc_row get_crc;
  wexle_fn_crc_row_alpha get_crc_row_alpha;
  wexle_fn_crc_row_alpha get_crc_alpha;
};
extern const wexle_sig_kernels wexle_sig_sse42;

// Puts the fast signature kernels into the table's slots 67, 68, 70 and 71
// when the processor runs them (wexl_cpu_features).
void wexle_choose_sig_kernels(wexle_ppi* t);

#endif  // SCREENCODEC_ENC_WEXLE_SIG_FAST_H_
