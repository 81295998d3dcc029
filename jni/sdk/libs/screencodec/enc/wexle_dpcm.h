// Cost and residual of the two sample-to-sample predictions (DPCM) of
// lossless pixel coding.
//
// Mode 0 (vertical): each sample is predicted from the sample above it, the
// first row from `nb`, the row of neighbours directly above the block (read
// contiguously). Mode 1 (horizontal): each sample is predicted from the sample
// to its left, the first column from the left neighbours: `nb` points to the
// neighbour of the first row, the next rows' neighbours follow at `nb_stride`.
// Residual outputs are int16_t with a stride counted in values.
#ifndef SCREENCODEC_ENC_WEXLE_DPCM_H_
#define SCREENCODEC_ENC_WEXLE_DPCM_H_

#include <cstdint>

typedef uint32_t (*wexle_fn_ipred_sad)(const uint8_t* blk, const uint8_t* nb, int w, int h,
                                       int stride, int nb_stride, int mode);
typedef void (*wexle_fn_diff_ipred)(const uint8_t* blk, const uint8_t* nb, int w, int h, int stride,
                                    int nb_stride, int mode, int16_t* out, int out_stride);
typedef uint32_t (*wexle_fn_ipred_sad_ibdi)(const int16_t* blk, const int16_t* nb, int size, int h,
                                            int stride, int nb_stride, int mode);
typedef void (*wexle_fn_diff_ipred_ibdi)(const int16_t* blk, const int16_t* nb, int size, int h,
                                         int stride, int nb_stride, int mode, int16_t* out,
                                         int out_stride);

// Sum of abs of the DPCM residual of a w x h block of 8-bit samples (strides
// in bytes); 0 for a mode other than 0 and 1.
uint32_t wexle_ipred_sad(const uint8_t* blk, const uint8_t* nb, int w, int h, int stride,
                         int nb_stride, int mode);

// Writes the DPCM residual of a w x h block of 8-bit samples; nothing for a
// mode other than 0 and 1.
void wexle_diff_ipred(const uint8_t* blk, const uint8_t* nb, int w, int h, int stride,
                      int nb_stride, int mode, int16_t* out, int out_stride);

// The same on signed 16-bit samples (strides in samples) for a 4 x 4 block
// when size is 4, else an 8 x 8 block; h is not read. Mode 1 is horizontal,
// every other value vertical.
uint32_t wexle_ipred_sad_ibdi(const int16_t* blk, const int16_t* nb, int size, int h, int stride,
                              int nb_stride, int mode);
void wexle_diff_ipred_ibdi(const int16_t* blk, const int16_t* nb, int size, int h, int stride,
                           int nb_stride, int mode, int16_t* out, int out_stride);

#endif  // SCREENCODEC_ENC_WEXLE_DPCM_H_
