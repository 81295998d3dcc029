/*
 * Loads the QP-indexed lambda, motion cost and factor for one QP into a coding core, so that they
 * change together.
 */
#include "enc/wexle_qp.h"

#include "enc/wexle_motion.h"

const uint16_t wexle_tbl_lambda[52] = {
    1,   1,   1,   1,   1,    1,    1,    1,    1,    1,    1,    1,    1,
    1,   1,   1,   2,   2,    3,    4,    5,    6,    8,    10,   13,   17,
    21,  27,  34,  43,  54,   68,   86,   108,  137,  172,  217,  274,  345,
    435, 548, 690, 870, 1096, 1381, 1740, 2193, 2763, 3481, 4386, 5526, 6963};

void wexle_set_qp(wexle_core* core, int32_t qp) {
  // The clamp comes first because qp indexes tables below; wexle_tbl_lambda has exactly 52
  // entries.
  if (qp < 0) qp = 0;
  if (qp > WEXL_MAX_QP) qp = WEXL_MAX_QP;
  core->qp = qp;
  core->qp8 = static_cast<uint8_t>(qp);
  core->lambda = wexle_tbl_lambda[qp];
  core->pb_factor = static_cast<uint16_t>(((47 - qp) * 3) / 10);
  core->mv_cost = wexle_tbl_mv_cost[qp];
}
