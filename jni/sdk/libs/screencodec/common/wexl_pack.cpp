// Packed-pixel kernels: the plain loop of wexl_clone.cpp, and SSE2 and AVX2
// versions for the 4-byte codes, compiled for their instruction sets by
// function attribute so the rest of the library keeps the baseline flags.
#include "common/wexl_pack.h"

#include <cstddef>

#include "common/wexl_clone.h"
#include "wexl.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define WEXL_PACK_X86 1
#include <immintrin.h>
#endif

namespace {

// Plane pointers of the four output bytes of a 4-byte code; the alpha byte's
// is null when the picture has no alpha plane (the byte then reads 255).
struct Order4 {
  const uint8_t* plane[4];
};

// False for 3-byte codes and codes without an order; then the plain loop
// answers for the whole picture.
bool Order4Of(int32_t cs, uint8_t* const src[4], Order4* o) {
  int bpp = 0;
  const uint8_t* order = nullptr;
  if (!wexl_packed_order(cs, &bpp, &order) || bpp != 4) return false;
  for (int k = 0; k < 4; ++k) {
    o->plane[k] = src[order[k]];
    // Only the alpha plane may be absent.
    if (o->plane[k] == nullptr && order[k] != 3) return false;
  }
  return true;
}

// The plain loop for samples [x0, w) of one row.
inline void PackTail(const Order4& o, ptrdiff_t in, int x0, int w, uint8_t* out) {
  for (int x = x0; x < w; ++x) {
    for (int k = 0; k < 4; ++k) out[4 * x + k] = o.plane[k] != nullptr ? o.plane[k][in + x] : 255;
  }
}

#ifdef WEXL_PACK_X86

__attribute__((target("sse2"))) int32_t PackSse2(int w, int h, uint8_t* const src[4],
                                                  int src_stride, uint8_t* dst, int dst_stride,
                                                  int32_t cs) {
  Order4 o;
  if (!Order4Of(cs, src, &o)) return wexl_clone_to_rgbgr888pack_c(w, h, src, src_stride, dst,
                                                                  dst_stride, cs);
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  for (int y = 0; y < h; ++y) {
    const ptrdiff_t in = static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      __m128i v[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = o.plane[k] != nullptr
                   ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(o.plane[k] + in + x))
                   : opaque;
      }
      const __m128i lo01 = _mm_unpacklo_epi8(v[0], v[1]);
      const __m128i hi01 = _mm_unpackhi_epi8(v[0], v[1]);
      const __m128i lo23 = _mm_unpacklo_epi8(v[2], v[3]);
      const __m128i hi23 = _mm_unpackhi_epi8(v[2], v[3]);
      __m128i* p = reinterpret_cast<__m128i*>(out + 4 * x);
      _mm_storeu_si128(p + 0, _mm_unpacklo_epi16(lo01, lo23));
      _mm_storeu_si128(p + 1, _mm_unpackhi_epi16(lo01, lo23));
      _mm_storeu_si128(p + 2, _mm_unpacklo_epi16(hi01, hi23));
      _mm_storeu_si128(p + 3, _mm_unpackhi_epi16(hi01, hi23));
    }
    PackTail(o, in, x, w, out);
  }
  return WEXL_OK;
}

__attribute__((target("avx2"))) int32_t PackAvx2(int w, int h, uint8_t* const src[4],
                                                  int src_stride, uint8_t* dst, int dst_stride,
                                                  int32_t cs) {
  Order4 o;
  if (!Order4Of(cs, src, &o)) return wexl_clone_to_rgbgr888pack_c(w, h, src, src_stride, dst,
                                                                  dst_stride, cs);
  const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xFF));
  for (int y = 0; y < h; ++y) {
    const ptrdiff_t in = static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    int x = 0;
    for (; x + 32 <= w; x += 32) {
      __m256i v[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = o.plane[k] != nullptr
                   ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o.plane[k] + in + x))
                   : opaque;
      }
      // Unpacking works inside each 128-bit lane: lane 0 holds pixels 0..15
      // and lane 1 pixels 16..31, so the four results are regrouped by lane.
      const __m256i lo01 = _mm256_unpacklo_epi8(v[0], v[1]);
      const __m256i hi01 = _mm256_unpackhi_epi8(v[0], v[1]);
      const __m256i lo23 = _mm256_unpacklo_epi8(v[2], v[3]);
      const __m256i hi23 = _mm256_unpackhi_epi8(v[2], v[3]);
      const __m256i a = _mm256_unpacklo_epi16(lo01, lo23);  // pixels 0..3 | 16..19
      const __m256i b = _mm256_unpackhi_epi16(lo01, lo23);  // 4..7 | 20..23
      const __m256i c = _mm256_unpacklo_epi16(hi01, hi23);  // 8..11 | 24..27
      const __m256i d = _mm256_unpackhi_epi16(hi01, hi23);  // 12..15 | 28..31
      __m256i* p = reinterpret_cast<__m256i*>(out + 4 * x);
      _mm256_storeu_si256(p + 0, _mm256_permute2x128_si256(a, b, 0x20));
      _mm256_storeu_si256(p + 1, _mm256_permute2x128_si256(c, d, 0x20));
      _mm256_storeu_si256(p + 2, _mm256_permute2x128_si256(a, b, 0x31));
      _mm256_storeu_si256(p + 3, _mm256_permute2x128_si256(c, d, 0x31));
    }
    PackTail(o, in, x, w, out);
  }
  return WEXL_OK;
}

#endif  // WEXL_PACK_X86

}  // namespace

int wexl_pack_kernels(wexl_fn_pack kernels[3], const char* names[3]) {
  int n = 0;
  kernels[n] = wexl_clone_to_rgbgr888pack_c;
  names[n++] = "plain";
#ifdef WEXL_PACK_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) {
    kernels[n] = PackSse2;
    names[n++] = "sse2";
  }
  if (__builtin_cpu_supports("avx2")) {
    kernels[n] = PackAvx2;
    names[n++] = "avx2";
  }
#endif
  return n;
}

wexl_fn_pack wexl_pack_kernel() {
  static const wexl_fn_pack best = [] {
    wexl_fn_pack kernels[3];
    const char* names[3];
    return kernels[wexl_pack_kernels(kernels, names) - 1];
  }();
  return best;
}
