// Hand-built streams of every pixel-domain CB mode decode to the expected
// samples, with identical pictures on 1, 2, 3 and 4 threads.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "common/wexl_chroma.h"
#include "dec/wexld_ctx.h"
#include "tests/wexld_test_stream.h"

namespace {

using wexld_test::Block;
using wexld_test::Bytes;
using wexld_test::DecodeAllThreads;
using wexld_test::ExpectCb;
using wexld_test::Flat;
using wexld_test::Pattern;
using wexld_test::Picture;
using wexld_test::Sh;
using wexld_test::Sqh;
using wexld_test::Writer;

using Planes = std::array<Block, 3>;
using Row16 = std::array<uint8_t, 16>;

Planes Patterns(int seed) { return {Pattern(seed), Pattern(seed + 1), Pattern(seed + 2)}; }

Bytes Header(const wexl_sqh& s) {
  Writer w;
  w.SeqHeader(s);
  return w.Take();
}

// Content with every kind of residual: steps, noise and flat runs.
Block Noisy(int seed) {
  Block b;
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed) * 977u;
  for (int i = 0; i < 256; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const int row = i / 16;
    b[i] = row < 4 ? static_cast<uint8_t>(x) : row < 8 ? static_cast<uint8_t>(40 + (i & 3)) : 200;
  }
  return b;
}

// Raw CBs on a picture whose size is not a multiple of 16, three slices.
TEST(WexldPixel, RawBytesFillEveryCbOfEverySlice) {
  Writer clean;  // raw_byte CBs begin byte-aligned
  clean.SeqHeader(Sqh(40, 36, 0, 1));
  for (int s = 0; s < 3; ++s) {
    clean.SliceBegin(Sh(static_cast<uint16_t>(s)));
    for (int x = 0; x < 3; ++x) {
      const Planes p = Patterns(10 * s + x);
      clean.Raw(p[0], p[1], p[2]);
    }
    clean.SliceEnd();
  }
  const Picture pic = DecodeAllThreads({clean.Take()}, {WEXL_OK});
  for (int s = 0; s < 3; ++s)
    for (int x = 0; x < 3; ++x)
      for (int p = 0; p < 3; ++p) ExpectCb(pic, p, x, s, Patterns(10 * s + x)[p]);
}

TEST(WexldPixel, RawByteAfterAnUnalignedModeSkipsToTheByte) {
  Writer w;
  w.SeqHeader(Sqh(32, 16));
  w.SliceBegin(Sh(0));
  w.PcmOneColour(1, 2, 3);  // 4 + 3 + 4 + 24 bits: not a whole byte
  const Planes p = Patterns(5);
  w.Raw(p[0], p[1], p[2]);
  w.SliceEnd();
  const Picture pic = DecodeAllThreads({w.Take()}, {WEXL_OK});
  ExpectCb(pic, 0, 0, 0, Flat(1));
  ExpectCb(pic, 2, 0, 0, Flat(3));
  for (int k = 0; k < 3; ++k) ExpectCb(pic, k, 1, 0, p[k]);
}

TEST(WexldPixel, PaletteIsSentReusedAndExtendedWithinASlice) {
  Block map3;
  for (int i = 0; i < 256; ++i) map3[i] = static_cast<uint8_t>((i / 16) % 3);
  Block map4 = map3;
  map4[255] = 3;  // the extended colour, alone at the end
  const std::vector<std::array<uint8_t, 3>> three = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  std::vector<std::array<uint8_t, 3>> four = three;
  four.push_back({100, 110, 120});
  Writer w;
  w.SeqHeader(Sqh(96, 16));
  w.SliceBegin(Sh(0));
  w.PcmOneColour(9, 8, 7);             // CB 0: one colour, no map
  w.PcmReuse(0, map3);                 // CB 1: '0' repeats it
  w.PcmPalette(1, 2, three, 0, map3);  // CB 2: new palette of three
  w.PcmReuse(2, map3);                 // CB 3: reused with its map
  w.PcmPalette(0, 2, four, 3, map4);   // CB 4: extended by one colour
  w.PcmReuse(2, map4);                 // CB 5: the extended palette
  w.SliceEnd();
  const Picture pic = DecodeAllThreads({w.Take()}, {WEXL_OK});
  for (int cb = 0; cb < 2; ++cb) ExpectCb(pic, 1, cb, 0, Flat(8));
  for (int cb = 2; cb < 6; ++cb) {
    const Block& map = cb < 4 ? map3 : map4;
    for (int k = 0; k < 3; ++k) {
      Block want;
      for (int i = 0; i < 256; ++i) want[i] = four[map[i]][k];
      ExpectCb(pic, k, cb, 0, want);
    }
  }
}

