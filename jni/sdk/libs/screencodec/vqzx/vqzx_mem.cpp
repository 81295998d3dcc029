#include "vqzx/vqzx_mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kAlign = 32;
// Room for the stored system pointer plus the worst-case rounding.
constexpr size_t kSlack = sizeof(void*) + kAlign - 1;

}  // namespace

void* vqzx_malloc_align32(size_t n) {
  if (n > SIZE_MAX - kSlack) return nullptr;
  void* raw = std::malloc(n + kSlack);
  if (raw == nullptr) return nullptr;
  uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  uintptr_t aligned = (first + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1);
  void* user = reinterpret_cast<void*>(aligned);
  std::memcpy(static_cast<char*>(user) - sizeof(void*), &raw, sizeof(void*));
  return user;
}

void vqzx_mfree_align32(void* p) {
  if (p == nullptr) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

void* vqzx_malloc_fast_align32(size_t n) { return vqzx_malloc_align32(n); }

void vqzx_mfree_fast_align32(void* p) { vqzx_mfree_align32(p); }

void vqzx_blk_mcpy(void* dst, const void* src, int dst_stride, int src_stride, int width,
                   int rows) {
  if (rows <= 0 || width <= 0) return;
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  for (int y = 0; y < rows; ++y) {
    std::memmove(d, s, static_cast<size_t>(width));
    d += dst_stride;
    s += src_stride;
  }
}

void vqzx_mset_x128(void* dst, uint32_t pattern, int n) {
  if (n <= 0) return;
  uint8_t bytes[4];
  std::memcpy(bytes, &pattern, sizeof(bytes));
  auto* d = static_cast<uint8_t*>(dst);
  for (int i = 0; i < n; ++i) d[i] = bytes[i & 3];
}

void vqzx_mset_x64(void* dst, int value, int n) {
  if (n <= 0) return;
  std::memset(dst, value & 0xFF, static_cast<size_t>(n));
}

void vqzx_mset_x64a(void* dst, int value, int n) {
  if (n <= 0) return;
  std::memset(dst, value & 0xFF, static_cast<size_t>(n));
}

const char* vqzx_version() {
  static char text[32];
  static const bool filled = [] {
    std::snprintf(text, sizeof(text), "%s %s\n", __DATE__, __TIME__);
    return true;
  }();
  (void)filled;
  return text;
}
