// The encoder handle (wexle_ctx), its per-thread coding context (wexle_core)
// and its operation table (wexle_ppi).
//
// The handle owns everything an encoder needs across pictures: the pool, the
// pictures, the per-CB signature tables and reference lists, the class map and
// one wexle_core per thread. Each slice runs on one core; the handle's tables
// are shared, and a slice writes only the entries of its own CB rows.
#ifndef SCREENCODEC_ENC_WEXLE_CTX_H_
#define SCREENCODEC_ENC_WEXLE_CTX_H_

#include <cstdint>

#include "common/wexl_chroma.h"
#include "common/wexl_dequant.h"
#include "common/wexl_intra.h"
#include "common/wexl_itrans.h"
#include "common/wexl_picbuf.h"
#include "common/wexl_pool.h"
#include "common/wexl_recon.h"
#include "common/wexl_units.h"
#include "enc/wexle_blk_copy.h"
#include "enc/wexle_block_diff.h"
#include "enc/wexle_dpcm.h"
#include "enc/wexle_icb_cost.h"
#include "enc/wexle_motion.h"
#include "enc/wexle_nat_state.h"
#include "enc/wexle_rate_control.h"
#include "enc/wexle_split.h"
#include "enc/wexle_transform.h"
#include "vqzx/vqzx_bsw.h"
#include "wexle.h"

struct wexle_core;

// Reference candidates kept per CB position when the encoder is not all-intra.
constexpr int32_t WEXLE_MAX_REFS = 5;
// Bits of a CB coded as raw bytes: 16 x 16 samples x 3 planes x 8 bits.
constexpr int32_t WEXLE_RAW_CB_BITS = 6144;

// Coding families of a coded CB (the 2 bits after the skip and skip_ext bits).
constexpr uint8_t WEXLE_FAMILY_PRED_PIXEL = 0;
constexpr uint8_t WEXLE_FAMILY_PRED_BLOCK = 1;
constexpr uint8_t WEXLE_FAMILY_PCM_IDX = 2;
constexpr uint8_t WEXLE_FAMILY_RAW = 3;

// Prediction types of a pred_block CB.
constexpr uint8_t WEXLE_PRED_NAT_SKIP = 0;
constexpr uint8_t WEXLE_PRED_INTRA = 1;
constexpr uint8_t WEXLE_PRED_INTER = 2;

// Picture types as the cores and slice headers hold them.
constexpr uint8_t WEXLE_PIC_I = 0;
constexpr uint8_t WEXLE_PIC_P = 1;

// One remembered version of a CB position: reconstructed samples of the four
// planes and the 16 colour and 16 alpha row signatures.
struct wexle_cb_ref_candidate {
  uint8_t unused[8];
  uint8_t samples[4][256];  // planes 0, 1, 2, alpha; 16 x 16, 16 bytes per row
  uint32_t sig[16];         // colour row signatures
  uint32_t sig_a[16];       // alpha row signatures
  // Source samples the signatures were taken from: a signature match is
  // confirmed on them, since the reconstruction of a lossy CB differs.
  uint8_t src[4][256];
};

// The reference list of one CB position.
struct wexle_cb_ref_entry {
  int32_t count;                     // valid candidates, shared by both passes
  uint32_t order[WEXLE_MAX_REFS];    // colour order list: slot numbers, front first
  uint32_t order_a[WEXLE_MAX_REFS];  // alpha order list
  wexle_cb_ref_candidate* cand;      // WEXLE_MAX_REFS records, 32-byte aligned
};

// What the skip and copy searches found for the current CB.
struct wexle_skip_info {
  uint8_t pic_type;    // copy of the picture type (WEXLE_PIC_P for inter)
  uint8_t skip;        // repeats its skip source
  int32_t ref_pos;     // list position of the matching candidate
  uint8_t skip_ext;    // exact copy described by the fields below
  uint8_t ref_hit;     // the copy is candidate ref_pos
  uint8_t not_scroll;  // the copy is not a vertical scroll
  uint8_t copy_left;
  uint8_t copy_above;
  int32_t bv_x;    // CB columns to the left (negative: right)
  int32_t bv_y;    // CB rows up
  int32_t scroll;  // lines; positive: from higher up in the reference picture
  uint32_t left_check;
  uint32_t left_refused;
};