// The 16 samples above a CB as the decoder's boundary step gives them: the
// row above inside a slice; in a slice's first CB row the left neighbour's
// first-row sample (all 16 the same) away from column 0, else 128.
Row16 AboveOf(const std::vector<Planes>& rec, int cols, int first_row, int x, int y, int p) {
  Row16 a;
  if (y > first_row) {
    for (int i = 0; i < 16; ++i) a[i] = rec[(y - 1) * cols + x][p][15 * 16 + i];
  } else if (x > 0) {
    a.fill(rec[y * cols + x - 1][p][15]);
  } else {
    a.fill(128);
  }
  return a;
}

TEST(WexldPixel, PredPixelRebuildsLosslessAndQuantisedPlanes) {
  struct Case {
    int pixel_step;
    uint16_t slice_rows;
  } cases[] = {{0, 1}, {0, 2}, {1, 2}, {2, 1}, {2, 2}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixel step " << c.pixel_step << " rows " << c.slice_rows);
    constexpr int kCols = 3, kRows = 2;
    Writer w;
    w.SeqHeader(Sqh(48, 30, 0, c.slice_rows));
    std::vector<Planes> rec(kCols * kRows);
    // The encoder's quantiser table has steps 0..2; step 3 rebuilds as lossless.
    const int coder_step = c.pixel_step == 3 ? 0 : c.pixel_step;
    for (int y = 0; y < kRows; ++y) {
      const int first = (y / c.slice_rows) * c.slice_rows;
      if (y == first)
        w.SliceBegin(
            Sh(static_cast<uint16_t>(y / c.slice_rows), 0, static_cast<uint8_t>(c.pixel_step)));
      for (int x = 0; x < kCols; ++x) {
        const Planes src = {Noisy(y * 8 + x), Noisy(y * 8 + x + 50), Pattern(x + y)};
        std::array<Row16, 3> above;
        for (int p = 0; p < 3; ++p) above[p] = AboveOf(rec, kCols, first, x, y, p);
        rec[y * kCols + x] = w.PredPixel(src, above, coder_step);
        if (coder_step == 0) {
          for (int p = 0; p < 3; ++p) EXPECT_EQ(rec[y * kCols + x][p], src[p]);
        }
      }
      if (y + 1 == kRows || (y + 1) % c.slice_rows == 0) w.SliceEnd();
    }
    const Picture pic = DecodeAllThreads({w.Take()}, {WEXL_OK});
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kCols; ++x)
        for (int p = 0; p < 3; ++p) ExpectCb(pic, p, x, y, rec[y * kCols + x][p]);
  }
}

// Codes of an 8 x 8 lossless plane.
std::vector<int> LosslessCodes(const uint8_t* src, const uint8_t* above, int n) {
  std::vector<int> codes(n * n);
  for (int i = 0; i < n * n; ++i) {
    const int a = i < n ? above[i] : src[i - n];
    const int e = static_cast<int8_t>(static_cast<uint8_t>(src[i] - a));
    codes[i] = e >= 0 ? 2 * e : -2 * e - 1;
  }
  return codes;
}

TEST(WexldPixel, PredPixelWithHalvedChromaUpSamplesPlanesOneAndTwo) {
  const Block luma = Noisy(3);
  uint8_t small[2][64];
  for (int i = 0; i < 64; ++i) {
    small[0][i] = static_cast<uint8_t>(100 + i);
    small[1][i] = static_cast<uint8_t>(250 - 3 * i);
  }
  Writer w;
  w.SeqHeader(Sqh(16, 16));
  w.SliceBegin(Sh(0));
  w.Mode(WEXL_CB_PRED_PIXEL);
  w.Bits(1, 1);  // chroma halved
  uint8_t grey[32];
  std::fill(grey, grey + 32, 128);
  const std::vector<int> c0 = LosslessCodes(luma.data(), grey, 16);
  w.WriteCodes(c0.data(), 256);
  // The first CB of the picture has 128 all round, so the down-sampled row
  // above is 128 as well.
  uint8_t row[32];
  std::fill(row, row + 32, 128);
  wexl_ds_top_boundary(row);
  for (auto& plane : small) {
    const std::vector<int> c = LosslessCodes(plane, row, 8);
    w.WriteCodes(c.data(), 64);
  }
  w.SliceEnd();
  const Picture pic = DecodeAllThreads({w.Take()}, {WEXL_OK});
  ExpectCb(pic, 0, 0, 0, luma);
  for (int k = 0; k < 2; ++k) {
    Block want;
    wexl_420_to_444_8x8c(small[k], 8, want.data(), 16);
    ExpectCb(pic, 1 + k, 0, 0, want);
  }
}

