// Picture buffers over image buffers and their reshaping.
#include "common/wexl_picbuf.h"

#include <gtest/gtest.h>

#include <cstring>

#include "wexl.h"

namespace {

// One pad value fills both padding fields, so a test always asks for equal padding in the two
// directions. w and h are the picture size in use; aw and ah are the size the buffer is allocated
// for, which bounds later reshapes.
wexl_picbuf_param Param(int32_t w, int32_t h, int32_t cs, int32_t pad, int32_t aw, int32_t ah) {
  return wexl_picbuf_param{wexl_picbuf_alloc, wexl_picbuf_free, w, h, cs, pad, pad, aw, ah};
}

// Every byte of planes G, B, R (and A when asked) is 128, padding included.
void ExpectMidGrey(const wexl_picbuf* pic, int planes) {
  // Walking from base over stride times rows takes in the padding on all sides, which a walk from
  // plane would miss.
  const vqzx_imgb* b = pic->imgb;
  for (int i = 0; i < planes; ++i) {
    size_t n = static_cast<size_t>(b->stride[i]) * b->rows[i];
    // An empty plane would let the byte loop pass without checking anything, so the size is
    // asserted first.
    ASSERT_GT(n, 0u) << i;
    for (size_t k = 0; k < n; ++k) ASSERT_EQ(b->base[i][k], 128) << "plane " << i << " byte " << k;
  }
}

// The picture keeps its own copies of the image buffer's pointers, strides and sizes. They have to
// be refreshed together on a reshape, since a stale copy would address the buffer with the old
// layout.
void ExpectMirrorsImage(const wexl_picbuf* pic, int32_t pad) {
  const vqzx_imgb* b = pic->imgb;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pic->base[i], b->base[i]) << i;
    EXPECT_EQ(pic->plane[i], b->plane[i]) << i;
  }
  EXPECT_EQ(pic->stride, b->stride[0]);
  EXPECT_EQ(pic->stride_c, b->stride[1]);
  EXPECT_EQ(pic->w, b->w);
  EXPECT_EQ(pic->w2, b->w);
  EXPECT_EQ(pic->h, b->h);
  EXPECT_EQ(pic->h2, b->h);
  EXPECT_EQ(pic->padding[0], pad);
  EXPECT_EQ(pic->padding[1], pad);
  // getref takes a non-const pointer, hence the cast. A count of 1 means that the picture holds
  // the sole reference, also after a reshape.
  EXPECT_EQ(b->getref(const_cast<vqzx_imgb*>(b)), 1);
}

TEST(WexlPicbuf, PaddedPicturesAreMidGreyAfterAllocationAndReshape) {
  for (int32_t cs : {13, 43}) {
    SCOPED_TRACE(cs);
    int planes = cs == 43 ? 4 : 3;
    wexl_picbuf_param p = Param(40, 24, cs, 16, 64, 64);
    // Starts non-zero so that the check for 0 proves the call wrote the status.
    int32_t st = 1;
    wexl_picbuf* pic = wexl_picbuf_alloc(&p, &st);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(st, 0);
    ExpectMirrorsImage(pic, 16);
    // The width 40 is rounded up to 48, then 16 samples of padding are added on each side: 80.
    EXPECT_EQ(pic->stride, 48 + 32);
    // The first visible sample lies 16 rows of 80 bytes down and 16 bytes in, 1296 bytes after
    // base.
    EXPECT_EQ(pic->plane[0], pic->base[0] + 16 + 80 * 16);
    EXPECT_EQ(pic->base[3] != nullptr, cs == 43);
    ExpectMidGrey(pic, planes);
    wexl_picbuf_free(&p, pic);

    // With no old picture to reshape, alloc2 allocates a new one.
    pic = wexl_picbuf_alloc2(nullptr, &p, &st);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(pic->w, 40);
    // 64 plus 2 x 16 gives 96 x 96 = 9216 bytes a plane: 27648 for three planes, 36864 with the
    // fourth.
    EXPECT_EQ(pic->imgb->size, 3 * 96 * 96 + (cs == 43 ? 96 * 96 : 0));  // sized for aw x ah
    ExpectMidGrey(pic, planes);
    // Dirties the start of each plane, which is padding, so the mid-grey check after the reshape
    // passes only if the fill is done again.
    for (int i = 0; i < planes; ++i) std::memset(pic->base[i], 7, 100);
    p.w = 64;
    p.h = 50;
    // 64x50 still fits the 64x64 allocation, so the same picture must come back with new geometry.
    wexl_picbuf* again = wexl_picbuf_alloc2(pic, &p, &st);
    ASSERT_EQ(again, pic);
    EXPECT_EQ(st, 0);
    ExpectMirrorsImage(again, 16);
    ExpectMidGrey(again, planes);
    wexl_picbuf_free(&p, again);
  }
}

