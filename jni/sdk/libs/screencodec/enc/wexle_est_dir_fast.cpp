/*
 * Estimates the dominant direction of a 16 x 16 block by summing absolute differences between
 * samples and neighbours at eight offsets, then mapping the smallest sum to a mode. Both kernels
 * slide a window of three rows down the block, add to eight accumulators, reduce each to one
 * number and end in Choose. The selector installs them only after a processor check and otherwise
 * leaves the table's entries alone.
 */
#include "enc/wexle_est_dir_fast.h"

#include "common/wexl_cpu.h"
#include "enc/wexle_natural.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

constexpr int kCb = 16;
// Bitstream mode by the index of the smallest sum, as the plain kernel.
constexpr int32_t kDirMode[8] = {1, 0, 6, 3, 4, 7, 5, 8};

// The strict comparison keeps the lower index on a tie: a flat block has eight zero sums and
// yields kDirMode[0], which is 1.
int32_t Choose(const int64_t d[8]) {
  int best = 0;
  for (int i = 1; i < 8; ++i)
    if (d[i] < d[best]) best = i;
  return kDirMode[best];
}

// ---- 8-bit samples: a row is one register, |a - b| summed by psadbw.

// The row of 16 samples from column k on, zeros shifted in.
template <int k>
__attribute__((target("ssse3"))) inline __m128i From(__m128i row) {
  return _mm_srli_si128(row, k);
}

// Sum of |a - b| over the first `lanes` samples (mask keeps them).
__attribute__((target("ssse3"))) inline __m128i Sad(__m128i a, __m128i b, __m128i mask) {
  return _mm_sad_epu8(_mm_and_si128(a, mask), _mm_and_si128(b, mask));
}

// psadbw leaves one sum in each 64-bit half. A whole direction is at most 210 * 255 = 53550, so
// reading the low 32 bits of each half loses nothing.
__attribute__((target("ssse3"))) int64_t Total(__m128i v) {
  return _mm_cvtsi128_si32(v) + _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
}

__attribute__((target("ssse3"))) int32_t est_dir_l_ssse3(const uint8_t* src, int32_t n) {
  if (n != kCb) return wexl_est_dir_l(src, n);
  // Columns 0..13 for the first group, 0..14 for the second.
  const __m128i m14 = _mm_srli_si128(_mm_set1_epi8(-1), 2);
  const __m128i m15 = _mm_srli_si128(_mm_set1_epi8(-1), 1);
  __m128i acc[8];
  for (auto& a : acc) a = _mm_setzero_si128();
  __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kCb));
  // The first group covers 15 rows of 14 columns, the second 14 rows of 15 columns. Both add 210
  // differences, so the eight sums compare directly without scaling.
  for (int y = 0; y <= kCb - 2; ++y) {
    // At y = 14 there is no row y + 2; the zero row only avoids reading past the block, since the
    // second group is skipped there.
    const __m128i r2 = y + 2 < kCb
                           ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (y + 2) * kCb))
                           : _mm_setzero_si128();
    // From<k> on one operand pairs column x with column x + k of the other; acc[5], for example,
    // compares (x, y) with (x + 2, y + 1).
    acc[0] = _mm_add_epi64(acc[0], Sad(r0, From<1>(r0), m14));
    acc[3] = _mm_add_epi64(acc[3], Sad(r0, From<1>(r1), m14));
    acc[5] = _mm_add_epi64(acc[5], Sad(r0, From<2>(r1), m14));
    acc[7] = _mm_add_epi64(acc[7], Sad(r1, From<2>(r0), m14));
    if (y <= kCb - 3) {
      acc[1] = _mm_add_epi64(acc[1], Sad(r0, r1, m15));
      acc[4] = _mm_add_epi64(acc[4], Sad(r0, From<1>(r2), m15));
      acc[6] = _mm_add_epi64(acc[6], Sad(From<1>(r0), r2, m15));
      acc[2] = _mm_add_epi64(acc[2], Sad(From<1>(r0), r1, m15));
    }
    r0 = r1;
    r1 = r2;
  }
  int64_t d[8];
  for (int i = 0; i < 8; ++i) d[i] = Total(acc[i]);
  return Choose(d);
}

// ---- 16-bit samples: a row is four registers of 32-bit lanes, so every
// difference is exact whatever the samples.

struct Row {
  __m128i v[4];  // columns 0-3, 4-7, 8-11, 12-15
};

__attribute__((target("ssse3"))) inline Row Load(const int16_t* p) {
  Row r;
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  // Unpacking a register with itself puts each sample in both halves of a lane; the arithmetic
  // shift then leaves it sign-extended, so -3 stays -3.
  r.v[0] = _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16);
  r.v[1] = _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16);
  r.v[2] = _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16);
  r.v[3] = _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16);
  return r;
}

