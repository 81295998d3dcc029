// Writers of the pixel-domain CB modes of the colour pass: pred_pixel
// (vertical DPCM of each plane, lossless or with a coarse uniform quantiser),
// pcm_idx (a palette with a run-length coded index map, reusing or extending
// the previous pcm_idx CB's palette within the slice) and raw_byte.
//
// The coders work on the caller's wexle_core: the CB's source samples
// core->src[0..2], the reconstruction buffers core->rec[0..2] (each preceded
// by the 16 samples of the row above the CB, filled by the caller for
// pred_pixel), the CB's family (WEXLE_FAMILY_*) and no-rewind flag, and the
// palette history core->hist. They leave the reconstruction in core->rec; it
// equals what the decoder reconstructs from the written bits.
//
// Bit writes are not checked one by one: the writer's sticky error records a
// write that did not fit, and the slice encoder fails the slice on it.
#ifndef SCREENCODEC_ENC_WEXLE_PIXEL_CB_H_
#define SCREENCODEC_ENC_WEXLE_PIXEL_CB_H_

#include <cstdint>

#include "enc/wexle_ctx.h"
#include "vqzx/vqzx_bsw.h"

// Codes one CB in core->family: WEXLE_FAMILY_PRED_PIXEL or
// WEXLE_FAMILY_PCM_IDX, starting with the 2-bit coding-family code (the
// caller has written the skip and skip_ext bits). Unless core->no_rewind is
// set, a result of more than WEXLE_RAW_CB_BITS bits is replaced by raw_byte:
// the writer is rewound, the palette history restored and core->family set
// to WEXLE_FAMILY_RAW. Returns 0; -105 for another family; -104 when the
// palette bookkeeping meets more than 256 colours (history restored).
int32_t wexle_encode_cb_pixel(wexle_ctx* h, wexle_core* core);

// Sets the quantiser of core->pixel_step, predicts plane `plane` of
// (2^log2_size)^2 samples with the handle's pixel predictor and writes its
// residuals. Returns 0.
int32_t wexle_eco_pred_pixel(wexle_ctx* h, wexle_core* core, int32_t log2_size, int32_t plane);

// Pixel predictors (one operation slot): fill core->res_plain and
// core->res_mapped for the plane and its reconstruction. The lossless one is
// used at pixel step 0, the quantising one at steps 1 and 2.
void wexle_pred_pixel_lossless(wexle_core* core, int32_t log2_size, int32_t plane);
void wexle_pred_pixel_quant(wexle_core* core, int32_t log2_size, int32_t plane);

// Writes the residual codes of one plane block of 4^log2_size samples: a
// limited Golomb-Rice code of order 2 per code (with an escape for 87 and
// above), and after a code equal to the one before it the count of following
// equal plain residuals, never covering the last sample. Returns 0.
int32_t entropy_encoding_parallel(vqzx_bsw* bs, const int16_t* mapped, int32_t log2_size,
                                  const int16_t* plain);

// Writes the index map of a pcm_idx CB as (index, repeat count) runs.
int32_t encode_pcm_index(wexle_core* core, vqzx_bsw* bs);

// Writes one repeat count of map[*pos - 1] from *pos and moves *pos past it.
int32_t pcm_idx_run_encoding(wexle_core* core, vqzx_bsw* bs, int32_t last, int32_t* pos);

// Writes 256 samples as bytes in raster order; returns the last write's result.
int32_t encode_raw(vqzx_bsw* bs, const uint8_t* samples);

#endif  // SCREENCODEC_ENC_WEXLE_PIXEL_CB_H_