// Palette of pcm_idx CBs: entries of 4 bytes (plane 0, 1, 2, unused).
struct wexle_palette_history {
  uint8_t pal[256][4];
  int32_t size;
  int32_t width;  // index width in bits
  uint8_t valid;
};

// Kernel and step types of the operation table. The kernels' own types stand
// in their headers; these are the encoder's steps and the kernels this
// encoder does not bring yet.
typedef int32_t (*wexle_fn_ctx)(wexle_ctx* h);
typedef int32_t (*wexle_fn_ipred)(wexle_ctx* h, wexle_core* core);
typedef int32_t (*wexle_fn_push)(wexle_ctx* h, const vqzx_imgb* img);
typedef int32_t (*wexle_fn_encode)(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat);
typedef void (*wexle_fn_pred_pixel)(wexle_core* core, int32_t log2_size, int32_t plane);
typedef uint32_t (*wexle_fn_crc_row)(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                     const uint32_t* tables);
typedef uint32_t (*wexle_fn_crc_row_alpha)(const uint8_t* row, const uint32_t* tables);
typedef int32_t (*wexle_fn_compare_cb)(wexle_ctx* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                       uint32_t* const* table1, uint32_t* const* table2);
// In place over a: a - b + 128 (residual) or a + b - 128 (reconstruction),
// clamped to 0..255, over a 16x16 or an 8x8 block.
typedef void (*wexle_fn_cb_prog)(uint8_t* a, const uint8_t* b);
// Zigzag reorder of a 4x4 block, and the lossless one by scan type.
typedef void (*wexle_fn_izz_4x4)(const int16_t* coef, int16_t* out);
typedef void (*wexle_fn_izz_4x4_lossless)(const int16_t* res, int16_t* out, int32_t scan_type);
// Lossless "quantisers": whether (4x4) or how many (8x8, 16x16) residual
// values are non-zero.
typedef int32_t (*wexle_fn_q_lossless)(const int16_t* res);
// Direction estimates (wexle_natural.h): the bitstream mode of an n x n
// block (stride 16); the chroma one serves 4:2:0 chroma blocks.
typedef int32_t (*wexle_fn_est_dir)(const uint8_t* src, int32_t n);
typedef int32_t (*wexle_fn_est_dir_ibdi)(const int16_t* src, int32_t n);
// The one slot that always stays empty.
typedef void (*wexle_fn_none)(void);

