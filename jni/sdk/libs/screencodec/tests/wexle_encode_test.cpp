// Whole pictures through the encoder: slices spread over the workers give the
// same bytes at every worker count, units are framed and sized, each
// pixel-domain mode is chosen where the content calls for it, inter pictures
// repeat, scroll and recall earlier content, and a buffer that is too small
// fails the call without a byte written past it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "enc/wexle_ctx.h"
#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "tests/wexle_stream_walk.h"
#include "wexle.h"

namespace {

using wexle_test::Rgba;
using wexle_test::StreamWalk;
using wexle_test::WalkStream;

class Encoder {
 public:
  Encoder(int w, int h, int threads, int intra_period = 1, int qp = 24, int preset = 3) {
    table_ = codec_test::MakePoolTable(threads);
    wexle_create_desc d = codec_test::EncoderDesc(w, h, intra_period, qp, VQZX_CS_RGBA8888,
                                                  threads > 1 ? &table_ : nullptr);
    int32_t status = 0;
    h_ = wexle_create(&d, &status);
    EXPECT_EQ(status, 0);
    int32_t size = 4;
    EXPECT_EQ(wexle_config(h_, WEXLE_CFG_SET_PRESET, &preset, &size), 0);
    buf_size_ = codec_test::StreamBufferBytes(w, h);
  }
  ~Encoder() { wexle_delete(h_); }
  wexle_ctx* handle() { return h_; }

  // The header unit followed by the picture's slice units.
  int32_t First(const Rgba& img, std::vector<uint8_t>* stream) {
    std::vector<uint8_t> buf(buf_size_);
    vqzx_bitbuf out{};
    out.addr = buf.data();
    out.bsize = buf_size_;
    const int32_t status = wexle_encode_header(h_, &out, &stat_);
    if (status < 0) return status;
    stream->assign(buf.begin(), buf.begin() + stat_.bytes);
    return Next(img, stream);
  }

  // Appends the picture's slice units.
  int32_t Next(const Rgba& img, std::vector<uint8_t>* stream, int32_t buf_size = 0) {
    const int32_t size = buf_size > 0 ? buf_size : buf_size_;
    std::vector<uint8_t> buf(size + 64, 0xEE);
    int32_t status = Push(img);
    if (status < 0) return status;
    vqzx_bitbuf out{};
    out.addr = buf.data();
    out.bsize = size;
    status = wexle_encode(h_, &out, &stat_);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(buf[size + i], 0xEE) << "written past the buffer";
    if (status < 0) return status;
    EXPECT_EQ(stat_.slice_sizes, nullptr);
    stream->insert(stream->end(), buf.begin(), buf.begin() + stat_.bytes);
    return status;
  }

  int32_t Push(const Rgba& img) {
    int32_t status = 0;
    vqzx_imgb* pic = vqzx_imgb_create(img.w, img.h, VQZX_CS_RGBA8888, 0, nullptr, nullptr, nullptr,
                                      nullptr, &status);
    if (pic == nullptr) return status;
    codec_test::CopyIntoImgb(img, pic);
    status = wexle_push(h_, pic);
    pic->release(pic);
    return status;
  }

  // The encoder's reconstruction as R, G, B, A pixels.
  Rgba Output() {
    vqzx_imgb* img = nullptr;
    int32_t size = 0;
    EXPECT_EQ(wexle_config(h_, WEXLE_CFG_GET_OUTPUT_PICTURE, &img, &size), 0);
    Rgba out = codec_test::FromImgb(img);
    img->release(img);
    return out;
  }

  const wexle_stat& stat() const { return stat_; }

