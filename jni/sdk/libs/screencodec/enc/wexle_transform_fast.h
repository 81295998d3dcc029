// Fast variant of the 16 x 16 forward transform (wexle_transform.h): the same
// integer sums in SSE2 multiply-adds, so the same coefficients, saturation
// included.
#ifndef SCREENCODEC_ENC_WEXLE_TRANSFORM_FAST_H_
#define SCREENCODEC_ENC_WEXLE_TRANSFORM_FAST_H_

#include "enc/wexle_ctx.h"

// The SSE2 kernel; null where it cannot be built.
extern const wexle_fn_t wexle_t_16x16_sse2;

// Puts the fast transform into the table's slot 47 when the processor runs
// it (wexl_cpu_features).
void wexle_choose_transform_kernels(wexle_ppi* t);

#endif  // SCREENCODEC_ENC_WEXLE_TRANSFORM_FAST_H_