TEST(WexldPixel, IntraSkipAndSkipExtCopyWithinThePicture) {
  const Planes a = Patterns(1), b = Patterns(40);
  Writer w;
  w.SeqHeader(Sqh(48, 32));
  w.SliceBegin(Sh(0));
  w.Raw(a[0], a[1], a[2]);  // (0,0) A
  w.Raw(b[0], b[1], b[2]);  // (1,0) B
  w.Skip();                 // (2,0) the CB to the left: B
  w.Skip();                 // (0,1) column 0: the CB above, A
  w.SkipExtAbove();         // (1,1) B
  w.SkipExtVector(2, 1);    // (2,1) two CBs left, one up: A
  w.SliceEnd();
  const Picture pic = DecodeAllThreads({w.Take()}, {WEXL_OK});
  const Planes* want[6] = {&a, &b, &b, &a, &b, &a};
  for (int cb = 0; cb < 6; ++cb)
    for (int p = 0; p < 3; ++p) ExpectCb(pic, p, cb % 3, cb / 3, (*want[cb])[p]);
}

TEST(WexldPixel, CopyFromOutsideThePictureKeepsTheCbAndDecodingGoesOn) {
  const Planes a = Patterns(7);
  Writer w;
  w.SeqHeader(Sqh(48, 16));
  w.SliceBegin(Sh(0));
  w.Skip();  // (0,0): the CB above lies outside the picture
  w.Raw(a[0], a[1], a[2]);
  w.SkipExtVector(-5, 0);  // five CBs to the right: outside
  w.SliceEnd();
  const Picture pic = DecodeAllThreads({w.Take()}, {WEXL_OK});
  for (int p = 0; p < 3; ++p) {
    ExpectCb(pic, p, 0, 0, Flat(128));
    ExpectCb(pic, p, 1, 0, a[p]);
    ExpectCb(pic, p, 2, 0, Flat(128));
  }
}

// Four pictures of 2 x 2 CBs in two slices with three references: skips of
// the front version, a scroll from the previous picture, a block copy, two
// version selections and finally copy slices.
TEST(WexldPixel, InterPicturesUseTheReferenceListsScrollAndCopySlices) {
  const Planes p0 = Patterns(0), p1 = Patterns(3), p2 = Patterns(6), p3 = Patterns(9);
  const Planes q1 = Patterns(12);
  constexpr int kRefs = 3;
  std::vector<Bytes> chunks;
  chunks.push_back(Header(Sqh(32, 32, 0, 1, kRefs, 0)));
  {
    Writer w;  // picture 0, intra
    w.SliceBegin(Sh(0, 0));
    w.Raw(p0[0], p0[1], p0[2]);
    w.Raw(p1[0], p1[1], p1[2]);
    w.SliceEnd();
    w.SliceBegin(Sh(1, 0));
    w.Raw(p2[0], p2[1], p2[2]);
    w.Raw(p3[0], p3[1], p3[2]);
    w.SliceEnd();
    chunks.push_back(w.Take());
  }
  {
    Writer w;  // picture 1, inter
    w.SliceBegin(Sh(0, 1));
    w.Skip();                    // P0 again
    w.Raw(q1[0], q1[1], q1[2]);  // new content over P1
    w.SliceEnd();
    w.SliceBegin(Sh(1, 1));
    w.SkipExtScroll(16, kRefs);  // the previous picture 16 rows up: P0
    w.SkipExtLeftInter(kRefs);   // the CB to the left: P0
    w.SliceEnd();
    chunks.push_back(w.Take());
  }
  {
    Writer w;  // picture 2, inter
    w.SliceBegin(Sh(0, 1));
    w.Skip();
    w.SkipExtRef(1);  // the version before Q1: P1
    w.SliceEnd();
    w.SliceBegin(Sh(1, 1));
    w.Skip();
    w.SkipExtRef(2);  // position 2 was never used there: its slot is grey
    w.SliceEnd();
    chunks.push_back(w.Take());
  }
  {
    Writer w;  // picture 3: nothing changed
    w.CopySlice(0);
    w.CopySlice(1);
    chunks.push_back(w.Take());
  }
  const std::vector<int32_t> results = {WEXL_NOTICE_SEQ_CHANGED, WEXL_OK, WEXL_OK, WEXL_OK,
                                        WEXL_OK};
  for (size_t upto : {size_t{3}, size_t{4}, size_t{5}}) {
    SCOPED_TRACE(testing::Message() << "pictures " << upto - 1);
    const std::vector<Bytes> part(chunks.begin(), chunks.begin() + upto);
    const Picture pic =
        DecodeAllThreads(part, std::vector<int32_t>(results.begin(), results.begin() + upto));
    const Planes grey = {Flat(128), Flat(128), Flat(128)};
    const Planes* want[4] = {&p0, &q1, &p0, &p0};
    const Planes* want2[4] = {&p0, &p1, &p0, &grey};
    for (int cb = 0; cb < 4; ++cb)
      for (int p = 0; p < 3; ++p)
        ExpectCb(pic, p, cb % 2, cb / 2, upto == 3 ? (*want[cb])[p] : (*want2[cb])[p]);
  }
}

