// Drives the engine's out-of-memory paths: while a FailingAllocations is alive,
// the non-throwing allocations of this test executable (the only form the engine
// uses) fail after a given number of successes. Include it from exactly one source
// file of a test executable: it replaces the global non-throwing operator new.
#pragma once

#include <cstddef>
#include <new>

namespace zent_test {

// Successful non-throwing allocations left before they start to fail; -1: never.
inline int g_nothrowAllocationsLeft = -1;

class FailingAllocations {
 public:
  explicit FailingAllocations(int successesFirst = 0) { g_nothrowAllocationsLeft = successesFirst; }
  ~FailingAllocations() { g_nothrowAllocationsLeft = -1; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

inline bool NothrowAllocationFails() {
  if (g_nothrowAllocationsLeft < 0) return false;
  if (g_nothrowAllocationsLeft == 0) return true;
  --g_nothrowAllocationsLeft;
  return false;
}

}  // namespace zent_test

// Through the throwing form, so that the ordinary operator delete (and a
// sanitizer's bookkeeping) matches every allocation.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (zent_test::NothrowAllocationFails()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (zent_test::NothrowAllocationFails()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
