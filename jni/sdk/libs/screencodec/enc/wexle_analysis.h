#ifndef SCREENCODEC_ENC_WEXLE_ANALYSIS_H_
#define SCREENCODEC_ENC_WEXLE_ANALYSIS_H_

#include <cstdint>

#include "enc/wexle_ctx.h"

extern const uint32_t wexl_tbl_hash[8 * 256];

uint32_t get_crc_row(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                     const uint32_t* tables);
uint32_t get_crc(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint32_t* tables);
uint32_t get_crc_row_alpha(const uint8_t* row, const uint32_t* tables);
uint32_t get_crc_alpha(const uint8_t* plane, const uint32_t* tables);
int32_t compare_one_CB(wexle_ctx* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint32_t* const* table1, uint32_t* const* table2);
int32_t compare_one_CB_all_intra(wexle_ctx* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 uint32_t* const* table1, uint32_t* const* table2);

void make_ref_hash_table(wexle_ctx* h);
void update_cb_ref_list(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);
void wexle_set_mmap(wexle_ctx* h, wexle_core* core);
void wexle_set_mmap_alpha(wexle_ctx* h, wexle_core* core);
void wexle_set_cb_boundary(wexle_core* core, int32_t x, int32_t y, int32_t first_row);
void wexle_set_cb_boundary_alpha(wexle_core* core, int32_t x, int32_t y, int32_t first_row);

int32_t get_skip_info_block(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y);
int32_t get_skip_info_block_alpha(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y);
int32_t mode_decision_block(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);
uint32_t cb_ssd(wexle_core* core);
void store_cb_samples(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);

#endif  // SCREENCODEC_ENC_WEXLE_ANALYSIS_H_