// One CB position with three references: new contents fill the list, the
// fourth reuses the least recent slot, and selections name versions by age.
TEST(WexldPixel, FullListReusesTheLeastRecentSlot) {
  const Planes v[4] = {Patterns(20), Patterns(23), Patterns(26), Patterns(29)};
  std::vector<Bytes> chunks = {Header(Sqh(16, 16, 0, 1, 3, 0))};
  for (int k = 0; k < 4; ++k) {
    Writer w;
    w.SliceBegin(Sh(0, k == 0 ? 0 : 1));
    w.Raw(v[k][0], v[k][1], v[k][2]);
    w.SliceEnd();
    chunks.push_back(w.Take());
  }
  for (int pos : {2, 1}) {
    Writer w;
    w.SliceBegin(Sh(0, 1));
    w.SkipExtRef(pos);
    w.SliceEnd();
    chunks.push_back(w.Take());
  }
  const std::vector<int32_t> ok(chunks.size(), WEXL_OK);
  std::vector<int32_t> results = ok;
  results[0] = WEXL_NOTICE_SEQ_CHANGED;
  // After the fourth content the list holds 3, 2, 1 (newest first): position
  // 2 is the second content; then position 1 brings the fourth back.
  const std::vector<Bytes> upto6(chunks.begin(), chunks.begin() + 6);
  const Picture second =
      DecodeAllThreads(upto6, std::vector<int32_t>(results.begin(), results.begin() + 6));
  for (int p = 0; p < 3; ++p) ExpectCb(second, p, 0, 0, v[1][p]);
  const Picture fourth = DecodeAllThreads(chunks, results);
  for (int p = 0; p < 3; ++p) ExpectCb(fourth, p, 0, 0, v[3][p]);
}

TEST(WexldPixel, AlphaPassCodesPlaneAAfterTheColourPass) {
  const Planes c = Patterns(2);
  const Block a0 = Pattern(77);
  Writer w;
  w.SeqHeader(Sqh(32, 16, 4));  // code 500: an alpha pass follows
  w.SliceBegin(Sh(0));
  w.Raw(c[0], c[1], c[2]);
  w.PcmOneColour(5, 6, 7);
  w.PassEnd();
  w.RawAlpha(a0);
  w.Skip();  // the alpha CB to the left
  w.SliceEnd();
  const Picture pic = DecodeAllThreads({w.Take()}, {WEXL_OK}, true);
  for (int p = 0; p < 3; ++p) ExpectCb(pic, p, 0, 0, c[p]);
  ExpectCb(pic, 2, 1, 0, Flat(7));
  ExpectCb(pic, 3, 0, 0, a0);
  ExpectCb(pic, 3, 1, 0, a0);
}