 private:
  vqzx_mtal_table table_{};
  wexle_ctx* h_ = nullptr;
  wexle_stat stat_{};
  int32_t buf_size_ = 0;
};

struct Size {
  int w, h;
};
const Size kSizes[] = {{1, 1}, {17, 33}, {100, 75}, {203, 131}, {64, 161}, {48, 16}};

// A pool whose workers run their call only when waited for, one after the
// other on the calling thread: the same slices on the same cores as the
// threaded pool, without any concurrency.
struct DeferredCall {
  vqzx_mtal_job job = nullptr;
  void* arg = nullptr;
};
DeferredCall g_deferred[WEXL_MAX_THREADS];
void* DeferredCreate(vqzx_mtal_table*, int32_t index) { return &g_deferred[index]; }
int32_t DeferredRun(void* worker, vqzx_mtal_job job, void* arg) {
  *static_cast<DeferredCall*>(worker) = {job, arg};
  return 0;
}
int32_t DeferredWait(void* worker, int32_t* result) {
  DeferredCall* c = static_cast<DeferredCall*>(worker);
  const int32_t r = c->job != nullptr ? c->job(c->arg) : 0;
  c->job = nullptr;
  if (result != nullptr) *result = r;
  return 0;
}
void DeferredRelease(void*) {}

std::vector<uint8_t> EncodeOnce(const Rgba& img, int threads, int qp, bool deferred) {
  Encoder enc(img.w, img.h, threads, 1, qp);
  if (deferred) {
    wexle_ctx* h = enc.handle();
    h->pool.table.run = DeferredRun;
    h->pool.table.wait = DeferredWait;
    h->pool.table.release = DeferredRelease;
    h->pool.table.create = DeferredCreate;
    for (int i = 1; i < h->pool.count; ++i) {
      h->pool.table.release = codec_test::mtal_release;
      codec_test::mtal_release(h->pool.worker[i]);
      h->pool.worker[i] = &g_deferred[i];
    }
    h->pool.table.release = DeferredRelease;
  }
  std::vector<uint8_t> stream;
  EXPECT_EQ(enc.First(img, &stream), 0);
  return stream;
}

// Slices spread over the workers give exactly the bytes of the same slices
// coded one after the other, and a layout reached with different worker
// counts (some slices then share the calling thread's core) gives the same
// bytes whichever core coded which slice.
TEST(WexleEncode, SameBytesWhateverThreadCodesASlice) {
  for (int qp : {24, 0}) {
    for (const Size s : kSizes) {
      const Rgba img = wexle_test::ScreenContent(s.w, s.h);
      const int h_cb = (s.h + 15) / 16;
      std::vector<std::vector<uint8_t>> by_rows(h_cb + 1);
      for (int threads = 1; threads <= 4; ++threads) {
        const std::vector<uint8_t> stream = EncodeOnce(img, threads, qp, false);
        const StreamWalk walk = WalkStream(stream.data(), stream.size());
        ASSERT_TRUE(walk.ok) << walk.error << " " << s.w << "x" << s.h << " threads " << threads;
        const int m = threads < h_cb ? threads : h_cb;
        const int rows = threads == 1 ? h_cb : (h_cb + m - 1) / m;
        EXPECT_EQ(walk.slice_rows, rows);
        EXPECT_EQ(static_cast<int>(walk.slices.size()), (h_cb + rows - 1) / rows);
        for (size_t i = 0; i < walk.slices.size(); ++i) EXPECT_EQ(walk.slices[i].index, int(i));
        if (by_rows[rows].empty()) {
          by_rows[rows] = stream;
        } else {
          EXPECT_EQ(by_rows[rows], stream) << s.w << "x" << s.h << " threads " << threads;
        }
        if (threads > 1) {
          EXPECT_EQ(EncodeOnce(img, threads, qp, true), stream)
              << s.w << "x" << s.h << " threads " << threads;
        }
      }
    }
  }
}

// A pool that reports success without running the posted job must not make
// the encoder append whatever the worker's buffer held before.
int32_t DroppingRun(void*, vqzx_mtal_job, void*) { return 0; }
int32_t DroppingWait(void*, int32_t* result) {
  if (result != nullptr) *result = 0;
  return 0;
}

TEST(WexleEncode, AJobThePoolDidNotRunFailsThePicture) {
  const Rgba img = wexle_test::ScreenContent(64, 64);
  Encoder enc(64, 64, 4);
  std::vector<uint8_t> stream;
  ASSERT_EQ(enc.First(img, &stream), 0);
  wexle_ctx* h = enc.handle();
  const vqzx_mtal_table saved = h->pool.table;
  h->pool.table.run = DroppingRun;
  h->pool.table.wait = DroppingWait;
  std::vector<uint8_t> again;
  EXPECT_EQ(enc.Next(img, &again), WEXL_ERR_THREAD);
  h->pool.table = saved;
  EXPECT_EQ(enc.Next(img, &again), 0);
}

// A refusal of the pool's run or wait callback ends the picture with the
// callback's own status, even though every slice that ran coded well; the
// encoder still waits for every call it posted.
int32_t RefusingRun(void*, vqzx_mtal_job, void*) { return -7; }
int32_t RefusingWait(void* worker, int32_t* result) {
  codec_test::mtal_wait(worker, result);
  return -9;
}

TEST(WexleEncode, APoolCallbackRefusalEndsThePictureWithItsStatus) {
  struct Case {
    vqzx_mtal_run_fn run;
    vqzx_mtal_wait_fn wait;
    int32_t status;
  };
  const Case cases[] = {{RefusingRun, DroppingWait, -7}, {codec_test::mtal_run, RefusingWait, -9}};
  const Rgba img = wexle_test::ScreenContent(64, 64);
  for (const Case& c : cases) {
    Encoder enc(64, 64, 4);
    std::vector<uint8_t> stream;
    ASSERT_EQ(enc.First(img, &stream), 0);
    wexle_ctx* h = enc.handle();
    const vqzx_mtal_table saved = h->pool.table;
    h->pool.table.run = c.run;
    h->pool.table.wait = c.wait;
    std::vector<uint8_t> again;
    EXPECT_EQ(enc.Next(img, &again), c.status);
    h->pool.table = saved;
    EXPECT_EQ(enc.Next(img, &again), 0);
  }
}

// Slices per picture and who codes them: full rounds go to the workers, the
// rest (and every slice when there are fewer slices than threads) to the
// calling thread.
TEST(WexleEncode, SlicesAndTheThreadsThatCodeThem) {
  struct Case {
    int h;
    int threads;
    int slices;
    int worker_runs;
  };
  const Case cases[] = {{160, 4, 4, 3}, {48, 4, 3, 0}, {32, 4, 2, 0}, {1, 4, 1, 0},
                        {144, 4, 3, 0}, {75, 2, 2, 1}, {75, 1, 1, 0}};
  for (const Case& c : cases) {
    const Rgba img = wexle_test::ScreenContent(40, c.h);
    Encoder enc(40, c.h, c.threads);
    std::vector<uint8_t> stream;
    codec_test::ResetPoolCounters();
    ASSERT_EQ(enc.First(img, &stream), 0);
    EXPECT_EQ(enc.stat().slices, c.slices) << c.h;
    EXPECT_EQ(codec_test::GetPoolCounters().runs, c.worker_runs) << c.h;
  }
}

// The size array is the encoder's: a pointer it did not hand out is left alone.
TEST(WexleEncode, ForeignSliceSizePointerIsNotFreed) {
  const Rgba img = wexle_test::ScreenContent(32, 32);
  Encoder enc(32, 32, 1);
  std::vector<uint8_t> stream;
  ASSERT_EQ(enc.First(img, &stream), 0);
  ASSERT_EQ(enc.Push(img), 0);
  std::vector<uint8_t> buf(4096);
  vqzx_bitbuf out{};
  out.addr = buf.data();
  out.bsize = 4096;
  int32_t mine[4] = {};
  wexle_stat stat{};
  stat.slice_sizes = mine;
  EXPECT_EQ(wexle_encode(enc.handle(), &out, &stat), 0);
  EXPECT_EQ(stat.slice_sizes, nullptr);
}

TEST(WexleEncode, StatisticsOfAPicture) {
  const Rgba img = wexle_test::ScreenContent(100, 75);
  Encoder enc(100, 75, 4);
  std::vector<uint8_t> stream;
  ASSERT_EQ(enc.First(img, &stream), 0);
  EXPECT_EQ(enc.stat().slices, 3);  // 5 CB rows over 4 threads: 2 rows per slice
  EXPECT_EQ(enc.stat().pic_type, 1);
  EXPECT_EQ(enc.stat().pic_count, 0);
  EXPECT_EQ(enc.stat().version, 2);
  EXPECT_EQ(enc.stat().qp, 24);
  EXPECT_EQ(static_cast<size_t>(enc.stat().bytes) + 20, stream.size());
}

TEST(WexleEncode, QpZeroReconstructsTheInputExactly) {
  for (const Size s : kSizes) {
    const Rgba img = wexle_test::ScreenContent(s.w, s.h, 3);
    Encoder enc(s.w, s.h, 4, 1, 0);
    std::vector<uint8_t> stream;
    ASSERT_EQ(enc.First(img, &stream), 0);
    EXPECT_EQ(enc.Output().px, img.px) << s.w << "x" << s.h;
  }
}

// A 64 x 32 picture of chosen CBs: the CB kinds of the colour pass.
TEST(WexleEncode, EachModeWhereItBelongs) {
  Rgba img(64, 32);
  img.Fill(0, 0, 64, 32, 250, 250, 250);
  // Row 0: CB 0 two-colour text, CB 1 flat, CB 2 the text again, CB 3 flat.
  wexle_test::DrawText(&img, 1, 3, "ab", 10);
  wexle_test::DrawText(&img, 33, 3, "ab", 10);
  // Row 1: CB 0 noise, CB 1 and CB 2 a gradient of many colours, CB 3 flat.
  uint32_t s = 5;
  for (int y = 16; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) {
      img.Set(x, y, wexle_test::NextRand(&s) & 255, wexle_test::NextRand(&s) & 255,
              wexle_test::NextRand(&s) & 255);
    }
    for (int x = 16; x < 48; ++x) img.Set(x, y, x * 5, y * 7, x + y);
  }
  struct Case {
    int qp;
    std::vector<int> kinds;
  };
  using namespace wexle_test;
  // Row 0: palette for the text and for the flat CB, then block copies of
  // both; row 1: noise costs more than its bytes and is stored raw, the
  // gradient is natural content for the transform coder, and the flat CB
  // copies the one above it (a skip in an intra picture means the left
  // neighbour).
  const Case cases[] = {
      {24, {kPcmIdx, kPcmIdx, kCopy, kCopy, kRaw, kNatural, kNatural, kCopy}},
      {0, {kPcmIdx, kPcmIdx, kCopy, kCopy, kRaw, kNatural, kNatural, kCopy}},
  };
  for (const Case& c : cases) {
    Encoder enc(64, 32, 1, 1, c.qp);
    std::vector<uint8_t> stream;
    ASSERT_EQ(enc.First(img, &stream), 0);
    const StreamWalk walk = WalkStream(stream.data(), stream.size());
    ASSERT_TRUE(walk.ok) << walk.error;
    ASSERT_EQ(walk.slices.size(), 1u);
    EXPECT_EQ(walk.slices[0].colour, c.kinds) << "qp " << c.qp;
  }
}

