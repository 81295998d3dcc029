// The outer layer of the wexlor bitstream: unit framing, the sequence and
// slice headers, the CB mode code and the slice geometry.
//
// A stream is a sequence of units with nothing between them. Every unit starts
// with a 6-byte header: the start byte 0xAA, the unit type (1 sequence header,
// 2 slice) and the 32-bit big-endian byte count of the whole unit, header
// included. A sequence header unit is always 20 bytes; a slice unit holds the
// 8-byte slice header and then the slice data (a copy slice is the 14 header
// bytes alone).
//
// Parsers (wexld_) read through a vqzx_bsr and answer 0 or WEXL_ERR_MALFORMED
// (-202): a wrong start byte or unit type, non-zero reserved bits, a value
// outside its range, or a stream that ends inside the header (the reader's
// sticky error; a reader that failed before the call fails the parse too).
// They write their output record only on success, so a refused
// header leaves the caller's previous one in force. Writers (wexle_) answer 0
// or WEXL_ERR_BS_END (-1) when the bit writer ran out of room.
#ifndef WEXL_UNITS_H_
#define WEXL_UNITS_H_

#include <stdint.h>

#include "vqzx/vqzx_bsr.h"
#include "vqzx/vqzx_bsw.h"
#include "wexl.h"

#define WEXL_UNIT_START 0xAA
#define WEXL_UNIT_SQH 1
#define WEXL_UNIT_SLICE 2
#define WEXL_UNIT_HEADER_BYTES 6
#define WEXL_SQH_UNIT_BYTES 20
#define WEXL_SH_BYTES 8
#define WEXL_COPY_SLICE_UNIT_BYTES 14

// Largest reference count a sequence header may name (the decoder keeps five
// reference slots), and the last colour-space index (wexl_tbl_cs has 8 codes).
#define WEXL_SQH_MAX_REFS 5
#define WEXL_SQH_MAX_CS_INDEX 7
#define WEXL_MAX_QP 51

// Sequence header record, kept by the decoder and the encoder alike.
typedef struct wexl_sqh {
  uint8_t reserved;     // written from the encoder's configuration, not interpreted
  uint16_t max_w;       // largest width to allocate for, 0 = not given
  uint16_t max_h;       // largest height to allocate for, 0 = not given
  uint16_t w;           // picture width in samples, >= 1
  uint16_t h;           // picture height in samples, >= 1
  uint16_t slice_rows;  // CB rows per slice, >= 1
  uint8_t num_ref;      // reference pictures kept for inter pictures, 0..5
  uint8_t motion_nb;    // motion-neighbour flag; each CB's motion flag defaults to its inverse
  uint8_t cs_idx;       // index into wexl_tbl_cs, 0..7
  uint8_t intra_only;   // 1: every picture is intra
  uint8_t scroll;       // 1: skip_ext of inter pictures carries the scroll choice
  uint8_t nat420;       // 1: natural blocks code planes 1 and 2 at half resolution
} wexl_sqh;

// Slice header record.
typedef struct wexl_sh {
  uint8_t pic_type;    // 0 intra, 1 inter
  uint8_t reserved;    // 0 in a finished stream; the encoder's picture counter until patched
  uint8_t pixel_step;  // pred_pixel quantiser: 0 lossless, 1 step 2, 2 step 4, 3 step 1
  uint8_t qp;          // slice QP, 0..51
  uint8_t qp2;         // second QP, 0..51
  uint8_t dqp_offset;  // subtracted from the block QP of direct natural blocks
  uint16_t slice_idx;  // 0-based slice index
  uint8_t copy;        // 1: copy slice, no slice data follows
} wexl_sh;

// The unit header as read from the stream.
typedef struct wexl_unit {
  uint8_t type;   // WEXL_UNIT_SQH or WEXL_UNIT_SLICE
  uint32_t size;  // byte count of the whole unit as the stream states it
} wexl_unit;

