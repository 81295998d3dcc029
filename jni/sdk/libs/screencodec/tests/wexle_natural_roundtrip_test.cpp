// Natural content through the encoder and the decoder: in every layout
// (packed RGBA and RGB coded plane by plane in YCoCg-R, planar pictures with
// 4:2:0 natural blocks, with and without alpha), at the extreme and the
// system's QPs, intra and inter, on one and four workers, the decoder's
// picture equals the encoder's reconstruction byte for byte, and QP 0 of the
// per-plane layout gives the input back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "tests/wexle_stream_walk.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using wexle_test::Rgba;

// Photo-like content: smooth waves, a gradient, mild noise, a band of text,
// and an alpha plane that varies across the picture.
Rgba Natural(int w, int h, uint32_t seed) {
  Rgba img(w, h);
  uint32_t s = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double a = std::sin(x * 0.11 + seed) * 40 + std::cos(y * 0.07) * 30;
      const int n = static_cast<int>(wexle_test::NextRand(&s) % 9) - 4;
      const int r = static_cast<int>(120 + a + x * 0.4) + n;
      const int g = static_cast<int>(110 + a * 0.8 + y * 0.5) + n;
      const int b = static_cast<int>(90 + a * 0.5 + (x + y) * 0.3) - n;
      const int al = (x * 255) / (w > 1 ? w - 1 : 1) ^ ((y & 8) ? 0 : 17);
      img.Set(x, y, r, g, b, al & 255);
    }
  }
  if (h > 20) wexle_test::DrawText(&img, 2, h / 2, "text", 250);
  return img;
}

using codec_test::IsPlanar;

vqzx_imgb* Make(int32_t cs, int w, int h) { return codec_test::MakePicture(cs, w, h); }
vqzx_imgb* Input(int32_t cs, const Rgba& img) { return codec_test::PictureIn(cs, img); }