// The operation table, 71 slots in slot order, each of its kernel's own type.
// wexle_set_ppi fills every slot whose kernel this encoder has; the header
// step fills the pixel predictor and the searches. The slots of kernels the
// encoder does not bring yet (the CB-prog pair and residual, the zigzag
// reorders, the lossless quantisers, the chroma direction estimate) stay
// empty, as slot 35 always does.
struct wexle_ppi {
  // 1-6: the encoder's steps.
  wexle_fn_ctx ready;
  wexle_fn_push push_frm;
  wexle_fn_encode enc;
  wexle_fn_encode enc_header;
  wexle_fn_ctx flush;
  wexle_fn_encode enc_pic;
  // 7-15
  wexle_fn_cb_prog recon_cb_prog;
  wexle_fn_cb_prog residual_cb_prog;
  wexle_fn_cb_prog residual_cb_prog_8x8;
  wexl_fn_cpy_cb cpy_cb;
  wexl_fn_420_to_444 up_420_to_444;
  wexl_fn_444_to_420 down_444_to_422;
  wexl_fn_444_to_420 down_422_to_420;
  wexl_fn_ds_boundary ds_top_boundary;
  wexl_fn_ds_boundary ds_left_boundary;
  // 16: pixel predictor of pred_pixel (set by the header step).
  wexle_fn_pred_pixel pred_pixel;
  // 17-20: intra searches of natural CBs: 4:2:0 CBs, the alpha plane, an
  // 8-bit full-size CB (not served by the formats this encoder takes) and a
  // 16-bit YCoCg-R CB; 21-22: motion searches of the colour and alpha
  // passes (set by the header step from the preset).
  wexle_fn_ipred ipred[4];
  wexle_fn_me me[2];
  // 23-34
  wexle_fn_sad_overflow sad_overflow;
  wexle_fn_diff_128 diff_128;
  wexle_fn_blk_copy8x8 blk_copy8x8;
  wexl_fn_recon recon;
  wexl_fn_recon recon_lossless;
  wexle_fn_t t_4x4;
  wexl_fn_it it_4x4;
  wexl_fn_it it_8x8;
  wexl_fn_it it_16x16;
  wexle_fn_izz_4x4 izz_4x4;
  wexle_fn_izz_4x4_lossless izz_4x4_lossless;
  wexle_fn_t t_8x8;
  // 35: always empty.
  wexle_fn_none empty35;
  // 36-44: quantisers and the decoder's dequantisers, by block size.
  wexle_fn_q_16x16 q_16x16;
  wexl_fn_dq_16x16 dq_16x16;
  wexle_fn_q_lossless q_16x16_lossless;
  wexle_fn_q q_8x8;
  wexl_fn_dq dq_8x8;
  wexle_fn_q_lossless q_8x8_lossless;
  wexle_fn_q q_4x4;
  wexl_fn_dq dq_4x4;
  wexle_fn_q_lossless q_4x4_lossless;
  // 45-52
  wexle_fn_est_dir est_dir_l;
  wexle_fn_est_dir est_dir_c;
  wexle_fn_t t_16x16;
  wexle_fn_walsh2 walsh2;
  wexl_fn_ipred_planar ipred_planar;
  wexl_fn_ipred_ang ipred_ang;
  wexle_fn_icb_cost icb_cost;
  wexl_fn_res_trans_bypass res_trans_bypass;
  // 53-66
  wexle_fn_ipred_sad ipred_sad;
  wexle_fn_diff_ipred diff_ipred;
  wexle_fn_sad_ibdi sad_ibdi;
  wexle_fn_sad_ibdi ssd_ibdi;
  wexle_fn_diff_ibdi diff_ibdi;
  wexle_fn_walsh2_ibdi walsh2_ibdi;
  wexle_fn_est_dir_ibdi est_dir_ibdi;
  wexl_fn_ipred_planar_ibdi ipred_planar_ibdi;
  wexl_fn_ipred_ang_ibdi ipred_ang_ibdi;
  wexle_fn_ipred_sad_ibdi ipred_sad_ibdi;
  wexle_fn_diff_ipred_ibdi diff_ipred_ibdi;
  wexl_fn_recon_ibdi recon_ibdi;
  wexl_fn_recon_lossless_ibdi recon_lossless_ibdi;
  wexle_fn_blk_copy8x8_ibdi blk_copy8x8_ibdi;
  // 67-71: block signatures and the CB comparator.
  wexle_fn_crc_row get_crc_row;
  wexle_fn_crc_row get_crc;
  wexle_fn_compare_cb compare_cb;
  wexle_fn_crc_row_alpha get_crc_row_alpha;
  wexle_fn_crc_row_alpha get_crc_alpha;
};

// Per-thread argument of a slice job.
struct wexle_slice_arg {
  wexle_ctx* h;
  int32_t slice;  // set per round
  int32_t core;   // = thread index
  int32_t threads;
};

// The per-thread coding context. Buffers of one CB use 16-byte rows.
struct alignas(32) wexle_core {
  wexle_ctx* h;
  int32_t index;  // thread index

  // Bit writer over this core's slice buffer, with the slice-start snapshot
  // and one trial snapshot.
  vqzx_bsw bs;
  vqzx_bsw bs_slice;
  vqzx_bsw bs_trial;
  uint8_t* buf;
  int32_t buf_size;

  // Source samples of the CB: planes 0, 1, 2 and alpha.
  alignas(32) uint8_t src[4][256];
  // Per plane the row above the CB (16 bytes) followed by the prediction and
  // reconstruction buffer; rec[p] points 16 bytes into rec_buf[p].
  alignas(32) uint8_t rec_buf[4][16 + 256];
  uint8_t* rec[4];
  // Motion-compensated prediction of later inter coders.
  alignas(32) uint8_t pred[4][256];

  // Upper (corner, 16 above, 16 above-right) and left (corner, 16 left, 16
  // below-left) boundary samples per plane, alpha last.
  uint8_t upper[4][33];
  uint8_t left[4][33];
  uint8_t bnd_done;    // boundaries gathered for this CB
  uint8_t ycocg_done;  // 16-bit YCoCg-R copies made for this CB