// Reads the 6-byte unit header. Returns 0, or -202 for a start byte other than
// 0xAA, a type other than 1 or 2, or a stream that ends inside the header
// (*unit is then left unchanged). The size is passed on as it stands: a caller
// that jumps by it must check that it is at least WEXL_UNIT_HEADER_BYTES and
// within the bytes left.
int32_t wexld_eco_unit(vqzx_bsr* bs, wexl_unit* unit);

// Reads the 112 payload bits of a sequence header (after the unit header).
// Returns 0, or -202 when the stream ends inside it, the four trailing bits are
// not zero, width, height or slice rows are 0, the colour-space index is above
// 7 or the reference count above 5; *sqh is written only on success.
int32_t wexld_eco_sqh(vqzx_bsr* bs, wexl_sqh* sqh);

// Reads the 64 bits of a slice header (after the unit header). Returns 0, or
// -202 when the stream ends inside it, the five trailing bits are not zero,
// the picture type is other than 0 and 1, or a QP is above 51; *sh is written
// only on success.
int32_t wexld_eco_sh(vqzx_bsr* bs, wexl_sh* sh);

// Writes the whole sequence header unit: 0xAA, type 1, size 20, the payload.
int32_t wexle_eco_sqh(vqzx_bsw* bs, const wexl_sqh* sqh);

// Writes a slice unit's header: 0xAA, type 2, a size of 0 as a placeholder and
// the 64 slice header bits. The slice coder patches the size once the slice is
// done (wexle_unit_patch).
int32_t wexle_eco_sh(vqzx_bsw* bs, const wexl_sh* sh);

// Finishes a written slice unit in place: bytes 2..5 receive size big-endian
// and byte 6 (the slice header's reserved byte) 0. unit points at the unit's
// 0xAA and must hold at least 7 bytes. Returns 0, or WEXL_ERR_BAD_ARG for a
// null unit or a size below 14.
int32_t wexle_unit_patch(uint8_t* unit, uint32_t size);

// CB modes, the values of the CB mode code.
#define WEXL_CB_SKIP 0
#define WEXL_CB_SKIP_EXT 1
#define WEXL_CB_PRED_PIXEL 2
#define WEXL_CB_PRED_BLOCK 3
#define WEXL_CB_PCM_IDX 4
#define WEXL_CB_RAW_BYTE 5
#define WEXL_CB_MODES 6

// Passes of a slice.
#define WEXL_PASS_COLOUR 0
#define WEXL_PASS_ALPHA 1

// Reads a CB mode code (1 skip, 01 skip_ext, 00 then two bits for modes 2..5)
// and returns the mode 0..5. It cannot fail on its own; a stream that ends
// inside the code leaves the reader's sticky error set.
int32_t wexld_read_cb_mode(vqzx_bsr* bs);

// Writes the CB mode code of mode. Returns 0, -1 when the writer ran out of
// room, or WEXL_ERR_BAD_ARG (nothing written) for a mode outside 0..5.
int32_t wexle_write_cb_mode(vqzx_bsw* bs, int32_t mode);

// True when mode may code a CB in pass: every mode in the colour pass; skip,
// skip_ext, pred_block and raw_byte in the alpha pass. False for anything out
// of range.
bool wexl_cb_mode_in_pass(int32_t pass, int32_t mode);

// CB columns or rows for a picture dimension: (samples + 15) / 16.
int32_t wexl_cb_count(int32_t samples);

// Slices of a picture of cb_rows CB rows cut every slice_rows rows (rounded
// up); 0 when slice_rows is below 1.
int32_t wexl_slice_count(int32_t cb_rows, int32_t slice_rows);

// The CB rows of slice slice_idx: from slice_idx * slice_rows up to the smaller
// of (slice_idx + 1) * slice_rows and cb_rows. Returns 0 with *first and
// *count set, or WEXL_ERR_MALFORMED when the slice lies outside the picture or
// slice_rows is below 1.
int32_t wexl_slice_cb_rows(int32_t slice_idx, int32_t slice_rows, int32_t cb_rows, int32_t* first,
                           int32_t* count);

#endif  // WEXL_UNITS_H_
