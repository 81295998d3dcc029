// Fast variants of the direction estimates (wexle_natural.h) for whole
// 16 x 16 blocks: the same eight sums of absolute differences in SSSE3, the
// same first-smallest choice; smaller blocks go to the plain kernels.
#ifndef SCREENCODEC_ENC_WEXLE_EST_DIR_FAST_H_
#define SCREENCODEC_ENC_WEXLE_EST_DIR_FAST_H_

#include "enc/wexle_ctx.h"

// The SSSE3 kernels; null where they cannot be built.
extern const wexle_fn_est_dir wexle_est_dir_l_ssse3;
extern const wexle_fn_est_dir_ibdi wexle_est_dir_ibdi_ssse3;

// Puts them into the table's slots 45 and 59 when the processor runs them
// (wexl_cpu_features).
void wexle_choose_est_dir_kernels(wexle_ppi* t);

#endif  // SCREENCODEC_ENC_WEXLE_EST_DIR_FAST_H_
