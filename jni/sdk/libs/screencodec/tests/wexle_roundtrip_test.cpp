// Encoder and decoder together: the decoder's pictures equal the encoder's
// own reconstruction, picture after picture, at every encoder and decoder
// worker count, lossy and lossless, intra and inter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using wexle_test::Rgba;

using codec_test::FromImgb;
using codec_test::MakeRgbaImgb;

class Pair {
 public:
  Pair(int w, int h, int enc_threads, int dec_threads, int intra_period, int qp, int preset = 3)
      : w_(w), h_(h) {
    enc_table_ = codec_test::MakePoolTable(enc_threads);
    dec_table_ = codec_test::MakePoolTable(dec_threads);
    wexle_create_desc d = codec_test::EncoderDesc(w, h, intra_period, qp, VQZX_CS_RGBA8888,
                                                  enc_threads > 1 ? &enc_table_ : nullptr);
    int32_t status = 0;
    enc_ = wexle_create(&d, &status);
    EXPECT_NE(enc_, nullptr);
    int32_t size = 4;
    EXPECT_EQ(wexle_config(enc_, WEXLE_CFG_SET_PRESET, &preset, &size), 0);
    wexld_create_desc dd{};
    dd.kind = 1;
    dd.pool = dec_threads > 1 ? &dec_table_ : nullptr;
    dec_ = wexld_create(&dd, &status);
    EXPECT_NE(dec_, nullptr);
    buf_.resize(codec_test::StreamBufferBytes(w, h));
    out_ = MakeRgbaImgb(w, h);
  }
  ~Pair() {
    out_->release(out_);
    wexle_delete(enc_);
    wexld_delete(dec_);
  }

  // The first header of a decoder changes its sequence (203); a repeated one of
  // the same size and format does not (0).
  void Header(int32_t expected = WEXL_NOTICE_SEQ_CHANGED) {
    vqzx_bitbuf b = Buf();
    wexle_stat st{};
    ASSERT_GE(wexle_encode_header(enc_, &b, &st), 0);
    b.bsize = st.bytes;
    wexld_status ds{};
    ASSERT_EQ(wexld_decode(dec_, &b, &ds), expected);
  }

  // Encodes and decodes one picture; returns the decoded pixels and stores
  // the encoder's reconstruction in *rec (when rec is null the output
  // picture is not asked for).
  Rgba Picture(const Rgba& img, Rgba* rec, std::vector<uint8_t>* units = nullptr) {
    vqzx_imgb* pic = MakeRgbaImgb(img.w, img.h);
    codec_test::CopyIntoImgb(img, pic);
    EXPECT_EQ(wexle_push(enc_, pic), 0);
    pic->release(pic);
    vqzx_bitbuf b = Buf();
    wexle_stat st{};
    EXPECT_EQ(wexle_encode(enc_, &b, &st), 0);
    if (units != nullptr) units->assign(buf_.begin(), buf_.begin() + st.bytes);
    if (rec != nullptr) *rec = Output();
    b.bsize = st.bytes;
    wexld_status ds{};
    EXPECT_EQ(wexld_decode(dec_, &b, &ds), 0);
    EXPECT_GE(ds.pic_index, 0);
    EXPECT_EQ(wexld_clone(dec_, out_), 0);
    return FromImgb(out_);
  }

  // The encoder's output picture as GET 203 gives it now.
  Rgba Output() {
    vqzx_imgb* r = nullptr;
    int32_t size = 0;
    EXPECT_EQ(wexle_config(enc_, WEXLE_CFG_GET_OUTPUT_PICTURE, &r, &size), 0);
    if (r == nullptr) return Rgba();
    Rgba out = FromImgb(r);
    r->release(r);
    return out;
  }

  // Encodes one picture into a buffer of `size` bytes; returns the status.
  int32_t EncodeInto(const Rgba& img, int32_t size) {
    vqzx_imgb* pic = MakeRgbaImgb(img.w, img.h);
    codec_test::CopyIntoImgb(img, pic);
    EXPECT_EQ(wexle_push(enc_, pic), 0);
    pic->release(pic);
    vqzx_bitbuf b = Buf();
    b.bsize = size;
    wexle_stat st{};
    return wexle_encode(enc_, &b, &st);
  }

 private:
  vqzx_bitbuf Buf() { return codec_test::BufOver(&buf_); }
  int w_, h_;
  vqzx_mtal_table enc_table_{}, dec_table_{};
  wexle_ctx* enc_ = nullptr;
  wexld_ctx* dec_ = nullptr;
  std::vector<uint8_t> buf_;
  vqzx_imgb* out_ = nullptr;
};

