// Every packed-pixel kernel this CPU runs must write the plain loop's bytes,
// no more and no fewer, for every packed code, with and without an alpha
// plane, at widths around the vector sizes and with strides that are not
// multiples of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/wexl_clone.h"
#include "common/wexl_pack.h"
#include "wexl.h"

namespace {

struct Source {
  std::vector<uint8_t> data[4];
  uint8_t* ptr[4] = {};
};

// Four planes of distinct bytes (no two planes alike at any sample, so a
// byte taken from the wrong plane shows).
Source MakeSource(int stride, int h, bool alpha) {
  Source s;
  for (int i = 0; i < 4; ++i) {
    if (i == 3 && !alpha) continue;
    s.data[i].resize(static_cast<size_t>(stride) * h);
    for (size_t k = 0; k < s.data[i].size(); ++k)
      s.data[i][k] = static_cast<uint8_t>(k * 7 + i * 61 + (k >> 8) * 13);
    s.ptr[i] = s.data[i].data();
  }
  return s;
}

TEST(WexlPack, EveryKernelWritesThePlainLoopsBytes) {
  wexl_fn_pack kernels[3];
  const char* names[3];
  const int n = wexl_pack_kernels(kernels, names);
  ASSERT_GE(n, 1);
  EXPECT_EQ(kernels[0], wexl_clone_to_rgbgr888pack_c);
  bool best_listed = false;
  for (int k = 0; k < n; ++k) best_listed = best_listed || kernels[k] == wexl_pack_kernel();
  EXPECT_TRUE(best_listed);

  const int widths[] = {1, 3, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 129};
  const int h = 3;
  for (int32_t cs : {400, 401, 500, 501, 502, 503}) {
    const int bpp = cs < 500 ? 3 : 4;
    for (bool alpha : {true, false}) {
      for (int w : widths) {
        const int src_stride = w + 19;
        const int dst_stride = w * bpp + 5;
        Source src = MakeSource(src_stride, h, alpha);
        std::vector<uint8_t> want(static_cast<size_t>(dst_stride) * h, 0xEE);
        ASSERT_EQ(wexl_clone_to_rgbgr888pack_c(w, h, src.ptr, src_stride, want.data(), dst_stride,
                                               cs),
                  WEXL_OK);
        for (int k = 1; k < n; ++k) {
          std::vector<uint8_t> got(want.size(), 0xEE);
          ASSERT_EQ(kernels[k](w, h, src.ptr, src_stride, got.data(), dst_stride, cs), WEXL_OK);
          EXPECT_EQ(got, want) << names[k] << " code " << cs << " alpha " << alpha << " width "
                               << w;
        }
      }
    }
  }
}

TEST(WexlPack, EveryKernelRefusesCodesWithoutAPackedLayout) {
  wexl_fn_pack kernels[3];
  const char* names[3];
  const int n = wexl_pack_kernels(kernels, names);
  Source src = MakeSource(40, 2, true);
  for (int k = 0; k < n; ++k) {
    for (int32_t cs : {13, 43, 402, 504, -1}) {
      std::vector<uint8_t> out(256, 0xEE);
      EXPECT_EQ(kernels[k](33, 2, src.ptr, 40, out.data(), 128, cs), WEXL_ERR_COLOUR_SPACE)
          << names[k] << " code " << cs;
      for (uint8_t v : out) ASSERT_EQ(v, 0xEE) << names[k];
    }
  }
}

}  // namespace