// Bits written most significant first, as a string of '0' and '1' with
// spaces for reading; bytes padded with zero bits.
std::vector<uint8_t> Bits(const std::string& text) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

std::string Byte(int v) {
  std::string s;
  for (int b = 7; b >= 0; --b) s += ((v >> b) & 1) ? '1' : '0';
  return s + " ";
}

// One flat 16 x 16 CB: the slice header and the colour pass (a new
// one-colour palette in G, B, R order, padded to a byte) bit by bit, then
// the alpha pass, a lossless natural block of four 8x8 units.
TEST(WexleEncode, OneCbSliceBitByBit) {
  Rgba img(16, 16);
  img.Fill(0, 0, 16, 16, 10, 20, 30, 200);
  Encoder enc(16, 16, 1);
  std::vector<uint8_t> stream;
  ASSERT_EQ(enc.First(img, &stream), 0);
  std::vector<uint8_t> expected = {0xAA, 0x02, 0x00, 0x00, 0x01, 0x14};
  // Reserved 0, slice 0, intra; copy 0, pixel step 2, QP 24, second QP 23,
  // direct QP offset 5, five zero bits.
  const std::vector<uint8_t> header = Bits(Byte(0) + Byte(0) + Byte(0) + Byte(0) + "0 10" +
                                           Byte(24) + Byte(23) + Byte(5) + "00000");
  expected.insert(expected.end(), header.begin(), header.end());
  const std::vector<uint8_t> colour = Bits("0 0 10 1 1 0000 " + Byte(20) + Byte(30) + Byte(10));
  expected.insert(expected.end(), colour.begin(), colour.end());
  const std::vector<uint8_t> unit(stream.begin() + 20, stream.end());
  ASSERT_GT(unit.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(unit.begin() + 6, unit.begin() + expected.size()),
            std::vector<uint8_t>(expected.begin() + 6, expected.end()));
  // Not skipped, not copied, family 1, four 8x8 units.
  EXPECT_EQ(unit[expected.size()] >> 3, 0x3);
  EXPECT_EQ(enc.Output().px, img.px);
}

