/*
 * Each call wraps the caller's plain int32_t in a temporary std::atomic_ref; fetch_add and
 * fetch_sub return the old value, hence the adjustment by one.
 */
#include "vqzx/vqzx_atomic.h"

#include <atomic>

int32_t vqzx_atomic_inc(int32_t* counter) {
  return std::atomic_ref<int32_t>(*counter).fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t vqzx_atomic_dec(int32_t* counter) {
  return std::atomic_ref<int32_t>(*counter).fetch_sub(1, std::memory_order_acq_rel) - 1;
}

int32_t vqzx_atomic_get(const int32_t* counter) {
  return std::atomic_ref<int32_t>(*const_cast<int32_t*>(counter)).load(std::memory_order_acquire);
}
