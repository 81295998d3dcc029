// The encoder handle: creation and its failures, the worker pool it starts,
// configuration, the entry-point checks, the header step and the input step.
#include "enc/wexle_ctx.h"

#include <android/log.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <cstring>
#include <vector>

#include "enc/wexle_picture.h"
#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "wexle.h"

namespace {

using codec_test::GetPoolCounters;
using codec_test::MakePoolTable;

// Base descriptor with intra period 1, QP 24 and packed RGBA; tests then alter single fields of
// it.
wexle_create_desc Desc(int32_t w, int32_t h, vqzx_mtal_table* pool = nullptr) {
  return codec_test::EncoderDesc(w, h, 1, 24, VQZX_CS_RGBA8888, pool);
}

vqzx_bitbuf Buf(std::vector<uint8_t>* bytes) { return codec_test::BufOver(bytes); }

class WexleCtx : public ::testing::Test {
 protected:
  // The pool counters are shared between tests, so they are cleared before each one. The assertion
  // keeps a test body from running when the library did not start.
  void SetUp() override {
    codec_test::ResetPoolCounters();
    ASSERT_EQ(wexl_init(), 0);
  }
  void TearDown() override { wexl_deinit(); }
};

TEST_F(WexleCtx, CreateRefusesBadDescriptors) {
  struct Case {
    const char* what;
    wexle_create_desc desc;
    int32_t status;
  };
  std::vector<Case> cases;
  wexle_create_desc d = Desc(0, 16);
  d.platform = 2;  // the size is checked first
  cases.push_back({"width 0", d, WEXL_ERR_BAD_ARG});
  cases.push_back({"height -1", Desc(16, -1), WEXL_ERR_BAD_ARG});
  cases.push_back({"width beyond the header's 16 bits", Desc(70000, 16), WEXL_ERR_BAD_ARG});
  d = Desc(16, 16);
  d.platform = 2;
  cases.push_back({"platform 2", d, WEXL_ERR_UNSUPPORTED});
  d = Desc(16, 16);
  // The same QP is accepted once rate control is on, as the next test shows.
  d.qp = 60;
  cases.push_back({"QP 60 without rate control", d, WEXL_ERR_BAD_ARG});
  d = Desc(16, 16);
  d.rc_on = 1;
  cases.push_back({"rate control without bitrate", d, WEXL_ERR_BAD_ARG});
  for (const Case& c : cases) {
    // Starts at 1 so that a refusal which leaves the status unwritten is noticed.
    int32_t status = 1;
    EXPECT_EQ(wexle_create(&c.desc, &status), nullptr) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
  int32_t status = 1;
  EXPECT_EQ(wexle_create(nullptr, &status), nullptr);
  EXPECT_EQ(status, WEXL_ERR_BAD_ARG);
  EXPECT_EQ(GetPoolCounters().created, 0);
}

TEST_F(WexleCtx, RateControlTakesAnOutOfRangeQpAsZero) {
  wexle_create_desc d = Desc(16, 16);
  d.rc_on = 1;
  d.bitrate = 1000;
  d.qp = 60;
  int32_t status = 1;
  wexle_ctx* h = wexle_create(&d, &status);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(status, 0);
  // Starts at -1, so the 0 read back must have been written by the getter. The QP of 60 is
  // replaced by 0, not clamped to the highest valid value.
  int32_t v = -1, size = 4;
  EXPECT_EQ(wexle_config(h, WEXLE_CFG_GET_QP, &v, &size), 0);
  EXPECT_EQ(v, 0);
  wexle_delete(h);
}

TEST_F(WexleCtx, PoolCountDecidesTheWorkers) {
  struct Case {
    int32_t count;
    int32_t workers;
  };
  // The count includes the calling thread, so 4 gives 3 workers. Counts of 1 or less give none,
  // and 12 is cut to 8 threads, hence 7 workers.
  for (const Case c : {Case{1, 0}, Case{0, 0}, Case{-3, 0}, Case{4, 3}, Case{12, 7}}) {
    codec_test::ResetPoolCounters();
    vqzx_mtal_table table = MakePoolTable(c.count);
    const wexle_create_desc d = Desc(40, 40, &table);
    int32_t status = 1;
    wexle_ctx* h = wexle_create(&d, &status);
    ASSERT_NE(h, nullptr) << c.count;
    EXPECT_EQ(GetPoolCounters().created, c.workers) << c.count;
    // The calling thread stays in the count, so it is 1 and not 0 when no worker exists.
    EXPECT_EQ(h->pool.count, c.workers + 1);
    wexle_delete(h);
    EXPECT_EQ(GetPoolCounters().released, c.workers) << c.count;
  }
}

TEST_F(WexleCtx, FailedWorkerStartReleasesTheOthers) {
  vqzx_mtal_table table = MakePoolTable(4);
  // Worker indexes start at 1, since index 0 stands for the calling thread. Workers 1 and 2 start,
  // the third fails, and creation must hand back those two before it returns null.
  codec_test::SetCreateFailIndex(3);
  const wexle_create_desc d = Desc(40, 40, &table);
  int32_t status = 0;
  EXPECT_EQ(wexle_create(&d, &status), nullptr);
  EXPECT_EQ(status, WEXL_ERR_THREAD);
  EXPECT_EQ(GetPoolCounters().created, 2);
  EXPECT_EQ(GetPoolCounters().released, 2);
}

TEST_F(WexleCtx, EntryPointsRefuseWhatIsNotAnEncoderHandle) {
  uint32_t not_a_handle[64] = {0x12345678u};
  // The pointer is not null, so a null check alone would let it through.
  wexle_ctx* fake = reinterpret_cast<wexle_ctx*>(not_a_handle);
  std::vector<uint8_t> bytes(64);
  vqzx_bitbuf out = Buf(&bytes);
  wexle_stat stat{};
  int32_t v = 0, size = 4;
  for (wexle_ctx* h : {static_cast<wexle_ctx*>(nullptr), fake}) {
    EXPECT_EQ(wexle_config(h, WEXLE_CFG_GET_PRESET, &v, &size), WEXL_ERR_BAD_ARG);
    EXPECT_EQ(wexle_encode_header(h, &out, &stat), WEXL_ERR_BAD_ARG);
    EXPECT_EQ(wexle_push(h, nullptr), WEXL_ERR_BAD_ARG);
    EXPECT_EQ(wexle_encode(h, &out, &stat), WEXL_ERR_BAD_ARG);
    wexle_delete(h);
  }
  // Deletion returns no status, so the untouched first word is the evidence that the foreign block
  // was not modified.
  EXPECT_EQ(not_a_handle[0], 0x12345678u);
}

TEST_F(WexleCtx, EmptySlotsAnswerNoOperation) {
  const wexle_create_desc d = Desc(16, 16);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  // The slots are put back before deletion, so the handle is torn down in the state in which it
  // was created.
  const wexle_ppi saved = h->ppi;
  h->ppi.enc_header = nullptr;
  h->ppi.push_frm = nullptr;
  h->ppi.enc = nullptr;
  std::vector<uint8_t> bytes(64);
  vqzx_bitbuf out = Buf(&bytes);
  wexle_stat stat{};
  EXPECT_EQ(wexle_encode_header(h, &out, &stat), WEXL_ERR_NO_OPERATION);
  // A null picture normally gives WEXL_ERR_BAD_ARG, so this result shows that the empty slot is
  // tested before the picture.
  EXPECT_EQ(wexle_push(h, nullptr), WEXL_ERR_NO_OPERATION);
  EXPECT_EQ(wexle_encode(h, &out, &stat), WEXL_ERR_NO_OPERATION);
  h->ppi = saved;
  wexle_delete(h);
}

TEST_F(WexleCtx, ConfigGetsAndSets) {
  wexle_create_desc d = Desc(40, 30);
  d.intra_period = 1;
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  struct Case {
    int32_t id;
    int32_t value;
    int32_t size;
    int32_t status;
    int32_t size_after;
  };
  // Each row gives the id, expected value, size passed in, status and size afterwards. The preset
  // getter refuses a size of 0 and leaves it alone, whereas platform, RC, FPS and CS accept 0 or 9
  // and write back 4. An unknown id is unsupported and leaves the size as it was.
  const Case cases[] = {
      {WEXLE_CFG_GET_PRESET, 3, 4, 0, 4},       {WEXLE_CFG_GET_PRESET, 0, 0, WEXL_ERR_BAD_ARG, 0},
      {WEXLE_CFG_GET_PLATFORM, 1, 0, 0, 4},     {WEXLE_CFG_GET_WIDTH, 40, 4, 0, 4},
      {WEXLE_CFG_GET_HEIGHT, 30, 4, 0, 4},      {WEXLE_CFG_GET_QP, 24, 4, 0, 4},
      {WEXLE_CFG_GET_RC, 0, 9, 0, 4},           {WEXLE_CFG_GET_FPS, 1, 9, 0, 4},
      {WEXLE_CFG_GET_INTRA_PERIOD, 1, 4, 0, 4}, {WEXLE_CFG_GET_CS, VQZX_CS_RGBA8888, 0, 0, 4},
      {999, 0, 4, WEXL_ERR_UNSUPPORTED, 4},
  };
  for (const Case& c : cases) {
    // The value starts at -7, which no row expects, so a getter that writes nothing cannot pass.
    int32_t v = -7, size = c.size;
    EXPECT_EQ(wexle_config(h, c.id, &v, &size), c.status) << c.id;
    if (c.status == 0) {
      EXPECT_EQ(v, c.value) << c.id;
    }
    EXPECT_EQ(size, c.size_after) << c.id;
  }
  // The rows run in order on one handle and their effects add up. Width and height may not exceed
  // the 40 x 30 given at creation: 41 and 31 are refused, 40 is taken. A colour space is stored
  // here without being judged; that is left to the header step.
  const Case sets[] = {
      {WEXLE_CFG_SET_PRESET, 5, 4, 0, 4},
      {WEXLE_CFG_SET_PRESET, 6, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_PRESET, 0, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_PRESET, 2, 3, WEXL_ERR_BAD_ARG, 3},
      {WEXLE_CFG_SET_QP, 51, 4, 0, 4},
      {WEXLE_CFG_SET_QP, -1, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_BITRATE, 100, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_FPS, 0, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_FPS, 30, 4, 0, 4},
      {WEXLE_CFG_SET_INTRA_PERIOD, -1, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_WIDTH, 41, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_WIDTH, 40, 4, 0, 4},
      {WEXLE_CFG_SET_HEIGHT, 0, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_HEIGHT, 31, 4, WEXL_ERR_BAD_ARG, 4},
      {WEXLE_CFG_SET_CS, 12345, 4, 0, 4},
  };
  for (const Case& c : sets) {
    int32_t v = c.value, size = c.size;
    EXPECT_EQ(wexle_config(h, c.id, &v, &size), c.status) << c.id << " " << c.value;
  }
  int32_t v = 0, size = 4;
  // The preset is still 5 and the QP still 51, so the refused values that followed them in the
  // table changed nothing.
  EXPECT_EQ(wexle_config(h, WEXLE_CFG_GET_PRESET, &v, &size), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(wexle_config(h, WEXLE_CFG_GET_QP, &v, &size), 0);
  EXPECT_EQ(v, 51);
  EXPECT_EQ(wexle_config(h, WEXLE_CFG_GET_PRESET, nullptr, &size), WEXL_ERR_BAD_ARG);
  // Starts as a non-null pointer so that the null below must come from the call. There is no
  // output picture before the first header step, yet asking for it succeeds.
  vqzx_imgb* img = reinterpret_cast<vqzx_imgb*>(&v);
  EXPECT_EQ(wexle_config(h, WEXLE_CFG_GET_OUTPUT_PICTURE, &img, &size), 0);
  EXPECT_EQ(img, nullptr);
  wexle_delete(h);
}

TEST_F(WexleCtx, HeaderStepWritesTheSequenceHeader) {
  const wexle_create_desc d = Desc(100, 50);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  // The 0xEE filling makes any byte written after the 20-byte unit visible.
  std::vector<uint8_t> bytes(200, 0xEE);
  vqzx_bitbuf out = Buf(&bytes);
  wexle_stat stat{};
  EXPECT_EQ(wexle_encode_header(h, &out, &stat), 0);
  EXPECT_EQ(stat.bytes, 20);
  EXPECT_EQ(stat.version, 2);
  EXPECT_EQ(stat.slices, 1);
  // Bytes 2 to 5 hold the size of the whole unit, most significant byte first: 0x14 is 20. Bytes
  // 11 and 12 hold the width, 0x0064 = 100, and bytes 13 and 14 the height, 0x0032 = 50.
  const uint8_t expected[20] = {0xAA, 0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x64, 0x00, 0x32, 0x04, 0x00, 0x04, 0x00, 0xE0};
  EXPECT_EQ(0, std::memcmp(bytes.data(), expected, 20));
  EXPECT_EQ(bytes[20], 0xEE);

  // A smaller width rebuilds and says so.
  int32_t w = 64, size = 4;
  ASSERT_EQ(wexle_config(h, WEXLE_CFG_SET_WIDTH, &w, &size), 0);
  // The same buffer is passed again and written from its start, so the new width appears at bytes
  // 11 and 12.
  EXPECT_EQ(wexle_encode_header(h, &out, &stat), WEXL_NOTICE_SEQ_CHANGED);
  EXPECT_EQ(bytes[11], 0x00);
  EXPECT_EQ(bytes[12], 64);
  // The change is announced once; repeating the step with the same settings returns plain success.
  EXPECT_EQ(wexle_encode_header(h, &out, &stat), 0);

  // GET 203 hands out the output picture with a reference added.
  vqzx_imgb* img = nullptr;
  ASSERT_EQ(wexle_config(h, WEXLE_CFG_GET_OUTPUT_PICTURE, &img, &size), 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->cs, VQZX_CS_RGBA8888);
  // The caller owns the reference it was given and has to release it.
  img->release(img);
  wexle_delete(h);
}

TEST_F(WexleCtx, HeaderStepRefusals) {
  const wexle_create_desc d = Desc(32, 32);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> bytes(10, 0xEE);
  vqzx_bitbuf out = Buf(&bytes);
  wexle_stat stat{};
  // Too small for the 20-byte unit: refused, nothing beyond the buffer.
  std::vector<uint8_t> big(64, 0xEE);
  vqzx_bitbuf part = Buf(&big);
  // The storage is really 64 bytes but only 10 are declared, so an overrun would land in the 0xEE
  // bytes checked below instead of in unrelated memory.
  part.bsize = 10;
  EXPECT_EQ(wexle_encode_header(h, &part, &stat), WEXL_ERR_BS_END);
  for (size_t i = 10; i < big.size(); ++i) ASSERT_EQ(big[i], 0xEE);
  // The two copies break one field at a time: first a valid address with size 0, then a null
  // address with a usable size.
  vqzx_bitbuf empty = out;
  empty.bsize = 0;
  EXPECT_EQ(wexle_encode_header(h, &empty, &stat), WEXL_ERR_BAD_ARG);
  empty.addr = nullptr;
  empty.bsize = 10;
  EXPECT_EQ(wexle_encode_header(h, &empty, &stat), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(wexle_encode_header(h, nullptr, &stat), WEXL_ERR_BAD_ARG);
  int32_t cs = 11, size = 4;
  ASSERT_EQ(wexle_config(h, WEXLE_CFG_SET_CS, &cs, &size), 0);
  // The setter took the value 11, and the refusal comes here. The buffer is still the one that is
  // too small, so this status also shows that the colour space is examined before the space runs
  // out.
  EXPECT_EQ(wexle_encode_header(h, &part, &stat), WEXL_ERR_COLOUR_SPACE);
  wexle_delete(h);
}

// A change between all-intra and inter coding after creation is refused by
// the header step rather than coded wrongly; rate control is taken.
TEST_F(WexleCtx, HeaderStepRefusesWhatThisEncoderCannotCode) {
  std::vector<uint8_t> bytes(64, 0);
  vqzx_bitbuf out = Buf(&bytes);
  wexle_stat stat{};
  wexle_create_desc d = Desc(32, 32);
  d.rc_on = 1;
  d.bitrate = 100000;
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(wexle_encode_header(h, &out, &stat), 0);
  // Rate-control state has to exist once the header step has succeeded.
  EXPECT_NE(h->rc, nullptr);
  wexle_delete(h);

  d = Desc(32, 32);
  h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  int32_t period = 0, size = 4;
  // The handle was created with period 1, which is all-intra, and 0 asks for inter coding. The
  // setter accepts the value because it is valid in itself; the conflict surfaces at the header
  // step.
  ASSERT_EQ(wexle_config(h, WEXLE_CFG_SET_INTRA_PERIOD, &period, &size), 0);
  EXPECT_EQ(wexle_encode_header(h, &out, &stat), WEXL_ERR_BAD_ARG);
  // Going back to the period used at creation makes the same handle usable again, so the refusal
  // leaves no lasting state.
  period = 1;
  ASSERT_EQ(wexle_config(h, WEXLE_CFG_SET_INTRA_PERIOD, &period, &size), 0);
  EXPECT_EQ(wexle_encode_header(h, &out, &stat), 0);
  wexle_delete(h);
}

TEST_F(WexleCtx, InputBufferAndCeilingLog2) {
  const wexle_create_desc d = Desc(40, 24);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  vqzx_imgb* img = nullptr;
  // The picture takes its size and colour space from the handle, and the caller releases it.
  ASSERT_EQ(wexle_picbuf_get_inbuf(h, &img), 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w, 40);
  EXPECT_EQ(img->h, 24);
  EXPECT_EQ(img->cs, VQZX_CS_RGBA8888);
  img->release(img);
  wexle_delete(h);
  // Exact powers of two are not rounded up: 4 gives 2, while 5 needs 3 and 65 needs 7. Zero has no
  // logarithm and is defined here as 0.
  const uint32_t cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {65, 7}, {256, 8}};
  for (const auto& c : cases) EXPECT_EQ(ceiling_log2(c[0]), c[1]) << c[0];
}

TEST_F(WexleCtx, HeaderStepWithoutStatisticsLogsOnceAndKeepsTheUnit) {
  const wexle_create_desc d = Desc(32, 32);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> bytes(64, 0);
  vqzx_bitbuf out = Buf(&bytes);
  // Capture begins after creation, so the single expected line can come only from the header step.
  zent_test::LogCapture log;
  EXPECT_EQ(wexle_encode_header(h, &out, nullptr), WEXL_ERR_BAD_ARG);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Has("fail to write stat info\n", ""));
  EXPECT_EQ(log.Lines()[0].prio, ANDROID_LOG_VERBOSE);
  // The unit is written before the missing statistics are reported: the first byte and the size of
  // 20 are in the buffer although the call fails.
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[5], 20);
  wexle_delete(h);
}

// Builds a picture from tightly packed pixels. The caller releases the result; null means that the
// picture could not be created.
vqzx_imgb* PackedPicture(int32_t w, int32_t h, int32_t cs, const std::vector<uint8_t>& px) {
  int32_t status = 0;
  vqzx_imgb* img = vqzx_imgb_create(w, h, cs, 0, nullptr, nullptr, nullptr, nullptr, &status);
  if (img == nullptr) return nullptr;
  // Of the formats used here, those numbered from 500 have 4 bytes per pixel and the others 3.
  const int bpp = cs >= 500 ? 4 : 3;
  for (int32_t r = 0; r < h; ++r) {
    // Copied row by row because the picture's stride may be larger than w * bpp, while the source
    // has no padding.
    std::memcpy(img->plane[0] + r * img->stride[0], px.data() + r * w * bpp, w * bpp);
  }
  return img;
}

TEST_F(WexleCtx, PushSplitsPackedPixelsIntoPlanes) {
  struct Case {
    int32_t cs;
    int a, r, g, b;  // byte positions of A, R, G, B (-1 none)
  };
  const Case cases[] = {{VQZX_CS_RGBA8888, 3, 0, 1, 2}, {VQZX_CS_BGRA8888, 3, 2, 1, 0},
                        {VQZX_CS_ARGB8888, 0, 1, 2, 3}, {VQZX_CS_ABGR8888, 0, 3, 2, 1},
                        {VQZX_CS_RGB888, -1, 0, 1, 2},  {VQZX_CS_BGR888, -1, 2, 1, 0}};
  for (const Case& c : cases) {
    wexle_create_desc d = Desc(5, 3);
    d.cs = c.cs;
    wexle_ctx* h = wexle_create(&d, nullptr);
    ASSERT_NE(h, nullptr);
    const int bpp = c.a >= 0 ? 4 : 3;
    std::vector<uint8_t> px(5 * 3 * bpp);
    // At most 60 bytes are filled, so the values run from 1 to 178 without wrapping. No two bytes
    // are equal, and a swapped channel or a shifted pixel cannot go unnoticed.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 3 + 1);
    vqzx_imgb* img = PackedPicture(5, 3, c.cs, px);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(wexle_push(h, img), 0) << c.cs;
    const wexl_picbuf* in = h->in_pic;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const uint8_t* p = px.data() + (y * 5 + x) * bpp;
        // Planes 0 to 2 share one stride and hold G, B and R in that order; alpha in plane 3 has
        // its own. For ARGB, pixel (1, 0) has its green at byte 4 + 2 = 6, value 19, which must
        // appear at offset 1 of plane 0.
        const int off = y * h->in_stride[0] + x;
        EXPECT_EQ(in->plane[0][off], p[c.g]) << c.cs;
        EXPECT_EQ(in->plane[1][off], p[c.b]) << c.cs;
        EXPECT_EQ(in->plane[2][off], p[c.r]) << c.cs;
        if (c.a >= 0) {
          EXPECT_EQ(in->plane[3][y * h->in_stride[3] + x], p[c.a]) << c.cs;
        }
      }
    }
    img->release(img);
    wexle_delete(h);
  }
}

