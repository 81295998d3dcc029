// The encoder's block analysis: CB signatures and their tables, the copy
// searches (left, above, window, vertical scroll, per-position reference
// list), the skip information of a CB, the content classifier, the trial
// among the pixel-domain modes, the per-position reference lists, the block
// maps rolled at each CB row end, the availability code and boundary
// completion, and the step that writes a CB's final samples.
//
// Signatures are CRC-32C values of the CB's source samples: one per pixel row
// of a CB (16 per CB) when the encoder keeps reference lists, one per CB in an
// all-intra encoder. Tables are column-major: table[c][r] is entry r of CB
// column c. A signature match is only a candidate: every copy or skip is
// confirmed sample by sample before it is taken, so a signature collision
// never makes the decoder copy wrong pixels. Within the current picture the
// candidate's input samples are compared with the CB's, and a reference-list
// candidate keeps the source samples it was signed from for the same test.
// For a vertical scroll the previous picture's source is no longer at hand:
// the reference picture's reconstruction, which the decoder copies, must
// equal the CB's source, so lossy-coded content is not found scrolled. Only
// samples inside the picture are compared; a candidate that would bring
// samples from outside the picture to a visible position is not taken.
//
// Threads: every routine works on one core and on the handle's tables at the
// CBs of the core's own slice (plus the reference tables, which nothing
// writes during a picture); make_ref_hash_table runs between pictures.
#ifndef SCREENCODEC_ENC_WEXLE_ANALYSIS_H_
#define SCREENCODEC_ENC_WEXLE_ANALYSIS_H_

#include <cstdint>

#include "enc/wexle_ctx.h"

// Content classes kept in cb_class_map.
constexpr uint8_t WEXLE_CLASS_DETAIL = 0;        // sharp detail: pred_pixel
constexpr uint8_t WEXLE_CLASS_SMOOTH = 1;        // natural, few edges
constexpr uint8_t WEXLE_CLASS_PALETTE = 2;       // flat or few colours: pcm_idx
constexpr uint8_t WEXLE_CLASS_LOW_RANGE = 3;     // natural, small value range
constexpr uint8_t WEXLE_CLASS_REFUSED_LEFT = 4;  // left copy refused: pcm_idx
constexpr uint8_t WEXLE_CLASS_SOFT_CHROMA = 5;   // natural, soft colour edges

// ---------------------------------------------------------------------------
// Signatures (wexle_sig.cpp)

// Eight tables of 256 words for CRC-32C by 8-byte words.
extern const uint32_t wexl_tbl_hash[8 * 256];

// Runs `words` 8-byte words of data through the CRC register `reg` (taken as
// it is, no complement on entry) and returns the register's complement.
uint32_t crc32c_update(uint32_t reg, const uint32_t* tables, const uint8_t* data, int32_t words);

// Row signature: the 16 bytes of row r0, then r1, then r2, each plane's CRC
// starting from the previous plane's result (the first from all ones).
uint32_t get_crc_row(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                     const uint32_t* tables);
// CB signature: the same chain over three 16 x 16 planes of 256 bytes.
uint32_t get_crc(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint32_t* tables);
// Standard CRC-32C of one 16-byte alpha row.
uint32_t get_crc_row_alpha(const uint8_t* row, const uint32_t* tables);
// Alpha CB signature: the CRC register started at 0x0000FFFF over 256 bytes.
uint32_t get_crc_alpha(const uint8_t* plane, const uint32_t* tables);

// Comparators of the operation table. x1, x2 are pixel columns (multiples of
// 16), y1, y2 pixel rows. compare_one_CB compares the 16 row signatures
// table1[x1/16][y1 .. y1+15] with table2[x2/16][y2 .. y2+15];
// compare_one_CB_all_intra the CB signatures table1[x1/16][y1/16] and
// table2[x2/16][y2/16]. 1 when equal, else 0. h is not read.
int32_t compare_one_CB(wexle_ctx* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint32_t* const* table1, uint32_t* const* table2);
int32_t compare_one_CB_all_intra(wexle_ctx* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 uint32_t* const* table1, uint32_t* const* table2);

