// The encoder's fast kernel variants give the plain kernels' bytes: the
// packed-to-planar split and the block signatures on tables of shapes and on
// random data, the handle takes them only when the processor runs them, and
// a whole picture codes to the same stream through either.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/wexl_clone.h"
#include "common/wexl_cpu.h"
#include "enc/wexle_analysis.h"
#include "enc/wexle_ctx.h"
#include "enc/wexle_est_dir_fast.h"
#include "enc/wexle_natural.h"
#include "enc/wexle_sig_fast.h"
#include "enc/wexle_split.h"
#include "enc/wexle_transform.h"
#include "enc/wexle_transform_fast.h"
#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "wexld.h"

namespace {

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(rng());
  return v;
}

// Planes of w x rows with a margin of sentinel bytes on the right, so a
// kernel that writes past w shows.
struct Planes {
  std::vector<uint8_t> bytes[4];
  uint8_t* ptr[4] = {};
  int32_t stride[4] = {};
  Planes(int32_t w, int32_t rows, bool with_alpha) {
    for (int p = 0; p < 4; ++p) {
      stride[p] = w + 19 + p;
      if (p == 3 && !with_alpha) continue;
      bytes[p].assign(static_cast<size_t>(stride[p]) * rows, 0xA5);
      ptr[p] = bytes[p].data();
    }
  }
};

TEST(WexleFastSplit, GivesThePlainKernelsBytes) {
  if ((wexl_cpu_features() & WEXL_CPU_SSSE3) == 0) GTEST_SKIP() << "no SSSE3";
  const int32_t codes[] = {VQZX_CS_RGB888,   VQZX_CS_BGR888,   VQZX_CS_RGBA8888,
                           VQZX_CS_BGRA8888, VQZX_CS_ARGB8888, VQZX_CS_ABGR8888};
  const int32_t widths[] = {1, 15, 16, 17, 31, 32, 48, 69, 200};
  for (int32_t cs : codes) {
    int bpp = 0;
    const uint8_t* order = nullptr;
    ASSERT_TRUE(wexl_packed_order(cs, &bpp, &order));
    for (int32_t w : widths) {
      for (bool with_alpha : {true, false}) {
        const int32_t rows = 5;
        const ptrdiff_t src_stride = static_cast<ptrdiff_t>(w) * bpp + 7;
        const std::vector<uint8_t> src = Random(src_stride * rows, w * 31 + cs);
        Planes plain(w, rows, with_alpha), fast(w, rows, with_alpha);
        wexle_split_packed(src.data(), src_stride, w, rows, bpp, order, plain.ptr, plain.stride);
        wexle_split_packed_ssse3(src.data(), src_stride, w, rows, bpp, order, fast.ptr,
                                 fast.stride);
        for (int p = 0; p < 4; ++p) {
          ASSERT_EQ(plain.bytes[p], fast.bytes[p])
              << "cs " << cs << " w " << w << " plane " << p << " alpha " << with_alpha;
        }
        // The plain kernel itself: byte k of pixel x of row r in plane order[k].
        for (int32_t r = 0; r < rows; ++r) {
          for (int32_t x = 0; x < w; ++x) {
            for (int k = 0; k < bpp; ++k) {
              const uint8_t* plane = plain.ptr[order[k]];
              if (plane == nullptr) continue;
              ASSERT_EQ(plane[r * plain.stride[order[k]] + x], src[r * src_stride + x * bpp + k]);
            }
          }
          ASSERT_EQ(plain.ptr[0][r * plain.stride[0] + w], 0xA5) << "wrote past the row";
        }
      }
    }
  }
}

TEST(WexleFastSignatures, GiveThePlainKernelsValues) {
  if ((wexl_cpu_features() & WEXL_CPU_SSE42) == 0) GTEST_SKIP() << "no SSE4.2";
  const wexle_sig_kernels& f = wexle_sig_sse42;
  // A table other than the codec's is left to the plain kernels.
  std::vector<uint32_t> other(wexl_tbl_hash, wexl_tbl_hash + 8 * 256);
  other[5] ^= 0x1234u;
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    // Blocks all alike, all zero and all ones too, not only noise.
    std::vector<uint8_t> p[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = Random(256, seed * 3 + k);
      if (seed == 1) p[k].assign(256, 0);
      if (seed == 2) p[k].assign(256, 0xFF);
    }
    for (const uint32_t* t : {wexl_tbl_hash, static_cast<const uint32_t*>(other.data())}) {
      EXPECT_EQ(f.get_crc(p[0].data(), p[1].data(), p[2].data(), t),
                get_crc(p[0].data(), p[1].data(), p[2].data(), t))
          << seed;
      EXPECT_EQ(f.get_crc_row(p[0].data() + 32, p[1].data() + 16, p[2].data(), t),
                get_crc_row(p[0].data() + 32, p[1].data() + 16, p[2].data(), t))
          << seed;
      EXPECT_EQ(f.get_crc_alpha(p[1].data(), t), get_crc_alpha(p[1].data(), t)) << seed;
      EXPECT_EQ(f.get_crc_row_alpha(p[2].data() + 48, t), get_crc_row_alpha(p[2].data() + 48, t))
          << seed;
    }
  }
}

