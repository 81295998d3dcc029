// Moving content through the encoder and the decoder: a scrolled page, a
// window moving over a desktop and a panned photo, at every preset, in the
// packed, the planar (4:2:0 natural blocks) and the planar-with-alpha
// layouts, on one to four workers. Every decoded picture equals the
// encoder's reconstruction byte for byte, the inter stream is smaller than
// the same pictures coded all-intra, and the motion search finds vectors
// other than the predicted ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "tests/wexle_stream_walk.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using wexle_test::Rgba;

constexpr int kW = 128, kH = 96, kPictures = 4;

enum Motion { kScrolledPage, kMovingWindow, kPannedPhoto, kNudgedGradient, kFlashedPhoto };

const char* Name(Motion m) {
  return m == kScrolledPage    ? "scrolled page"
         : m == kMovingWindow  ? "moving window"
         : m == kPannedPhoto   ? "panned photo"
         : m == kNudgedGradient ? "nudged gradient"
                               : "flashed photo";
}

// A smooth photo-like scene: waves, a gradient and mild noise.
Rgba Photo(int w, int h) {
  Rgba img(w, h);
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double a = std::sin(x * 0.09) * 45 + std::cos(y * 0.06 + x * 0.02) * 35;
      const int n = static_cast<int>(wexle_test::NextRand(&s) % 7) - 3;
      img.Set(x, y, static_cast<uint8_t>(120 + a + x * 0.3 + n),
              static_cast<uint8_t>(110 + a * 0.8 + y * 0.4 + n),
              static_cast<uint8_t>(90 + a * 0.5 + (x + y) * 0.2 - n),
              static_cast<uint8_t>(200 + std::sin(y * 0.05) * 50));
    }
  }
  return img;
}

// Picture t of a sequence.
Rgba Picture(Motion m, int t) {
  switch (m) {
    case kScrolledPage: {
      // A long page scrolled by 7 lines a picture.
      static const Rgba page = [] {
        Rgba p = wexle_test::ScreenContent(kW, kH + 7 * kPictures, 5);
        return p;
      }();
      Rgba out(kW, kH);
      for (int y = 0; y < kH; ++y) std::memcpy(out.At(0, y), &page.px[((y + 7 * t) * kW) * 4], kW * 4);
      return out;
    }
    case kMovingWindow: {
      // A photo window of 56 x 40 moving right 5 and down 3 a picture.
      Rgba out = wexle_test::ScreenContent(kW, kH, 2);
      static const Rgba win = wexle_test::NaturalContent(56, 40, wexle_test::kPhotoText, 9);
      const int x0 = 10 + 5 * t, y0 = 20 + 3 * t;
      for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
          const uint8_t* p = &win.px[(y * win.w + x) * 4];
          out.Set(x0 + x, y0 + y, p[0], p[1], p[2], p[3]);
        }
      return out;
    }
    case kFlashedPhoto: {
      // A still photo whose blue, halved, gains a ramp of 0 to 135 across
      // every CB every other picture while many green samples change by
      // one: the close green match makes the CBs inter, and the steepest
      // blue residuals do not fit a signed byte.
      static const Rgba still = Photo(kW, kH);
      Rgba out = still;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint8_t* p = out.At(x, y);
          if (t > 0 && (x * 7 + y * 13 + t) % 29 == 0) p[1] = static_cast<uint8_t>(p[1] ^ 1);
          p[2] = static_cast<uint8_t>(p[2] / 2 + (t % 2 == 1 ? 9 * (x % 16) : 0));
        }
      return out;
    }
    case kNudgedGradient: {
      // Diagonal stripes of which a few samples change by one: copying the
      // previous picture comes within a few units of error.
      Rgba out(kW, kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const auto v = static_cast<uint8_t>(((x - y + 512) * 97) % 251);
          out.Set(x, y, v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), 255);
        }
      for (int k = 0; k < 40 * t; ++k) {
        uint8_t* p = out.At((k * 37) % kW, (k * 53) % kH);
        p[k % 3] = static_cast<uint8_t>(p[k % 3] ^ 1);
      }
      return out;
    }
    case kPannedPhoto:
    default: {
      // A view over a larger photo moving 3 right and 2 down a picture.
      static const Rgba scene = Photo(kW + 40, kH + 40);
      Rgba out(kW, kH);
      for (int y = 0; y < kH; ++y)
        std::memcpy(out.At(0, y), &scene.px[((y + 2 * t) * scene.w + 3 * t) * 4], kW * 4);
      return out;
    }
  }
}

