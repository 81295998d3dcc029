// wexlor screen codec: the decoder's public interface.
//
// A caller creates one decoder handle, hands it buffers of wexlor units, and
// copies the finished picture out:
//
//   wexl_init();
//   h = wexld_create(&desc, &status);       // desc: kind 1, pool table or null
//   wexld_decode(h, &header_chunk, &st);     // the sequence header: 203
//   wexld_config(h, WEXLD_CFG_WIDTH, &w, &size);   // 201, 202, 413
//   wexld_decode(h, &picture_chunk, &st);    // the slice units of one picture
//   if (st.pic_index >= 0) wexld_clone(h, &out);
//   wexld_delete(h);
//   wexl_deinit();
//
// Every entry point on a handle answers -105 for a null handle or one that is
// not a decoder handle, -104 when the operation it needs is missing from the
// handle's operation table, and otherwise the operation's status (codes in
// wexl.h). The decoder takes any byte sequence: damaged or hostile input gives
// a negative status, never a read or write outside the caller's buffers. It
// logs nothing.
//
// Threads: with a pool table of count n (capped at 8) the handle starts n-1
// workers at creation and decodes the slices of a picture on up to n
// threads, the calling thread included: no more threads than slices, and a
// picture too light to repay a worker's wake-up on the calling thread alone
// (the result is the same either way). The slice units of one picture must
// then come in one buffer, one after another up to its end. One thread at a time may use a
// handle; only the abort flag (config 20505) may be set from another thread.
#ifndef WEXLD_H_
#define WEXLD_H_

#include <stdint.h>

#include "vqzx_imgb.h"
#include "wexl.h"

#ifdef __cplusplus
extern "C" {
#endif

// Only interface kind accepted by wexld_create.
#define WEXLD_INTERFACE_KIND 1

// Creation parameters.
typedef struct wexld_create_desc {
  int32_t kind;           // interface kind; only 1 is accepted
  vqzx_mtal_table* pool;  // worker-pool table, or null to decode on the calling thread only
} wexld_create_desc;

// Filled by wexld_decode when given; all words are 0 after a failed call.
typedef struct wexld_status {
  int32_t consumed;   // bytes of the buffer read: from its first byte to the first byte not read
  int32_t pic_index;  // picture finished by this call, counted from 0 at the last sequence
                      // header; -1 when no picture was finished
  int32_t unit_type;  // last unit read: 1 sequence header, 2 slice, 0 none
  int32_t pic_type;   // when unit_type is 2: 1 intra, 2 inter, 0 other; else 0
  int32_t spare;      // always 0
} wexld_status;

// The decoder handle; its record is private to the decoder.
typedef struct wexld_ctx wexld_ctx;

// Configuration identifiers of wexld_config. *size must hold 4 for each.
#define WEXLD_CFG_WIDTH 201    // get: width of the current sequence (0 before any)
#define WEXLD_CFG_HEIGHT 202   // get: height of the current sequence (0 before any)
#define WEXLD_CFG_CS 413       // get: colour-space code of the current sequence (13 before any)
#define WEXLD_CFG_ABORT 20505  // set: abort flag, 1 when *value is not 0, else 0
// set: the memory budget, in MiB (at least 1), of the pictures one sequence
// header may set up (current, previous and reference pictures with their
// padding); a header whose pictures would take more is refused with -202.
#define WEXLD_CFG_MEM_BUDGET 20506

// The default budget: the current and previous picture of a four-plane
// sequence of about 11,500 x 11,500 samples, several times the largest picture
// the engine stores (pages and the objects on them are at most a few thousand
// samples a side), and far below what a phone application may allocate.
#define WEXLD_DEFAULT_MEM_BUDGET_MIB 1024

// Makes a decoder handle and starts its workers. Returns the handle, or null
// with *status (when status is not null; left untouched on success): -105
// null desc, -103 interface kind not 1, -102 no memory, -1999 a worker could
// not be started. A failed creation releases every worker it started.
wexld_ctx* wexld_create(const wexld_create_desc* desc, int32_t* status);

// Gets or sets one parameter (identifiers above). Returns 0; -105 bad handle,
// null value or size, or *size other than 4; -103 unknown identifier (checked
// before the size). Nothing changes on failure.
int32_t wexld_config(wexld_ctx* h, int32_t id, int32_t* value, int32_t* size);

// Decodes every unit in the buffer that in describes (its addr and bsize) and
// fills status when it is not null. Returns 0; 203 when the last unit was a
// sequence header that changed the size or colour space (the pictures were
// rebuilt); 402 when the abort flag stopped a single-threaded decode (the
// flag is then cleared); -105 null in, a negative size or a null address with
// bytes; -202 damaged stream (bad unit start or type, bad header, a value out
// of range, truncated data, slices without a sequence in force, declared
// largest sides below the picture's, pictures past the memory budget); -103 a
// natural (pred_block) CB, which this decoder does not handle yet; -102 no
// memory; -203 a picture could not be made; -1999 a buffer in which no unit
// starts. A refused sequence header leaves the previous sequence in force; a
// header whose pictures could not be made leaves no sequence in force.
int32_t wexld_decode(wexld_ctx* h, const vqzx_bitbuf* in, wexld_status* status);

// Stores through out the image buffer that decoding writes into next, with
// one reference added through its addref slot (the caller releases it), or
// null when there is none. Returns 0; -105 bad handle or null out.
int32_t wexld_pull(wexld_ctx* h, vqzx_imgb** out);

// Copies the last finished picture into the caller's buffer out, whose code,
// plane pointers, strides and plane row counts the caller has set. Sets out's
// width, height and x, y offsets (0) first; then codes 400, 401 and 500..503
// get packed pixels in plane 0, codes 0..99 the planes G, B, R (and A for
// 43). The caller's record is only written, never released or referenced.
// Returns 0; -211 another code; -105 bad handle, null out, or a destination
// plane that is null or smaller (stride or rows) than the picture; -104 no
// picture yet (before any sequence header), out untouched.
int32_t wexld_clone(wexld_ctx* h, vqzx_imgb* out);

// Releases the workers, frees every picture and all decoder memory and the
// handle. A null handle or one that is not a decoder handle is ignored.
void wexld_delete(wexld_ctx* h);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // WEXLD_H_