// Computes the signatures of CB (x, y) from core->src into sig_cur (colour
// pass) or sig_cur_a (alpha pass, core->pass) with the operation table's
// signature slots. get_skip_info_block runs it first.
void wexle_cb_signatures(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);

// Between pictures: with reference lists the current and reference tables
// (colour and alpha) are exchanged and the new current ones set to all ones;
// an all-intra encoder only sets sig_cur to all ones.
void make_ref_hash_table(wexle_ctx* h);

// Table set-up and release entries; the tables are static data, so there is
// nothing to do. ne_tbl_init returns 0.
int32_t ne_tbl_init();
void nc_tbl_deinit();

// ---------------------------------------------------------------------------
// Sample confirmation (wexle_confirm.cpp)

// Samples of CB (x, y) inside the picture of the last header: *wv columns
// and *hv rows (1..16).
void wexle_cb_visible(const wexle_ctx* h, int32_t x, int32_t y, int32_t* wv, int32_t* hv);

// 1 when the block of the planes (row strides `strides`) with its top-left
// sample at pixel (sx, sy) holds core->src at every visible position of CB
// (x, y), in the planes of the core's pass (0..2 colour, 3 alpha); 0
// otherwise, and 0 when such a position would lie outside the picture.
int32_t wexle_confirm_planes(const wexle_ctx* h, const wexle_core* core, uint8_t* const* planes,
                             const int32_t* strides, int32_t sx, int32_t sy, int32_t x, int32_t y);
// The same on the reference picture h->ref_pic.
int32_t wexle_confirm_ref(const wexle_ctx* h, const wexle_core* core, int32_t sx, int32_t sy,
                          int32_t x, int32_t y);
// The same against a 16 x 16 block per plane with 16-byte rows.
int32_t wexle_confirm_block(const wexle_ctx* h, const wexle_core* core,
                            const uint8_t (*samples)[256], int32_t x, int32_t y);

// 1 when CB (cx, cy) of the current picture repeats CB (x, y): equal
// signatures in the pass's current table (comparator slot), then equal input
// samples (h->in_pic with h->in_stride).
int32_t wexle_cur_cb_equal(wexle_ctx* h, const wexle_core* core, int32_t cx, int32_t cy, int32_t x,
                           int32_t y);

// ---------------------------------------------------------------------------
// Copy searches (wexle_search.cpp); x, y are CB column and row.

// Copies within the current slice of the current picture, found by
// signature and confirmed against the input picture: the left CB, the upper
// CB, then a window of h->bc_limit CBs back in raster order. A left copy of
// a CB that was coded lossily (class neither 2 nor 4) is refused once per
// run when left_check is set, the QP is not 0 and the pixel step not 0: then
// left_refused = 1, left_check = 0 and 0 is returned. On success the copy is
// described in core->si (copy_left, copy_above or bv_x/bv_y), the source's
// class is copied into cb_class_map (colour pass) and 1 is returned.
int32_t search_block_copy(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);
// The same on the alpha signatures, without the refusal and the class map.
int32_t search_block_copy_alpha(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);
// Vertical scroll against the reference picture (tables of the core's pass):
// offsets 1 .. h->scroll_limit upward first, then downward; the smallest
// confirmed offset wins. Sets core->si.scroll (positive: from higher up).
int32_t search_vertical_scroll(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y);
// Position in the pass's order list of the first candidate of CB (x, y)'s
// reference list that matches the CB (signatures, then the source samples the
// candidate was signed from), or -1.
int32_t lookup_cb_cache(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y, int32_t pass);

// ---------------------------------------------------------------------------
// Skip information (wexle_skip_info.cpp)

