// The encoder's size-indexed tables of square-block SAD and difference
// kernels. Index = log2 of the block size: 1 (2 x 2) .. 4 (16 x 16); entry 0
// is empty (null). Callers index only 1..4.
#ifndef SCREENCODEC_ENC_WEXLE_METRIC_TABLES_H_
#define SCREENCODEC_ENC_WEXLE_METRIC_TABLES_H_

#include "vqzx/vqzx_metrics.h"

extern const vqzx_fn_sad wexle_tbl_fn_sad[5];
extern const vqzx_fn_diff wexle_tbl_fn_diff[5];

#endif  // SCREENCODEC_ENC_WEXLE_METRIC_TABLES_H_
