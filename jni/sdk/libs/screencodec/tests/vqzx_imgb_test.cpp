// vqzx_imgb: layouts of every colour-space code, hooks, options, rebirth,
// reference counting and edge replication.
#include "vqzx_imgb.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "wexl.h"

namespace {

// One pair for each of the four plane slots; h applies to columns and v to rows.
const vqzx_imgb_pair kAlign16[4] = {{16, 16}, {16, 16}, {16, 16}, {16, 16}};
// Padding counts per side: 16 columns left and right, 16 rows above and below, so 32 more in each
// direction.
const vqzx_imgb_pair kPad16[4] = {{16, 16}, {16, 16}, {16, 16}, {16, 16}};

// Counting hooks with a secondary block, to see every allocation given back.
struct HookCounters {
  // Plain integers are enough even for the thread test, because there the last release, which
  // calls the free hook, happens after the threads are joined.
  int allocs = 0, frees = 0;
  bool fail = false;
  void* last_base = nullptr;
  void* last_secondary = nullptr;
};
// Global because the hooks receive no context argument; SetUp resets it so that counts do not
// carry over between tests.
HookCounters g_hooks;

void* CountingAlloc(int32_t size, void** secondary) {
  // A forced failure returns before counting, so allocs stays equal to the number of blocks really
  // handed out.
  if (g_hooks.fail) return nullptr;
  ++g_hooks.allocs;
  *secondary = std::malloc(size);
  return std::malloc(size);
}

void CountingFree(void* base, void* secondary) {
  ++g_hooks.frees;
  // The addresses are kept so that a test can compare them with those it saw in the buffer; they
  // must not be dereferenced afterwards.
  g_hooks.last_base = base;
  g_hooks.last_secondary = secondary;
  std::free(base);
  std::free(secondary);
}

class ImgbTest : public ::testing::Test {
 protected:
  void SetUp() override { g_hooks = HookCounters(); }
};

// Creates, checks that the planes follow each other inside the block, and
// that every plane byte (padding included) can be written.
void ExpectContiguousPlanes(const vqzx_imgb* b, int planes) {
  int64_t total = 0;
  for (int i = 0; i < 4; ++i) {
    if (i < planes) {
      ASSERT_NE(b->base[i], nullptr) << i;
      // Plane i begins right where the rows of the planes before it end, without a gap.
      EXPECT_EQ(b->base[i], b->base[0] + total) << i;
      // Overwrites the whole plane with 0x33, so a caller cannot expect earlier contents to
      // survive this check.
      std::memset(b->base[i], 0x33, static_cast<size_t>(b->stride[i]) * b->rows[i]);
      total += static_cast<int64_t>(b->stride[i]) * b->rows[i];
    } else {
      // Slots beyond the planes in use must be null and zero, so code that loops over all four can
      // tell them apart.
      EXPECT_EQ(b->base[i], nullptr) << i;
      EXPECT_EQ(b->plane[i], nullptr) << i;
      EXPECT_EQ(b->stride[i], 0) << i;
      EXPECT_EQ(b->rows[i], 0) << i;
    }
  }
  // Holds while the layout fills the block; after a rebirth to a smaller picture, size stays at
  // the full amount.
  EXPECT_EQ(b->size, total);
}

struct LayoutCase {
  int32_t cs, w, h;
  bool padded;
  int planes;
  int32_t stride[4], rows[4];
  int32_t aw, ah;
};

TEST_F(ImgbTest, LayoutOfEveryColourSpaceKind) {
  // Each dimension is aligned first, then padded on both sides. For code 13 at 20 x 10, 20 becomes
  // 32 and then 32 + 32 = 64, and 10 becomes 16 and then 48. Code 12 halves just the chroma width
  // and code 18 just its height. Packed strides are multiplied by the bytes per pixel last: code
  // 500 has (16 + 32) * 4 = 192. aw and ah are the aligned size without padding.
  const LayoutCase cases[] = {
      // 4:2:0 33 x 17, aligned, unpadded: chroma pictures 17 x 9 aligned to 32 x 16.
      {11, 33, 17, false, 3, {48, 32, 32, 0}, {32, 16, 16, 0}, 48, 32},
      // The codec's reference pictures.
      {13, 20, 10, true, 3, {64, 64, 64, 0}, {48, 48, 48, 0}, 32, 16},
      {43, 20, 10, true, 4, {64, 64, 64, 64}, {48, 48, 48, 48}, 32, 16},
      {10, 5, 5, false, 1, {16, 0, 0, 0}, {16, 0, 0, 0}, 16, 16},
      {12, 33, 17, false, 3, {48, 32, 32, 0}, {32, 32, 32, 0}, 48, 32},
      {18, 33, 17, false, 3, {48, 48, 48, 0}, {32, 16, 16, 0}, 48, 32},
      // Packed: 2, 4, 3 and 4 bytes per pixel; padding counts in pixels.
      {500, 10, 3, true, 1, {192, 0, 0, 0}, {48, 0, 0, 0}, 16, 16},
      {150, 10, 3, false, 1, {32, 0, 0, 0}, {16, 0, 0, 0}, 16, 16},
      {300, 10, 3, false, 1, {64, 0, 0, 0}, {16, 0, 0, 0}, 16, 16},
      {400, 10, 3, false, 1, {48, 0, 0, 0}, {16, 0, 0, 0}, 16, 16},
      {599, 17, 3, false, 1, {128, 0, 0, 0}, {16, 0, 0, 0}, 32, 16},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.cs);
    // Starts at a value other than 0, so the check below proves that success is written to the
    // status.
    int32_t st = 1;
    vqzx_imgb* b = vqzx_imgb_create(c.w, c.h, c.cs, 0, kAlign16, c.padded ? kPad16 : nullptr,
                                    nullptr, nullptr, &st);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(b->refs, 1);
    EXPECT_EQ(b->w, c.w);
    EXPECT_EQ(b->h, c.h);
    EXPECT_EQ(b->cs, c.cs);
    EXPECT_EQ(b->x, 0);
    EXPECT_EQ(b->y, 0);
    EXPECT_EQ(b->aw, c.aw);
    EXPECT_EQ(b->ah, c.ah);
    // The default allocation gives a first plane aligned to 32 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->base[0]) % 32, 0u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(b->stride[i], c.stride[i]) << i;
      EXPECT_EQ(b->rows[i], c.rows[i]) << i;
      // Without an allocation hook there is no secondary block, so these stay null even for planes
      // in use.
      EXPECT_EQ(b->plane2[i], nullptr);
      EXPECT_EQ(b->base2[i], nullptr);
    }
    ExpectContiguousPlanes(b, c.planes);
    b->release(b);
  }
}