  // The CB.
  int32_t x, y;         // CB column and row
  int32_t px, py;       // top-left sample
  uint8_t first_row;    // the CB row is the slice's first
  uint8_t pass;         // WEXL_PASS_COLOUR or WEXL_PASS_ALPHA
  uint8_t family;       // coding family of a coded CB
  uint8_t pred_type;    // prediction type of a pred_block CB
  uint8_t chroma_half;  // 0 in this encoder
  uint8_t no_rewind;    // 1 while a caller runs its own size trials
  uint8_t qp_flag;      // QP flag of a pred_block CB
  uint8_t rgb;          // input of the RGB family
  uint8_t alpha;        // input with alpha
  wexle_skip_info si;

  // Availability: motion flags of the previous and current CB rows, w_cb + 2
  // entries each with a sentinel before column 0 and after the last.
  int8_t* avail_buf;
  int8_t* avail_cur;     // entry of column 0 in the current row
  int32_t avail_stride;  // w_cb + 2; the entry above column x is avail_cur[x - avail_stride]
  uint16_t avail_code;

  // Intra-mode maps (one byte per 4x4 unit): 9 rows of ipm_stride bytes;
  // ipm[p] addresses row 5, column 1 of ipm_buf[p]. Planes 0..2, alpha 3.
  uint8_t* ipm_buf[4];
  uint8_t* ipm[4];
  int32_t ipm_stride;

  // Motion vectors per CB of the previous and current CB rows (entry c + 1
  // belongs to CB column c), and the CB's predicted and searched vectors.
  int32_t (*mv_above)[2];
  int32_t (*mv_cur)[2];
  int32_t pmv[2];
  int32_t mv[2];
  int32_t clamp_x, clamp_y;  // largest block position of a reference copy
  // Motion search (wexle_motion.h): on entry the SAD at the predicted
  // position blk_x, blk_y; on return the best total cost.
  uint32_t best_sad;
  int32_t blk_x, blk_y;
  uint32_t me_tested;  // positions the last search measured

  // QP-derived values (wexle_set_qp).
  int32_t qp;
  uint8_t qp8;
  uint16_t lambda;
  uint16_t pb_factor;
  const uint16_t* mv_cost;  // wexle_tbl_mv_cost of the QP

  // pred_pixel quantiser of the current plane.
  int32_t pixel_step;
  int32_t pq, pm, ph;
  int16_t res_plain[256];
  int16_t res_mapped[256];

  // pcm_idx state: the current palette, the kind of the CB (0 reuse, 2
  // extend, 3 new), its index width and index maps, and the history kept from
  // one pcm_idx CB to the next within a slice.
  uint8_t pal[256][4];
  int32_t pal_size;
  uint8_t pal_kind;
  int32_t idx_width;
  uint8_t idx_map[256];
  uint8_t idx_map_prev[256];
  wexle_palette_history hist;
  // Colour lookup of the current palette [0] and of the history [1]: open
  // addressing on the 24-bit colour (key colour + 1, 0 empty).
  uint32_t pal_keys[2][1024];
  uint16_t pal_index[2][1024];

  // Slice state.
  wexl_sh sh;
  int32_t first_cb_row;
  int32_t end_cb_row;
  int32_t n_coded, n_skipped, n_coded_a, n_skipped_a;
  uint8_t pic_type;
  int32_t coded_slice;  // slice whose unit the buffer holds, -1 while none
  // Natural-block coding (wexle_natural.cpp).
  wexle_nat_state nat;
};

// The encoder handle.
struct wexle_ctx {
  wexl_handle_head head;   // WEXLE_MAGIC and the handle's own address
  wexle_core* cores;       // one per thread, one 32-byte aligned block
  wexle_create_desc desc;  // copy; its pool pointer names pool.table

  // Working parameters.
  int32_t w, h;
  int32_t rc_on;
  int32_t bitrate;
  int32_t intra_period;
  int32_t fps;
  int32_t qp;
  int32_t platform;
  int32_t cs;
  int32_t preset;

