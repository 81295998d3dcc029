/*
 * Computes the 16x16 forward transform four 32-bit sums at a time and installs that kernel where
 * the processor supports it. The row pass multiplies pairs of samples by prearranged basis pairs
 * into an aligned temporary; the column pass interleaves pairs of temporary rows and writes the
 * block back. On x86 builds the exported pointer is set whatever the processor, so direct users
 * must check for SSE2 first, as the chooser does. Other builds export null and leave the table
 * unchanged.
 */
#include "enc/wexle_transform_fast.h"

#include <cstring>

#include "common/wexl_cpu.h"
#include "common/wexl_itrans.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

// The basis rows in the order the first pass multiplies them: for the column
// pair (2p, 2p + 1) and the outputs 4q .. 4q + 3, the lanes
// M[4q][2p], M[4q][2p+1], M[4q+1][2p], M[4q+1][2p+1], ... .
struct BasisPairs {
  // Each group of eight values is one vector, and the aligned loads in the row pass depend on this
  // alignment.
  alignas(16) int16_t v[8][4][8];
  BasisPairs() {
    for (int p = 0; p < 8; ++p) {
      for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < 4; ++k) {
          v[p][q][2 * k] = wexl_tbl_it16[4 * q + k][2 * p];
          v[p][q][2 * k + 1] = wexl_tbl_it16[4 * q + k][2 * p + 1];
        }
      }
    }
  }
};

// memcpy permits any alignment; the first value lands in the low half, matching the order of the
// basis pairs.
inline int32_t Pair(const int16_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

__attribute__((target("sse2"))) void t_16x16_sse2(int16_t* blk) {
  // Built once, on the first call, and only read afterwards.
  static const BasisPairs basis;
  alignas(16) int16_t t[256];  // [y][u]
  // Rows: t[y][u] = sat((sum_x M[u][x] * blk[y][x] + 4) >> 3).
  const __m128i four = _mm_set1_epi32(4);
  for (int y = 0; y < 16; ++y) {
    __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128()};
    for (int p = 0; p < 8; ++p) {
      const __m128i b = _mm_set1_epi32(Pair(blk + 16 * y + 2 * p));
      for (int q = 0; q < 4; ++q) {
        // Each multiply-add yields four sums of two products, for outputs 4q to 4q + 3.
        const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(basis.v[p][q]));
        acc[q] = _mm_add_epi32(acc[q], _mm_madd_epi16(b, m));
      }
    }
    for (int q = 0; q < 4; ++q) acc[q] = _mm_srai_epi32(_mm_add_epi32(acc[q], four), 3);
    // The signed pack clamps to 16 bits, as Sat does in the plain version.
    _mm_store_si128(reinterpret_cast<__m128i*>(t + 16 * y), _mm_packs_epi32(acc[0], acc[1]));
    _mm_store_si128(reinterpret_cast<__m128i*>(t + 16 * y + 8), _mm_packs_epi32(acc[2], acc[3]));
  }
  // Columns: blk[v][u] = sat((sum_y M[v][y] * t[y][u] + 512) >> 10), with the
  // rows 2p and 2p + 1 interleaved so one multiply-add takes both.
  __m128i rows[8][4];
  for (int p = 0; p < 8; ++p) {
    const __m128i* r0 = reinterpret_cast<const __m128i*>(t + 16 * (2 * p));
    const __m128i* r1 = reinterpret_cast<const __m128i*>(t + 16 * (2 * p + 1));
    const __m128i a0 = _mm_load_si128(r0), a1 = _mm_load_si128(r0 + 1);
    const __m128i b0 = _mm_load_si128(r1), b1 = _mm_load_si128(r1 + 1);
    // Index q covers columns 4q to 4q + 3, so the accumulators below come out in column order.
    rows[p][0] = _mm_unpacklo_epi16(a0, b0);
    rows[p][1] = _mm_unpackhi_epi16(a0, b0);
    rows[p][2] = _mm_unpacklo_epi16(a1, b1);
    rows[p][3] = _mm_unpackhi_epi16(a1, b1);
  }
  const __m128i half = _mm_set1_epi32(512);
  for (int v = 0; v < 16; ++v) {
    __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128()};
    for (int p = 0; p < 8; ++p) {
      const __m128i m = _mm_set1_epi32(Pair(&wexl_tbl_it16[v][2 * p]));
      for (int q = 0; q < 4; ++q) acc[q] = _mm_add_epi32(acc[q], _mm_madd_epi16(m, rows[p][q]));
    }
    for (int q = 0; q < 4; ++q) acc[q] = _mm_srai_epi32(_mm_add_epi32(acc[q], half), 10);
    // Unaligned stores, because blk carries no alignment promise, unlike t.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blk + 16 * v), _mm_packs_epi32(acc[0], acc[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blk + 16 * v + 8),
                     _mm_packs_epi32(acc[2], acc[3]));
  }
}

}  // namespace

const wexle_fn_t wexle_t_16x16_sse2 = t_16x16_sse2;

void wexle_choose_transform_kernels(wexle_ppi* t) {
  if ((wexl_cpu_features() & WEXL_CPU_SSE2) != 0) t->t_16x16 = t_16x16_sse2;
}
#else
const wexle_fn_t wexle_t_16x16_sse2 = nullptr;

void wexle_choose_transform_kernels(wexle_ppi*) {}
#endif
