// The decoder's records: the handle wexld_ctx with its operation table
// wexld_ppi, and the per-thread decoding context wexld_core.
//
// Ownership: the handle owns its contexts (one per thread), its pictures, the
// per-CB reference maps, the per-thread intra-mode and motion-flag maps and
// the slice offsets. Thread i touches only core[i] (thread 0 also bsr[0])
// and, in the shared pictures and maps, the CBs of the slices it decodes.
#ifndef SCREENCODEC_DEC_WEXLD_CTX_H_
#define SCREENCODEC_DEC_WEXLD_CTX_H_

#include <cstdint>

#include "common/wexl_chroma.h"
#include "common/wexl_dequant.h"
#include "common/wexl_intra.h"
#include "common/wexl_itrans.h"
#include "common/wexl_nat_tables.h"
#include "common/wexl_recon.h"
#include "common/wexl_ycocg.h"
#include "common/wexl_picbuf.h"
#include "common/wexl_picman.h"
#include "common/wexl_pool.h"
#include "common/wexl_units.h"
#include "vqzx/vqzx_bsr.h"
#include "wexl.h"
#include "wexld.h"

struct wexld_core;
struct wexld_ctx;

typedef int32_t (*wexld_fn_ready)(wexld_ctx* h);
typedef void (*wexld_fn_flush)(wexld_ctx* h);
typedef int32_t (*wexld_fn_dec)(wexld_ctx* h, const vqzx_bitbuf* in, wexld_status* status);
typedef int32_t (*wexld_fn_dec_slice)(wexld_ctx* h, wexld_core** cores);
typedef int32_t (*wexld_fn_pull)(wexld_ctx* h, vqzx_imgb** out);
typedef int32_t (*wexld_fn_clone)(wexld_ctx* h, vqzx_imgb* dst);

// Operation table, filled at creation by wexld_set_ppi. Block decoders reach
// every kernel through it.
struct wexld_ppi {
  wexld_fn_ready ready;
  wexld_fn_flush flush;
  wexld_fn_dec dec;
  wexld_fn_dec_slice dec_slice;  // single-thread or multi-thread slice driver
  wexld_fn_pull pull_frm;
  wexld_fn_clone clone_frm;
  wexl_fn_ds_boundary ds_top_boundary;
  wexl_fn_ds_boundary ds_left_boundary;
  wexl_fn_ipred_planar ipred_planar;
  wexl_fn_ipred_ang ipred_ang;
  wexl_fn_it it_4x4;
  wexl_fn_it it_8x8;
  wexl_fn_it it_16x16;
  wexl_fn_dq_16x16 dq_16x16;
  wexl_fn_dq dq_8x8;
  wexl_fn_dq dq_4x4;
  wexl_fn_recon recon;
  wexl_fn_recon recon_lossless;
  wexl_fn_420_to_444 c420_to_444_8x8c;
  wexl_fn_444_to_420 c444_to_420_8x8c;
  wexl_fn_444_to_420 c444_to_422;
  wexl_fn_444_to_420 c422_to_420;
  wexl_fn_res_trans_bypass res_trans_bypass;
  wexl_fn_ipred_planar_ibdi ipred_planar_ibdi;
  wexl_fn_ipred_ang_ibdi ipred_ang_ibdi;
  wexl_fn_recon_ibdi recon_ibdi;
  wexl_fn_recon_lossless_ibdi recon_lossless_ibdi;
  wexl_fn_cpy_cb cpy_cb;
};

// Samples of a CB buffer: one row above the block, then 16 x 16 at stride 16.
constexpr int WEXLD_CB_ROW = 16;
constexpr int WEXLD_CB_SAMPLES = 256;
constexpr int WEXLD_CB_BUF = WEXLD_CB_ROW + WEXLD_CB_SAMPLES;
constexpr int WEXLD_BOUNDARY = 33;
constexpr int WEXLD_PALETTE_MAX = 256;
// Words between two counts of wexld_ctx::slice_done: one cache line.
constexpr int WEXLD_SLICE_DONE_STRIDE = 16;

// Palette of pcm_idx CBs: colours (one byte per plane) and the index width.
struct wexld_palette {
  uint8_t colour[WEXLD_PALETTE_MAX][3];
  int32_t size;   // 0..256; 0 = no palette
  int32_t width;  // index width in bits, 0..15
};

