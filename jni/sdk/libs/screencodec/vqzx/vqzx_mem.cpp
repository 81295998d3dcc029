#include "vqzx/vqzx_mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kAlign = 32;

// Picture planes are this large or larger. A handle lives for one picture,
// so its planes are fresh memory every time, and faulting them in 4 KiB at a
// time costs as much as coding a screenful of text. Where the system offers
// huge pages on request, such a block starts on a huge-page boundary (the
// skipped head is address space only, never touched but for the stored
// pointer) and asks for them; nothing else changes if the request is refused.
constexpr size_t kHugeHintBytes = size_t{4} << 20;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr size_t kHuge = size_t{2} << 20;
#else
constexpr size_t kHuge = 0;
#endif

}  // namespace

void* vqzx_malloc_align32(size_t n) {
  const bool huge = kHuge != 0 && n >= kHugeHintBytes;
  const size_t align = huge ? kHuge : kAlign;
  const size_t slack = sizeof(void*) + align - 1;
  if (n > SIZE_MAX - slack) return nullptr;
  void* raw = std::malloc(n + slack);
  if (raw == nullptr) return nullptr;
  uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  uintptr_t aligned = (first + align - 1) & ~static_cast<uintptr_t>(align - 1);
  void* user = reinterpret_cast<void*>(aligned);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (huge) madvise(user, n & ~(kHuge - 1), MADV_HUGEPAGE);
#endif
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
