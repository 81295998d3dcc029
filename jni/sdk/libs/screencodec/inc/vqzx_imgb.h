// vqzx_imgb: the codec's reference-counted image buffer, and the colour-space
// codes of the whole codec.
//
// A buffer describes up to four planes of 8-bit samples (or one plane of
// packed pixels) laid out one after another in one block of pixel memory, each
// plane with its own stride, padding around it and alignment of its size.
// Decoder and encoder pictures are built on it, the encoder takes its input
// picture as one, and the decoder writes its output into one.
//
// Ownership: create returns a buffer holding one reference. Holders add and
// drop references through the record's addref and release slots (never by
// name); the release that brings the count to 0 gives the pixel memory back
// through the free hook and frees the record. Counts change atomically, so
// references may be added and dropped from several threads; everything else
// in the record is written only while one thread owns the buffer.
#ifndef VQZX_IMGB_H_
#define VQZX_IMGB_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Colour-space codes. Planar codes (below 100) and packed ranges:
//   10 one plane; 11 4:2:0; 12 4:2:2; 13 4:4:4; 18 4:4:0; 43 4:4:4 + plane 3;
//   100..299 packed, 2 bytes per pixel; 300..399 packed, 4 bytes per pixel;
//   400..499 packed, 3 bytes per pixel; 500..599 packed, 4 bytes per pixel.
// Every other code is unsupported (WEXL_ERR_COLOUR_SPACE, -211). Inside the
// codec pictures are 13 (planes G, B, R) or 43 (planes G, B, R, A).
// ---------------------------------------------------------------------------
#define VQZX_CS_YUV400 10
#define VQZX_CS_YUV420 11
#define VQZX_CS_YUV422 12
#define VQZX_CS_YUV444 13  // the codec's G, B, R pictures
#define VQZX_CS_YUV440 18
#define VQZX_CS_YUVA4444 43  // the codec's G, B, R, A pictures
#define VQZX_CS_PACKED16_FIRST 100
#define VQZX_CS_PACKED32_FIRST 300
#define VQZX_CS_PACKED24_FIRST 400
#define VQZX_CS_PACKED32A_FIRST 500
#define VQZX_CS_LAST 599
// The packed codes the codec reads and writes (byte order within a pixel).
#define VQZX_CS_RGB888 400    // R, G, B
#define VQZX_CS_BGR888 401    // B, G, R
#define VQZX_CS_RGBA8888 500  // R, G, B, A
#define VQZX_CS_BGRA8888 501  // B, G, R, A
#define VQZX_CS_ARGB8888 502  // A, R, G, B
#define VQZX_CS_ABGR8888 503  // A, B, G, R

#define VQZX_IMGB_MAX_PLANES 4

// Option flag of create, rebirth and vqzx_imgb_option: clear each plane's
// alignment margin (the area between the picture and its aligned size) to 0.
#define VQZX_IMGB_OPT_CLEAR_MARGIN 1

// Per-plane (vertical, horizontal) pair: an alignment (a power of two, in
// samples or pixels) or a padding (rows above and below; samples or pixels
// left and right).
typedef struct vqzx_imgb_pair {
  uint16_t v;
  uint16_t h;
} vqzx_imgb_pair;

struct vqzx_imgb;

// Pixel-memory hooks. alloc returns size bytes (null on failure) and may give
// a secondary block of the same layout through *secondary (set it to null for
// none); free gets back what alloc returned.
typedef void* (*vqzx_imgb_alloc_fn)(int32_t size, void** secondary);
typedef void (*vqzx_imgb_free_fn)(void* base, void* secondary);
// Reference slots: 0 (addref, release) or the count (getref); -105 for null.
typedef int32_t (*vqzx_imgb_ref_fn)(struct vqzx_imgb* imgb);