struct wexld_core {
  vqzx_bsr* bsr;     // this thread's reader: the handle's bsr[0] for thread 0, else reader
  // A worker's reader lives in its own context, away from the cache lines
  // the other threads write, since every read writes the reader.
  vqzx_bsr reader;
  wexl_sh sh;        // slice header last parsed by this thread
  int32_t cb_index;  // CB row x cb_w + CB column
  int32_t cb_x, cb_y;
  int32_t px, py;  // top-left sample of the CB
  uint8_t mode;    // WEXL_CB_*
  uint8_t pred_type;
  uint8_t plane_sel;
  uint8_t qp, qp_d, qp2, qp_c;
  int32_t first_row;             // first CB row of the slice
  uint8_t* const* pass_maps;     // list maps of the current pass (picman)
  uint8_t* ipm_row[4];           // current CB row, column 0, of the intra-mode maps G, B, R, A
  uint8_t* ipm_buf[4];           // the intra-mode map buffers (null when the plane has none)
  uint8_t* mflag_row;            // entry 0 of the current motion-flag row
  uint8_t* mflag_buf;            // the motion-flag map
  int32_t ipm_stride;            // 4 x cb_w + 1
  int32_t aligned_w, aligned_h;  // picture size rounded up to 16
  int32_t pass;                  // WEXL_PASS_COLOUR or WEXL_PASS_ALPHA
  uint8_t chroma420;
  int32_t ref_num;        // list position a skip_ext selects (1 or more)
  uint8_t ref_sel;        // the last skip_ext selected a version
  uint8_t scroll_choice;  // 1: block vector into the current picture; 0: scroll from prev_pic
  uint8_t halve;          // pred_pixel coded planes 1 and 2 at 8 x 8
  uint16_t avail_code;
  int32_t dx, dy;            // block vector in samples; the source is (px - dx, py - dy)
  wexld_palette palette;     // stored palette of the slice
  wexld_palette palette_in;  // palette being read
  uint8_t codes[WEXLD_CB_SAMPLES];  // sample codes of one pred_pixel plane
  uint8_t* buf[4];                  // decoded CB of planes G, B, R, A (stride 16)
  uint8_t* buf2[4];                 // second set of CB buffers
  uint8_t upper[4][WEXLD_BOUNDARY];
  uint8_t left[4][WEXLD_BOUNDARY];
  wexld_ctx* handle;
  alignas(32) uint8_t cb_mem[2][4][WEXLD_CB_BUF];
  // Natural blocks (wexld_nat.cpp).
  wexl_mv* mv_buf;   // motion rows: above, then current, cb_w + 2 entries each
  wexl_mv* mv_above; // entry c + 1 for CB column c; entries 0 and cb_w + 1 stay (0, 0)
  wexl_mv* mv_cur;
  wexl_mv mv;         // vector of the current natural block
  uint8_t pattern[6]; // coef_pattern of luma blocks 0..3, then U and V
  uint8_t ipm[4];     // intra modes of the unit's luma blocks
  alignas(32) int16_t coef[4][WEXLD_CB_SAMPLES];  // coefficient areas of planes 0..3
  alignas(32) uint8_t pred[4][WEXLD_CB_SAMPLES];  // motion-copied predictions (stride 16)
  alignas(32) int16_t wbuf[3][WEXLD_CB_SAMPLES];  // Y, Cg, Co reconstruction (RGB family)
  int16_t upper16[3][WEXLD_BOUNDARY];             // Y, Cg, Co boundaries (RGB family)
  int16_t left16[3][WEXLD_BOUNDARY];
};

struct wexld_ctx {
  wexl_handle_head head;  // WEXLD_MAGIC and the handle's address once created
  wexld_core* core[WEXL_MAX_THREADS];
  wexld_create_desc desc;  // its pool pointer names pool.table below
  wexl_sqh sqh;            // sequence header in force
  // Keeps the unit loop's reader (bsr[0], written at every read) off the
  // cache lines of the fields above, which the workers read at every CB.
  uint8_t bsr_gap[64];
  vqzx_bsr bsr[WEXL_MAX_THREADS];  // bsr[0]: the unit loop's and thread 0's reader
  wexl_picbuf_param param;
  wexl_picbuf* out_pic;   // last finished picture
  wexl_picbuf* cur_pic;   // picture being decoded
  wexl_picbuf* prev_pic;  // previous finished picture; null in an intra-only sequence
  int32_t width, height;
  int32_t cb_w, cb_h;
  int32_t cs;
  int32_t alloc_w, alloc_h;
  uint8_t rgb;
  uint8_t alpha;
  uint8_t seq_ok;         // a sequence is in force: pictures and maps exist
  int32_t slice_counter;  // slices of the current picture done or claimed (atomic with threads)
  const uint8_t** slice_offsets;  // slice header of each slice, threaded decoding only
  int32_t slice_offsets_cap;      // bytes allocated for slice_offsets
  uint8_t* slice_claim;           // per slice index, 1 once a thread decodes it (threads only)
  int32_t slice_count;
  // Intra-only sequences never set the current picture's aligned area to grey
  // as a whole (its border is grey from the start): nearly every CB is
  // written by its slice, so only what would be read or handed out unwritten
  // is greyed. Per slice and pass (colour, then alpha), the CBs written so
  // far in raster order within the slice: slice_done[stride x (2 s + pass)],
  // each count on a cache line of its own since the slices' threads move
  // them at every CB. Each slice moves its own counts; they only grow
  // (atomic with threads).
  uint8_t grey_lazily;
  int32_t* slice_done;
  int32_t slice_done_cap;  // int32 words allocated for slice_done
  int32_t last_pic_type;  // picture type of the slice header the status reports
  wexl_picman picman;
  wexl_picbuf* ref[WEXL_PICMAN_LISTS];
  int32_t pic_index;
  wexl_pool pool;
  int32_t abort;  // read and written atomically
  uint64_t mem_budget;  // bytes the pictures of one sequence may take (WEXLD_CFG_MEM_BUDGET)
  wexld_ppi ppi;
  int32_t platform;
};

// Creation pieces (wexld_ctx.cpp).
void wexld_set_ppi(wexld_ctx* h);
int32_t wexld_ready(wexld_ctx* h);
void wexld_flush(wexld_ctx* h);
int32_t wexld_pull_frm(wexld_ctx* h, vqzx_imgb** out);
int32_t wexld_clone_frm(wexld_ctx* h, vqzx_imgb* dst);

// True when CBs of the sequence in force keep per-CB reference lists and
// slots.
inline bool wexld_use_refs(const wexld_ctx* h) {
  return !h->sqh.intra_only && h->sqh.num_ref > 0;
}

// The abort flag, shared with a thread that may set it while a decode runs.
int32_t wexld_abort_get(const wexld_ctx* h);
void wexld_abort_set(wexld_ctx* h, int32_t value);

#endif  // SCREENCODEC_DEC_WEXLD_CTX_H_
