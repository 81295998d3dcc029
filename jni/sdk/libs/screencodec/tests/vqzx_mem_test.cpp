// Aligned allocation, fills, block copies, atomic counters and the version
// text of the vqzx support library.
#include "vqzx/vqzx_mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "vqzx/vqzx_atomic.h"

namespace {

TEST(VqzxAlign32, ReturnsAlignedWritableMemoryForManySizes) {
  for (size_t n :
       {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{4095}, size_t{100000},
        (size_t{5} << 20) + 3}) {
    // The sixteen blocks of a size stay live together, so the allocator must hand out different
    // addresses. One result aligned by luck is possible, sixteen in a row are not likely.
    std::vector<void*> blocks;
    for (int i = 0; i < 16; ++i) {
      void* p = vqzx_malloc_align32(n);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << n;
      std::memset(p, 0x5A, n);  // the sanitizer build checks the bounds
      blocks.push_back(p);
    }
    for (void* p : blocks) vqzx_mfree_align32(p);
  }
}

// The word just below the aligned address must hold the address of the raw allocation, which is
// what a release needs to get back.
TEST(VqzxAlign32, KeepsAWholePointerBeforeTheBlock) {
  void* p = vqzx_malloc_align32(64);
  ASSERT_NE(p, nullptr);
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
  ptrdiff_t gap = static_cast<char*>(p) - static_cast<char*>(raw);
  // The gap must leave room for the stored pointer and add less than 32 bytes of rounding. With
  // 8-byte pointers it runs from 8 to 39: a raw address ending in 0x10 becomes 0x18 after the
  // pointer, rounds up to 0x20 and gives 16.
  EXPECT_GE(gap, static_cast<ptrdiff_t>(sizeof(void*)));
  EXPECT_LT(gap, static_cast<ptrdiff_t>(sizeof(void*) + 32));
  vqzx_mfree_align32(p);
}

// Pointer room plus rounding is up to 39 bytes with 8-byte pointers. Added to SIZE_MAX - 8 that
// wraps to 30, so an unchecked sum would yield a tiny block for a huge request.
TEST(VqzxAlign32, RefusesSizesThatCannotBePadded) {
  EXPECT_EQ(vqzx_malloc_align32(SIZE_MAX), nullptr);
  EXPECT_EQ(vqzx_malloc_align32(SIZE_MAX - 8), nullptr);
}

TEST(VqzxAlign32, FreeOfNullAndFastPair) {
  vqzx_mfree_align32(nullptr);
  vqzx_mfree_fast_align32(nullptr);
  void* p = vqzx_malloc_fast_align32(300);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
  vqzx_mfree_fast_align32(p);
}

// Each fill must write exactly the bytes asked for and nothing after them.
struct FillCase {
  const char* name;
  void (*fill)(void*, int);
  int n;
  uint8_t expect;
};

// Four equal pattern bytes let one expected byte serve for lengths that are no multiple of four,
// such as 1.
void FillX128(void* d, int n) { vqzx_mset_x128(d, 0x77777777u, n); }
void FillX64(void* d, int n) { vqzx_mset_x64(d, 0x77, n); }
void FillX64a(void* d, int n) { vqzx_mset_x64a(d, 0x177, n); }  // only the low byte counts

TEST(VqzxFill, WritesExactlyTheRequestedBytes) {
  const FillCase cases[] = {
      {"x128 200", FillX128, 200, 0x77}, {"x128 256", FillX128, 256, 0x77},
      {"x128 512", FillX128, 512, 0x77}, {"x128 1", FillX128, 1, 0x77},
      {"x64 256", FillX64, 256, 0x77},   {"x64 128", FillX64, 128, 0x77},
      {"x64a 100", FillX64a, 100, 0x77}, {"x64a 64", FillX64a, 64, 0x77},
      {"x64a 1", FillX64a, 1, 0x77},     {"x64a 0", FillX64a, 0, 0x77},
  };
  for (const FillCase& c : cases) {
    // The 600 spare bytes catch a fill that rounds its length up to a block: the overrun lands
    // inside the buffer and replaces 0xEE.
    std::vector<uint8_t> buf(c.n + 600, 0xEE);
    c.fill(buf.data(), c.n);
    for (int i = 0; i < c.n; ++i) ASSERT_EQ(buf[i], c.expect) << c.name << " at " << i;
    for (size_t i = c.n; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << c.name << " past " << i;
  }
}

TEST(VqzxFill, X128RepeatsThePatternInMemoryOrder) {
  uint8_t buf[256];
  vqzx_mset_x128(buf, 0x04030201u, 256);
  // Copying the integer's bytes yields the host's own byte order, so the expectation does not
  // assume little-endian.
  uint8_t expect[4];
  uint32_t pattern = 0x04030201u;
  std::memcpy(expect, &pattern, 4);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(buf[i], expect[i & 3]) << i;
}

TEST(VqzxBlockCopy, CopiesRowsWithStridesAndNothingForNoRows) {
  uint8_t src[4 * 10];
  for (int i = 0; i < 40; ++i) src[i] = static_cast<uint8_t>(i);
  uint8_t dst[3 * 7];
  std::memset(dst, 0xEE, sizeof(dst));
  // Strides are 7 for the destination and 10 for the source, with a width of 5. Columns 5 and 6 of
  // each output row therefore keep 0xEE, and dst[1 * 7 + 2] must be src[12].
  vqzx_blk_mcpy(dst, src, 7, 10, 5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(dst[y * 7 + x], x < 5 ? src[y * 10 + x] : 0xEE) << y << "," << x;
  std::memset(dst, 0xEE, sizeof(dst));
  vqzx_blk_mcpy(dst, src, 7, 10, 5, 0);
  vqzx_blk_mcpy(dst, src, 7, 10, 5, -3);
  for (uint8_t b : dst) EXPECT_EQ(b, 0xEE);
}

TEST(VqzxAtomic, ReturnsTheNewValue) {
  int32_t c = 0;
  EXPECT_EQ(vqzx_atomic_inc(&c), 1);
  EXPECT_EQ(vqzx_atomic_inc(&c), 2);
  EXPECT_EQ(vqzx_atomic_dec(&c), 1);
  EXPECT_EQ(vqzx_atomic_dec(&c), 0);
  EXPECT_EQ(vqzx_atomic_dec(&c), -1);
  EXPECT_EQ(vqzx_atomic_get(&c), -1);
}

TEST(VqzxAtomic, ConcurrentIncrementsAreNotLostAndHandOutDistinctValues) {
  int32_t c = 0;
  std::vector<int32_t> seen[2];
  // Each thread appends to its own vector, which leaves the counter as the only shared data.
  auto work = [&c](std::vector<int32_t>* out) {
    for (int i = 0; i < 1000; ++i) out->push_back(vqzx_atomic_inc(&c));
  };
  std::thread t0(work, &seen[0]);
  std::thread t1(work, &seen[1]);
  t0.join();
  t1.join();
  EXPECT_EQ(c, 2000);
  // Slot 0 stays unused because the first increment returns 1. With 2000 results inside 1 to 2000
  // and no repeat, every value was handed out once.
  std::vector<bool> hit(2001, false);
  for (const auto& s : seen)
    for (int32_t v : s) {
      ASSERT_GE(v, 1);
      ASSERT_LE(v, 2000);
      EXPECT_FALSE(hit[v]) << v;
      hit[v] = true;
    }
}

TEST(VqzxVersion, IsBuildDateAndTimeInOneStaticBuffer) {
  const char* v = vqzx_version();
  // Comparing two char pointers here compares addresses, not text, which is what proves that both
  // calls return the same buffer.
  EXPECT_EQ(v, vqzx_version());
  char month[4];
  int day = 0, year = 0, hh = 0, mm = 0, ss = 0;
  ASSERT_EQ(std::sscanf(v, "%3s %d %d %d:%d:%d", month, &day, &year, &hh, &mm, &ss), 6) << v;
  // The scan above has to succeed first: it proves the text is not empty, so the length minus one
  // cannot underflow.
  EXPECT_STREQ(v + std::strlen(v) - 1, "\n");
  EXPECT_GE(year, 2000);
}

}  // namespace