TEST_F(WexleCtx, PushRefusals) {
  const wexle_create_desc d = Desc(16, 16);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(wexle_push(h, nullptr), WEXL_ERR_BAD_ARG);
  int32_t status = 0;
  for (int32_t cs : {300, 150, 600, 11}) {
    // A picture is not requested with the value 600: it is created as 500 and relabelled below, so
    // that the refusal comes from the push.
    vqzx_imgb* img = vqzx_imgb_create(8, 8, cs == 600 ? 500 : cs, 0, nullptr, nullptr, nullptr,
                                      nullptr, &status);
    ASSERT_NE(img, nullptr) << cs;
    img->cs = cs;
    EXPECT_EQ(wexle_push(h, img), WEXL_ERR_COLOUR_SPACE) << cs;
    img->release(img);
  }
  // A planar picture larger than the size at creation.
  vqzx_imgb* big =
      vqzx_imgb_create(17, 16, VQZX_CS_YUV444, 0, nullptr, nullptr, nullptr, nullptr, &status);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(wexle_push(h, big), WEXL_ERR_BAD_ARG);
  big->release(big);
  // A packed row stride shorter than the row.
  vqzx_imgb* img =
      vqzx_imgb_create(8, 8, VQZX_CS_RGBA8888, 0, nullptr, nullptr, nullptr, nullptr, &status);
  ASSERT_NE(img, nullptr);
  // Eight pixels of 4 bytes need 32 bytes per row, so a stride of 8 would make the rows overlap.
  img->stride[0] = 8;
  EXPECT_EQ(wexle_push(h, img), WEXL_ERR_BAD_ARG);
  img->release(img);
  // A packed picture larger than the size at creation cannot be taken.
  vqzx_imgb* wide =
      vqzx_imgb_create(17, 16, VQZX_CS_RGBA8888, 0, nullptr, nullptr, nullptr, nullptr, &status);
  ASSERT_NE(wide, nullptr);
  // Any negative status will do here, unlike the planar case above, which expects one particular
  // code.
  EXPECT_LT(wexle_push(h, wide), 0);
  wide->release(wide);
  wexle_delete(h);
}

