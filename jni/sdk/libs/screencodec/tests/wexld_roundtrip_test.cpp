// Encoder to decoder in the order the image-file layer uses them for one
// file: the header chunk, its size and colour space through the configuration,
// the picture chunk, and a clone into a caller-owned record. Decoded bytes
// equal the encoder's reconstruction (and the source when lossless) at every
// decoder thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using Bytes = std::vector<uint8_t>;

int BytesPerPixel(int32_t cs) { return cs == VQZX_CS_RGB888 ? 3 : 4; }

// Packed pixels of code cs (400 or 500) from the generated R, G, B, A content.
Bytes Pack(const wexle_test::Rgba& img, int32_t cs) {
  const int bpp = BytesPerPixel(cs);
  Bytes out(static_cast<size_t>(img.w) * img.h * bpp);
  for (size_t i = 0; i < static_cast<size_t>(img.w) * img.h; ++i)
    std::memcpy(&out[i * bpp], &img.px[i * 4], bpp);
  return out;
}

struct Encoded {
  Bytes header, picture, rec;  // rec: the encoder's reconstruction, packed in cs
};

Encoded Encode(const Bytes& pixels, int w, int h, int32_t cs, int32_t qp) {
  vqzx_mtal_table table = codec_test::MakePoolTable(4);
  wexle_create_desc d = codec_test::EncoderDesc(w, h, 1, qp, cs, &table);
  int32_t st = 0;
  wexle_ctx* enc = wexle_create(&d, &st);
  EXPECT_NE(enc, nullptr);
  Encoded e;
  Bytes buf(codec_test::StreamBufferBytes(w, h));
  vqzx_bitbuf b = codec_test::BufOver(&buf);
  wexle_stat stat{};
  EXPECT_GE(wexle_encode_header(enc, &b, &stat), 0);
  e.header.assign(buf.begin(), buf.begin() + stat.bytes);
  vqzx_imgb* in = vqzx_imgb_create(w, h, cs, 0, nullptr, nullptr, nullptr, nullptr, &st);
  const int bpp = BytesPerPixel(cs);
  for (int y = 0; y < h; ++y)
    std::memcpy(in->plane[0] + y * in->stride[0], &pixels[static_cast<size_t>(y) * w * bpp],
                static_cast<size_t>(w) * bpp);
  EXPECT_EQ(wexle_push(enc, in), 0);
  in->release(in);
  EXPECT_EQ(wexle_encode(enc, &b, &stat), 0);
  e.picture.assign(buf.begin(), buf.begin() + stat.bytes);
  vqzx_imgb* r = nullptr;
  int32_t size = 0;
  EXPECT_EQ(wexle_config(enc, WEXLE_CFG_GET_OUTPUT_PICTURE, &r, &size), 0);
  e.rec.resize(pixels.size());
  for (int y = 0; y < h; ++y)
    std::memcpy(&e.rec[static_cast<size_t>(y) * w * bpp], r->plane[0] + y * r->stride[0],
                static_cast<size_t>(w) * bpp);
  r->release(r);
  wexle_delete(enc);
  return e;
}

int32_t Decode(wexld_ctx* dec, const Bytes& chunk, wexld_status* st) {
  vqzx_bitbuf b{};
  b.addr = const_cast<uint8_t*>(chunk.data());
  b.bsize = static_cast<int32_t>(chunk.size());
  return wexld_decode(dec, &b, st);
}

int32_t Config(wexld_ctx* dec, int32_t id) {
  int32_t v = 0, size = 4;
  EXPECT_EQ(wexld_config(dec, id, &v, &size), 0);
  return v;
}

// One file as the image-file layer reads it, on a decoder of `threads`
// threads; returns the clone in code cs.
Bytes ReadFile(const Encoded& e, int w, int h, int32_t cs, int threads) {
  EXPECT_EQ(wexl_init(), 0);
  vqzx_mtal_table table = codec_test::MakePoolTable(threads);
  wexld_create_desc d = {WEXLD_INTERFACE_KIND, &table};
  wexld_ctx* dec = wexld_create(&d, nullptr);
  EXPECT_NE(dec, nullptr);
  wexld_status st;
  EXPECT_EQ(Decode(dec, e.header, &st), WEXL_NOTICE_SEQ_CHANGED);
  EXPECT_EQ(st.consumed, static_cast<int32_t>(e.header.size()));
  EXPECT_EQ(Config(dec, WEXLD_CFG_WIDTH), w);
  EXPECT_EQ(Config(dec, WEXLD_CFG_HEIGHT), h);
  EXPECT_EQ(Config(dec, WEXLD_CFG_CS), cs);
  EXPECT_EQ(Decode(dec, e.picture, &st), WEXL_OK);
  EXPECT_EQ(st.consumed, static_cast<int32_t>(e.picture.size()));
  EXPECT_EQ(st.pic_index, 0);
  EXPECT_EQ(st.unit_type, 2);
  EXPECT_EQ(st.pic_type, 1);
  // A record of the caller's own: no reference count, no operation slots.
  const int bpp = BytesPerPixel(cs);
  Bytes out(static_cast<size_t>(w) * h * bpp);
  vqzx_imgb rec;
  std::memset(&rec, 0, sizeof(rec));
  rec.w = w;
  rec.h = h;
  rec.cs = cs;
  rec.stride[0] = w * bpp;
  rec.rows[0] = h;
  rec.plane[0] = out.data();
  EXPECT_EQ(wexld_clone(dec, &rec), WEXL_OK);
  EXPECT_EQ(rec.refs, 0);
  EXPECT_EQ(rec.addref, nullptr);
  EXPECT_EQ(rec.release, nullptr);
  wexld_delete(dec);
  wexl_deinit();
  return out;
}

TEST(WexldRoundTrip, FilesDecodeToTheReconstructionAtEveryThreadCount) {
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {37, 23}, {203, 131}};
  for (int32_t cs : {VQZX_CS_RGB888, VQZX_CS_RGBA8888}) {
    for (int32_t qp : {24, 0}) {
      for (const Size s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " cs " << cs << " qp " << qp);
        const Bytes src = Pack(wexle_test::ScreenContent(s.w, s.h, 3), cs);
        const Encoded e = Encode(src, s.w, s.h, cs, qp);
        for (int threads = 1; threads <= 4; ++threads) {
          const Bytes out = ReadFile(e, s.w, s.h, cs, threads);
          ASSERT_EQ(out, e.rec) << "threads " << threads;
          if (qp == 0) {
            ASSERT_EQ(out, src) << "threads " << threads;
          }
        }
      }
    }
  }
}

// A picture large enough that its slices and its copy out are spread over
// the workers comes out the same at every thread count.
TEST(WexldRoundTrip, LargePicturesSpreadOverThreadsDecodeTheSame) {
  const int w = 1700, h = 1300;
  for (int32_t cs : {VQZX_CS_RGBA8888, VQZX_CS_RGB888}) {
    SCOPED_TRACE(testing::Message() << "cs " << cs);
    const Bytes src = Pack(wexle_test::ScreenContent(w, h, 5), cs);
    const Encoded e = Encode(src, w, h, cs, 24);
    for (int threads : {1, 2, 4}) ASSERT_EQ(ReadFile(e, w, h, cs, threads), e.rec) << threads;
  }
}

}  // namespace
