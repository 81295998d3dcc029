// The picture manager's per-CB reference maps.
#include "common/wexl_picman.h"

#include <gtest/gtest.h>

#include <cstring>

#include "wexl.h"

namespace {

// 100x50 in blocks of 16 rounds up to 7x4, the counts the tests pass to init, so a map has 28
// entries.
wexl_sqh Sqh(uint8_t num_ref, uint8_t cs_idx, uint8_t intra_only) {
  wexl_sqh s{};
  s.w = 100;
  s.h = 50;
  s.slice_rows = 1;
  s.num_ref = num_ref;
  s.cs_idx = cs_idx;
  s.intra_only = intra_only;
  return s;
}

// ASSERT inside a helper leaves the helper but not the calling test, so the null check here
// protects this loop alone.
void ExpectFilled(const uint8_t* map, size_t n, uint8_t v) {
  ASSERT_NE(map, nullptr);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(map[i], v) << i;
}

TEST(WexlPicman, AllocatesTheListsTheStreamUses) {
  struct Case {
    uint8_t refs, cs_idx;
    int colour_maps;
    bool alpha;
  };
  // The number of maps follows num_ref up to a limit of five, so 9 references give 5. Indices 1, 5
  // and 7 bring alpha maps as well, 0 and 3 do not.
  const Case cases[] = {{0, 0, 0, false}, {3, 5, 3, true},  {5, 1, 5, true},
                        {2, 0, 2, false}, {9, 3, 5, false}, {1, 7, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.refs) << " refs, cs index " << int(c.cs_idx));
    wexl_picman pm{};
    wexl_sqh s = Sqh(c.refs, c.cs_idx, 0);
    ASSERT_EQ(wexl_picman_init(&pm, 7, 4, &s), 0);
    for (int j = 0; j < WEXL_PICMAN_LISTS; ++j) {
      if (j < c.colour_maps) {
        // Map j starts out holding j in each entry, so a wrong list or a missing fill shows up as
        // a wrong value.
        ExpectFilled(pm.list[j], 28, static_cast<uint8_t>(j));
      } else {
        EXPECT_EQ(pm.list[j], nullptr) << j;
      }
      if (c.alpha && j < c.colour_maps) {
        ExpectFilled(pm.list_a[j], 28, static_cast<uint8_t>(j));
      } else {
        EXPECT_EQ(pm.list_a[j], nullptr) << j;
      }
    }
    // The count map exists even with no references, when all the lists are null.
    ExpectFilled(pm.count, 28, 0);

    // A second init reuses the maps and resets their contents.
    uint8_t* count = pm.count;
    // 4 and 3 differ from the 0 that init writes to both maps, so leftovers from the first use
    // would be seen.
    std::memset(count, 4, 28);
    if (pm.list[0] != nullptr) std::memset(pm.list[0], 3, 28);
    ASSERT_EQ(wexl_picman_init(&pm, 7, 4, &s), 0);
    EXPECT_EQ(pm.count, count);
    ExpectFilled(pm.count, 28, 0);
    if (pm.list[0] != nullptr) ExpectFilled(pm.list[0], 28, 0);
    wexl_picman_deinit(&pm);
    for (int j = 0; j < WEXL_PICMAN_LISTS; ++j) {
      EXPECT_EQ(pm.list[j], nullptr);
      EXPECT_EQ(pm.list_a[j], nullptr);
    }
    EXPECT_EQ(pm.count, nullptr);
  }
}

TEST(WexlPicman, IntraOnlyAndRefusedArguments) {
  wexl_picman pm{};
  // An intra-only stream needs no maps: init succeeds and leaves the pointers null although the
  // header names five references.
  wexl_sqh s = Sqh(5, 1, 1);
  EXPECT_EQ(wexl_picman_init(&pm, 7, 4, &s), 0);
  EXPECT_EQ(pm.count, nullptr);
  EXPECT_EQ(pm.list[0], nullptr);

  s = Sqh(2, 8, 0);  // colour-space index past the table
  // Index 7 is accepted above, so 8 is the first value refused.
  EXPECT_EQ(wexl_picman_init(&pm, 7, 4, &s), WEXL_ERR_MALFORMED);
  EXPECT_EQ(pm.count, nullptr);
  s = Sqh(2, 0, 0);
  EXPECT_EQ(wexl_picman_init(&pm, 0, 4, &s), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(wexl_picman_init(nullptr, 7, 4, &s), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(wexl_picman_init(&pm, 7, 4, nullptr), WEXL_ERR_BAD_ARG);
  // The product of the two counts is close to 2^62 entries. It must end in an error with no map
  // left behind, not in a small allocation from a wrapped product.
  EXPECT_EQ(wexl_picman_init(&pm, INT32_MAX, INT32_MAX, &s), WEXL_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(pm.count, nullptr);
  // Deinit must accept a manager that owns no maps, and a null one.
  wexl_picman_deinit(&pm);
  wexl_picman_deinit(nullptr);
}

}  // namespace
