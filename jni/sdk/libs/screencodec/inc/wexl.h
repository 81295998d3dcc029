// wexlor screen codec: what every part of the codec shares.
//
// Status codes, process start and stop, the handle head that lets every entry
// point recognise its own kind of handle, the caller's byte-buffer descriptor
// and the worker-pool table through which a handle runs work on several
// threads. Plain records and functions with a C-style interface.
#ifndef WEXL_H_
#define WEXL_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Status codes (signed 32-bit). Zero and the positive notices are successes;
// every negative code is a failure. Every operation of the decoder, the
// encoder and the vqzx support library answers with one of these.
// ---------------------------------------------------------------------------
#define WEXL_OK 0
// A sequence header changed the picture size or colour space; the pictures and
// per-picture state were rebuilt for it.
#define WEXL_NOTICE_SEQ_CHANGED 203
// Decoding stopped at a CB boundary because the abort flag was set.
#define WEXL_NOTICE_ABORTED 402
// The bit reader or bit writer ran out of buffer.
#define WEXL_ERR_BS_END (-1)
#define WEXL_ERR_OUT_OF_MEMORY (-102)
// Unsupported interface kind, configuration identifier or coding case.
#define WEXL_ERR_UNSUPPORTED (-103)
// The handle's operation slot is empty (inside the encoder also: a mode cannot
// code a block).
#define WEXL_ERR_NO_OPERATION (-104)
// Bad handle (null or missing magic word) or bad argument.
#define WEXL_ERR_BAD_ARG (-105)
// Malformed bitstream: bad start byte or unit type, non-zero reserved bits, a
// value outside its range, a mode not allowed in the pass, truncated data.
#define WEXL_ERR_MALFORMED (-202)
// A picture's image buffer could not be created.
#define WEXL_ERR_IMAGE_BUFFER (-203)
// Unsupported colour-space code.
#define WEXL_ERR_COLOUR_SPACE (-211)
// Unsupported colour-space code of a packed source.
#define WEXL_ERR_PACKED_COLOUR_SPACE (-212)
// A worker thread could not be started; also a decode call whose buffer holds
// no unit, and internal failures of block coding.
#define WEXL_ERR_THREAD (-1999)

// True for 0 and the positive notices.
#define WEXL_SUCCEEDED(status) ((status) >= 0)
#define WEXL_FAILED(status) ((status) < 0)

// ---------------------------------------------------------------------------
// Process start and stop.
// ---------------------------------------------------------------------------

// Starts the codec for the process. Returns 0 at once when already started;
// otherwise runs the platform hook and returns 0 on success, or the hook's
// failure code (the codec then stays stopped). Not thread-safe: call from one
// thread at a time.
int32_t wexl_init(void);

// Stops the codec when it is started (runs the platform stop hook and clears
// the started flag); does nothing otherwise. The flag is not a count.
void wexl_deinit(void);

// ---------------------------------------------------------------------------
// Handle head. Every codec handle is a record that begins with this head. Both
// words are written as the very last step of a successful creation, so a
// handle whose creation failed never carries them. An entry point reads only
// the first word to decide whether it was given a handle of its kind.
// ---------------------------------------------------------------------------

// Decoder handle: the ASCII bytes 'D' 'L' 'X' 'W' in memory order.
#define WEXLD_MAGIC ((uint32_t)0x57584C44u)
// Encoder handle.
#define WEXLE_MAGIC ((uint32_t)0x45135446u)

typedef struct wexl_handle_head {
  uint32_t magic;  // WEXLD_MAGIC or WEXLE_MAGIC
  void* self;      // the handle's own address
} wexl_handle_head;

// Writes both head words; call it as the last step of a successful creation.
void wexl_handle_seal(wexl_handle_head* head, uint32_t magic);

// Clears both head words; call it first when a handle is deleted, so that a
// dangling pointer to it is no longer taken for a handle.
void wexl_handle_unseal(wexl_handle_head* head);

// Returns 0 when handle is non-null and its first 32-bit word equals magic,
// else WEXL_ERR_BAD_ARG (-105). Reads nothing beyond the first word.
//
// Every public operation on a handle follows the same steps: a handle that
// fails this check gives -105; an empty slot in the handle's operation table
// for the call gives WEXL_ERR_NO_OPERATION (-104); otherwise the slot's
// function runs and its result is returned unchanged. Delete operations return
// nothing and ignore a pointer that fails the check. Create operations return
// the handle or null and store the status through their status pointer when it
// is not null.
int32_t wexl_handle_check(const void* handle, uint32_t magic);

// ---------------------------------------------------------------------------
// vqzx_bitbuf: the caller's descriptor of a byte buffer. The decoder reads the
// bitstream from it, the encoder writes units into it. The codec reads only
// addr and bsize and keeps no pointer to the descriptor after a call; the
// other fields belong to the caller.
// ---------------------------------------------------------------------------
typedef struct vqzx_bitbuf {
  int32_t caller0[4];  // not read by the codec
  void* addr;          // first byte of the buffer
  int32_t caller5;     // not read by the codec
  int32_t bsize;       // number of bytes in the buffer
  int32_t caller7[2];  // not read by the codec
} vqzx_bitbuf;

// ---------------------------------------------------------------------------
// vqzx_mtal_table: the worker-pool table. The caller supplies the threads
// through these callbacks; the codec only drives them. What the codec relies
// on: each posted call runs exactly once on its worker, wait returns only after
// that call has returned (and orders the worker's writes before the caller's
// later reads, as run orders the caller's earlier writes before the call), and
// release is called only on an idle worker.
// ---------------------------------------------------------------------------

// A job posted to a worker: one pointer argument, a status result.
typedef int32_t (*vqzx_mtal_job)(void* arg);

struct vqzx_mtal_table;

// Starts one worker thread; returns an opaque worker handle, null on failure.
typedef void* (*vqzx_mtal_create_fn)(struct vqzx_mtal_table* table, int32_t index);
// Posts job(arg) to an idle worker and returns at once.
typedef int32_t (*vqzx_mtal_run_fn)(void* worker, vqzx_mtal_job job, void* arg);
// Returns after the posted job finished, storing its result when result is
// not null.
typedef int32_t (*vqzx_mtal_wait_fn)(void* worker, int32_t* result);
// Stops an idle worker's thread and frees the worker.
typedef void (*vqzx_mtal_release_fn)(void* worker);

typedef struct vqzx_mtal_table {
  vqzx_mtal_create_fn create;
  vqzx_mtal_run_fn run;
  vqzx_mtal_wait_fn wait;
  vqzx_mtal_release_fn release;
  int32_t count;        // threads that work on one picture, the caller included
  int32_t reserved[8];  // set to 0 by the caller, never read
} vqzx_mtal_table;

// Most threads a handle uses, the calling thread included.
#define WEXL_MAX_THREADS 8

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // WEXL_H_
