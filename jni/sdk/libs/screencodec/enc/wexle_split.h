// Splitting of pushed packed pixels into the encoder's planes: the plain
// kernel and its fast variant, which writes the very same bytes.
#ifndef SCREENCODEC_ENC_WEXLE_SPLIT_H_
#define SCREENCODEC_ENC_WEXLE_SPLIT_H_

#include <cstddef>
#include <cstdint>

// Splits `rows` rows of w packed pixels of bpp (3 or 4) bytes, rows of src
// advancing by src_stride bytes: byte k of every pixel goes to plane
// plane_of_byte[k] of dst (rows advancing by dst_stride[plane]); a null plane
// is skipped. Only the w samples of each row are written.
typedef void (*wexle_fn_split_packed)(const uint8_t* src, ptrdiff_t src_stride, int32_t w,
                                      int32_t rows, int32_t bpp, const uint8_t* plane_of_byte,
                                      uint8_t* const dst[4], const int32_t dst_stride[4]);

void wexle_split_packed(const uint8_t* src, ptrdiff_t src_stride, int32_t w, int32_t rows,
                        int32_t bpp, const uint8_t* plane_of_byte, uint8_t* const dst[4],
                        const int32_t dst_stride[4]);

// The same with SSSE3 shuffles, 16 pixels at a time; null where the
// processor cannot run it.
extern const wexle_fn_split_packed wexle_split_packed_ssse3;

// The split kernel for this processor (wexl_cpu_features).
wexle_fn_split_packed wexle_choose_split_packed();

#endif  // SCREENCODEC_ENC_WEXLE_SPLIT_H_