TEST(WexleEncode, FlatPictureIsOnePaletteAndSkips) {
  Rgba img(64, 64);
  img.Fill(0, 0, 64, 64, 12, 34, 56);
  Encoder enc(64, 64, 1);
  std::vector<uint8_t> stream;
  ASSERT_EQ(enc.First(img, &stream), 0);
  const StreamWalk walk = WalkStream(stream.data(), stream.size());
  ASSERT_TRUE(walk.ok) << walk.error;
  EXPECT_EQ(walk.Count(wexle_test::kPcmIdx), 1);
  EXPECT_EQ(walk.Count(wexle_test::kSkip), 15);
  EXPECT_EQ(walk.CountAlpha(wexle_test::kNatural), 1);
  EXPECT_EQ(walk.CountAlpha(wexle_test::kSkip), 15);
  EXPECT_EQ(enc.Output().px, img.px);
}

TEST(WexleEncode, InterPicturesRepeatScrollAndRecall) {
  const int w = 96, h = 96;
  const Rgba a = wexle_test::ScreenContent(w, h);
  const Rgba b = wexle_test::Scrolled(a, 5);
  for (int threads : {1, 3}) {
    for (int qp : {0, 24}) {
      Encoder enc(w, h, threads, 0, qp);
      std::vector<uint8_t> stream;
      ASSERT_EQ(enc.First(a, &stream), 0);
      EXPECT_EQ(enc.stat().pic_type, 1);
      size_t mark = stream.size();

      // The same picture again: every slice is a copy slice.
      ASSERT_EQ(enc.Next(a, &stream), 0);
      EXPECT_EQ(enc.stat().pic_type, 2);
      EXPECT_EQ(enc.stat().pic_count, 2);
      EXPECT_EQ(enc.stat().bytes, 14 * enc.stat().slices);
      StreamWalk walk = WalkStream(stream.data(), stream.size());
      ASSERT_TRUE(walk.ok) << walk.error;
      for (size_t i = walk.slices.size() - enc.stat().slices; i < walk.slices.size(); ++i) {
        EXPECT_TRUE(walk.slices[i].copy);
        EXPECT_EQ(walk.slices[i].size, 14u);
      }

      // Scrolled by five lines: the moved CBs are scrolls.
      mark = stream.size();
      ASSERT_EQ(enc.Next(b, &stream), 0);
      std::vector<uint8_t> header(stream.begin(), stream.begin() + 20);
      std::vector<uint8_t> third = header;
      third.insert(third.end(), stream.begin() + mark, stream.end());
      walk = WalkStream(third.data(), third.size());
      ASSERT_TRUE(walk.ok) << walk.error;
      EXPECT_GT(walk.Count(wexle_test::kScroll), 0);

      // Back to the first content: the CBs that changed recall their earlier
      // version from the reference list.
      mark = stream.size();
      ASSERT_EQ(enc.Next(a, &stream), 0);
      std::vector<uint8_t> fourth = header;
      fourth.insert(fourth.end(), stream.begin() + mark, stream.end());
      walk = WalkStream(fourth.data(), fourth.size());
      ASSERT_TRUE(walk.ok) << walk.error;
      EXPECT_GT(walk.Count(wexle_test::kRefHit), 0);
      EXPECT_EQ(enc.Output().px.size(), a.px.size());
    }
  }
}

