// Intra pictures coded as the note writer codes them (R, G, B, A in, one
// handle per picture, header then picture) must give the very same stream
// bytes and decoded pixels as the codec gave when this table was made, at
// every QP, preset and encoder worker count in it: speed work may change how
// the bytes are found, never which bytes. (The worker count sets the slice
// layout, so it is part of each row.) The table holds a 64-bit FNV-1a digest
// of the whole stream (header and picture units) and of the decoded R, G, B,
// A rows; decoders of 1 and 4 workers must both meet it, and the encoder's
// own output picture must equal the decoded one.
//
// A row that fails prints its measured digests in the table's own syntax.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/codec_content_classes.h"
#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using codec_test::Rgba;

uint64_t Fnv1a(const uint8_t* p, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

uint64_t PictureDigest(const vqzx_imgb* img) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int y = 0; y < img->h; ++y) {
    h = Fnv1a(img->plane[0] + static_cast<ptrdiff_t>(y) * img->stride[0],
              static_cast<size_t>(img->w) * 4, h);
  }
  return h;
}

struct Digests {
  uint64_t stream = 0, picture = 0, encoder_picture = 0;
  std::vector<uint8_t> bytes;
  bool ok = false;
};

// Encodes img alone with its own handle of `workers` workers.
Digests Encode(const Rgba& img, int qp, int preset, int workers) {
  Digests out;
  vqzx_mtal_table enc_table = codec_test::MakePoolTable(workers);
  wexle_create_desc d = codec_test::EncoderDesc(img.w, img.h, 1, qp, VQZX_CS_RGBA8888,
                                                workers > 1 ? &enc_table : nullptr);
  int32_t status = 0;
  wexle_ctx* enc = wexle_create(&d, &status);
  if (enc == nullptr) return out;
  int32_t size = 4;
  std::vector<uint8_t> buf(codec_test::StreamBufferBytes(img.w, img.h));
  std::vector<uint8_t> stream;
  vqzx_bitbuf b = codec_test::BufOver(&buf);
  wexle_stat st{};
  vqzx_imgb* in = codec_test::MakeRgbaImgb(img.w, img.h);
  codec_test::CopyIntoImgb(img, in);
  vqzx_imgb* rec = nullptr;
  bool encoded = wexle_config(enc, WEXLE_CFG_SET_PRESET, &preset, &size) == 0 &&
                 wexle_encode_header(enc, &b, &st) >= 0;
  if (encoded) {
    stream.assign(buf.begin(), buf.begin() + st.bytes);
    b = codec_test::BufOver(&buf);
    encoded = wexle_push(enc, in) == 0 && wexle_encode(enc, &b, &st) == 0;
  }
  if (encoded) {
    stream.insert(stream.end(), buf.begin(), buf.begin() + st.bytes);
    encoded = wexle_config(enc, WEXLE_CFG_GET_OUTPUT_PICTURE, &rec, &size) == 0 && rec != nullptr;
  }
  in->release(in);
  if (encoded) {
    out.encoder_picture = PictureDigest(rec);
    rec->release(rec);
  }
  wexle_delete(enc);
  if (!encoded) return out;
  out.stream = Fnv1a(stream.data(), stream.size());
  out.bytes = std::move(stream);
  out.ok = true;
  return out;
}

// Decodes a stream of one w x h picture with its own handle of `workers`
// workers; false when any step fails.
bool Decode(const std::vector<uint8_t>& stream, int w, int h, int workers, uint64_t* digest) {
  vqzx_mtal_table dec_table = codec_test::MakePoolTable(workers);
  int32_t status = 0;
  wexld_create_desc dd{};
  dd.kind = 1;
  dd.pool = workers > 1 ? &dec_table : nullptr;
  wexld_ctx* dec = wexld_create(&dd, &status);
  if (dec == nullptr) return false;
  vqzx_imgb* pic = codec_test::MakeRgbaImgb(w, h);
  // The header unit is 20 bytes; the picture's units follow.
  vqzx_bitbuf sb{};
  sb.addr = const_cast<uint8_t*>(stream.data());
  sb.bsize = 20;
  wexld_status ds{};
  bool decoded = wexld_decode(dec, &sb, &ds) >= 0;
  if (decoded) {
    sb.addr = const_cast<uint8_t*>(stream.data()) + 20;
    sb.bsize = static_cast<int32_t>(stream.size()) - 20;
    decoded = wexld_decode(dec, &sb, &ds) == 0 && wexld_clone(dec, pic) == 0;
  }
  if (decoded) *digest = PictureDigest(pic);
  pic->release(pic);
  wexld_delete(dec);
  return decoded;
}

struct Golden {
  int cls, w, h, qp, preset, workers;
  uint64_t stream, picture;
};

// One picture of each class, each of another size (most with a side that is
// not a multiple of 16), at QPs 0, 10, 24 and 40, presets 1, 3 and 5, and 1
// and 4 encoder workers.
const Golden kTable[] = {
#include "tests/wexl_golden_table.inc"
};

std::string Row(const Golden& g, const Digests& d) {
  char line[160];
  std::snprintf(line, sizeof line, "{%d, %d, %d, %d, %d, %d, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},",
                g.cls, g.w, g.h, g.qp, g.preset, g.workers, d.stream, d.picture);
  return line;
}

TEST(WexlGolden, IntraStreamsAndPicturesKeepTheirDigests) {
  for (const Golden& g : kTable) {
    const Rgba img = codec_test::MakeClass(g.cls, g.w, g.h);
    const std::string where = std::string(codec_test::ClassName(g.cls)) + " " +
                              std::to_string(g.w) + "x" + std::to_string(g.h) + " qp " +
                              std::to_string(g.qp) + " preset " + std::to_string(g.preset) +
                              " workers " + std::to_string(g.workers);
    Digests d = Encode(img, g.qp, g.preset, g.workers);
    ASSERT_TRUE(d.ok) << where;
    for (int dec_workers : {1, 4}) {
      uint64_t picture = 0;
      ASSERT_TRUE(Decode(d.bytes, g.w, g.h, dec_workers, &picture)) << where;
      if (dec_workers == 1) d.picture = picture;
      EXPECT_EQ(picture, d.picture) << where << " decoder workers " << dec_workers;
    }
    EXPECT_TRUE(d.stream == g.stream && d.picture == g.picture)
        << where << "\n  measured: " << Row(g, d);
    EXPECT_EQ(d.encoder_picture, d.picture) << where;
  }
}

}  // namespace
