// Reconstruction kernels: clipping, the wrapping 16-bit sum, the DC and copy
// shortcuts, the lossless forms, the running-sum residual and the whole
// dequantise, transform and add chain of one block.
#include "common/wexl_recon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/wexl_dequant.h"
#include "common/wexl_itrans.h"
#include "common/wexl_qp_tables.h"
#include "tests/support/codec_test_data.h"

namespace {

using codec_test::Random;

constexpr int kRes = 20, kPred = 24, kDst = 40;  // distinct strides catch mix-ups
// Fills the destination beforehand; samples outside the block must still hold it afterwards.
constexpr int kSentinel = 0x5A;

int Clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Expected destination sample: residual r added (as the wrapping 16-bit sum)
// to p and clamped, or p itself.
int Expect(int p, int r, bool add, bool clamp, int hi) {
  if (!add) return p;
  // The sum is cut to 16 bits before clamping, so 1 + 32767 becomes -32768 and clamps to 0, not to
  // 255.
  const int v = static_cast<int16_t>(p + r);
  return clamp ? Clamp(v, hi) : static_cast<int16_t>(v);
}

// The two flags select one of four kernels: ibdi those on 16-bit samples, lossless those with the
// lossless rule for when the residual is added.
struct Kernel {
  const char* name;
  bool ibdi, lossless;
};

// Runs one of the four kernels on random buffers and checks every sample
// inside the block, and that nothing outside it is written.
void CheckKernel(const Kernel& k, int pattern, int size, int bit_depth, uint32_t seed) {
  // The 8-bit kernels take no bit depth and clip at 255. The 16-bit ones clip at the top of their
  // depth, 511 for 9 bits.
  const int hi = k.ibdi ? (1 << bit_depth) - 1 : 255;
  // Odd seeds draw from the whole 16-bit range to provoke wrapping sums; even seeds stay within
  // 400 of zero, where results fall on both sides of the clamps.
  auto res = Random<int16_t>(kRes * 16, seed, seed % 2 ? -32768 : -400, seed % 2 ? 32767 : 400);
  auto pred8 = Random<uint8_t>(kPred * 16, seed + 1, 0, 255);
  auto pred16 = Random<int16_t>(kPred * 16, seed + 1, 0, hi);
  // 17 rows are one more than the largest block, and 40 columns well over its width, so writes
  // below or to the right of the block are caught.
  std::vector<uint8_t> dst8(kDst * 17, kSentinel);
  std::vector<int16_t> dst16(kDst * 17, kSentinel);
  if (!k.ibdi && !k.lossless)
    wexl_recon(res.data(), kRes, pred8.data(), kPred, pattern, size, kDst, dst8.data());
  if (!k.ibdi && k.lossless)
    wexl_recon_lossless(res.data(), kRes, pred8.data(), kPred, pattern, size, kDst, dst8.data());
  if (k.ibdi && !k.lossless)
    wexl_recon_ibdi(res.data(), kRes, pred16.data(), kPred, pattern, size, kDst, dst16.data(),
                    bit_depth);
  if (k.ibdi && k.lossless)
    wexl_recon_lossless_ibdi(res.data(), kRes, pred16.data(), kPred, pattern, size, kDst,
                             dst16.data());
  // The lossless kernels add the residual for any pattern but 0. The lossy ones add it for 1 and 7
  // and copy the prediction for the others.
  const bool add = k.lossless ? pattern != 0 : (pattern == 1 || pattern == 7);
  // In the lossy kernels pattern 1 means a DC-only block: res[0] is added to all samples and the
  // other residuals are ignored. A lossless kernel given pattern 1 still reads each residual.
  const bool dc = !k.lossless && pattern == 1;
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < kDst; ++x) {
      const int got = k.ibdi ? dst16[y * kDst + x] : dst8[y * kDst + x];
      int want = kSentinel;
      if (y < size && x < size) {
        const int p = k.ibdi ? pred16[y * kPred + x] : pred8[y * kPred + x];
        const int r = dc ? res[0] : res[y * kRes + x];
        want = Expect(p, r, add, !(k.ibdi && k.lossless), hi);
      }
      ASSERT_EQ(got, want) << k.name << " pattern " << pattern << " size " << size << " at " << x
                           << "," << y;
    }
  }
}

TEST(WexlRecon, EveryKernelPatternAndSizeMatchesTheSampleRule) {
  const Kernel kernels[] = {{"recon", false, false},
                            {"recon_lossless", false, true},
                            {"recon_ibdi", true, false},
                            {"recon_lossless_ibdi", true, true}};
  // The seed moves on with each call, so consecutive calls get new data and alternate between the
  // wide and the narrow residual range.
  uint32_t seed = 1;
  for (const Kernel& k : kernels)
    for (int pattern : {0, 1, 7, 2, 3})
      for (int size : {4, 8, 16})
        for (int bit_depth : {8, 9}) CheckKernel(k, pattern, size, bit_depth, seed++);
}

