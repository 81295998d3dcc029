// The decoder handle: creation and its failures, the entry-point checks, the
// configuration identifiers, the sequence header's status and notices, and
// the clone and pull of a picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/codec_test_pool.h"
#include "tests/wexld_test_stream.h"
#include "wexld.h"

namespace {

using wexld_test::Bytes;
using wexld_test::Decoder;
using wexld_test::Writer;

class WexldApi : public ::testing::Test {
 protected:
  void SetUp() override { codec_test::ResetPoolCounters(); }
};

Bytes HeaderUnit(const wexl_sqh& s) {
  Writer w;
  w.SeqHeader(s);
  return w.Take();
}

TEST_F(WexldApi, CreateRefusesBadDescriptorsAndLeavesNoWorker) {
  vqzx_mtal_table table = codec_test::MakePoolTable(4);
  struct Case {
    int32_t kind;
    bool null_desc;
    int32_t fail_index;
    int32_t want;
  } cases[] = {
      {2, false, -1, WEXL_ERR_UNSUPPORTED},
      {0, false, -1, WEXL_ERR_UNSUPPORTED},
      {1, true, -1, WEXL_ERR_BAD_ARG},
      {1, false, 3, WEXL_ERR_THREAD},
  };
  for (const Case& c : cases) {
    codec_test::ResetPoolCounters();
    codec_test::SetCreateFailIndex(c.fail_index);
    wexld_create_desc desc = {c.kind, &table};
    int32_t st = 0;
    EXPECT_EQ(wexld_create(c.null_desc ? nullptr : &desc, &st), nullptr);
    EXPECT_EQ(st, c.want);
    const codec_test::PoolCounters n = codec_test::GetPoolCounters();
    EXPECT_EQ(n.created, n.released) << "kind " << c.kind;
  }
  codec_test::ResetPoolCounters();
}

TEST_F(WexldApi, WorkersFollowTheTableCountAndAreReleasedOnDelete) {
  struct Case {
    int32_t count;
    int32_t workers;
  } cases[] = {{1, 0}, {0, 0}, {-3, 0}, {4, 3}, {20, 7}};
  for (const Case& c : cases) {
    codec_test::ResetPoolCounters();
    vqzx_mtal_table table = codec_test::MakePoolTable(c.count);
    wexld_create_desc desc = {1, &table};
    int32_t st = 12345;
    wexld_ctx* h = wexld_create(&desc, &st);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(st, 12345);  // untouched on success
    EXPECT_EQ(codec_test::GetPoolCounters().created, c.workers);
    wexld_delete(h);
    EXPECT_EQ(codec_test::GetPoolCounters().released, c.workers);
  }
}

TEST_F(WexldApi, EntryPointsRefuseWhatIsNotADecoderHandle) {
  alignas(8) uint8_t fake[512] = {};
  const uint32_t encoder_magic = WEXLE_MAGIC;
  std::memcpy(fake, &encoder_magic, 4);
  for (void* p : {static_cast<void*>(nullptr), static_cast<void*>(fake)}) {
    auto* h = static_cast<wexld_ctx*>(p);
    int32_t v = 0, size = 4;
    vqzx_bitbuf bb = {};
    vqzx_imgb img = {};
    vqzx_imgb* out = nullptr;
    EXPECT_EQ(wexld_config(h, WEXLD_CFG_WIDTH, &v, &size), WEXL_ERR_BAD_ARG);
    EXPECT_EQ(wexld_decode(h, &bb, nullptr), WEXL_ERR_BAD_ARG);
    EXPECT_EQ(wexld_pull(h, &out), WEXL_ERR_BAD_ARG);
    EXPECT_EQ(wexld_clone(h, &img), WEXL_ERR_BAD_ARG);
    wexld_delete(h);  // ignored
  }
}

TEST_F(WexldApi, ConfigBeforeAnyHeaderAndItsRefusals) {
  Decoder dec(1);
  EXPECT_EQ(dec.Config(WEXLD_CFG_WIDTH), 0);
  EXPECT_EQ(dec.Config(WEXLD_CFG_HEIGHT), 0);
  EXPECT_EQ(dec.Config(WEXLD_CFG_CS), 13);
  for (int32_t id : {WEXLD_CFG_WIDTH, WEXLD_CFG_HEIGHT, WEXLD_CFG_CS, WEXLD_CFG_ABORT}) {
    int32_t v = 0, size = 8;
    EXPECT_EQ(wexld_config(dec.handle(), id, &v, &size), WEXL_ERR_BAD_ARG) << id;
    EXPECT_EQ(wexld_config(dec.handle(), id, nullptr, &size), WEXL_ERR_BAD_ARG) << id;
  }
  for (int32_t size : {4, 8}) {
    int32_t v = 0;
    EXPECT_EQ(wexld_config(dec.handle(), 999, &v, &size), WEXL_ERR_UNSUPPORTED);
  }
}

TEST_F(WexldApi, HeaderReportsItsStatusAndNoticesChangesOnly) {
  Decoder dec(1);
  const Bytes a = HeaderUnit(wexld_test::Sqh(100, 50, 4, 2, 5, 0));
  wexld_status st;
  ASSERT_EQ(a.size(), 20u);
  EXPECT_EQ(dec.Decode(a, &st), WEXL_NOTICE_SEQ_CHANGED);
  EXPECT_EQ(st.consumed, 20);
  EXPECT_EQ(st.pic_index, -1);
  EXPECT_EQ(st.unit_type, 1);
  EXPECT_EQ(st.pic_type, 0);
  EXPECT_EQ(st.spare, 0);
  EXPECT_EQ(dec.Config(WEXLD_CFG_WIDTH), 100);
  EXPECT_EQ(dec.Config(WEXLD_CFG_HEIGHT), 50);
  EXPECT_EQ(dec.Config(WEXLD_CFG_CS), 500);
  EXPECT_EQ(dec.Decode(a, &st), WEXL_OK);  // same size and colour space
  // Another size, then another colour space: rebuilt.
  EXPECT_EQ(dec.Decode(HeaderUnit(wexld_test::Sqh(101, 50, 4, 2, 5, 0))), WEXL_NOTICE_SEQ_CHANGED);
  EXPECT_EQ(dec.Decode(HeaderUnit(wexld_test::Sqh(101, 50, 2, 2, 5, 0))), WEXL_NOTICE_SEQ_CHANGED);
  EXPECT_EQ(dec.Config(WEXLD_CFG_CS), 400);
  // Only the reference count differs: not a change.
  EXPECT_EQ(dec.Decode(HeaderUnit(wexld_test::Sqh(101, 50, 2, 2, 1, 0))), WEXL_OK);
}

TEST_F(WexldApi, BufferEdges) {
  Decoder dec(1);
  Bytes header = HeaderUnit(wexld_test::Sqh(16, 16));
  Bytes trailing = header;
  trailing.push_back(0xAA);  // one byte more is not a unit and is not read
  wexld_status st;
  EXPECT_EQ(dec.Decode(trailing, &st), WEXL_NOTICE_SEQ_CHANGED);
  EXPECT_EQ(st.consumed, 20);
  EXPECT_EQ(dec.Decode(Bytes{}, &st), WEXL_ERR_THREAD);  // no unit at all
  EXPECT_EQ(st.consumed, 0);
  EXPECT_EQ(dec.Decode(Bytes{0xAA}, &st), WEXL_ERR_THREAD);
  EXPECT_EQ(wexld_decode(dec.handle(), nullptr, &st), WEXL_ERR_BAD_ARG);
  vqzx_bitbuf bb = {};
  bb.bsize = 20;  // bytes without an address
  EXPECT_EQ(wexld_decode(dec.handle(), &bb, &st), WEXL_ERR_BAD_ARG);
  bb.addr = header.data();
  bb.bsize = -1;
  EXPECT_EQ(wexld_decode(dec.handle(), &bb, &st), WEXL_ERR_BAD_ARG);
}

TEST_F(WexldApi, HeaderWhosePicturesCannotBeLaidOutLeavesNoSequence) {
  Decoder dec(1);
  wexl_sqh s = wexld_test::Sqh(64, 64);
  s.max_w = 32;  // smaller than the width: refused before anything is laid out
  s.max_h = 32;
  wexld_status st;
  EXPECT_EQ(dec.Decode(HeaderUnit(s), &st), WEXL_ERR_MALFORMED);
  EXPECT_EQ(st.consumed, 0);
  EXPECT_EQ(dec.Config(WEXLD_CFG_WIDTH), 0);
  // No sequence in force: a slice is refused; a good header recovers.
  Writer w;
  w.SliceBegin(wexld_test::Sh(0));
  w.PassEnd();
  w.SliceEnd();
  EXPECT_EQ(dec.Decode(w.Take()), WEXL_ERR_MALFORMED);
  s.max_w = s.max_h = 0;
  EXPECT_EQ(dec.Decode(HeaderUnit(s)), WEXL_NOTICE_SEQ_CHANGED);
  // A picture too large for 32-bit buffer sizes fails cleanly too.
  EXPECT_LT(dec.Decode(HeaderUnit(wexld_test::Sqh(65535, 65535))), 0);
}

TEST_F(WexldApi, PullAndCloneBeforeAnyPicture) {
  Decoder dec(1);
  vqzx_imgb* out = reinterpret_cast<vqzx_imgb*>(1);
  EXPECT_EQ(wexld_pull(dec.handle(), &out), WEXL_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(wexld_pull(dec.handle(), nullptr), WEXL_ERR_BAD_ARG);
  vqzx_imgb img = {};
  img.cs = 500;
  img.w = 77;
  EXPECT_EQ(wexld_clone(dec.handle(), &img), WEXL_ERR_NO_OPERATION);
  EXPECT_EQ(img.w, 77);  // untouched
}

// A 20x18 grey picture after one header: clones into every kind of
// destination, and refuses the ones that cannot take it.
TEST_F(WexldApi, CloneWritesEachDestinationCodeAndRefusesSmallOnes) {
  Decoder dec(1);
  ASSERT_EQ(dec.Decode(HeaderUnit(wexld_test::Sqh(20, 18))), WEXL_NOTICE_SEQ_CHANGED);
  struct Case {
    int32_t cs;
    int32_t bpp;
    int32_t stride_less;
    int32_t rows_less;
    int32_t want;
  } cases[] = {
      {400, 3, 0, 0, WEXL_OK},
      {500, 4, 0, 0, WEXL_OK},
      {503, 4, 0, 0, WEXL_OK},
      {500, 4, 1, 0, WEXL_ERR_BAD_ARG},
      {500, 4, 0, 1, WEXL_ERR_BAD_ARG},
      {300, 4, 0, 0, WEXL_ERR_COLOUR_SPACE},
      {150, 2, 0, 0, WEXL_ERR_COLOUR_SPACE},
      {700, 4, 0, 0, WEXL_ERR_COLOUR_SPACE},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> mem(20 * 18 * 4 + 64, 7);
    vqzx_imgb img = {};
    img.cs = c.cs;
    img.plane[0] = mem.data();
    img.stride[0] = 20 * c.bpp - c.stride_less;
    img.rows[0] = 18 - c.rows_less;
    img.x = img.y = 3;
    EXPECT_EQ(wexld_clone(dec.handle(), &img), c.want) << c.cs;
    EXPECT_EQ(img.w, 20);
    EXPECT_EQ(img.h, 18);
    EXPECT_EQ(img.x, 0);
    EXPECT_EQ(img.refs, 0);  // a caller's record is never referenced
    if (c.want == WEXL_OK) {
      // Grey samples; a picture without alpha reads as opaque.
      const int alpha_byte = c.cs == 500 ? 3 : c.cs == 503 ? 0 : -1;
      const int colour_byte = c.cs == 503 ? 1 : 0;
      EXPECT_EQ(mem[colour_byte], 128);
      if (alpha_byte >= 0) {
        EXPECT_EQ(mem[alpha_byte], 255);
      }
      EXPECT_EQ(mem[20 * 18 * c.bpp], 7);  // nothing past the picture
    } else {
      EXPECT_EQ(mem[0], 7);
    }
  }
  // Planar: three planes; a missing or short plane is refused.
  std::vector<uint8_t> planes[3];
  vqzx_imgb img = {};
  img.cs = 13;
  for (int p = 0; p < 3; ++p) {
    planes[p].assign(20 * 18, 0);
    img.plane[p] = planes[p].data();
    img.stride[p] = 20;
    img.rows[p] = 18;
  }
  EXPECT_EQ(wexld_clone(dec.handle(), &img), WEXL_OK);
  EXPECT_EQ(planes[2][20 * 18 - 1], 128);
  img.rows[2] = 9;  // a 4:2:0-sized plane cannot take a full plane
  EXPECT_EQ(wexld_clone(dec.handle(), &img), WEXL_ERR_BAD_ARG);
  img.cs = 11;
  EXPECT_EQ(wexld_clone(dec.handle(), &img), WEXL_ERR_BAD_ARG);
}

TEST_F(WexldApi, PullAddsAReferenceToThePictureBeingDecoded) {
  Decoder dec(1);
  ASSERT_EQ(dec.Decode(HeaderUnit(wexld_test::Sqh(16, 16))), WEXL_NOTICE_SEQ_CHANGED);
  vqzx_imgb* out = nullptr;
  ASSERT_EQ(wexld_pull(dec.handle(), &out), WEXL_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->getref(out), 2);
  EXPECT_EQ(out->w, 16);
  out->release(out);
}

}  // namespace