struct Size {
  int w, h;
};
const Size kSizes[] = {{1, 1}, {17, 33}, {100, 75}, {203, 131}, {64, 161}};

TEST(WexleRoundTrip, IntraPicturesDecodeToTheReconstruction) {
  for (int qp : {24, 0}) {
    for (const Size s : kSizes) {
      const Rgba img = wexle_test::ScreenContent(s.w, s.h);
      for (int et = 1; et <= 4; ++et) {
        std::vector<uint8_t> decoded;
        for (int dt = 1; dt <= 4; dt += 3) {
          Pair p(s.w, s.h, et, dt, 1, qp);
          p.Header();
          Rgba rec;
          const Rgba out = p.Picture(img, &rec);
          ASSERT_EQ(out.px, rec.px)
              << s.w << "x" << s.h << " qp " << qp << " enc " << et << " dec " << dt;
          if (qp == 0) {
            EXPECT_EQ(out.px, img.px) << s.w << "x" << s.h;
          }
        }
      }
    }
  }
}

TEST(WexleRoundTrip, InterPicturesDecodeToTheReconstruction) {
  const int w = 120, h = 90;
  const Rgba a = wexle_test::ScreenContent(w, h);
  const Rgba b = wexle_test::Scrolled(a, 5);
  const Rgba c = wexle_test::Scrolled(a, 21, 9);
  const std::vector<const Rgba*> seq = {&a, &a, &b, &a, &c, &b, &b};
  for (int qp : {0, 24}) {
    for (int period : {0, 3}) {
      for (int et : {1, 4}) {
        for (int dt : {1, 3}) {
          Pair p(w, h, et, dt, period, qp);
          p.Header();
          for (size_t i = 0; i < seq.size(); ++i) {
            Rgba rec;
            const Rgba out = p.Picture(*seq[i], &rec);
            ASSERT_EQ(out.px, rec.px) << "picture " << i << " qp " << qp << " period " << period
                                      << " enc " << et << " dec " << dt;
            if (qp == 0) {
              ASSERT_EQ(out.px, seq[i]->px) << "picture " << i;
            }
          }
        }
      }
    }
  }
}

// A picture that did not fit its buffer never reaches the decoder; the
// pictures after it still decode to the encoder's reconstruction.
TEST(WexleRoundTrip, AFailedPictureLeavesTheSequenceDecodable) {
  const Rgba a = wexle_test::ScreenContent(96, 64);
  const Rgba b = wexle_test::Scrolled(a, 4);
  for (int qp : {0, 24}) {
    Pair p(96, 64, 2, 1, 0, qp);
    p.Header();
    Rgba rec;
    ASSERT_EQ(p.Picture(a, &rec).px, rec.px);
    EXPECT_EQ(p.EncodeInto(b, 100), WEXL_ERR_BS_END);
    for (const Rgba* next : {&b, &a, &b}) {
      const Rgba out = p.Picture(*next, &rec);
      ASSERT_EQ(out.px, rec.px) << "qp " << qp;
    }
  }
}

