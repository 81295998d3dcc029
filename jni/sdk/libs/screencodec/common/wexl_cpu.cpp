/*
 * Probes the processor once, through a function-local static, and masks that result with an
 * adjustable limit on each query.
 */
#include "common/wexl_cpu.h"

#include <atomic>

namespace {

uint32_t Detect() {
  uint32_t f = 0;
#if defined(__x86_64__) || defined(__i386__)
  // Needed in case the probe runs before static constructors.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) f |= WEXL_CPU_SSE2;
  if (__builtin_cpu_supports("ssse3")) f |= WEXL_CPU_SSSE3;
  if (__builtin_cpu_supports("sse4.2")) f |= WEXL_CPU_SSE42;
#endif
  return f;
}

std::atomic<uint32_t> g_limit{~0u};

}  // namespace

uint32_t wexl_cpu_features() {
  static const uint32_t detected = Detect();
  return detected & g_limit.load(std::memory_order_relaxed);
}

uint32_t wexl_cpu_limit(uint32_t allowed) { return g_limit.exchange(allowed); }