TEST_F(WexleCtx, EncodeNeedsAHeaderAndAMatchingPicture) {
  const wexle_create_desc d = Desc(16, 16);
  wexle_ctx* h = wexle_create(&d, nullptr);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> bytes(2048);
  vqzx_bitbuf out = Buf(&bytes);
  wexle_stat stat{};
  // Encoding needs a header step and then a push. The checks below supply these one at a time, so
  // each refusal has a different condition still unmet.
  EXPECT_EQ(wexle_encode(h, &out, &stat), WEXL_ERR_BAD_ARG);  // no header, nothing pushed
  ASSERT_EQ(wexle_encode_header(h, &out, &stat), 0);
  EXPECT_EQ(wexle_encode(h, &out, &stat), WEXL_ERR_BAD_ARG);  // nothing pushed
  EXPECT_EQ(wexle_encode(h, &out, nullptr), WEXL_ERR_BAD_ARG);
  std::vector<uint8_t> px(8 * 8 * 4, 9);
  vqzx_imgb* img = PackedPicture(8, 8, VQZX_CS_RGBA8888, px);
  // The push accepts a picture smaller than the 16 x 16 handle; the mismatch with the header is
  // found when encoding.
  ASSERT_EQ(wexle_push(h, img), 0);
  EXPECT_EQ(wexle_encode(h, &out, &stat), WEXL_ERR_BAD_ARG);  // size differs from the header
  img->release(img);
  wexle_delete(h);
}

}  // namespace