// Computes the CB's signatures and fills core->si from core->src (picture
// type from core->pic_type, copied into core->si.pic_type): skip
// (left or upper CB in an intra picture, front of the reference list in an
// inter picture), or skip_ext with its copy kind, or neither. Called for every
// CB of a pass after the CB's source samples were loaded. Returns 0.
int32_t get_skip_info_block(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y);
int32_t get_skip_info_block_alpha(wexle_core* core, wexle_ctx* h, int32_t x, int32_t y);

// ---------------------------------------------------------------------------
// Classifier and mode choice (wexle_classify.cpp, wexle_mode.cpp)

// Content class 0, 1, 2, 3 or 5 of the CB's colour source samples, stored in
// cb_class_map and returned. 0 sharp detail (pred_pixel), 2 few colours or
// flat (pcm_idx), 1, 3, 5 natural content (pred_block once natural coding
// exists). Class 4 is the slice encoder's, for a refused left copy.
int32_t mode_decision_block(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);

// Sum over the 256 positions of planes 0, 1, 2 of (source - reconstruction)^2.
uint32_t cb_ssd(wexle_core* core);

// Coding family for class `cls`: 0 -> pred_pixel, 2 and 4 -> pcm_idx, the
// natural classes 1, 3 and 5 -> pred_block at the slice QP (1) or the lower
// of the second QP and the slice QP (3, 5, QP flag 1); any other class takes
// the cheapest pixel-domain family by trial. Sets core->family; returns 0 or
// a coder's negative status. Needs the boundaries gathered
// (core->upper[0..2]).
int32_t wexle_family_of_class(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y, int32_t cls);

// The cheapest pixel-domain coding a trial found: its family, bits and
// distortion (0 unless pred_pixel won).
struct wexle_pixel_best {
  uint8_t family = WEXLE_FAMILY_RAW;
  int64_t bits = WEXLE_RAW_CB_BITS;
  uint32_t dist = 0;
};

// Size trial of the pixel-domain families against raw bytes: pcm_idx at cost
// 0.925 x bits, then pred_pixel (row 0 predicted from the boundary row above)
// at 0.925 x bits + 0.075 x SSD, each product truncated; raw costs 0.925 x
// its 6144 bits. A trial that does not fit the writer is not chosen. The
// writer, the palette history and core->no_rewind are put back after each
// trial. Sets core->family and, when out is not null, *out; returns 0 or the
// pixel coder's negative status (the writer then keeps the failed trial's
// state). Needs the boundaries gathered (core->upper[0..2]). The trial of
// intra pictures (wexle_slice.cpp) and of inter pictures
// (wexle_decide_cb_mode) both start here.
int32_t wexle_pixel_trial(wexle_ctx* h, wexle_core* core, wexle_pixel_best* out);

// What the natural trials of an inter CB measured: distortion (cb_ssd) and
// bits of the intra and the inter coding as written, from the CB mode code
// on (bits -1: the coding did not fit, and never wins), and the distortion of
// the natural skip; exact_skip_only where the layout is lossless, so that
// only an exact natural skip counts.
constexpr int64_t WEXLE_NAT_HEAD_BITS = 4;
struct wexle_natural_costs {
  uint32_t e_intra = 0;
  int64_t bits_intra = -1;
  uint32_t e_inter = UINT32_MAX;
  int64_t bits_inter = -1;
  uint32_t e_skip = 0;
  bool exact_skip_only = false;
};

// The choice after the trials: false when the intra coding is no better than
// the best pixel mode in both bits and distortion (the pixel family stays).
// The natural codings are judged without their CB mode code and prediction
// type (WEXLE_NAT_HEAD_BITS): from their QP flag on, as a natural skip is
// judged by one bit. Otherwise true with *pred_type: natural skip when its
// cost E + lambda is
// no more than the intra and the inter cost E + bits x lambda; then intra
// when it is no worse in both distortion and bits, inter when it is better
// in both, else the lower cost, intra on a tie.
bool wexle_pick_natural(const wexle_natural_costs& c, const wexle_pixel_best& pixel,
                        uint16_t lambda, uint8_t* pred_type);