// An alpha skip_ext moves its CB's list even when its copy is refused (the
// colour pass moves it only for a copy it makes): the refused copy above the
// picture leaves the grey slot in front, and position 1 then names the
// intra picture's alpha again.
TEST(WexldPixel, RefusedAlphaCopyStillMovesTheList) {
  const Planes c = Patterns(4);
  const Block x = Pattern(91);
  constexpr int kRefs = 3;
  std::vector<Bytes> chunks = {Header(Sqh(16, 16, 4, 1, kRefs, 0))};
  {
    Writer w;  // picture 0, intra
    w.SliceBegin(Sh(0, 0));
    w.Raw(c[0], c[1], c[2]);
    w.PassEnd();
    w.RawAlpha(x);
    w.SliceEnd();
    chunks.push_back(w.Take());
  }
  {
    Writer w;  // picture 1: the alpha CB copies the CB above, outside the picture
    w.SliceBegin(Sh(0, 1));
    w.Skip();
    w.PassEnd();
    w.Mode(WEXL_CB_SKIP_EXT);
    w.Bits(0, 1);  // no version selection
    w.Bits(1, 1);  // not a scroll
    w.Bits(0, 1);  // not the CB to the left
    w.Bits(1, 1);  // the CB above
    w.SliceEnd();
    chunks.push_back(w.Take());
  }
  for (bool select : {false, true}) {
    Writer w;  // pictures 2 and 3: the front version, then position 1
    w.SliceBegin(Sh(0, 1));
    w.Skip();
    w.PassEnd();
    if (select) {
      w.SkipExtRef(1);
    } else {
      w.Skip();
    }
    w.SliceEnd();
    chunks.push_back(w.Take());
  }
  std::vector<int32_t> results(chunks.size(), WEXL_OK);
  results[0] = WEXL_NOTICE_SEQ_CHANGED;
  const Picture front =
      DecodeAllThreads(std::vector<Bytes>(chunks.begin(), chunks.end() - 1),
                       std::vector<int32_t>(results.begin(), results.end() - 1), true);
  ExpectCb(front, 3, 0, 0, Flat(128));
  for (int p = 0; p < 3; ++p) ExpectCb(front, p, 0, 0, c[p]);
  const Picture back = DecodeAllThreads(chunks, results, true);
  ExpectCb(back, 3, 0, 0, x);
}

TEST(WexldPixel, SlicesSpreadOverCallsFinishThePictureAtTheLast) {
  wexld_test::Decoder dec(1);
  ASSERT_EQ(dec.Decode(Header(Sqh(16, 48, 0, 1))), WEXL_NOTICE_SEQ_CHANGED);
  for (int picture = 0; picture < 2; ++picture) {
    for (int s = 0; s < 3; ++s) {
      Writer w;
      w.SliceBegin(Sh(static_cast<uint16_t>(s)));
      w.PcmOneColour(static_cast<uint8_t>(10 * picture + s), 0, 0);
      w.SliceEnd();
      wexld_status st;
      ASSERT_EQ(dec.Decode(w.Take(), &st), WEXL_OK);
      EXPECT_EQ(st.unit_type, 2);
      EXPECT_EQ(st.pic_type, 1);
      EXPECT_EQ(st.pic_index, s == 2 ? picture : -1);
    }
  }
  const Picture pic = dec.Clone();
  for (int s = 0; s < 3; ++s) ExpectCb(pic, 0, 0, s, Flat(static_cast<uint8_t>(10 + s)));
}

// Abort: one thread stops at the next CB with 402 and clears the flag; with
// threads every slice stops at its first CB, the call succeeds, the picture
// counts as finished and the flag stays until it is cleared.
TEST(WexldPixel, AbortStopsAtTheNextCb) {
  Writer w;
  w.SliceBegin(Sh(0));
  w.PcmOneColour(50, 60, 70);
  w.SliceEnd();
  w.SliceBegin(Sh(1));
  w.PcmOneColour(51, 61, 71);
  w.SliceEnd();
  const Bytes slices = w.Take();
  int32_t on = 1, off = 0, size = 4;
  for (int32_t threads : {1, 4}) {
    wexld_test::Decoder dec(threads);
    ASSERT_EQ(dec.Decode(Header(Sqh(16, 32, 0, 1))), WEXL_NOTICE_SEQ_CHANGED);
    ASSERT_EQ(wexld_config(dec.handle(), WEXLD_CFG_ABORT, &on, &size), WEXL_OK);
    wexld_status st;
    if (threads == 1) {
      EXPECT_EQ(dec.Decode(slices, &st), WEXL_NOTICE_ABORTED);
      EXPECT_EQ(st.consumed, 0);
      EXPECT_EQ(dec.Decode(slices, &st), WEXL_OK);  // the flag was cleared
      EXPECT_EQ(st.pic_index, 0);
      ExpectCb(dec.Clone(), 0, 0, 1, Flat(51));
      continue;
    }
    EXPECT_EQ(dec.Decode(slices, &st), WEXL_OK);
    EXPECT_EQ(st.pic_index, 0);
    ExpectCb(dec.Clone(), 0, 0, 0, Flat(128));
    EXPECT_EQ(dec.Decode(slices, &st), WEXL_OK);  // still set
    ExpectCb(dec.Clone(), 0, 0, 0, Flat(128));
    ASSERT_EQ(wexld_config(dec.handle(), WEXLD_CFG_ABORT, &off, &size), WEXL_OK);
    EXPECT_EQ(dec.Decode(slices, &st), WEXL_OK);
    EXPECT_EQ(st.pic_index, 2);
    ExpectCb(dec.Clone(), 0, 0, 0, Flat(50));
  }
}