TEST(WexleFastTransform, GivesThePlainKernelsCoefficients) {
  if ((wexl_cpu_features() & WEXL_CPU_SSE2) == 0) GTEST_SKIP() << "no SSE2";
  // Residual-sized noise, full-range noise, and flat extremes that saturate.
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    int16_t plain[256], fast[256];
    for (int i = 0; i < 256; ++i) {
      int v;
      if (seed % 3 == 0) {
        v = static_cast<int>(rng() % 511) - 255;
      } else if (seed % 3 == 1) {
        v = static_cast<int>(rng() % 65536) - 32768;
      } else {
        v = (seed & 4) ? 32767 : -32768;
        if (i % 17 == 0) v = -v - 1;
      }
      plain[i] = fast[i] = static_cast<int16_t>(v);
    }
    wexle_t_16x16(plain);
    wexle_t_16x16_sse2(fast);
    ASSERT_EQ(0, std::memcmp(plain, fast, sizeof(plain))) << "seed " << seed;
  }
}

// Blocks that favour each direction, flat ones (ties go to the first sum),
// noise, and 16-bit extremes whose differences do not fit 16 bits; blocks
// smaller than 16 x 16 at an offset inside the CB go to the plain kernel.
TEST(WexleFastEstDir, GivesThePlainKernelsMode) {
  if ((wexl_cpu_features() & WEXL_CPU_SSSE3) == 0) GTEST_SKIP() << "no SSSE3";
  std::set<int32_t> modes;
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    uint8_t b8[256];
    int16_t b16[256];
    const int kind = seed % 6;
    const int fx = static_cast<int>(rng() % 5) - 2, fy = static_cast<int>(rng() % 5) - 2;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        int v;
        if (kind == 0) v = 77;
        else if (kind == 1) v = static_cast<int>(rng() % 256);
        else if (kind == 5) v = (rng() & 1) ? 32767 : -32768;
        else v = ((fx * x + fy * y) * (kind * 9) + static_cast<int>(rng() % 3)) & 255;
        b8[16 * y + x] = static_cast<uint8_t>(v);
        b16[16 * y + x] = static_cast<int16_t>(kind == 5 ? v : v - 128 + (kind == 4 ? 300 : 0));
      }
    }
    const int32_t l = wexl_est_dir_l(b8, 16);
    ASSERT_EQ(wexle_est_dir_l_ssse3(b8, 16), l) << "seed " << seed;
    ASSERT_EQ(wexle_est_dir_ibdi_ssse3(b16, 16), wexl_est_dir_ibdi(b16, 16)) << "seed " << seed;
    modes.insert(l);
    for (int n : {4, 8}) {
      ASSERT_EQ(wexle_est_dir_l_ssse3(b8 + 16 * 4 + 4, n), wexl_est_dir_l(b8 + 16 * 4 + 4, n));
      ASSERT_EQ(wexle_est_dir_ibdi_ssse3(b16 + 8, n), wexl_est_dir_ibdi(b16 + 8, n));
    }
  }
  EXPECT_GE(modes.size(), 5u) << "the blocks should reach most directions";
}

// A handle made after the limit takes the plain kernels; one made without it
// takes whatever the processor runs.
TEST(WexleFastKernels, HandlesTakeThemOnlyWhereTheyRun) {
  const uint32_t features = wexl_cpu_features();
  for (uint32_t limit : {0u, ~0u}) {
    const uint32_t before = wexl_cpu_limit(limit);
    wexle_create_desc d = codec_test::EncoderDesc(16, 16, 1, 24, VQZX_CS_RGBA8888, nullptr);
    int32_t status = 0;
    wexle_ctx* e = wexle_create(&d, &status);
    wexl_cpu_limit(before);
    ASSERT_NE(e, nullptr);
    const bool sse42 = (features & limit & WEXL_CPU_SSE42) != 0;
    const bool ssse3 = (features & limit & WEXL_CPU_SSSE3) != 0;
    EXPECT_EQ(e->ppi.get_crc == get_crc, !sse42) << limit;
    EXPECT_EQ(e->ppi.get_crc_row == get_crc_row, !sse42) << limit;
    EXPECT_EQ(e->ppi.get_crc_alpha == get_crc_alpha, !sse42) << limit;
    EXPECT_EQ(e->ppi.get_crc_row_alpha == get_crc_row_alpha, !sse42) << limit;
    EXPECT_EQ(e->split_packed == wexle_split_packed, !ssse3) << limit;
    EXPECT_EQ(e->ppi.t_16x16 == wexle_t_16x16, (features & limit & WEXL_CPU_SSE2) == 0) << limit;
    EXPECT_EQ(e->ppi.est_dir_l == wexl_est_dir_l, !ssse3) << limit;
    EXPECT_EQ(e->ppi.est_dir_ibdi == wexl_est_dir_ibdi, !ssse3) << limit;
    wexle_delete(e);
  }
}

