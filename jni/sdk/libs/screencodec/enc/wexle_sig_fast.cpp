/*
 * Computes block signatures with the SSE4.2 CRC-32C instruction and installs these kernels over
 * the plain ones when the processor has it. Each kernel first compares the table pointer and hands
 * any table but wexl_tbl_hash to its plain counterpart. Builds for other processors get a table of
 * nulls, which leaves the caller's kernels in place.
 */
#include "enc/wexle_sig_fast.h"

#include <cstring>

#include "common/wexl_cpu.h"
#include "enc/wexle_analysis.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

// `words` 8-byte words through the register, then its complement, as
// crc32c_update does with the codec's table.
__attribute__((target("sse4.2"))) inline uint32_t update(uint32_t reg, const uint8_t* data,
                                                         int32_t words) {
#if defined(__x86_64__)
  uint64_t r = reg;
  for (int32_t i = 0; i < words; ++i, data += 8) {
    uint64_t v;
    std::memcpy(&v, data, 8);
    r = _mm_crc32_u64(r, v);
  }
  return ~static_cast<uint32_t>(r);
#else
  for (int32_t i = 0; i < 2 * words; ++i, data += 4) {
    uint32_t v;
    std::memcpy(&v, data, 4);
    reg = _mm_crc32_u32(reg, v);
  }
  return ~reg;
#endif
}

__attribute__((target("sse4.2"))) uint32_t crc_row(const uint8_t* r0, const uint8_t* r1,
                                                   const uint8_t* r2, const uint32_t* tables) {
  if (tables != wexl_tbl_hash) return get_crc_row(r0, r1, r2, tables);
  // The innermost call runs first, and its complemented result seeds the next row, so the value
  // differs from one CRC over the same 48 bytes in a run.
  return update(update(update(0xFFFFFFFFu, r0, 2), r1, 2), r2, 2);
}

__attribute__((target("sse4.2"))) uint32_t crc_cb(const uint8_t* p0, const uint8_t* p1,
                                                  const uint8_t* p2, const uint32_t* tables) {
  if (tables != wexl_tbl_hash) return get_crc(p0, p1, p2, tables);
  return update(update(update(0xFFFFFFFFu, p0, 32), p1, 32), p2, 32);
}

__attribute__((target("sse4.2"))) uint32_t crc_row_alpha(const uint8_t* row,
                                                         const uint32_t* tables) {
  if (tables != wexl_tbl_hash) return get_crc_row_alpha(row, tables);
  return update(0xFFFFFFFFu, row, 2);
}

__attribute__((target("sse4.2"))) uint32_t crc_alpha(const uint8_t* plane, const uint32_t* tables) {
  if (tables != wexl_tbl_hash) return get_crc_alpha(plane, tables);
  // The start value here has only its low 16 bits set, unlike the other three kernels; changing it
  // would change every alpha signature.
  return update(0x0000FFFFu, plane, 32);
}

}  // namespace

// The first two fields share one type, so swapping them would still compile.
const wexle_sig_kernels wexle_sig_sse42 = {crc_row, crc_cb, crc_row_alpha, crc_alpha};
#else
const wexle_sig_kernels wexle_sig_sse42 = {nullptr, nullptr, nullptr, nullptr};
#endif

void wexle_choose_sig_kernels(wexle_ppi* t) {
  if (wexle_sig_sse42.get_crc == nullptr || (wexl_cpu_features() & WEXL_CPU_SSE42) == 0) return;
  t->get_crc_row = wexle_sig_sse42.get_crc_row;
  t->get_crc = wexle_sig_sse42.get_crc;
  t->get_crc_row_alpha = wexle_sig_sse42.get_crc_row_alpha;
  t->get_crc_alpha = wexle_sig_sse42.get_crc_alpha;
}
