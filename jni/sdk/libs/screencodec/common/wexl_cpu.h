// What the processor offers beyond the plain instruction set, asked once per
// process, so the operation tables can take a kernel's fast variant where it
// runs. The fast variants give the very bits of the plain kernels.
#ifndef SCREENCODEC_COMMON_WEXL_CPU_H_
#define SCREENCODEC_COMMON_WEXL_CPU_H_

#include <cstdint>

#define WEXL_CPU_SSSE3 0x1u
#define WEXL_CPU_SSE2 0x4u
#define WEXL_CPU_SSE42 0x2u

// The features above that this processor has and the limit lets through
// (none off x86).
uint32_t wexl_cpu_features();

// Test hook: only features in `allowed` are reported from now on (all by
// default), so tests can make handles take the plain kernels. Returns the
// previous limit. Handles made before keep their tables.
uint32_t wexl_cpu_limit(uint32_t allowed);

#endif  // SCREENCODEC_COMMON_WEXL_CPU_H_