struct Coded {
  std::vector<uint8_t> stream;
  wexle_test::Rgba decoded;
};

Coded EncodeAndDecode(const wexle_test::Rgba& img, int workers, int qp, int32_t cs) {
  Coded out;
  vqzx_mtal_table table = codec_test::MakePoolTable(workers);
  wexle_create_desc d =
      codec_test::EncoderDesc(img.w, img.h, 1, qp, cs, workers > 1 ? &table : nullptr);
  int32_t status = 0;
  wexle_ctx* e = wexle_create(&d, &status);
  EXPECT_NE(e, nullptr);
  if (e == nullptr) return out;
  std::vector<uint8_t> buf(codec_test::StreamBufferBytes(img.w, img.h));
  vqzx_bitbuf b = codec_test::BufOver(&buf);
  wexle_stat st{};
  EXPECT_GE(wexle_encode_header(e, &b, &st), 0);
  out.stream.assign(buf.begin(), buf.begin() + st.bytes);
  // Packed pixels of the code: 4 bytes as R, G, B, A; 3 as R, G, B.
  const int bpp = cs == VQZX_CS_RGB888 ? 3 : 4;
  vqzx_imgb* in = vqzx_imgb_create(img.w, img.h, cs, 0, nullptr, nullptr, nullptr, nullptr, &status);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      std::memcpy(in->plane[0] + y * in->stride[0] + x * bpp, &img.px[(y * img.w + x) * 4], bpp);
    }
  }
  EXPECT_EQ(wexle_push(e, in), 0);
  in->release(in);
  b = codec_test::BufOver(&buf);
  EXPECT_EQ(wexle_encode(e, &b, &st), 0);
  out.stream.insert(out.stream.end(), buf.begin(), buf.begin() + st.bytes);
  wexle_delete(e);

  wexld_create_desc dd{};
  dd.kind = 1;
  wexld_ctx* dec = wexld_create(&dd, &status);
  vqzx_bitbuf sb{};
  sb.addr = out.stream.data();
  sb.bsize = static_cast<int32_t>(out.stream.size());
  wexld_status ds{};
  EXPECT_GE(wexld_decode(dec, &sb, &ds), 0);
  vqzx_imgb* pic = vqzx_imgb_create(img.w, img.h, cs, 0, nullptr, nullptr, nullptr, nullptr, &status);
  EXPECT_EQ(wexld_clone(dec, pic), 0);
  out.decoded = wexle_test::Rgba(img.w, img.h);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      uint8_t* o = out.decoded.At(x, y);
      std::memcpy(o, pic->plane[0] + y * pic->stride[0] + x * bpp, bpp);
      if (bpp == 3) o[3] = 255;
    }
  }
  pic->release(pic);
  wexld_delete(dec);
  return out;
}

// A picture large enough that the workers share the split codes to the same
// stream with the fast kernels and with the plain ones, and losslessly back
// to its pixels.
TEST(WexleFastKernels, APictureCodesToTheSameStreamEitherWay) {
  const int w = 611, h = 523;  // above the size at which the split is shared out
  wexle_test::Rgba img = wexle_test::ScreenContent(w, h, 3);
  wexle_test::Rgba opaque = img;
  for (size_t i = 3; i < opaque.px.size(); i += 4) opaque.px[i] = 255;
  for (int32_t cs : {VQZX_CS_RGBA8888, VQZX_CS_RGB888}) {
    const wexle_test::Rgba& src = cs == VQZX_CS_RGB888 ? opaque : img;
    for (int workers : {1, 4}) {
      for (int qp : {0, 24}) {
        const uint32_t before = wexl_cpu_limit(0);
        const Coded plain = EncodeAndDecode(src, workers, qp, cs);
        wexl_cpu_limit(before);
        const Coded fast = EncodeAndDecode(src, workers, qp, cs);
        const std::string where = "cs " + std::to_string(cs) + " workers " +
                                  std::to_string(workers) + " qp " + std::to_string(qp);
        ASSERT_EQ(plain.stream, fast.stream) << where;
        if (qp == 0) {
          ASSERT_EQ(plain.decoded.px, src.px) << where;
          ASSERT_EQ(fast.decoded.px, src.px) << where;
        }
      }
    }
  }
}

}  // namespace