typedef struct vqzx_imgb {
  int32_t refs;  // reference count, changed only atomically
  vqzx_imgb_ref_fn addref;
  vqzx_imgb_ref_fn getref;
  vqzx_imgb_ref_fn release;
  int32_t w;                             // picture width in pixels
  int32_t h;                             // picture height in pixels
  int32_t x;                             // x offset of the active area (0 after create and rebirth)
  int32_t y;                             // y offset of the active area (0 after create and rebirth)
  int32_t cs;                            // colour-space code
  int32_t stride[VQZX_IMGB_MAX_PLANES];  // bytes per row, padding included
  int32_t rows[VQZX_IMGB_MAX_PLANES];    // rows, padding included
  uint8_t* plane[VQZX_IMGB_MAX_PLANES];  // sample (0, 0) of each plane
  void* plane2[VQZX_IMGB_MAX_PLANES];    // the same in the secondary memory, or null
  int32_t aw;                            // width of plane 0 rounded up to its alignment (pixels)
  int32_t ah;                            // height of plane 0 rounded up to its alignment
  vqzx_imgb_alloc_fn alloc;
  vqzx_imgb_free_fn free;
  uint8_t* base[VQZX_IMGB_MAX_PLANES];  // first byte of each plane's memory
  void* base2[VQZX_IMGB_MAX_PLANES];    // secondary base of each plane, or null
  int32_t size;  // bytes of pixel memory: sum of stride x rows over the planes
} vqzx_imgb;

// Creates a buffer of w x h pixels (both at least 1) in colour space cs.
// align and pad each point to four pairs (one per plane) or are null for none;
// alignments must be powers of two. Without an alloc hook the default hooks
// (32-byte aligned memory, no secondary block) are used and a free hook given
// alone is ignored. Returns the buffer with one reference, or null with the
// status stored through status (when not null): -105 an alloc hook without a
// free hook, w or h below 1, or an alignment that is not a power of two;
// -102 record memory, or a layout too large to allocate (sizes are computed
// in 64 bits and must fit the 32-bit fields); -211 unsupported cs; -203 the
// alloc hook failed. Nothing stays allocated on failure.
vqzx_imgb* vqzx_imgb_create(int32_t w, int32_t h, int32_t cs, int32_t opt,
                            const vqzx_imgb_pair* align, const vqzx_imgb_pair* pad,
                            vqzx_imgb_alloc_fn alloc, vqzx_imgb_free_fn free, int32_t* status);

// Lays the buffer out anew for w x h in cs inside its existing pixel memory
// (same rules as create). Returns 0; -105 null buffer or bad arguments; -211
// unsupported cs; -102 the new layout needs more bytes than the buffer owns.
// On failure the buffer is left as it was. Size, hooks, slots and count stay.
int32_t vqzx_imgb_rebirth(vqzx_imgb* imgb, int32_t w, int32_t h, int32_t cs, int32_t opt,
                          const vqzx_imgb_pair* align, const vqzx_imgb_pair* pad);

// Applies options to a laid-out buffer (used by create and rebirth): with
// VQZX_IMGB_OPT_CLEAR_MARGIN the bytes between each plane's picture (w[i] x
// h[i] samples of bps[i] bytes) and its aligned size (aw[i] x ah[i]) are set
// to 0; padding is not touched. Returns 0; -105 null buffer or array, or
// sizes that do not fit the plane (aligned size smaller than the picture or
// wider than the stride, more planes than the record has); -211 a code outside
// 0..599.
int32_t vqzx_imgb_option(vqzx_imgb* imgb, int32_t opt, int32_t np, const int32_t* w,
                         const int32_t* h, const int32_t* aw, const int32_t* ah,
                         const int32_t* bps);

// Fills each plane's padding by replicating its edge samples (left and right
// of every row of the aligned area, then whole padded rows above and below),
// for the planar codes 10, 11, 12, 13 and 18, using each plane's real aligned
// size. pad gives the buffer's padding pairs as at create (null: nothing to
// do). Returns 0; -103 another code (nothing changed); -105 null buffer, or
// padding that does not match the buffer's layout (nothing changed).
int32_t vqzx_imgb_expand(vqzx_imgb* imgb, const vqzx_imgb_pair* pad);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VQZX_IMGB_H_