  wexl_picbuf_param pic_param;
  wexl_picbuf in_planar;  // planar input record (no copy of the samples)
  wexl_picbuf* cur_pic;   // reconstruction of the picture being coded
  wexl_picbuf* ref_pic;   // reconstruction of the previous picture
  wexl_picbuf* in_pic;    // input picture: &in_planar or pack_in_pic
  wexl_picbuf* out_pic;   // what GET 203 reports
  wexl_picbuf* pack_in_pic;
  wexl_picbuf* pack_out_pic;
  // The reconstruction not yet packed into pack_out_pic (null when the packed
  // picture is up to date): packing waits until GET 203 asks for it, since
  // most callers never read it.
  wexl_picbuf* pack_out_pending;
  // The kernel that splits packed input into planes, chosen with the
  // operation table.
  wexle_fn_split_packed split_packed;
  int32_t in_stride[4];  // row strides of the input picture's planes
  uint8_t pushed;        // a picture was pushed since the last header or encode
  int32_t push_w, push_h, push_cs;
  int32_t* slice_sizes;  // the array handed out in wexle_stat during an encode

  wexl_sqh sqh;
  vqzx_bsw bs;  // main writer over the caller's buffer

  // Picture state.
  int32_t pic_count;
  int32_t hdr_w, hdr_h;  // size at the last header
  int32_t w_cb, h_cb;
  int32_t alloc_w, alloc_h;
  int32_t alloc_w_cb, alloc_h_cb;
  int32_t slice_rows;
  int32_t slices;

  uint8_t pic_type;
  uint8_t scroll;
  int32_t num_ref;
  int32_t pixel_step;
  int32_t qp_use;
  uint8_t motion_nb;
  int32_t dqp_offset;
  int32_t me_range;
  int32_t bc_limit;
  int32_t scroll_limit;
  double fps_f;

  // Block signatures, column-major: table[c] is CB column c's words.
  uint32_t** sig_cur_a;
  uint32_t** sig_ref_a;
  uint32_t** sig_cur;
  uint32_t** sig_ref;
  int32_t sig_rows;  // words per column: h_cb all-intra, else 16 x h_cb
  const uint32_t* tbl_hash;
  wexle_cb_ref_entry** ref_entries;  // h_cb rows of w_cb entries (not all-intra)

  int32_t rc_hdr;
  int32_t bitrate_hdr;
  int32_t fps_hdr;  // frame rate as the header step took it over
  wexle_rc* rc;     // rate-control state, from the first header step with rate control
  uint8_t preset_hi;      // presets 4..5: trial coding
  uint8_t* cb_class_map;  // one byte per CB, raster order
  int32_t edge_th;
  int32_t qp2_knee;
  int32_t intra_period_hdr;
  uint8_t preset_lo;  // presets 1..3: the classifier decides
  uint8_t trial_on[4];
  int32_t qp2;
  uint8_t all_intra;
  uint8_t all_intra_alloc;  // all-intra at creation: decides the table layout
  int32_t sqh_lead;

  uint8_t rgb;
  uint8_t alpha;
  int32_t cs_hdr;
  int32_t cs_create;
  int32_t preset_hdr;
  int32_t last_bytes;

  wexl_pool pool;
  int32_t threads;              // threads per picture (the pool's count at creation)
  wexle_slice_arg* slice_args;  // one per thread
  wexle_ppi ppi;
};

// Core i of the handle.
inline wexle_core* wexle_core_at(wexle_ctx* h, int32_t i) { return &h->cores[i]; }

// Fills the operation table (the comparator by the intra period at
// creation). Returns 0.
int32_t wexle_set_ppi(wexle_ctx* h);
// -103 when the platform kind is not 1; else fills the operation table.
int32_t wexle_platform_init(wexle_ctx* h);
// Clears every slot of the operation table.
void wexle_platform_deinit(wexle_ctx* h);
// Allocates the per-handle memory sized by the creation-time picture: cores,
// slice arguments, class map, signature tables and, unless all-intra, the
// reference signature tables and per-CB reference lists. 0, -102, or -1999
// for a null handle.
int32_t wexle_ready(wexle_ctx* h);
// Frees everything wexle_ready and the header step allocated. Returns 0.
int32_t wexle_flush(wexle_ctx* h);
// Frees the buffers the header step allocates inside each core.
void wexle_free_cores(wexle_core* cores, int32_t threads);
// wexle_free_cores, then releases the pictures and clears their pointers.
void wexle_free_ctx(wexle_ctx* h);

#endif  // SCREENCODEC_ENC_WEXLE_CTX_H_