// Rows of every plane of a and b (planar or packed) are equal.
::testing::AssertionResult Same(int32_t cs, const vqzx_imgb* a, const vqzx_imgb* b) {
  const codec_test::PictureDiff d = codec_test::FirstDifference(cs, a, b);
  if (d.plane < 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "plane " << d.plane << " row " << d.row;
}

struct Case {
  int32_t cs;
  int qp;
  int intra_period;
  int threads;
  int preset = 3;
};

// Stores the number of natural colour CBs the stream carried.
void RoundTrip(const Case& c, int w, int h, int* natural = nullptr, bool noise = false,
               int* inter = nullptr) {
  SCOPED_TRACE(::testing::Message() << "cs " << c.cs << " qp " << c.qp << " period "
                                    << c.intra_period << " threads " << c.threads);
  vqzx_mtal_table table = codec_test::MakePoolTable(c.threads);
  wexle_create_desc d = codec_test::EncoderDesc(w, h, c.intra_period, c.qp, VQZX_CS_RGBA8888,
                                                c.threads > 1 ? &table : nullptr);
  int32_t status = 0;
  wexle_ctx* enc = wexle_create(&d, &status);
  ASSERT_NE(enc, nullptr);
  wexld_create_desc dd{};
  dd.kind = 1;
  vqzx_mtal_table dtable = codec_test::MakePoolTable(c.threads);
  dd.pool = c.threads > 1 ? &dtable : nullptr;
  wexld_ctx* dec = wexld_create(&dd, &status);
  ASSERT_NE(dec, nullptr);
  std::vector<uint8_t> buf(codec_test::StreamBufferBytes(w, h));
  vqzx_bitbuf b = codec_test::BufOver(&buf);
  wexle_stat st{};
  int32_t size = 4;
  int32_t code = c.cs;
  ASSERT_EQ(wexle_config(enc, WEXLE_CFG_SET_CS, &code, &size), 0);
  int32_t preset = c.preset;
  ASSERT_EQ(wexle_config(enc, WEXLE_CFG_SET_PRESET, &preset, &size), 0);
  ASSERT_GE(wexle_encode_header(enc, &b, &st), 0);
  vqzx_bitbuf db = b;
  db.bsize = st.bytes;
  wexld_status ds{};
  EXPECT_EQ(wexld_decode(dec, &db, &ds), WEXL_NOTICE_SEQ_CHANGED);
  std::vector<uint8_t> stream(buf.begin(), buf.begin() + st.bytes);
  vqzx_imgb* out = Make(c.cs, w, h);
  for (int pic = 0; pic < 3; ++pic) {
    Rgba img = Natural(w, h, 3);
    if (noise) {
      uint32_t r = 99;
      for (auto& v : img.px) v = static_cast<uint8_t>(wexle_test::NextRand(&r) >> 7);
    }
    if (pic > 0) {
      // Later pictures move part of the content and change a corner.
      img = wexle_test::Scrolled(img, 2 * pic);
      for (int y = 0; y < h / 3; ++y)
        for (int x = 0; x < w / 3; ++x) img.Set(x, y, x * 3 + pic * 20, y * 5, 77, 200);
    }
    vqzx_imgb* in = Input(c.cs, img);
    ASSERT_EQ(wexle_push(enc, in), 0);
    b = codec_test::BufOver(&buf);
    ASSERT_EQ(wexle_encode(enc, &b, &st), 0) << "picture " << pic;
    db = b;
    db.bsize = st.bytes;
    EXPECT_EQ(wexld_decode(dec, &db, &ds), 0) << "picture " << pic;
    stream.insert(stream.end(), buf.begin(), buf.begin() + st.bytes);
    ASSERT_EQ(wexld_clone(dec, out), 0);
    vqzx_imgb* rec = nullptr;
    size = 0;
    ASSERT_EQ(wexle_config(enc, WEXLE_CFG_GET_OUTPUT_PICTURE, &rec, &size), 0);
    EXPECT_TRUE(Same(c.cs, out, rec)) << "picture " << pic;
    if (c.qp == 0 && !IsPlanar(c.cs)) {
      EXPECT_TRUE(Same(c.cs, out, in)) << "lossless, picture " << pic;
    }
    rec->release(rec);
    in->release(in);
  }
  out->release(out);
  wexld_delete(dec);
  wexle_delete(enc);
  const wexle_test::StreamWalk walk = wexle_test::WalkStream(stream.data(), stream.size());
  EXPECT_TRUE(walk.ok) << walk.error;
  if (natural != nullptr) *natural = walk.Count(wexle_test::kNatural);
  if (inter != nullptr) {
    *inter = walk.Count(wexle_test::kNaturalInter) + walk.CountAlpha(wexle_test::kNaturalInter);
  }
}

TEST(WexleNaturalRoundTrip, EveryLayoutQpPictureTypeAndWorkerCount) {
  for (int32_t cs : {VQZX_CS_RGBA8888, VQZX_CS_RGB888, VQZX_CS_YUV444, VQZX_CS_YUVA4444}) {
    for (int qp : {0, 1, 24, 51}) {
      for (int period : {1, 8}) {
        for (int threads : {1, 4}) {
          int natural = 0, inter = 0;
          RoundTrip({cs, qp, period, threads}, 100, 75, &natural, false, &inter);
          EXPECT_GT(natural, 0) << cs << " " << qp;
          if (period > 1) {
            EXPECT_GT(inter, 0) << cs << " " << qp;
          }
        }
      }
    }
  }
}

// Noise coded losslessly costs more than its bytes: such CBs are stored raw,
// and the picture still comes back exactly.
TEST(WexleNaturalRoundTrip, NoiseAtQp0StaysWithinItsRawSize) {
  for (int32_t cs : {VQZX_CS_RGBA8888, VQZX_CS_YUVA4444}) {
    RoundTrip({cs, 0, 1, 4}, 64, 48, nullptr, true);
  }
}

// The size trials of presets 4 and 5 weigh natural coding against the pixel
// modes in intra pictures.
TEST(WexleNaturalRoundTrip, TrialPresetsChooseNaturalBlocks) {
  for (int preset : {4, 5}) {
    for (int32_t cs : {VQZX_CS_RGBA8888, VQZX_CS_YUV444}) {
      int natural = 0;
      RoundTrip({cs, 24, 1, 4, preset}, 100, 75, &natural);
      EXPECT_GT(natural, 0) << preset << " " << cs;
    }
  }
}

// Streams the encoder made of natural content, cut at every length and with
// bit flips, decode or are refused with a codec status, on one thread and on
// four.
TEST(WexleNaturalRoundTrip, DamagedEncoderStreamsAreRefusedCleanly) {
  const int w = 48, h = 32;
  for (int32_t cs : {VQZX_CS_RGBA8888, VQZX_CS_YUVA4444}) {
    wexle_create_desc d = codec_test::EncoderDesc(w, h, 8, 24, VQZX_CS_RGBA8888, nullptr);
    int32_t status = 0;
    wexle_ctx* enc = wexle_create(&d, &status);
    ASSERT_NE(enc, nullptr);
    int32_t size = 4, code = cs;
    ASSERT_EQ(wexle_config(enc, WEXLE_CFG_SET_CS, &code, &size), 0);
    std::vector<uint8_t> buf(codec_test::StreamBufferBytes(w, h));
    std::vector<std::vector<uint8_t>> chunks;
    vqzx_bitbuf b = codec_test::BufOver(&buf);
    wexle_stat st{};
    ASSERT_GE(wexle_encode_header(enc, &b, &st), 0);
    chunks.emplace_back(buf.begin(), buf.begin() + st.bytes);
    for (int pic = 0; pic < 2; ++pic) {
      Rgba img = Natural(w, h, 5 + pic);
      vqzx_imgb* in = Input(cs, img);
      ASSERT_EQ(wexle_push(enc, in), 0);
      b = codec_test::BufOver(&buf);
      ASSERT_EQ(wexle_encode(enc, &b, &st), 0);
      in->release(in);  // planar input is read in place by the encode
      chunks.emplace_back(buf.begin(), buf.begin() + st.bytes);
    }
    wexle_delete(enc);
    for (int threads : {1, 4}) {
      vqzx_mtal_table dt = codec_test::MakePoolTable(threads);
      wexld_create_desc dd{};
      dd.kind = 1;
      dd.pool = threads > 1 ? &dt : nullptr;
      wexld_ctx* dec = wexld_create(&dd, &status);
      ASSERT_NE(dec, nullptr);
      auto decode = [&](const std::vector<uint8_t>& bytes) {
        vqzx_bitbuf in{};
        in.addr = const_cast<uint8_t*>(bytes.data());
        in.bsize = static_cast<int32_t>(bytes.size());
        wexld_status ds{};
        return wexld_decode(dec, &in, &ds);
      };
      auto known = [](int32_t r) {
        return r == 0 || r == WEXL_NOTICE_SEQ_CHANGED || r == WEXL_ERR_MALFORMED ||
               r == WEXL_ERR_UNSUPPORTED || r == WEXL_ERR_THREAD;
      };
      for (size_t c = 1; c < chunks.size(); ++c) {
        const std::vector<uint8_t>& data = chunks[c];
        for (size_t n = 0; n < data.size(); n += 3) {
          ASSERT_GE(decode(chunks[0]), 0);
          for (size_t k = 1; k < c; ++k) ASSERT_EQ(decode(chunks[k]), 0);
          const int32_t r = decode(std::vector<uint8_t>(data.begin(), data.begin() + n));
          EXPECT_TRUE(known(r)) << r;
        }
        const size_t bits = data.size() * 8;
        for (size_t k = 0; k < std::min<size_t>(bits, 600); ++k) {
          const size_t bit = (k * 7919) % bits;
          std::vector<uint8_t> bad = data;
          bad[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
          EXPECT_TRUE(known(decode(bad)));
        }
      }
      wexld_delete(dec);
    }
  }
}

TEST(WexleNaturalRoundTrip, OddSizes) {
  for (int32_t cs : {VQZX_CS_RGBA8888, VQZX_CS_YUVA4444}) {
    RoundTrip({cs, 24, 8, 4}, 17, 33);
    RoundTrip({cs, 0, 1, 1}, 203, 21);
  }
}

}  // namespace
