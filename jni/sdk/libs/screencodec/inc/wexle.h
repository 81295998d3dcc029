// wexlor screen codec: the encoder's public interface.
//
// A caller creates one encoder handle per picture sequence, optionally
// configures it, writes the sequence-header unit, then for every picture
// pushes the input and encodes it into slice units, and finally deletes the
// handle:
//
//   wexl_init();
//   h = wexle_create(&desc, &status);
//   wexle_config(h, WEXLE_CFG_SET_PRESET, &preset, &size);
//   wexle_encode_header(h, &out, &stat);   // the sequence-header unit
//   wexle_push(h, picture);
//   wexle_encode(h, &out, &stat);          // the picture's slice units
//   wexle_delete(h);
//   wexl_deinit();
//
// Every entry point on a handle answers -105 for a null handle or one that is
// not an encoder handle, -104 when the operation the call needs is missing
// from the handle's operation table, and otherwise the operation's status
// (codes in wexl.h). The encoder never writes past the caller's buffer: a
// picture or header that does not fit fails with a negative status rather
// than leaving a truncated stream reported as success.
#ifndef WEXLE_H_
#define WEXLE_H_

#include <stdint.h>

#include "vqzx_imgb.h"
#include "wexl.h"

#ifdef __cplusplus
extern "C" {
#endif

// Only platform kind accepted by wexle_create.
#define WEXLE_PLATFORM_KIND 1

// Creation parameters, eleven words in this order.
typedef struct wexle_create_desc {
  int32_t platform;       // platform kind; only 1 is accepted
  int32_t w;              // width in pixels, > 0
  int32_t h;              // height in pixels, > 0
  int32_t fps;            // pictures per second (rate control)
  int32_t intra_period;   // 0: only the first picture intra; 1: every picture; N: every Nth
  int32_t rc_on;          // rate control on (non-zero) or off
  int32_t qp;             // 0..51; fixed QP without rate control, initial QP with it
  int32_t bitrate;        // bits per second; at least 1 when rate control is on
  int32_t cs;             // colour-format code of the pictures that will be pushed:
                          // 13, 43, 400, 401, 500, 501, 502 or 503
  vqzx_mtal_table* pool;  // worker-pool table, or null for the calling thread only
  int32_t spare;          // not read
} wexle_create_desc;

// Statistics of wexle_encode_header and wexle_encode.
typedef struct wexle_stat {
  int32_t bytes;         // bytes written into the caller's buffer by this call
  int32_t pic_count;     // pictures since and including the last intra picture
                         // (0 in all-intra mode and after the header step)
  int32_t version;       // the constant 2
  int32_t pic_type;      // 1 intra, 2 inter, 0 after the header step
  int32_t qp;            // QP used
  int32_t slices;        // slices per picture
  int32_t* slice_sizes;  // per-slice sizes while wexle_encode runs; null when it
                         // returns successfully (the encoder owns the array)
} wexle_stat;

// The encoder handle; its record is private to the encoder.
typedef struct wexle_ctx wexle_ctx;

// Configuration identifiers of wexle_config. A GET writes the parameter into
// *value; "size must be 4" GETs and every SET refuse *size other than 4 with
// -105, the others overwrite *size with the size of what they wrote.
#define WEXLE_CFG_GET_PRESET 100          // size must be 4
#define WEXLE_CFG_GET_PLATFORM 102        // size set to 4
#define WEXLE_CFG_GET_WIDTH 201           // size must be 4
#define WEXLE_CFG_GET_HEIGHT 202          // size must be 4
#define WEXLE_CFG_GET_OUTPUT_PICTURE 203  // value: vqzx_imgb**; size set to sizeof(pointer)
#define WEXLE_CFG_GET_QP 402              // size must be 4
#define WEXLE_CFG_GET_RC 403              // size set to 4
#define WEXLE_CFG_GET_BITRATE 404         // size set to 4
#define WEXLE_CFG_GET_FPS 405             // size set to 4
#define WEXLE_CFG_GET_INTRA_PERIOD 408    // size must be 4
#define WEXLE_CFG_GET_CS 413              // size set to 4
#define WEXLE_CFG_SET_PRESET 2100         // 1..5
#define WEXLE_CFG_SET_QP 2401             // 0..51
#define WEXLE_CFG_SET_BITRATE 2402        // > 0; refused while rate control is off
#define WEXLE_CFG_SET_FPS 2404            // >= 1
#define WEXLE_CFG_SET_INTRA_PERIOD 2407   // >= 0
#define WEXLE_CFG_SET_WIDTH 2414          // 1 .. width at creation
#define WEXLE_CFG_SET_HEIGHT 2415         // 1 .. height at creation
#define WEXLE_CFG_SET_CS 2416             // stored as given; checked by the header step

// Makes an encoder handle (preset 3) and starts its workers 1 .. count-1
// through the pool table. Returns the handle, or null with *status (when
// status is not null; it is set to 0 on success): -102 no memory, -103
// platform kind not 1, -105 width or height <= 0, QP above 51 without rate
// control, or rate control without a bitrate or with a frame rate below 1
// (with rate control a QP above 51 is taken as 0), -1999 a worker could not
// be started. A failed creation releases every worker it started.
wexle_ctx* wexle_create(const wexle_create_desc* desc, int32_t* status);

// Sets or gets one parameter (identifiers above). Returns 0; -105 bad handle,
// null value or size pointer, bad size word or value out of range; -103
// unknown identifier. Nothing changes on failure. A SET takes effect at the
// next wexle_encode_header. GET 203 stores the output picture's image buffer
// with one reference added (the caller releases it through its release slot),
// or null when there is no output picture yet.
int32_t wexle_config(wexle_ctx* h, int32_t id, void* value, int32_t* size);

// Writes the 20-byte sequence-header unit at the start of out's buffer and
// fills stat (bytes 20, version 2, slices per picture). Returns 0, or 203 when
// the width, height or colour format differ from the last header (from
// creation before the first header) and the per-thread buffers and pictures
// were rebuilt; -105 bad handle, null or empty buffer, or null stat (the unit
// is then still written and the state set up; the codec logs "fail to write
// stat info\n"); -105 with rate control on and an intra period outside
// 1..21, or above the one the handle's rate control started with; -211
// unsupported colour format; -102, -104 or a picture buffer's code when set-up
// memory cannot be had; -1 when the buffer cannot hold the unit. With rate
// control on, the first header step starts the handle's rate control with
// the QP, intra period, bitrate and frame rate in force; later header steps
// keep its intra period and initial QP and pass on a new bitrate and frame
// rate.
int32_t wexle_encode_header(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat);

// Hands one input picture. Packed codes 400, 401 and 500..503 are split into
// the encoder's own planes; planar codes 13 and 43 are used in place (the
// caller keeps the buffer alive until wexle_encode returns). Returns 0; -105
// bad handle, null picture, width or height <= 0, or a planar picture larger
// than the size at creation; -211 unsupported code; -102 or -203 no memory.
// A picture whose size or format differs from the last header's needs a
// wexle_encode_header before wexle_encode.
int32_t wexle_push(wexle_ctx* h, const vqzx_imgb* picture);

// Encodes the pushed picture as slice units, in slice order, into out's
// buffer and fills stat. With rate control on (and not every picture intra)
// the picture's QP is rate control's choice, reported in stat. Returns 0;
// -105 bad handle, null or empty buffer, null stat, no picture pushed, or a
// pushed picture that does not match the last header; -102 no memory; -1
// when the units do not fit the buffer (the call then reports nothing as
// written); -1999 an internal failure of block coding; or the pool's
// negative status.
int32_t wexle_encode(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat);

// Releases the workers, frees all encoder memory and the handle. A null
// handle or one that is not an encoder handle is ignored.
void wexle_delete(wexle_ctx* h);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // WEXLE_H_