// Planar input (codes 13 and 43) is coded in place; a change of colour
// format by configuration rebuilds the sequence (203) and still round-trips.
TEST(WexleRoundTrip, PlanarInputAndAColourFormatChange) {
  const int w = 70, h = 45;
  const Rgba src = wexle_test::ScreenContent(w, h, 6);
  for (int32_t cs : {VQZX_CS_YUV444, VQZX_CS_YUVA4444}) {
    const int planes = cs == VQZX_CS_YUVA4444 ? 4 : 3;
    int32_t status = 0;
    vqzx_imgb* in = vqzx_imgb_create(w, h, cs, 0, nullptr, nullptr, nullptr, nullptr, &status);
    vqzx_imgb* out = vqzx_imgb_create(w, h, cs, 0, nullptr, nullptr, nullptr, nullptr, &status);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    static const int kByteOfPlane[4] = {1, 2, 0, 3};  // G, B, R, A from R, G, B, A
    for (int p = 0; p < planes; ++p) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          in->plane[p][y * in->stride[p] + x] = src.px[(y * w + x) * 4 + kByteOfPlane[p]];
        }
      }
    }
    vqzx_mtal_table table = codec_test::MakePoolTable(3);
    wexle_create_desc d = codec_test::EncoderDesc(w, h, 1, 0, VQZX_CS_RGBA8888, &table);
    wexle_ctx* enc = wexle_create(&d, &status);
    ASSERT_NE(enc, nullptr);
    std::vector<uint8_t> buf(codec_test::StreamBufferBytes(w, h));
    vqzx_bitbuf b = codec_test::BufOver(&buf);
    wexle_stat st{};
    ASSERT_EQ(wexle_encode_header(enc, &b, &st), 0);
    int32_t size = 4;
    int32_t code = cs;
    ASSERT_EQ(wexle_config(enc, WEXLE_CFG_SET_CS, &code, &size), 0);
    ASSERT_EQ(wexle_encode_header(enc, &b, &st), WEXL_NOTICE_SEQ_CHANGED);
    std::vector<uint8_t> stream(buf.begin(), buf.begin() + st.bytes);
    ASSERT_EQ(wexle_push(enc, in), 0);
    ASSERT_EQ(wexle_encode(enc, &b, &st), 0);
    stream.insert(stream.end(), buf.begin(), buf.begin() + st.bytes);

    wexld_create_desc dd{};
    dd.kind = 1;
    wexld_ctx* dec = wexld_create(&dd, &status);
    ASSERT_NE(dec, nullptr);
    vqzx_bitbuf sb{};
    sb.addr = stream.data();
    sb.bsize = 20;
    wexld_status ds{};
    ASSERT_EQ(wexld_decode(dec, &sb, &ds), WEXL_NOTICE_SEQ_CHANGED);
    sb.addr = stream.data() + 20;
    sb.bsize = static_cast<int32_t>(stream.size()) - 20;
    ASSERT_EQ(wexld_decode(dec, &sb, &ds), 0);
    ASSERT_EQ(wexld_clone(dec, out), 0);
    vqzx_imgb* rec = nullptr;
    ASSERT_EQ(wexle_config(enc, WEXLE_CFG_GET_OUTPUT_PICTURE, &rec, &size), 0);
    ASSERT_NE(rec, nullptr);
    for (int p = 0; p < planes; ++p) {
      for (int y = 0; y < h; ++y) {
        ASSERT_EQ(
            0, std::memcmp(out->plane[p] + y * out->stride[p], in->plane[p] + y * in->stride[p], w))
            << "cs " << cs << " plane " << p << " row " << y;
        ASSERT_EQ(
            0, std::memcmp(rec->plane[p] + y * rec->stride[p], in->plane[p] + y * in->stride[p], w))
            << "cs " << cs << " plane " << p << " row " << y;
      }
    }
    rec->release(rec);
    wexld_delete(dec);
    wexle_delete(enc);
    in->release(in);
    out->release(out);
  }
}

// Every packed input code round-trips losslessly at QP 0 into the same code.
TEST(WexleRoundTrip, EveryPackedCode) {
  const int w = 37, h = 21;
  for (int32_t cs : {VQZX_CS_RGB888, VQZX_CS_BGR888, VQZX_CS_RGBA8888, VQZX_CS_BGRA8888,
                     VQZX_CS_ARGB8888, VQZX_CS_ABGR8888}) {
    const int bpp = cs >= 500 ? 4 : 3;
    int32_t status = 0;
    vqzx_imgb* in = vqzx_imgb_create(w, h, cs, 0, nullptr, nullptr, nullptr, nullptr, &status);
    vqzx_imgb* out = vqzx_imgb_create(w, h, cs, 0, nullptr, nullptr, nullptr, nullptr, &status);
    ASSERT_NE(in, nullptr);
    uint32_t seed = 11;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w * bpp; ++x) {
        in->plane[0][y * in->stride[0] + x] =
            static_cast<uint8_t>(x < w * bpp / 2 ? (x / bpp) * 9 : wexle_test::NextRand(&seed));
      }
    }
    wexle_create_desc d = codec_test::EncoderDesc(w, h, 1, 0, cs, nullptr);
    wexle_ctx* enc = wexle_create(&d, &status);
    ASSERT_NE(enc, nullptr);
    std::vector<uint8_t> buf(codec_test::StreamBufferBytes(w, h));
    vqzx_bitbuf b = codec_test::BufOver(&buf);
    wexle_stat st{};
    ASSERT_EQ(wexle_encode_header(enc, &b, &st), 0);
    std::vector<uint8_t> stream(buf.begin(), buf.begin() + st.bytes);
    ASSERT_EQ(wexle_push(enc, in), 0);
    ASSERT_EQ(wexle_encode(enc, &b, &st), 0);
    stream.insert(stream.end(), buf.begin(), buf.begin() + st.bytes);
    wexld_create_desc dd{};
    dd.kind = 1;
    wexld_ctx* dec = wexld_create(&dd, &status);
    vqzx_bitbuf sb{};
    sb.addr = stream.data();
    sb.bsize = static_cast<int32_t>(stream.size());
    wexld_status ds{};
    ASSERT_GE(wexld_decode(dec, &sb, &ds), 0);
    ASSERT_EQ(wexld_clone(dec, out), 0);
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(0, std::memcmp(out->plane[0] + y * out->stride[0], in->plane[0] + y * in->stride[0],
                               w * bpp))
          << "cs " << cs << " row " << y;
    }
    wexld_delete(dec);
    wexle_delete(enc);
    in->release(in);
    out->release(out);
  }
}