using codec_test::IsPlanar;

vqzx_imgb* Make(int32_t cs, int w, int h) { return codec_test::MakePicture(cs, w, h); }
vqzx_imgb* Input(int32_t cs, const Rgba& img) { return codec_test::PictureIn(cs, img); }
bool Same(int32_t cs, const vqzx_imgb* a, const vqzx_imgb* b) {
  return codec_test::FirstDifference(cs, a, b).plane < 0;
}

struct Coded {
  size_t bytes = 0;
  wexle_test::StreamWalk walk;
};

// Encodes the sequence, decodes every picture, and checks the decoder's
// picture against the encoder's reconstruction (and the input at QP 0 in the
// packed layout, which is lossless).
// The top-left w x h of a picture.
Rgba Crop(const Rgba& img, int w, int h) {
  Rgba out(w, h);
  for (int y = 0; y < h; ++y) std::memcpy(out.At(0, y), &img.px[(y * img.w) * 4], w * 4);
  return out;
}

Coded Sequence(Motion m, int32_t cs, int preset, int threads, int intra_period, int qp = 24,
               int w = kW, int h = kH) {
  SCOPED_TRACE(::testing::Message() << Name(m) << " cs " << cs << " preset " << preset
                                    << " threads " << threads << " period " << intra_period
                                    << " qp " << qp << " size " << w << "x" << h);
  Coded run;
  vqzx_mtal_table table = codec_test::MakePoolTable(threads);
  wexle_create_desc d = codec_test::EncoderDesc(w, h, intra_period, qp, VQZX_CS_RGBA8888,
                                                threads > 1 ? &table : nullptr);
  int32_t status = 0;
  wexle_ctx* enc = wexle_create(&d, &status);
  EXPECT_NE(enc, nullptr);
  if (enc == nullptr) return run;
  wexld_create_desc dd{};
  dd.kind = 1;
  vqzx_mtal_table dtable = codec_test::MakePoolTable(threads);
  dd.pool = threads > 1 ? &dtable : nullptr;
  wexld_ctx* dec = wexld_create(&dd, &status);
  std::vector<uint8_t> buf(codec_test::StreamBufferBytes(w, h));
  vqzx_bitbuf b = codec_test::BufOver(&buf);
  wexle_stat st{};
  int32_t size = 4, code = cs;
  EXPECT_EQ(wexle_config(enc, WEXLE_CFG_SET_CS, &code, &size), 0);
  EXPECT_EQ(wexle_config(enc, WEXLE_CFG_SET_PRESET, &preset, &size), 0);
  EXPECT_GE(wexle_encode_header(enc, &b, &st), 0);
  vqzx_bitbuf db = b;
  db.bsize = st.bytes;
  wexld_status ds{};
  EXPECT_EQ(wexld_decode(dec, &db, &ds), WEXL_NOTICE_SEQ_CHANGED);
  std::vector<uint8_t> stream(buf.begin(), buf.begin() + st.bytes);
  vqzx_imgb* out = Make(cs, w, h);
  for (int t = 0; t < kPictures; ++t) {
    vqzx_imgb* in = Input(cs, Crop(Picture(m, t), w, h));
    EXPECT_EQ(wexle_push(enc, in), 0);
    b = codec_test::BufOver(&buf);
    EXPECT_EQ(wexle_encode(enc, &b, &st), 0) << "picture " << t;
    db = b;
    db.bsize = st.bytes;
    EXPECT_EQ(wexld_decode(dec, &db, &ds), 0) << "picture " << t;
    stream.insert(stream.end(), buf.begin(), buf.begin() + st.bytes);
    EXPECT_EQ(wexld_clone(dec, out), 0);
    vqzx_imgb* rec = nullptr;
    size = 0;
    EXPECT_EQ(wexle_config(enc, WEXLE_CFG_GET_OUTPUT_PICTURE, &rec, &size), 0);
    EXPECT_TRUE(Same(cs, out, rec)) << "picture " << t;
    if (qp == 0 && !IsPlanar(cs)) {
      EXPECT_TRUE(Same(cs, out, in)) << "lossless, picture " << t;
    }
    rec->release(rec);
    in->release(in);
  }
  out->release(out);
  wexld_delete(dec);
  wexle_delete(enc);
  run.bytes = stream.size();
  run.walk = wexle_test::WalkStream(stream.data(), stream.size());
  EXPECT_TRUE(run.walk.ok) << run.walk.error;
  return run;
}

