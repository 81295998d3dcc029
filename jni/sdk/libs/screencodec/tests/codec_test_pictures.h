// Pictures, descriptors and buffers the encoder and round-trip tests build
// alike: an encoder descriptor at a constant QP, a stream buffer with room for
// any picture of a size, and R, G, B, A pixels moved into and out of picture
// records.
#ifndef SCREENCODEC_TESTS_CODEC_TEST_PICTURES_H_
#define SCREENCODEC_TESTS_CODEC_TEST_PICTURES_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/wexle_screen_content.h"
#include "wexle.h"

namespace codec_test {

// An encoder descriptor for the test platform: one picture a second, rate
// control off, the given intra period, QP, input code and pool (null: no pool).
inline wexle_create_desc EncoderDesc(int32_t w, int32_t h, int32_t intra_period, int32_t qp,
                                     int32_t cs, vqzx_mtal_table* pool) {
  wexle_create_desc d{};
  d.platform = 1;
  d.w = w;
  d.h = h;
  d.fps = 1;
  d.intra_period = intra_period;
  d.rc_on = 0;
  d.qp = qp;
  d.bitrate = 0;
  d.cs = cs;
  d.pool = pool;
  return d;
}

// Stream bytes enough for the units of any one picture of w x h pixels.
inline int32_t StreamBufferBytes(int w, int h) {
  return ((w + 15) >> 4) * ((h + 15) >> 4) * 1026 + 60;
}

// A bit buffer over all of bytes.
inline vqzx_bitbuf BufOver(std::vector<uint8_t>* bytes) {
  vqzx_bitbuf b{};
  b.addr = bytes->data();
  b.bsize = static_cast<int32_t>(bytes->size());
  return b;
}

// An empty R, G, B, A picture record; null when it cannot be made.
inline vqzx_imgb* MakeRgbaImgb(int w, int h) {
  int32_t status = 0;
  return vqzx_imgb_create(w, h, VQZX_CS_RGBA8888, 0, nullptr, nullptr, nullptr, nullptr, &status);
}

// Copies img's pixels into plane 0 of an R, G, B, A record of its size.
inline void CopyIntoImgb(const wexle_test::Rgba& img, vqzx_imgb* pic) {
  for (int y = 0; y < img.h; ++y) {
    std::memcpy(pic->plane[0] + y * pic->stride[0], img.px.data() + y * img.w * 4, img.w * 4);
  }
}

// The pixels of an R, G, B, A record.
inline wexle_test::Rgba FromImgb(const vqzx_imgb* img) {
  wexle_test::Rgba out(img->w, img->h);
  for (int y = 0; y < img->h; ++y) {
    std::memcpy(out.At(0, y), img->plane[0] + y * img->stride[0], img->w * 4);
  }
  return out;
}

// Input codes as the encoder takes them: planar codes (below 100: G, B, R and,
// for code 43, A planes) or packed ones (3 bytes a pixel for R, G, B, else 4).
inline bool IsPlanar(int32_t cs) { return cs < 100; }
inline int PlaneCount(int32_t cs) { return cs == VQZX_CS_YUVA4444 ? 4 : 3; }
inline int PackedBytes(int32_t cs) { return cs == VQZX_CS_RGB888 ? 3 : 4; }

// An empty picture record of code cs; null when it cannot be made.
inline vqzx_imgb* MakePicture(int32_t cs, int w, int h) {
  int32_t status = 0;
  return vqzx_imgb_create(w, h, cs, 0, nullptr, nullptr, nullptr, nullptr, &status);
}

// img's pixels in the layout of cs (planar: G, B, R, A planes).
inline vqzx_imgb* PictureIn(int32_t cs, const wexle_test::Rgba& img) {
  vqzx_imgb* p = MakePicture(cs, img.w, img.h);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const uint8_t* px = img.px.data() + (static_cast<size_t>(y) * img.w + x) * 4;
      if (IsPlanar(cs)) {
        static const int kByte[4] = {1, 2, 0, 3};
        for (int k = 0; k < PlaneCount(cs); ++k) p->plane[k][y * p->stride[k] + x] = px[kByte[k]];
      } else {
        std::memcpy(p->plane[0] + y * p->stride[0] + x * PackedBytes(cs), px, PackedBytes(cs));
      }
    }
  }
  return p;
}

// The first plane and row where two pictures of code cs differ; plane -1
// when every row of every plane is equal.
struct PictureDiff {
  int plane = -1;
  int row = -1;
};
inline PictureDiff FirstDifference(int32_t cs, const vqzx_imgb* a, const vqzx_imgb* b) {
  const int planes = IsPlanar(cs) ? PlaneCount(cs) : 1;
  const int row = IsPlanar(cs) ? a->w : a->w * PackedBytes(cs);
  for (int k = 0; k < planes; ++k) {
    for (int y = 0; y < a->h; ++y) {
      if (std::memcmp(a->plane[k] + y * a->stride[k], b->plane[k] + y * b->stride[k], row) != 0) {
        return {k, y};
      }
    }
  }
  return {};
}

}  // namespace codec_test

#endif  // SCREENCODEC_TESTS_CODEC_TEST_PICTURES_H_