TEST(WexldPixel, OneSliceOnFourThreadsEqualsOneThread) {
  const Planes a = Patterns(4);
  Writer w;
  w.SeqHeader(Sqh(32, 16));
  w.SliceBegin(Sh(0));
  w.Raw(a[0], a[1], a[2]);
  w.Skip();
  w.SliceEnd();
  const Picture pic = DecodeAllThreads({w.Take()}, {WEXL_OK});
  for (int p = 0; p < 3; ++p) ExpectCb(pic, p, 1, 0, a[p]);
}

// A copy slice takes its rows from the previous picture with the left
// padding of each row; a repeated sequence header turns the pictures grey.
TEST(WexldPixel, CopySliceCarriesPaddingAndARepeatedHeaderResetsToGrey) {
  wexld_test::Decoder dec(1);
  const Bytes header = Header(Sqh(32, 32, 0, 1, 1, 0));
  ASSERT_EQ(dec.Decode(header), WEXL_NOTICE_SEQ_CHANGED);
  Writer w;
  for (uint16_t s = 0; s < 2; ++s) {
    w.SliceBegin(Sh(s));
    w.PcmOneColour(static_cast<uint8_t>(60 + s), 1, 2);
    w.PcmOneColour(static_cast<uint8_t>(70 + s), 1, 2);
    w.SliceEnd();
  }
  ASSERT_EQ(dec.Decode(w.Take()), WEXL_OK);
  wexld_ctx* h = dec.handle();
  // Mark the left padding of the finished picture's second CB row.
  wexl_picbuf* done = h->prev_pic;
  for (int y = 16; y < 32; ++y) done->plane[0][y * done->stride - 16] = static_cast<uint8_t>(y);
  Writer c;
  c.CopySlice(1);
  wexld_status st;
  ASSERT_EQ(dec.Decode(c.Take(), &st), WEXL_OK);
  EXPECT_EQ(st.pic_index, -1);  // one slice of two
  const wexl_picbuf* cur = h->cur_pic;
  for (int y = 16; y < 32; ++y) {
    EXPECT_EQ(cur->plane[0][y * cur->stride - 16], y);
    EXPECT_EQ(cur->plane[0][y * cur->stride + 16], 71);
  }
  EXPECT_EQ(cur->plane[0][0], 128);  // slice 0 was not copied
  ASSERT_EQ(dec.Decode(header), WEXL_OK);
  ExpectCb(dec.Clone(), 0, 1, 1, Flat(128));
}

}  // namespace

// An intra-only sequence never has a previous picture: a copy slice there
// gives grey rows, padding included, even after a picture was finished.
TEST(WexldPixel, CopySliceOfAnIntraOnlySequenceGivesGrey) {
  const Planes a = Patterns(2), b = Patterns(5);
  Writer first;
  first.SeqHeader(Sqh(16, 32, 0, 1));
  for (uint16_t s = 0; s < 2; ++s) {
    first.SliceBegin(Sh(s));
    first.Raw(a[0], a[1], a[2]);
    first.SliceEnd();
  }
  Writer second;
  second.SliceBegin(Sh(0));
  second.Raw(b[0], b[1], b[2]);
  second.SliceEnd();
  second.CopySlice(1, 0);
  const Picture pic = DecodeAllThreads({first.Take(), second.Take()}, {WEXL_OK, WEXL_OK});
  for (int p = 0; p < 3; ++p) {
    ExpectCb(pic, p, 0, 0, b[p]);
    ExpectCb(pic, p, 0, 1, Flat(128));
  }
  wexld_test::Decoder dec(1);
  Writer again;
  again.SeqHeader(Sqh(16, 32, 0, 1));
  again.CopySlice(1, 0);
  ASSERT_EQ(dec.Decode(again.Take()), WEXL_OK);
  const wexl_picbuf* cur = dec.handle()->cur_pic;
  for (int y = 16; y < 32; ++y) {
    for (int x = -16; x < 32; ++x)
      ASSERT_EQ(cur->plane[2][y * cur->stride + x], 128) << x << "," << y;
  }
}