TEST_F(ImgbTest, PaddedPlaneOffsets) {
  vqzx_imgb* b = vqzx_imgb_create(20, 10, 13, 0, kAlign16, kPad16, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  // plane points at the first picture sample: 16 rows of 64 bytes down and 16 columns in. Each
  // plane takes 64 * 48 = 3072 bytes, which gives the offsets and the total below.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b->plane[i], b->base[i] + 16 + 64 * 16) << i;
  EXPECT_EQ(b->base[1], b->base[0] + 3072);
  EXPECT_EQ(b->base[2], b->base[0] + 6144);
  EXPECT_EQ(b->size, 9216);
  b->release(b);

  b = vqzx_imgb_create(10, 1, 500, 0, kAlign16, kPad16, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  // Horizontal padding of a packed picture is counted in pixels: 16 pixels of 4 bytes are 64
  // bytes, behind 16 rows of 192.
  EXPECT_EQ(b->plane[0], b->base[0] + 64 + 16 * 192);
  b->release(b);
}

// Null for alignment and padding means none. Odd sizes round up for chroma, so 7 x 5 gives 4 x 3
// samples, 12 bytes for each of the two planes.
TEST_F(ImgbTest, WithoutAlignmentOrPaddingPlanesAreThePictureSize) {
  vqzx_imgb* b = vqzx_imgb_create(7, 5, 11, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->stride[0], 7);
  EXPECT_EQ(b->rows[0], 5);
  EXPECT_EQ(b->stride[1], 4);
  EXPECT_EQ(b->rows[1], 3);
  EXPECT_EQ(b->aw, 7);
  EXPECT_EQ(b->ah, 5);
  EXPECT_EQ(b->size, 35 + 12 + 12);
  EXPECT_EQ(b->plane[0], b->base[0]);
  b->release(b);
}

TEST_F(ImgbTest, RefusesUnsupportedCodesAndBadArguments) {
  struct Case {
    int32_t w, h, cs;
    const vqzx_imgb_pair* align;
    int32_t expect;
  };
  // Neither 12, which is not a power of two, nor 0 is accepted as an alignment, in either
  // direction.
  const vqzx_imgb_pair odd[4] = {{16, 12}, {16, 16}, {16, 16}, {16, 16}};
  const vqzx_imgb_pair zero[4] = {{0, 16}, {16, 16}, {16, 16}, {16, 16}};
  // The large cases pass the 32-bit limit in different ways: by aligning the width, by a plane of
  // 2^32 bytes, by a row of 536870912 * 4 = 2^31 bytes, and by the sum of four planes that would
  // each fit.
  const Case cases[] = {
      {8, 8, 19, kAlign16, WEXL_ERR_COLOUR_SPACE},
      {8, 8, 99, kAlign16, WEXL_ERR_COLOUR_SPACE},
      {8, 8, 600, kAlign16, WEXL_ERR_COLOUR_SPACE},
      {8, 8, -1, kAlign16, WEXL_ERR_COLOUR_SPACE},
      {8, 8, 0, kAlign16, WEXL_ERR_COLOUR_SPACE},
      {8, 8, 44, kAlign16, WEXL_ERR_COLOUR_SPACE},
      {8, 8, INT32_MIN, kAlign16, WEXL_ERR_COLOUR_SPACE},
      {0, 8, 13, kAlign16, WEXL_ERR_BAD_ARG},
      {8, -1, 13, kAlign16, WEXL_ERR_BAD_ARG},
      {8, 8, 13, odd, WEXL_ERR_BAD_ARG},
      {8, 8, 13, zero, WEXL_ERR_BAD_ARG},
      // Sizes too large for the record's 32-bit fields are refused, not wrapped.
      {INT32_MAX, 1, 13, kAlign16, WEXL_ERR_OUT_OF_MEMORY},
      {65536, 65536, 13, nullptr, WEXL_ERR_OUT_OF_MEMORY},
      {INT32_MAX / 4 + 1, 1, 500, nullptr, WEXL_ERR_OUT_OF_MEMORY},
      {30000, 30000, 43, kAlign16, WEXL_ERR_OUT_OF_MEMORY},
  };
  for (const Case& c : cases) {
    // Starts at 0, the success value, so a refusal that left the status alone would be noticed.
    int32_t st = 0;
    EXPECT_EQ(vqzx_imgb_create(c.w, c.h, c.cs, 1, c.align, kPad16, nullptr, nullptr, &st), nullptr)
        << c.w << "x" << c.h << " cs " << c.cs;
    EXPECT_EQ(st, c.expect) << c.w << "x" << c.h << " cs " << c.cs;
  }
  // The status pointer may be null.
  EXPECT_EQ(vqzx_imgb_create(8, 8, 19, 0, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ImgbTest, EverySupportedCodeIsCreatedReshapedAndReleased) {
  std::vector<int32_t> codes = {10, 11, 12, 13, 18, 43};
  // Steps of 7 sample the packed codes; the list below adds the values around the hundreds. A code
  // that occurs twice does no harm, as each entry makes its own buffer and is counted.
  for (int32_t cs = 100; cs <= 599; cs += 7) codes.push_back(cs);
  for (int32_t cs : {299, 300, 399, 400, 401, 499, 500, 501, 502, 503, 599}) codes.push_back(cs);
  for (int32_t cs : codes) {
    SCOPED_TRACE(cs);
    int32_t st = 1;
    vqzx_imgb* b =
        vqzx_imgb_create(37, 21, cs, 1, kAlign16, kPad16, CountingAlloc, CountingFree, &st);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(st, 0);
    // Code 43 has four planes, the other codes below 100 have three except 10, and 10 and the
    // packed codes have one.
    ExpectContiguousPlanes(b, cs == 43 ? 4 : (cs < 100 && cs != 10 ? 3 : 1));
    // 37 x 21 is aligned to 48 x 32 and 19 x 30 to 32 x 32, so the new shape fits in the block
    // already held.
    EXPECT_EQ(vqzx_imgb_rebirth(b, 19, 30, cs, 1, kAlign16, kPad16), 0);
    EXPECT_EQ(b->w, 19);
    EXPECT_EQ(b->h, 30);
    EXPECT_EQ(b->getref(b), 1);
    EXPECT_EQ(b->release(b), 0);
  }
  // One allocation per code, so the rebirth in the loop takes no memory of its own.
  EXPECT_EQ(g_hooks.allocs, static_cast<int>(codes.size()));
  EXPECT_EQ(g_hooks.frees, g_hooks.allocs);
}

TEST_F(ImgbTest, HooksAndSecondaryMemory) {
  int32_t st = 0;
  // An allocation hook needs its free hook; the pair is refused before the hook is called, as the
  // zero count below shows.
  EXPECT_EQ(vqzx_imgb_create(8, 8, 13, 0, kAlign16, nullptr, CountingAlloc, nullptr, &st), nullptr);
  EXPECT_EQ(st, WEXL_ERR_BAD_ARG);
  EXPECT_EQ(g_hooks.allocs, 0);

  g_hooks.fail = true;
  EXPECT_EQ(vqzx_imgb_create(8, 8, 13, 0, kAlign16, nullptr, CountingAlloc, CountingFree, &st),
            nullptr);
  // A hook that returns null has its own status, distinct from the one for sizes that are too
  // large.
  EXPECT_EQ(st, WEXL_ERR_IMAGE_BUFFER);
  g_hooks.fail = false;

  // A free hook given alone is ignored (the defaults are used).
  vqzx_imgb* d = vqzx_imgb_create(8, 8, 13, 0, kAlign16, nullptr, nullptr, CountingFree, &st);
  ASSERT_NE(d, nullptr);
  d->release(d);
  EXPECT_EQ(g_hooks.frees, 0);

  vqzx_imgb* b =
      vqzx_imgb_create(20, 10, 13, 0, kAlign16, kPad16, CountingAlloc, CountingFree, &st);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(b->base2[i], nullptr);
    // The secondary block mirrors the first: planes start at the same offsets in it, and the
    // picture begins at the same distance into each plane.
    EXPECT_EQ(static_cast<uint8_t*>(b->base2[i]) - static_cast<uint8_t*>(b->base2[0]),
              b->base[i] - b->base[0]);
    EXPECT_EQ(static_cast<uint8_t*>(b->plane2[i]) - static_cast<uint8_t*>(b->base2[i]),
              b->plane[i] - b->base[i]);
  }
  EXPECT_EQ(b->base2[3], nullptr);
  // Both addresses are saved first because the record must not be read after its last release.
  void* base = b->base[0];
  void* secondary = b->base2[0];
  b->release(b);
  EXPECT_EQ(g_hooks.frees, 1);
  EXPECT_EQ(g_hooks.last_base, base);
  EXPECT_EQ(g_hooks.last_secondary, secondary);
}

TEST_F(ImgbTest, ReferenceCountingFreesOnTheLastRelease) {
  vqzx_imgb* b =
      vqzx_imgb_create(8, 8, 13, 0, kAlign16, nullptr, CountingAlloc, CountingFree, nullptr);
  ASSERT_NE(b, nullptr);
  // addref and release return a status, where 0 is success; the count itself comes from getref.
  EXPECT_EQ(b->addref(b), 0);
  EXPECT_EQ(b->getref(b), 2);
  EXPECT_EQ(b->release(b), 0);
  EXPECT_EQ(g_hooks.frees, 0);
  EXPECT_EQ(b->getref(b), 1);
  // The null checks have to come before the last release, since the function pointers are read
  // from b itself.
  EXPECT_EQ(b->addref(nullptr), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(b->getref(nullptr), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(b->release(nullptr), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(b->release(b), 0);
  EXPECT_EQ(g_hooks.frees, 1);
}

TEST_F(ImgbTest, ConcurrentReferencesFreeExactlyOnce) {
  vqzx_imgb* b =
      vqzx_imgb_create(8, 8, 13, 0, kAlign16, nullptr, CountingAlloc, CountingFree, nullptr);
  ASSERT_NE(b, nullptr);
  // Each thread's reference is taken here, before any thread starts, which makes five with the
  // creator's. A thread therefore never depends on a reference that another one may drop.
  for (int i = 0; i < 4; ++i) b->addref(b);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([b] {
      for (int i = 0; i < 1000; ++i) {
        b->addref(b);
        b->base[0][0] = static_cast<uint8_t>(i);
        b->release(b);
      }
      // Gives back the reference taken for this thread before it was started.
      b->release(b);
    });
  for (auto& t : threads) t.join();
  // The creator's reference is still held, so nothing may have been freed, however the threads
  // interleaved.
  EXPECT_EQ(g_hooks.frees, 0);
  EXPECT_EQ(b->getref(b), 1);
  b->release(b);
  EXPECT_EQ(g_hooks.frees, 1);
}

TEST_F(ImgbTest, ClearMarginOptionLeavesPictureAndPadding) {
  const vqzx_imgb_pair pad4[4] = {{4, 4}, {4, 4}, {4, 4}, {4, 4}};
  // Fill fresh memory with a marker so cleared bytes show.
  auto alloc = [](int32_t size, void** secondary) -> void* {
    *secondary = nullptr;
    void* p = std::malloc(size);
    std::memset(p, 0xAB, size);
    return p;
  };
  auto free_fn = [](void* base, void*) { std::free(base); };
  vqzx_imgb* b = vqzx_imgb_create(10, 10, 10, 1, kAlign16, pad4, alloc, free_fn, nullptr);
  ASSERT_NE(b, nullptr);
  // 10 is aligned to 16, and 4 on each side makes 24.
  ASSERT_EQ(b->stride[0], 24);
  ASSERT_EQ(b->rows[0], 24);
  // From -4 to 19 in both directions covers the whole 24 x 24 plane, padding included.
  for (int y = -4; y < 20; ++y)
    for (int x = -4; x < 20; ++x) {
      uint8_t v = b->plane[0][y * 24 + x];
      // The margin is the part of the aligned 16 x 16 area outside the 10 x 10 picture. Column 12
      // of row 3 is cleared; columns -1 and 17 are padding and keep the marker.
      bool margin = x >= 0 && x < 16 && y >= 0 && y < 16 && (x >= 10 || y >= 10);
      ASSERT_EQ(v, margin ? 0 : 0xAB) << x << "," << y;
    }
  // Packed: the margin is (aw - w) pixels of b bytes.
  vqzx_imgb* p = vqzx_imgb_create(10, 2, 401, 1, kAlign16, nullptr, alloc, free_fn, nullptr);
  ASSERT_NE(p, nullptr);
  // 16 aligned pixels of 3 bytes. The picture takes the first 30 bytes of its two rows, and the
  // rest of the 48 x 16 area is margin.
  ASSERT_EQ(p->stride[0], 48);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x)
      ASSERT_EQ(p->plane[0][y * 48 + x], (y >= 2 || x >= 30) ? 0 : 0xAB) << x << "," << y;
  b->release(b);
  p->release(p);
}

TEST_F(ImgbTest, OptionRefusesBadCodesAndSizes) {
  vqzx_imgb* b = vqzx_imgb_create(10, 10, 10, 0, kAlign16, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  int32_t w[1] = {10}, h[1] = {10}, aw[1] = {16}, ah[1] = {16}, bps[1] = {1};
  EXPECT_EQ(vqzx_imgb_option(b, 1, 1, w, h, aw, ah, bps), 0);
  // One more than the 16 columns and 16 rows the plane has, so clearing up to there would leave
  // it.
  int32_t too_wide[1] = {17}, too_tall[1] = {17};
  EXPECT_EQ(vqzx_imgb_option(b, 1, 1, w, h, too_wide, ah, bps), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(vqzx_imgb_option(b, 1, 1, w, h, aw, too_tall, bps), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(vqzx_imgb_option(b, 1, 5, w, h, aw, ah, bps), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(vqzx_imgb_option(nullptr, 1, 1, w, h, aw, ah, bps), WEXL_ERR_BAD_ARG);
  // The code is changed in the record directly, since create would refuse 600, and is put back
  // before the release.
  b->cs = 600;
  EXPECT_EQ(vqzx_imgb_option(b, 1, 1, w, h, aw, ah, bps), WEXL_ERR_COLOUR_SPACE);
  b->cs = 10;
  b->release(b);
}

TEST_F(ImgbTest, RebirthWithinTheMemoryAndRefusalBeyondIt) {
  vqzx_imgb* b =
      vqzx_imgb_create(64, 64, 43, 1, kAlign16, kPad16, CountingAlloc, CountingFree, nullptr);
  ASSERT_NE(b, nullptr);
  // 64 + 32 = 96 in both directions, four times, makes 36864 bytes. This is the room each later
  // rebirth has to fit in.
  const int32_t size = b->size;
  uint8_t* base = b->base[0];
  // Set to values other than zero to show that a rebirth resets the position.
  b->x = 3;
  b->y = 4;
  b->addref(b);

  // Smaller, another code: laid out from the same base; size, count stay.
  EXPECT_EQ(vqzx_imgb_rebirth(b, 20, 10, 13, 1, kAlign16, kPad16), 0);
  // size stays the capacity of the block although the new layout needs just 9216 bytes; otherwise
  // the buffer could not grow back later.
  EXPECT_EQ(b->size, size);
  EXPECT_EQ(b->getref(b), 2);
  EXPECT_EQ(b->cs, 13);
  EXPECT_EQ(b->x, 0);
  EXPECT_EQ(b->y, 0);
  EXPECT_EQ(b->base[0], base);
  EXPECT_EQ(b->base[1], base + 3072);
  EXPECT_EQ(b->base[3], nullptr);
  EXPECT_EQ(b->plane[0], base + 16 + 64 * 16);
  EXPECT_NE(b->base2[0], nullptr);

  // Larger: refused, buffer unchanged.
  vqzx_imgb before = *b;
  // Width 65 is aligned to 80, so each plane needs 112 * 96 bytes, 43008 in all, more than the
  // block holds.
  EXPECT_EQ(vqzx_imgb_rebirth(b, 65, 64, 43, 1, kAlign16, kPad16), WEXL_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(vqzx_imgb_rebirth(b, 8, 8, 19, 1, kAlign16, kPad16), WEXL_ERR_COLOUR_SPACE);
  EXPECT_EQ(vqzx_imgb_rebirth(b, 0, 8, 13, 1, kAlign16, kPad16), WEXL_ERR_BAD_ARG);
  // The whole record is compared, so a refused rebirth must make all its checks before it changes
  // a field.
  EXPECT_EQ(std::memcmp(&before, b, sizeof(before)), 0);
  EXPECT_EQ(vqzx_imgb_rebirth(nullptr, 8, 8, 13, 1, kAlign16, kPad16), WEXL_ERR_BAD_ARG);

  // Back to the full layout.
  EXPECT_EQ(vqzx_imgb_rebirth(b, 64, 64, 43, 1, kAlign16, kPad16), 0);
  ExpectContiguousPlanes(b, 4);
  // Two releases, one for the creation and one for the addref; the rebirths left the count alone.
  b->release(b);
  b->release(b);
  EXPECT_EQ(g_hooks.frees, 1);
}

TEST_F(ImgbTest, ExpandReplicatesEdgesOfEveryPlane) {
  // The padding differs between directions and between planes, so swapping h and v or using the
  // wrong plane's pair would show.
  const vqzx_imgb_pair pad[4] = {{3, 8}, {2, 5}, {2, 5}, {0, 0}};
  for (int32_t cs : {10, 11, 12, 13, 18}) {
    SCOPED_TRACE(cs);
    vqzx_imgb* b = vqzx_imgb_create(13, 7, cs, 0, kAlign16, pad, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    int planes = cs == 10 ? 1 : 3;
    for (int i = 0; i < planes; ++i) {
      // Zero marks bytes that were not filled. The pattern stays between 1 and 121, so no valid
      // sample looks the same.
      std::memset(b->base[i], 0, static_cast<size_t>(b->stride[i]) * b->rows[i]);
      int ph = pad[i].h, pv = pad[i].v;
      // Taking the padding off the record's stride and rows leaves the aligned area. Its border is
      // what gets replicated: the luma plane here has 16 x 16 samples, not 13 x 7.
      int aw = b->stride[i] - 2 * ph, ah = b->rows[i] - 2 * pv;
      for (int y = 0; y < ah; ++y)
        for (int x = 0; x < aw; ++x) b->plane[i][y * b->stride[i] + x] = uint8_t(1 + x + 7 * y);
    }
    ASSERT_EQ(vqzx_imgb_expand(b, pad), 0);
    for (int i = 0; i < planes; ++i) {
      int ph = pad[i].h, pv = pad[i].v, s = b->stride[i];
      int aw = s - 2 * ph, ah = b->rows[i] - 2 * pv;
      for (int y = -pv; y < ah + pv; ++y)
        for (int x = -ph; x < aw + ph; ++x) {
          // Clamps to the nearest sample inside: with aw = 16, x = -3 takes column 0 and x = 18
          // takes column 15. Corners clamp both ways and so take the corner sample.
          int cx = x < 0 ? 0 : (x >= aw ? aw - 1 : x);
          int cy = y < 0 ? 0 : (y >= ah ? ah - 1 : y);
          ASSERT_EQ(b->plane[i][y * s + x], uint8_t(1 + cx + 7 * cy))
              << "plane " << i << " at " << x << "," << y;
        }
    }
    b->release(b);
  }
}

TEST_F(ImgbTest, ExpandRefusesOtherCodesAndMismatchedPadding) {
  for (int32_t cs : {43, 400, 500}) {
    vqzx_imgb* b = vqzx_imgb_create(8, 8, cs, 0, kAlign16, kPad16, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    // A copy of the whole block, padding included, to show that a refused call writes nothing.
    std::vector<uint8_t> before(b->base[0], b->base[0] + b->size);
    EXPECT_EQ(vqzx_imgb_expand(b, kPad16), WEXL_ERR_UNSUPPORTED) << cs;
    EXPECT_EQ(std::memcmp(before.data(), b->base[0], b->size), 0);
    b->release(b);
  }
  vqzx_imgb* b = vqzx_imgb_create(8, 8, 13, 0, kAlign16, kPad16, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  // 40 rows above and 40 below would need 80, but the plane has just 16 + 32 = 48, so this padding
  // cannot be the one the buffer was made with.
  const vqzx_imgb_pair wrong[4] = {{16, 40}, {16, 16}, {16, 16}, {16, 16}};
  EXPECT_EQ(vqzx_imgb_expand(b, wrong), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(vqzx_imgb_expand(nullptr, kPad16), WEXL_ERR_BAD_ARG);
  b->release(b);
}

}  // namespace
