// The encoder's QP-indexed values: the mode decision's lambda and the
// per-core set-up that loads a QP's values into a coding context. Both the
// picture driver and the slice coder set a core's QP through here.
#ifndef SCREENCODEC_ENC_WEXLE_QP_H_
#define SCREENCODEC_ENC_WEXLE_QP_H_

#include <cstdint>

#include "enc/wexle_ctx.h"

// Lambda of the mode decision by QP: max(1, floor(0.85 * 2^((QP - 12) / 3))).
extern const uint16_t wexle_tbl_lambda[52];

// Loads the QP-derived values of qp (clamped to 0..51) into the core.
void wexle_set_qp(wexle_core* core, int32_t qp);

#endif  // SCREENCODEC_ENC_WEXLE_QP_H_