// The trial presets pick modes by coded size; their streams decode to the
// reconstruction too, intra and inter.
TEST(WexleRoundTrip, TrialPresets) {
  const Rgba a = wexle_test::ScreenContent(90, 70, 2);
  const Rgba b = wexle_test::Scrolled(a, 6);
  for (int preset : {1, 4, 5}) {
    for (int qp : {0, 24}) {
      Pair p(90, 70, 2, 2, 0, qp, preset);
      p.Header();
      for (const Rgba* img : {&a, &b, &a}) {
        Rgba rec;
        ASSERT_EQ(p.Picture(*img, &rec).px, rec.px) << "preset " << preset << " qp " << qp;
      }
    }
  }
}

// The output picture is the last picture's reconstruction whether or not
// the pictures before it were asked for, and asking twice gives it twice;
// intra and inter, at one and several workers.
TEST(WexleRoundTrip, OutputPictureIsTheLastReconstructionWhenAskedLate) {
  const Rgba a = wexle_test::ScreenContent(75, 50, 1);
  const Rgba b = wexle_test::Scrolled(a, 3);
  const Rgba c = wexle_test::ScreenContent(75, 50, 9);
  for (int intra_period : {1, 0}) {
    for (int threads : {1, 3}) {
      Pair p(75, 50, threads, 1, intra_period, 24);
      p.Header();
      p.Picture(a, nullptr);
      p.Picture(b, nullptr);
      const Rgba decoded_c = p.Picture(c, nullptr);
      const std::string where =
          "intra period " + std::to_string(intra_period) + " threads " + std::to_string(threads);
      ASSERT_EQ(p.Output().px, decoded_c.px) << where;
      ASSERT_EQ(p.Output().px, decoded_c.px) << where;
      Rgba rec;
      const Rgba decoded_a = p.Picture(a, &rec);
      ASSERT_EQ(rec.px, decoded_a.px) << where;
      // A header that keeps the sequence leaves the last reconstruction in place.
      p.Header(WEXL_OK);
      ASSERT_EQ(p.Output().px, decoded_a.px) << where;
    }
  }
}

TEST(WexleRoundTrip, DecoderThreadsGiveTheSamePicture) {
  const Rgba img = wexle_test::ScreenContent(203, 131, 4);
  std::vector<uint8_t> first;
  for (int dt = 1; dt <= 4; ++dt) {
    Pair p(203, 131, 4, dt, 1, 24);
    p.Header();
    Rgba rec;
    const Rgba out = p.Picture(img, &rec);
    if (dt == 1) {
      first = out.px;
    } else {
      EXPECT_EQ(out.px, first) << dt;
    }
  }
}

}  // namespace

// A new sequence header clears the decoder's reference slots, so the encoder
// must forget its candidates too: pictures after the second header would
// otherwise copy alpha from CBs the decoder no longer holds.
TEST(WexleRoundTrip, ASecondSequenceHeaderStartsTheReferencesAfresh) {
  const int w = 64, h = 48;
  auto with_alpha = [](Rgba img, uint32_t seed) {
    for (int y = 0; y < img.h; ++y) {
      for (int x = 0; x < img.w; ++x) {
        img.At(x, y)[3] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 17 + seed * 91) & 0xFF);
      }
    }
    return img;
  };
  const Rgba a = wexle_test::ScreenContent(w, h, 1);
  const Rgba b = wexle_test::ScreenContent(w, h, 5);
  const Rgba ax = with_alpha(a, 1), ay = with_alpha(a, 2);
  const Rgba bz = with_alpha(b, 3), by = with_alpha(b, 2);
  for (int qp : {0, 24}) {
    Pair p(w, h, 1, 1, 0, qp);
    p.Header();
    Rgba rec;
    for (const Rgba* next : {&ax, &ay}) ASSERT_EQ(p.Picture(*next, &rec).px, rec.px);
    p.Header(WEXL_OK);
    int i = 0;
    for (const Rgba* next : {&ax, &bz, &by}) {
      ASSERT_EQ(p.Picture(*next, &rec).px, rec.px) << "qp " << qp << " picture " << i++;
    }
  }
}