// The choice of an I picture's trial (presets 4 and 5) between its intra
// natural coding and the best pixel mode: bits_n as written, from the CB mode
// code on (-1: it did not fit, and never wins), judged without its 2-bit mode
// code (WEXLE_NAT_INTRA_HEAD_BITS), from the QP flag on, while the pixel
// modes count their own mode code. At QP 0 with pixel step 0 the fewer bits
// win; otherwise natural when better in both distortion and bits, pixel when
// no better in either, else by the weighted sums (w_n, w_p) = (4.6277..,
// 41.65) with a pixel step, (0.0944.., 0.85) without, pixel on a tie.
constexpr int64_t WEXLE_NAT_INTRA_HEAD_BITS = 2;
bool wexle_intra_picks_natural(int64_t bits_n, int64_t d_n, const wexle_pixel_best& pixel,
                               int32_t qp, int32_t pixel_step);

// Trial coding of a colour CB of presets 4 and 5: wexle_pixel_trial, then,
// in an inter picture with a reference, the natural trials (intra, inter at
// the searched vector, natural skip) judged by distortion and bits (a natural
// skip at QP 0 in the per-plane layout only when exact). Sets core->family
// (and core->pred_type for pred_block, leaving the searched vector and its
// cost in the core); returns 0 or a coder's negative status. Needs the
// boundaries gathered. thread names the core.
int32_t wexle_decide_cb_mode(wexle_ctx* h, int32_t x, int32_t y, int32_t first_row, int32_t thread);

// ---------------------------------------------------------------------------
// Reference lists, block maps, boundaries (wexle_ref_list.cpp,
// wexle_boundary.cpp)

// Keeps CB (x, y)'s reference list in the core's pass after its coding
// decision (encoders with reference lists only): an intra picture restarts
// the list with this CB; a skip or reference hit moves its candidate to the
// front; any other CB is stored as the newest candidate (the least recently
// used one is replaced when the list is full). Storing copies the CB's row
// signatures, its source core->src and, unless the CB is skip_ext or (colour
// pass) pcm_idx, its reconstruction core->rec; for those the final-sample
// step fills the samples afterwards.
void update_cb_ref_list(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);

// Starts every position's reference list afresh, as the decoder does at each
// sequence header: count 0, both order lists 0, 1, .., and every candidate
// holding grey samples and source (128, like the decoder's fresh reference
// pictures) and all-ones signatures. To be run once the lists are allocated
// and at every sequence header, so that no candidate position that the shared
// count makes reachable holds samples the decoder does not have. Nothing
// without lists.
void wexle_reset_ref_lists(wexle_ctx* h);

// End of a CB row: the current rows of the motion-vector map (when present),
// the intra-mode maps of the pass and cb_avail_map become the previous rows.
void wexle_set_mmap(wexle_ctx* h, wexle_core* core);
void wexle_set_mmap_alpha(wexle_ctx* h, wexle_core* core);

// Availability code of CB (x, y) from cb_avail_map (left, above, above-right,
// above-left) and completion of the boundary arrays upper/left of planes
// 0..2 (alpha: plane 3) where neighbours are missing. In the slice's first
// CB row the row above is never used: with an available left CB the upper
// array takes the left neighbour's first sample, else everything is 128.
void wexle_set_cb_boundary(wexle_core* core, int32_t x, int32_t y, int32_t first_row);
void wexle_set_cb_boundary_alpha(wexle_core* core, int32_t x, int32_t y, int32_t first_row);

// ---------------------------------------------------------------------------
// Final samples (wexle_store_cb.cpp)

// Writes CB (x, y)'s final colour samples into h->cur_pic: the copied block
// for skip and skip_ext (also into the front candidate of the position's list
// when the encoder keeps lists), the source for pcm_idx and raw (also into the
// front candidate), the reconstruction otherwise. Called after
// update_cb_ref_list in the colour pass.
void store_cb_samples(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y);

#endif  // SCREENCODEC_ENC_WEXLE_ANALYSIS_H_
