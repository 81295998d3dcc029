// Picture driving of the encoder: the header step, the input step, the
// picture step that cuts a picture into slices, spreads them over the
// workers and appends their units in slice order.
#ifndef SCREENCODEC_ENC_WEXLE_PICTURE_H_
#define SCREENCODEC_ENC_WEXLE_PICTURE_H_

#include <cstdint>

#include "enc/wexle_ctx.h"

// Header step: sets the sequence up for the working parameters (rebuilding
// the per-thread buffers and pictures when size or colour format changed)
// and writes the sequence-header unit. 203 after a rebuild, 0 otherwise, or
// a negative code (see wexle_encode_header).
int32_t wexle_enc_header(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat);

// Input step: takes one picture (packed input is split into planes).
int32_t wexle_push_frm(wexle_ctx* h, const vqzx_imgb* img);

// Picture step: checks the arguments, hands out the per-slice size array and
// runs wexle_enc_pic.
int32_t wexle_enc(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat);

// Encodes the pushed picture into out and fills stat.
int32_t wexle_enc_pic(wexle_ctx* h, vqzx_bitbuf* out, wexle_stat* stat);

// Packs the last reconstruction into the packed-output picture if that is
// still to be done (the picture step leaves it to whoever reads the output
// picture).
void wexle_pack_output(wexle_ctx* h);

// The job the workers run: wexle_encode_slice for one wexle_slice_arg.
int32_t wexle_mt_enc_slice(void* arg);

// Creates an image buffer of the size and colour format of the last header
// (alignment 16 x 16, no padding) for the caller to fill. 0 or -203.
int32_t wexle_picbuf_get_inbuf(wexle_ctx* h, vqzx_imgb** img);

// Smallest k with 2^k >= n; 0 for n = 0 and 1.
uint32_t ceiling_log2(uint32_t n);

#endif  // SCREENCODEC_ENC_WEXLE_PICTURE_H_
