/*
 * Splits rows of packed pixels into up to four separate planes, where the order array names the
 * plane for each byte of a pixel and a null plane drops its samples. The plain and SSSE3 versions
 * take the same arguments, so the chooser can return either. The SSSE3 one handles 16 pixels at a
 * time and passes the rest of each row to the plain row loop.
 */
#include "enc/wexle_split.h"

#include "common/wexl_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define WEXLE_SPLIT_X86 1
#endif

namespace {

// The w samples of one row; sample k of a pixel to rows[order[k]].
inline void split_row_plain(const uint8_t* s, int32_t x0, int32_t w, int32_t bpp,
                            const uint8_t* order, uint8_t* const rows[4]) {
  // x0 counts pixels: with x0 32 and bpp 3, reading starts at byte 96 while writing starts at
  // sample 32 of each plane.
  s += static_cast<ptrdiff_t>(x0) * bpp;
  for (int32_t x = x0; x < w; ++x, s += bpp) {
    for (int32_t b = 0; b < bpp; ++b) {
      uint8_t* row = rows[order[b]];
      if (row != nullptr) row[x] = s[b];
    }
  }
}

inline void row_pointers(uint8_t* const dst[4], const int32_t dst_stride[4], int32_t r,
                         uint8_t* rows[4]) {
  for (int p = 0; p < 4; ++p) {
    // A null plane must stay null, since adding a row offset would defeat the null tests before
    // the stores.
    rows[p] = dst[p] != nullptr ? dst[p] + static_cast<ptrdiff_t>(r) * dst_stride[p] : nullptr;
  }
}

#ifdef WEXLE_SPLIT_X86
// 16 pixels of 4 bytes: byte k of each to out[k].
__attribute__((target("ssse3"))) inline void split16x4(const uint8_t* s, __m128i out[4]) {
  // Within one register this gathers the first bytes of its four pixels, then the second, third
  // and fourth bytes, as four groups of 4.
  const __m128i group = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), group);
  const __m128i b =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)), group);
  const __m128i c =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32)), group);
  const __m128i d =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48)), group);
  // The two unpack stages transpose those groups: ab_lo holds group 0 of a and b, then group 1 of
  // both, so joining its low half with that of cd_lo gives byte 0 of pixels 0 to 15 in order.
  const __m128i ab_lo = _mm_unpacklo_epi32(a, b), cd_lo = _mm_unpacklo_epi32(c, d);
  const __m128i ab_hi = _mm_unpackhi_epi32(a, b), cd_hi = _mm_unpackhi_epi32(c, d);
  out[0] = _mm_unpacklo_epi64(ab_lo, cd_lo);
  out[1] = _mm_unpackhi_epi64(ab_lo, cd_lo);
  out[2] = _mm_unpacklo_epi64(ab_hi, cd_hi);
  out[3] = _mm_unpackhi_epi64(ab_hi, cd_hi);
}

// Shuffle masks of 16 pixels of 3 bytes (48 bytes in three registers): for
// byte k of the pixels, mask j takes output lane i from register j where
// input byte 3 * i + k lies there, and clears it (-1) otherwise.
struct Masks3 {
  // Indexed by byte of the pixel, register, then output lane. The aligned loads in split16x3 need
  // the 16-byte alignment.
  alignas(16) int8_t m[3][3][16];
};
constexpr Masks3 MakeMasks3() {
  Masks3 t{};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 16; ++i) {
        // For k 1 and i 5 the input byte is 16: register 0 gives 16, out of range, so -1; register
        // 1 gives 0, so lane 5 takes its first byte.
        const int at = 3 * i + k - 16 * j;
        t.m[k][j][i] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -1);
      }
    }
  }
  return t;
}
constexpr Masks3 kMasks3 = MakeMasks3();

__attribute__((target("ssse3"))) inline void split16x3(const uint8_t* s, __m128i out[3]) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  for (int k = 0; k < 3; ++k) {
    const __m128i* m = reinterpret_cast<const __m128i*>(kMasks3.m[k]);
    // Each lane is filled from exactly one register and is zero in the other two, so OR merges
    // them without mixing samples.
    out[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, _mm_load_si128(m)),
                                       _mm_shuffle_epi8(v1, _mm_load_si128(m + 1))),
                          _mm_shuffle_epi8(v2, _mm_load_si128(m + 2)));
  }
}

__attribute__((target("ssse3"))) void split_packed_ssse3(const uint8_t* src, ptrdiff_t src_stride,
                                                         int32_t w, int32_t rows, int32_t bpp,
                                                         const uint8_t* order,
                                                         uint8_t* const dst[4],
                                                         const int32_t dst_stride[4]) {
  // The part of the width in whole groups of 16: 37 gives 32, and anything below 16 gives 0,
  // leaving the full row to the plain loop.
  const int32_t body = w & ~15;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(r) * src_stride;
    uint8_t* out_rows[4];
    row_pointers(dst, dst_stride, r, out_rows);
    uint8_t* by_byte[4] = {};
    // Resolves the order once per row, so the inner loops index by byte of the pixel. With 3 bytes
    // the fourth entry stays null and unused.
    for (int32_t b = 0; b < bpp; ++b) by_byte[b] = out_rows[order[b]];
    if (bpp == 4) {
      for (int32_t x = 0; x < body; x += 16) {
        __m128i v[4];
        split16x4(s + static_cast<ptrdiff_t>(x) * 4, v);
        for (int b = 0; b < 4; ++b) {
          if (by_byte[b] != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(by_byte[b] + x), v[b]);
        }
      }
    } else {
      // Any bpp other than 4 is taken as 3 here. Each step reads 48 bytes and stops at body, so
      // neither loads nor stores pass the end of the row.
      for (int32_t x = 0; x < body; x += 16) {
        __m128i v[3];
        split16x3(s + static_cast<ptrdiff_t>(x) * 3, v);
        for (int b = 0; b < 3; ++b) {
          if (by_byte[b] != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(by_byte[b] + x), v[b]);
        }
      }
    }
    split_row_plain(s, body, w, bpp, order, out_rows);
  }
}
#endif

}  // namespace

void wexle_split_packed(const uint8_t* src, ptrdiff_t src_stride, int32_t w, int32_t rows,
                        int32_t bpp, const uint8_t* plane_of_byte, uint8_t* const dst[4],
                        const int32_t dst_stride[4]) {
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* out_rows[4];
    row_pointers(dst, dst_stride, r, out_rows);
    split_row_plain(src + static_cast<ptrdiff_t>(r) * src_stride, 0, w, bpp, plane_of_byte,
                    out_rows);
  }
}

#ifdef WEXLE_SPLIT_X86
const wexle_fn_split_packed wexle_split_packed_ssse3 = split_packed_ssse3;
#else
const wexle_fn_split_packed wexle_split_packed_ssse3 = nullptr;
#endif

wexle_fn_split_packed wexle_choose_split_packed() {
#ifdef WEXLE_SPLIT_X86
  // The processor is asked at run time because the SSSE3 code is built through a target attribute
  // even where the rest of the program assumes less.
  if ((wexl_cpu_features() & WEXL_CPU_SSSE3) != 0) return split_packed_ssse3;
#endif
  return wexle_split_packed;
}