TEST(WexlPicbuf, UnpaddedPicturesAreNotFilled) {
  wexl_picbuf_param p = Param(20, 10, 401, 0, 20, 10);
  wexl_picbuf* pic = wexl_picbuf_alloc(&p, nullptr);
  ASSERT_NE(pic, nullptr);
  // 48 bytes are one row of 16 packed pixels at 3 bytes each, the row length after the reshape
  // below.
  std::memset(pic->base[0], 9, 16 * 3);
  p.w = 16;
  wexl_picbuf* again = wexl_picbuf_alloc2(pic, &p, nullptr);
  ASSERT_EQ(again, pic);
  EXPECT_EQ(pic->base[0][0], 9);  // left as it was
  EXPECT_EQ(pic->stride, 48);
  EXPECT_EQ(pic->w, 16);
  ExpectMirrorsImage(pic, 0);
  wexl_picbuf_free(&p, pic);
}

TEST(WexlPicbuf, ReshapeKeepsTheBufferUpToTheAllocatedSize) {
  wexl_picbuf_param p = Param(640, 480, 13, 16, 1920, 1080);
  int32_t st = 1;
  wexl_picbuf* pic = wexl_picman_get_empty_pic2(nullptr, &p, &st);
  ASSERT_NE(pic, nullptr);
  // Remembered to show that growing from 640x480 to the full allocated size reuses this image
  // buffer instead of replacing it.
  vqzx_imgb* imgb = pic->imgb;
  p.w = 1920;
  p.h = 1080;
  pic = wexl_picman_get_empty_pic2(pic, &p, &st);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(pic->imgb, imgb);
  EXPECT_EQ(pic->w, 1920);

  // Beyond the allocated size: the old picture is released and the call fails.
  p.w = 1936;
  pic = wexl_picman_get_empty_pic2(pic, &p, &st);
  // The failed call has already released the picture, so the test must not free it again.
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(st, WEXL_ERR_OUT_OF_MEMORY);
}

TEST(WexlPicbuf, FailuresLeaveNothingAllocated) {
  int32_t st = 0;
  // Colour code 19 is refused by the image buffer, and the three ways to get a picture must report
  // that with the same status.
  wexl_picbuf_param p = Param(16, 16, 19, 16, 16, 16);
  EXPECT_EQ(wexl_picbuf_alloc(&p, &st), nullptr);
  EXPECT_EQ(st, WEXL_ERR_IMAGE_BUFFER);  // whatever the image buffer's reason
  EXPECT_EQ(wexl_picman_get_empty_pic(&p, &st), nullptr);
  EXPECT_EQ(st, WEXL_ERR_IMAGE_BUFFER);
  EXPECT_EQ(wexl_picbuf_alloc2(nullptr, &p, &st), nullptr);
  EXPECT_EQ(st, WEXL_ERR_IMAGE_BUFFER);

  // Sizes from the stream that overflow 32 bits are refused.
  p = Param(65535, 65535, 43, 16, 65535, 65535);
  // 65535 x 65535 is 4294836225, just below 2^32, so the padding and the further planes push the
  // total past it.
  EXPECT_EQ(wexl_picbuf_alloc(&p, &st), nullptr);
  EXPECT_EQ(st, WEXL_ERR_IMAGE_BUFFER);
  p = Param(16, 16, 13, -1, 16, 16);
  EXPECT_EQ(wexl_picbuf_alloc(&p, &st), nullptr);
  EXPECT_EQ(st, WEXL_ERR_IMAGE_BUFFER);

  // A reshape that cannot be served releases the old picture.
  p = Param(16, 16, 13, 16, 32, 32);
  wexl_picbuf* pic = wexl_picbuf_alloc(&p, &st);
  ASSERT_NE(pic, nullptr);
  // The reshape fails on the colour code although the size fits. pic is dangling afterwards and
  // must not be used or freed.
  p.cs = 600;
  EXPECT_EQ(wexl_picbuf_alloc2(pic, &p, &st), nullptr);
  EXPECT_EQ(st, WEXL_ERR_IMAGE_BUFFER);
  EXPECT_EQ(wexl_picbuf_alloc(nullptr, &st), nullptr);
  EXPECT_EQ(st, WEXL_ERR_BAD_ARG);
  // Freeing nothing must be harmless, even without a parameter block.
  wexl_picbuf_free(nullptr, nullptr);
}

}  // namespace