TEST(WexleEncode, IntraPeriodDecidesThePictureTypes) {
  const Rgba a = wexle_test::ScreenContent(32, 32);
  Encoder enc(32, 32, 1, 3);
  std::vector<uint8_t> stream;
  ASSERT_EQ(enc.First(a, &stream), 0);
  std::vector<int> types = {enc.stat().pic_type};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(enc.Next(a, &stream), 0);
    types.push_back(enc.stat().pic_type);
  }
  EXPECT_EQ(types, (std::vector<int>{1, 2, 2, 1, 2, 2, 1}));
}

TEST(WexleEncode, TooSmallABufferFailsWithoutWritingPastIt) {
  const Rgba img = wexle_test::ScreenContent(100, 75);
  for (int threads : {1, 4}) {
    Encoder enc(100, 75, threads);
    std::vector<uint8_t> stream;
    ASSERT_EQ(enc.First(img, &stream), 0);
    const int32_t needed = enc.stat().bytes;
    for (int32_t size : {needed - 1, needed / 2, 15, 1}) {
      std::vector<uint8_t> s2;
      EXPECT_EQ(enc.Next(img, &s2, size), WEXL_ERR_BS_END) << size;
    }
    std::vector<uint8_t> again;
    EXPECT_EQ(enc.Next(img, &again, needed), 0);
  }
}

TEST(WexleEncode, TrialPresetsCodeReadableStreams) {
  const Rgba a = wexle_test::ScreenContent(80, 48);
  const Rgba b = wexle_test::Scrolled(a, 3);
  for (int preset : {4, 5}) {
    Encoder enc(80, 48, 2, 0, 24, preset);
    std::vector<uint8_t> stream;
    ASSERT_EQ(enc.First(a, &stream), 0);
    ASSERT_EQ(enc.Next(b, &stream), 0);
    const StreamWalk walk = WalkStream(stream.data(), stream.size());
    ASSERT_TRUE(walk.ok) << walk.error;
  }
}

}  // namespace
