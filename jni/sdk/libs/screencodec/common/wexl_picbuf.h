// wexl_picbuf: a picture of the decoder or the encoder. The record caches the
// plane pointers, strides and sizes of one vqzx_imgb so the block loops reach
// a plane with one load, and holds one reference to that image buffer.
//
// Codec pictures are planar 4:4:4 with 8-bit samples: colour-space code 13
// (G, B, R) or 43 (G, B, R, A); the encoder's packed-input picture takes the
// packed code of its input. A padded picture (pad != 0) has every byte of its
// planes G, B, R (and A for code 43), padding included, set to 128 after
// every allocation and reshape (wexl_picbuf_alloc2_border greys only what
// lies outside the aligned area); an unpadded one is left as the image buffer
// made it.
#ifndef SCREENCODEC_COMMON_WEXL_PICBUF_H_
#define SCREENCODEC_COMMON_WEXL_PICBUF_H_

#include <cstdint>

#include "vqzx_imgb.h"

struct wexl_picbuf;
struct wexl_picbuf_param;

typedef wexl_picbuf* (*wexl_fn_picbuf_alloc)(const wexl_picbuf_param* param, int32_t* status);
typedef void (*wexl_fn_picbuf_free)(const wexl_picbuf_param* param, wexl_picbuf* pic);

struct wexl_picbuf_param {
  wexl_fn_picbuf_alloc alloc;  // wexl_picbuf_alloc; carried for the users
  wexl_fn_picbuf_free free;    // wexl_picbuf_free; carried for the users
  int32_t w;                   // picture width in pixels
  int32_t h;                   // picture height in pixels
  int32_t cs;                  // colour-space code
  int32_t pad;                 // padding in samples on every side of every plane
  int32_t pad2;                // set equal to pad by the users; read by nothing here
  int32_t aw;                  // largest width the buffer must take
  int32_t ah;                  // largest height the buffer must take
};

struct wexl_picbuf {
  uint8_t* base[4];    // first byte of each plane's memory (A null for code 13)
  uint8_t* plane[4];   // sample (0, 0) of each plane
  int32_t stride;      // bytes per row of plane 0
  int32_t stride_c;    // bytes per row of plane 1
  int32_t w, h;        // picture size
  int32_t w2, h2;      // the same again
  int32_t padding[2];  // both the param's pad
  vqzx_imgb* imgb;     // owns the pixel memory; one reference held here
};

// A new picture of (w, h, cs) with the param's padding, or null. status (when
// not null) gets 0, -102 (record memory) or -203 (the image buffer could not
// be created, whatever its own reason).
wexl_picbuf* wexl_picbuf_alloc(const wexl_picbuf_param* param, int32_t* status);

// A picture laid out for (w, h, cs) inside an image buffer sized for
// (aw, ah): pic reshaped in place when its buffer can take the new layout,
// otherwise pic is released and a new picture is made. The caller stores the
// result over its old pointer: on failure it is null, pic has already been
// released, and status gets -102 (record memory, or (w, h) beyond (aw, ah)),
// -203 (image buffer) or the reshape's own code.
wexl_picbuf* wexl_picbuf_alloc2(wexl_picbuf* pic, const wexl_picbuf_param* param, int32_t* status);

// As wexl_picbuf_alloc2, except that of a padded picture only the bytes
// outside its aligned area (the padding, and whatever the buffer holds beyond
// the aligned size) are set to 128; the aligned area is left as it was, for a
// user that writes or greys each part of it before reading it.
wexl_picbuf* wexl_picbuf_alloc2_border(wexl_picbuf* pic, const wexl_picbuf_param* param,
                                       int32_t* status);

// Drops the picture's image-buffer reference and frees the record; null is
// ignored. param is not used.
void wexl_picbuf_free(const wexl_picbuf_param* param, wexl_picbuf* pic);

// The picture manager's names for the two allocations.
wexl_picbuf* wexl_picman_get_empty_pic(const wexl_picbuf_param* param, int32_t* status);
wexl_picbuf* wexl_picman_get_empty_pic2(wexl_picbuf* pic, const wexl_picbuf_param* param,
                                        int32_t* status);

#endif  // SCREENCODEC_COMMON_WEXL_PICBUF_H_
