// Atomic counters of the vqzx support library.
//
// The decoder's workers claim slices by incrementing a shared counter, and
// image buffers count their references with these. Each update is one atomic
// read-modify-write with acquire-release ordering, so that the thread whose
// decrement reaches zero sees every write the other holders made before they
// dropped their references.
#ifndef SCREENCODEC_VQZX_VQZX_ATOMIC_H_
#define SCREENCODEC_VQZX_VQZX_ATOMIC_H_

#include <cstdint>

// Adds 1 to *counter and returns the new value.
int32_t vqzx_atomic_inc(int32_t* counter);

// Subtracts 1 from *counter and returns the new value.
int32_t vqzx_atomic_dec(int32_t* counter);

// Reads *counter atomically (acquire).
int32_t vqzx_atomic_get(const int32_t* counter);

#endif  // SCREENCODEC_VQZX_VQZX_ATOMIC_H_