const int32_t kLayouts[] = {VQZX_CS_RGBA8888, VQZX_CS_YUV444, VQZX_CS_YUVA4444};

class InterRoundTrip : public ::testing::TestWithParam<int> {};

// Every sequence, layout and worker count at one preset: exact, and smaller
// than all-intra.
TEST_P(InterRoundTrip, MovingContentIsExactAndSmallerThanAllIntra) {
  const int preset = GetParam();
  for (Motion m : {kScrolledPage, kMovingWindow, kPannedPhoto}) {
    for (int32_t cs : kLayouts) {
      for (int threads = 1; threads <= 4; ++threads) {
        if (threads == 2 && cs != VQZX_CS_RGBA8888) continue;
        const Coded intra = Sequence(m, cs, preset, threads, 1);
        const Coded inter = Sequence(m, cs, preset, threads, 0);
        EXPECT_LT(inter.bytes, intra.bytes)
            << Name(m) << " cs " << cs << " preset " << preset << " threads " << threads;
      }
    }
  }
}

// The panned photo is natural content in motion: its inter blocks carry
// vectors the search found, not only the predicted ones.
TEST_P(InterRoundTrip, PannedPhotoFindsTheMotion) {
  const int preset = GetParam();
  for (int32_t cs : kLayouts) {
    const Coded inter = Sequence(kPannedPhoto, cs, preset, 4, 0);
    EXPECT_GT(inter.walk.Count(wexle_test::kNaturalInter), 0) << cs;
    EXPECT_GT(inter.walk.MovedInter(), 0) << cs;
  }
}

// At QP 0 the packed layout stays lossless through inter pictures.
TEST_P(InterRoundTrip, LosslessInterPicturesGiveTheInputBack) {
  const int preset = GetParam();
  for (Motion m : {kMovingWindow, kPannedPhoto, kNudgedGradient}) {
    const Coded intra = Sequence(m, VQZX_CS_RGBA8888, preset, 4, 1, 0);
    const Coded inter = Sequence(m, VQZX_CS_RGBA8888, preset, 4, 0, 0);
    EXPECT_LT(inter.bytes, intra.bytes) << Name(m);
  }
}

// Lossless inter CBs whose residuals reach beyond a signed byte still give
// the input back (presets 1 to 3 code them inter).
TEST_P(InterRoundTrip, LosslessInterBlocksCarryLargeDifferences) {
  const int preset = GetParam();
  for (int threads : {1, 4}) {
    const Coded inter = Sequence(kFlashedPhoto, VQZX_CS_RGBA8888, preset, threads, 0, 0);
    if (preset <= 3) {
      EXPECT_GT(inter.walk.Count(wexle_test::kNaturalInter), 0) << threads;
    }
  }
}

// Sizes that are not multiples of 16: the search window and the decoder's
// clamp reach the padding beyond the last partial CB.
TEST_P(InterRoundTrip, OddSizesStayExact) {
  const int preset = GetParam();
  for (Motion m : {kMovingWindow, kPannedPhoto}) {
    for (int32_t cs : kLayouts) {
      for (int threads : {1, 4}) Sequence(m, cs, preset, threads, 0, 24, 101, 75);
    }
  }
  Sequence(kPannedPhoto, VQZX_CS_RGBA8888, preset, 2, 0, 0, 17, 33);
}

INSTANTIATE_TEST_SUITE_P(Presets, InterRoundTrip, ::testing::Values(1, 2, 3, 4, 5));

}  // namespace
