/*
 * Binds the fixed-size SAD and difference kernels to slots, with both tables sharing one index
 * order.
 */
#include "enc/wexle_metric_tables.h"

const vqzx_fn_sad wexle_tbl_fn_sad[5] = {nullptr, vqzx_sad2x2, vqzx_sad4x4, vqzx_sad8x8,
                                         vqzx_sad16x16};

const vqzx_fn_diff wexle_tbl_fn_diff[5] = {nullptr, vqzx_diff2x2, vqzx_diff4x4, vqzx_diff8x8,
                                           vqzx_diff16x16};