TEST(WexlRecon, EdgeValues) {
  struct Case {
    int pred, res, pattern, bit_depth;
    bool ibdi, lossless;
    int want;
  };
  // Worked values: 255 - 300 = -45 clips to 0, and 300 + 300 = 600 clips to 511 at 9 bits. At 8
  // bits 200 + 100 clips to 255 even on 16-bit samples. The lossless 16-bit form does not clip, so
  // 3 - 5 stays -2.
  const Case cases[] = {
      {255, -300, 7, 8, false, false, 0},   {0, 300, 7, 8, false, false, 255},
      {0, 300, 7, 9, true, false, 300},     {300, 300, 7, 9, true, false, 511},
      {200, 100, 7, 8, true, false, 255},   {1, 32767, 7, 8, false, false, 0},  // wraps negative
      {255, -32768, 1, 8, false, false, 0}, {3, -5, 7, 8, true, true, 65534 - 65536},
      {3, -5, 7, 8, false, true, 0},        {100, 300, 2, 8, false, true, 255},  // lossless adds
      {100, 300, 2, 8, false, false, 100},                                       // lossy copies
  };
  for (const Case& c : cases) {
    int16_t res[16], pred16[16], dst16[16];
    uint8_t pred8[16], dst8[16];
    for (int i = 0; i < 16; ++i) {
      res[i] = static_cast<int16_t>(c.res);
      pred16[i] = static_cast<int16_t>(c.pred);
      pred8[i] = static_cast<uint8_t>(c.pred);
    }
    int got;
    if (c.ibdi) {
      if (c.lossless)
        wexl_recon_lossless_ibdi(res, 4, pred16, 4, c.pattern, 4, 4, dst16);
      else
        wexl_recon_ibdi(res, 4, pred16, 4, c.pattern, 4, 4, dst16, c.bit_depth);
      // All inputs are uniform, so the last sample of the block has the same expected value as the
      // others.
      got = dst16[15];
    } else {
      if (c.lossless)
        wexl_recon_lossless(res, 4, pred8, 4, c.pattern, 4, 4, dst8);
      else
        wexl_recon(res, 4, pred8, 4, c.pattern, 4, 4, dst8);
      got = dst8[15];
    }
    EXPECT_EQ(got, c.want) << "pred " << c.pred << " res " << c.res << " pattern " << c.pattern;
  }
}

TEST(WexlRecon, ClipTable) {
  // Entry i holds i - 128 clipped to a byte: entries 0 to 128 are 0, entry 200 is 72, and from 383
  // on they are 255.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(wexl_tbl_clip[i], Clamp(i - 128, 255)) << i;
  // With the pointer moved 128 entries in, a value from -128 to 383 is its own index; clip[383] is
  // the last entry of the table.
  const uint8_t* clip = wexl_tbl_clip + 128;
  EXPECT_EQ(clip[-128], 0);
  EXPECT_EQ(clip[383], 255);
  EXPECT_EQ(clip[77], 77);
}

TEST(WexlResTransBypass, RunningSumsDownOrAcross) {
  constexpr int kStride = 20;
  for (int size : {4, 8, 16}) {
    // Mode 0 sums down the columns and mode 1 along the rows; the other values must leave the
    // residual as it is.
    for (int mode : {0, 1, 2, 5, -1}) {
      for (int rows : {16, 9}) {
        auto res = Random<int16_t>(kStride * 17, size * 10 + mode + rows, -32768, 32767);
        auto want = res;
        // The row count matters for size 16 alone, where 9 rows must leave the rest unchanged. The
        // smaller sizes ignore it and process the full block.
        const int h = size == 16 ? rows : size;
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < size; ++x) {
            // Sums are taken from the untouched input, not from want, so no sample is added twice.
            // Up to 16 values fit easily in 32 bits, and cutting the total to 16 bits gives the
            // same result as wrapping at each step.
            int32_t s = 0;
            if (mode == 0)
              for (int t = 0; t <= y; ++t) s += res[t * kStride + x];
            else if (mode == 1)
              for (int t = 0; t <= x; ++t) s += res[y * kStride + t];
            else
              s = res[y * kStride + x];
            want[y * kStride + x] = static_cast<int16_t>(s);
          }
        }
        wexl_res_trans_bypass(res.data(), size, rows, kStride, mode);
        // Compares the whole buffer, so changes in the stride gap or in the rows below the block
        // fail too.
        ASSERT_EQ(res, want) << "size " << size << " mode " << mode << " rows " << rows;
      }
    }
  }
}

// A 4x4 block whose only level is the DC c at rem 0, per 0 reconstructs as
// pred + ((((c x 160 + 8) >> 4) + 32) >> 6), through the DC shortcut and
// through the full path alike.
TEST(WexlRecon, DcOnlyBlockThroughTheWholeChain) {
  for (int c : {1, 7, 30, 100, -100, 500, -2000}) {
    // For c = 100 this is 16008 >> 4 = 1000, then 1032 >> 6 = 16. For c = -100 the shifts round
    // down: -1000, then -968 >> 6 = -16.
    const int dc = (((c * 160 + 8) >> 4) + 32) >> 6;
    for (int pattern : {1, 7}) {
      int16_t coef[16] = {};
      coef[0] = static_cast<int16_t>(c);
      // The same pattern must go to all three steps: with 1 the final add reads just coef[0], with
      // 7 it reads a full block of residuals.
      wexl_dq_4x4(coef, 0, wexl_tbl_dq_scale_4x4[0], pattern);
      wexl_it_4x4(coef, pattern);
      uint8_t pred[16], dst[16];
      // Predictions run from 60 to 195, so c = 500 (dc 78) clips the last sample at 255 and c =
      // -2000 (dc -312) clips all of them to 0.
      for (int i = 0; i < 16; ++i) pred[i] = static_cast<uint8_t>(60 + 9 * i);
      wexl_recon(coef, 4, pred, 4, pattern, 4, 4, dst);
      for (int i = 0; i < 16; ++i)
        ASSERT_EQ(dst[i], Clamp(pred[i] + dc, 255)) << "c " << c << " pattern " << pattern;
    }
  }
}

}  // namespace