// The row from column k (1 or 2) on, zeros shifted in.
template <int k>
__attribute__((target("ssse3"))) inline Row Shift(const Row& r) {
  Row s;
  // Lanes cross register borders here: with k = 1, s.v[0] holds columns 1 to 4, the last taken
  // from r.v[1].
  for (int i = 0; i < 3; ++i) s.v[i] = _mm_alignr_epi8(r.v[i + 1], r.v[i], 4 * k);
  s.v[3] = _mm_srli_si128(r.v[3], 4 * k);
  return s;
}

// acc += |a - b| over columns 0 .. 11 + keep (keep lanes of the last register).
__attribute__((target("ssse3"))) inline void AddAbs(__m128i* acc, const Row& a, const Row& b,
                                                    __m128i last_mask) {
  // A lane gains at most 4 * 65535 per row, under 4 million over 15 rows, so 32 bits suffice.
  __m128i s = _mm_add_epi32(_mm_abs_epi32(_mm_sub_epi32(a.v[0], b.v[0])),
                            _mm_abs_epi32(_mm_sub_epi32(a.v[1], b.v[1])));
  s = _mm_add_epi32(s, _mm_abs_epi32(_mm_sub_epi32(a.v[2], b.v[2])));
  s = _mm_add_epi32(s, _mm_and_si128(_mm_abs_epi32(_mm_sub_epi32(a.v[3], b.v[3])), last_mask));
  *acc = _mm_add_epi32(*acc, s);
}

__attribute__((target("ssse3"))) int64_t Total32(__m128i v) {
  alignas(16) int32_t l[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
  return int64_t{l[0]} + l[1] + l[2] + l[3];
}

__attribute__((target("ssse3"))) int32_t est_dir_ibdi_ssse3(const int16_t* src, int32_t n) {
  if (n != kCb) return wexl_est_dir_ibdi(src, n);
  const __m128i keep2 = _mm_setr_epi32(-1, -1, 0, 0);   // columns 12, 13
  const __m128i keep3 = _mm_setr_epi32(-1, -1, -1, 0);  // columns 12, 13, 14
  __m128i acc[8];
  for (auto& a : acc) a = _mm_setzero_si128();
  Row r0 = Load(src);
  Row r1 = Load(src + kCb);
  for (int y = 0; y <= kCb - 2; ++y) {
    // The copy of r1 is a placeholder for the last pass, where r2 is not compared.
    Row r2 = r1;
    if (y + 2 < kCb) r2 = Load(src + (y + 2) * kCb);
    const Row r0s1 = Shift<1>(r0), r0s2 = Shift<2>(r0);
    AddAbs(&acc[0], r0, r0s1, keep2);
    AddAbs(&acc[3], r0, Shift<1>(r1), keep2);
    AddAbs(&acc[5], r0, Shift<2>(r1), keep2);
    AddAbs(&acc[7], r1, r0s2, keep2);
    if (y <= kCb - 3) {
      AddAbs(&acc[1], r0, r1, keep3);
      AddAbs(&acc[4], r0, Shift<1>(r2), keep3);
      AddAbs(&acc[6], r0s1, r2, keep3);
      AddAbs(&acc[2], r0s1, r1, keep3);
    }
    r0 = r1;
    r1 = r2;
  }
  int64_t d[8];
  for (int i = 0; i < 8; ++i) d[i] = Total32(acc[i]);
  return Choose(d);
}

}  // namespace

// These pointers are set whatever the processor, so code calling them directly must check for
// SSSE3 first.
const wexle_fn_est_dir wexle_est_dir_l_ssse3 = est_dir_l_ssse3;
const wexle_fn_est_dir_ibdi wexle_est_dir_ibdi_ssse3 = est_dir_ibdi_ssse3;

void wexle_choose_est_dir_kernels(wexle_ppi* t) {
  // The target attributes let the kernels compile without SSSE3 enabled for the whole build, so
  // this run-time test must come before installing them.
  if ((wexl_cpu_features() & WEXL_CPU_SSSE3) == 0) return;
  t->est_dir_l = est_dir_l_ssse3;
  t->est_dir_ibdi = est_dir_ibdi_ssse3;
}
#else
const wexle_fn_est_dir wexle_est_dir_l_ssse3 = nullptr;
const wexle_fn_est_dir_ibdi wexle_est_dir_ibdi_ssse3 = nullptr;

void wexle_choose_est_dir_kernels(wexle_ppi*) {}
#endif