// CBs of an intra-only picture that no slice has written read as grey,
// whether the picture is cloned or pulled unfinished, a repeated slice
// finishes it on one thread, a CB is copied onto itself, or a slice copies
// from rows of a slice that comes later in the stream.
TEST(WexldPixel, RowsNoSliceWroteReadAsGrey) {
  const Planes a = Patterns(8), b = Patterns(11);
  auto slice = [](Writer* w, uint16_t s, const Planes& p) {
    w->SliceBegin(Sh(s));
    w->Raw(p[0], p[1], p[2]);
    w->SliceEnd();
  };
  struct Case {
    const char* name;
    int threads;
    std::vector<std::function<void(Writer*)>> units;  // after the header
    int32_t result;
    bool finished;
    const Planes* row0;  // null: grey
    const Planes* row1;
  };
  const Case cases[] = {
      {"a CB copied onto itself", 4,
       {[](Writer* w) {
          w->SliceBegin(Sh(0));
          w->SkipExtVector(0, 0);
          w->SliceEnd();
        },
        [&](Writer* w) { slice(w, 1, b); }},
       WEXL_OK, true, nullptr, &b},
      {"header only", 1, {}, WEXL_NOTICE_SEQ_CHANGED, false, nullptr, nullptr},
      {"header only, 4 threads", 4, {}, WEXL_NOTICE_SEQ_CHANGED, false, nullptr, nullptr},
      {"second slice missing", 1, {[&](Writer* w) { slice(w, 0, a); }}, WEXL_OK, false, &a,
       nullptr},
      // Threads need every slice of a picture in the buffer: nothing is decoded.
      {"second slice missing, 4 threads", 4, {[&](Writer* w) { slice(w, 0, a); }},
       WEXL_ERR_MALFORMED, false, nullptr, nullptr},
      {"first slice twice", 1,
       {[&](Writer* w) { slice(w, 0, a); }, [&](Writer* w) { slice(w, 0, b); }}, WEXL_OK, true,
       &b, nullptr},
      {"copy from a later slice's rows", 1,
       {[](Writer* w) {
          w->SliceBegin(Sh(1));
          w->SkipExtAbove();
          w->SliceEnd();
        },
        [&](Writer* w) { slice(w, 0, a); }},
       WEXL_OK, true, &a, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Writer w;
    w.SeqHeader(Sqh(16, 32, 0, 1));
    for (const auto& unit : c.units) unit(&w);
    wexld_test::Decoder dec(c.threads);
    wexld_status st;
    ASSERT_EQ(dec.Decode(w.Take(), &st), c.result);
    if (c.result >= 0) {
      EXPECT_EQ(st.pic_index >= 0, c.finished);
    }
    const Picture pic = dec.Clone();
    for (int p = 0; p < 3; ++p) {
      ExpectCb(pic, p, 0, 0, c.row0 != nullptr ? (*c.row0)[p] : Flat(128));
      ExpectCb(pic, p, 0, 1, c.row1 != nullptr ? (*c.row1)[p] : Flat(128));
    }
  }
  // A pulled buffer is the picture being decoded: grey where nothing came.
  Writer w;
  w.SeqHeader(Sqh(16, 32, 0, 1));
  slice(&w, 1, b);
  wexld_test::Decoder dec(1);
  ASSERT_EQ(dec.Decode(w.Take()), WEXL_OK);
  vqzx_imgb* out = nullptr;
  ASSERT_EQ(wexld_pull(dec.handle(), &out), WEXL_OK);
  ASSERT_NE(out, nullptr);
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(out->plane[p][y * out->stride[p] + x], 128);
    EXPECT_EQ(out->plane[p][16 * out->stride[p]], b[p][0]);
  }
  out->release(out);
}
