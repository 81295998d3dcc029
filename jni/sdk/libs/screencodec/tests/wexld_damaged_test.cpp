// Damaged and hostile streams: every refusal the decoder owes, truncation at
// every length, and a bounded loop of bit flips, all without a read or write
// outside the buffers (the suite also runs under the sanitizers).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/wexld_test_stream.h"

namespace {

using wexld_test::Block;
using wexld_test::Bytes;
using wexld_test::Decoder;
using wexld_test::Flat;
using wexld_test::Pattern;
using wexld_test::Sh;
using wexld_test::Sqh;
using wexld_test::Writer;

constexpr int kAllThreads = 0;

Bytes HeaderBytes(const wexl_sqh& s) {
  Writer w;
  w.SeqHeader(s);
  return w.Take();
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One slice unit of a 16 x 16 picture whose CBs body() writes.
Bytes OneSlice(const wexl_sh& sh, const std::function<void(Writer&)>& body) {
  // When an alpha pass follows, body has to end the colour pass itself; for a colour-only slice it
  // just writes the CBs and SliceEnd finishes the unit.
  Writer w;
  w.SliceBegin(sh);
  body(w);
  w.SliceEnd();
  return w.Take();
}

struct Case {
  std::string name;
  std::vector<Bytes> chunks;  // decoded in order; the last must give want
  int32_t want;
  int threads = kAllThreads;  // kAllThreads: 1..4; otherwise only this count and up
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const Bytes good = HeaderBytes(Sqh(16, 16));
  // Changes one byte in a copy of the good header. Positions count from the start of the unit: 12
  // and 14 are the low bytes of width and height, 18 is the reference count.
  auto patched = [&](int byte, uint8_t value) {
    Bytes b = good;
    b[byte] = value;
    return b;
  };
  cases.push_back({"start byte", {patched(0, 0xAB)}, WEXL_ERR_MALFORMED});
  cases.push_back({"unit type 3", {patched(1, 3)}, WEXL_ERR_MALFORMED});
  cases.push_back({"width 0", {patched(12, 0)}, WEXL_ERR_MALFORMED});
  cases.push_back({"height 0", {patched(14, 0)}, WEXL_ERR_MALFORMED});
  cases.push_back({"colour-space index 8", {patched(15, 8)}, WEXL_ERR_MALFORMED});
  cases.push_back({"slice rows 0",
                   {[&] {
                     Bytes b = patched(16, 0);
                     b[17] = 0;
                     return b;
                   }()},
                   WEXL_ERR_MALFORMED});
  cases.push_back({"six references", {patched(18, 6)}, WEXL_ERR_MALFORMED});
  cases.push_back({"sequence zero bits", {patched(19, good[19] | 1)}, WEXL_ERR_MALFORMED});
  cases.push_back({"truncated header", {Bytes(good.begin(), good.end() - 1)}, WEXL_ERR_MALFORMED});

  // A complete, valid CB body. In the cases that use it, the refusal has to come from the headers
  // or the order of units, not from the CB data.
  const auto pcm = [](Writer& w) { w.PcmOneColour(1, 2, 3); };
  cases.push_back({"slice before any header", {OneSlice(Sh(0), pcm)}, WEXL_ERR_MALFORMED});
  {
    wexl_sh sh = Sh(0);
    sh.qp = 52;
    cases.push_back({"QP 52", {good, OneSlice(sh, pcm)}, WEXL_ERR_MALFORMED});
    sh = Sh(0);
    sh.pic_type = 2;
    cases.push_back({"picture type 2", {good, OneSlice(sh, pcm)}, WEXL_ERR_MALFORMED});
  }
  // A picture 16 samples high has one CB row and so one slice, index 0; index 1 is the first one
  // out of range.
  cases.push_back({"slice index out of range", {good, OneSlice(Sh(1), pcm)}, WEXL_ERR_MALFORMED});
  cases.push_back({"copy slice out of range",
                   {good,
                    [] {
                      Writer w;
                      w.CopySlice(7);
                      return w.Take();
                    }()},
                   WEXL_ERR_MALFORMED});
  cases.push_back({"inter slice, intra-only", {good, OneSlice(Sh(0, 1), pcm)}, WEXL_ERR_MALFORMED});
  cases.push_back({"inter slice, no references",
                   {HeaderBytes(Sqh(16, 16, 0, 1, 0, 0)), OneSlice(Sh(0, 1), pcm)},
                   WEXL_ERR_MALFORMED});
  Block map;
  map.fill(0);
  // Three colours make 0 to 2 the valid indexes, so 3 at sample 100 is the smallest bad one.
  map[100] = 3;
  cases.push_back({"palette index at the size",
                   {good, OneSlice(Sh(0),
                                   [&](Writer& w) {
                                     w.PcmPalette(1, 2, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 0, map);
                                   })},
                   WEXL_ERR_MALFORMED});
  cases.push_back({"palette of 301 colours",
                   {good, OneSlice(Sh(0),
                                   [](Writer& w) {
                                     w.Mode(WEXL_CB_PCM_IDX);
                                     w.Bits(1, 1);
                                     w.Bits(1, 1);
                                     // The palette size is stored as a bit count and then the size
                                     // less one: 9 bits holding 300 mean 301 colours, more than
                                     // the 256 samples of a block. All 301 x 3 = 903 colour bytes
                                     // follow, so the refusal is due to the size and not to
                                     // missing data.
                                     w.Bits(9, 4);
                                     w.Bits(300, 9);
                                     for (int i = 0; i < 301 * 3; ++i) w.Byte(0);
                                   })},
                   WEXL_ERR_MALFORMED});
  cases.push_back({"reuse without a palette",
                   {good, OneSlice(Sh(0),
                                   [](Writer& w) {
                                     w.Mode(WEXL_CB_PCM_IDX);
                                     w.Bits(0, 1);
                                   })},
                   WEXL_ERR_MALFORMED});
  cases.push_back({"index run past the block",
                   {good, OneSlice(Sh(0),
                                   [](Writer& w) {
                                     w.Mode(WEXL_CB_PCM_IDX);
                                     w.Bits(1, 1);
                                     w.Bits(1, 1);
                                     w.Bits(1, 4);
                                     w.Bits(1, 1);  // two colours
                                     for (int i = 0; i < 6; ++i) w.Byte(9);
                                     w.Bits(0, 1);
                                     w.Ue(256);
                                   })},
                   WEXL_ERR_MALFORMED});
  cases.push_back({"sample repeat reaching the last sample",
                   {good, OneSlice(Sh(0),
                                   [](Writer& w) {
                                     w.Mode(WEXL_CB_PRED_PIXEL);
                                     w.Bits(0, 1);
                                     w.Code(0);  // equals the start value
                                     // A block has 256 samples. The repeat is refused because it
                                     // reaches the last of them; it does not have to run past the
                                     // block.
                                     w.Ue(255);
                                     w.Code(0);
                                   })},
                   WEXL_ERR_MALFORMED});
  {
    // Two references make 0 and 1 the valid numbers. The intra picture is decoded first so that
    // there is a picture to refer to and the number alone is at fault.
    const Bytes header = HeaderBytes(Sqh(16, 16, 0, 1, 2, 0));
    const Bytes intra = OneSlice(Sh(0), pcm);
    cases.push_back({"reference number at the count",
                     {header, intra, OneSlice(Sh(0, 1), [](Writer& w) { w.SkipExtRef(2); })},
                     WEXL_ERR_MALFORMED});
    cases.push_back({"reference number far beyond",
                     {header, intra,
                      OneSlice(Sh(0, 1),
                               [](Writer& w) {
                                 w.Mode(WEXL_CB_SKIP_EXT);
                                 w.Bits(1, 1);
                                 // 65534 would become -2 if it were narrowed to a signed 16-bit
                                 // value, so the range check has to see the full number.
                                 w.Ue(65534);
                               })},
                     WEXL_ERR_MALFORMED});
  }
  {
    const Bytes alpha = HeaderBytes(Sqh(16, 16, 4));
    // Index 4 is colour space 500, which has an alpha pass, and these are the two modes that pass
    // does not allow. The colour pass before them is complete, so the mode itself causes the
    // refusal.
    for (int mode : {WEXL_CB_PRED_PIXEL, WEXL_CB_PCM_IDX}) {
      cases.push_back({"alpha mode " + std::to_string(mode),
                       {alpha, OneSlice(Sh(0),
                                        [&](Writer& w) {
                                          w.PcmOneColour(1, 2, 3);
                                          w.PassEnd();
                                          w.Mode(mode);
                                          w.Bits(0, 8);
                                        })},
                       WEXL_ERR_MALFORMED});
    }
    cases.push_back({"natural block cut short, alpha pass",
                     {alpha, OneSlice(Sh(0),
                                      [](Writer& w) {
                                        w.PcmOneColour(1, 2, 3);
                                        w.PassEnd();
                                        w.Mode(WEXL_CB_PRED_BLOCK);
                                        w.Bits(0, 8);
                                      })},
                     WEXL_ERR_MALFORMED});
  }
  {
    // Headers that claim more memory than any picture needs.
    wexl_sqh below = Sqh(64, 64);
    below.max_w = 32;
    below.max_h = 64;
    wexl_sqh huge_max = Sqh(16, 16, 4, 1, 5, 0);
    // The picture is just 16 x 16, but one plane at the claimed largest sides is 529 million
    // samples, so the budget has to count those sides and not the picture's own.
    huge_max.max_w = 23000;
    huge_max.max_h = 23000;
    const wexl_sqh huge_sides = Sqh(65535, 65535, 4, 64, 5, 0);
    cases.push_back({"largest sides below the picture's", {HeaderBytes(below)},
                     WEXL_ERR_MALFORMED});
    cases.push_back({"largest sides past the memory budget", {HeaderBytes(huge_max)},
                     WEXL_ERR_MALFORMED});
    cases.push_back({"picture past the memory budget", {HeaderBytes(huge_sides)},
                     WEXL_ERR_MALFORMED});
    // A good sequence is already in force when the huge header arrives. The slice behind it would
    // fit that older sequence, but the chunk must still fail as a whole with a zero status.
    cases.push_back({"second header past the memory budget",
                     {good, Cat(HeaderBytes(huge_sides), OneSlice(Sh(0), pcm))},
                     WEXL_ERR_MALFORMED});
  }
  cases.push_back({"natural block cut short",
                   {good, OneSlice(Sh(0),
                                   [](Writer& w) {
                                     w.Mode(WEXL_CB_PRED_BLOCK);
                                     w.Bits(0, 8);
                                   })},
                   WEXL_ERR_MALFORMED});
  {
    const Block b = Pattern(1);
    Bytes raw = OneSlice(Sh(0), [&](Writer& w) { w.Raw(b, b, b); });
    raw.pop_back();
    cases.push_back({"truncated slice", {good, raw}, WEXL_ERR_MALFORMED});
  }
  // Threaded decoding jumps over units by their size fields.
  {
    const Bytes two = HeaderBytes(Sqh(16, 32, 0, 1));
    const Bytes s0 = OneSlice(Sh(0), pcm);
    const Bytes s1 = OneSlice(Sh(1), pcm);
    Bytes small = s0;
    small[5] = 13;  // below a slice unit's 14 bytes
    Bytes big = s0;
    big[4] = 0x10;  // past the buffer
    // These cases start at two threads, because a single thread needs neither the size fields nor
    // the whole picture in one chunk. A 16 x 32 picture with one CB row per slice consists of
    // slices 0 and 1, so replacing, repeating or leaving out slice 1 makes it incomplete.
    cases.push_back({"next unit not a slice", {Cat(Cat(two, s0), two)}, WEXL_ERR_MALFORMED, 2});
    cases.push_back({"unit size below 14", {two, Cat(small, s1)}, WEXL_ERR_MALFORMED, 2});
    cases.push_back({"unit size past the buffer", {two, Cat(big, s1)}, WEXL_ERR_MALFORMED, 2});
    cases.push_back({"slice index twice", {two, Cat(s0, s0)}, WEXL_ERR_MALFORMED, 2});
    cases.push_back({"missing slice", {two, s0}, WEXL_ERR_MALFORMED, 2});
  }
  return cases;
}

TEST(WexldDamaged, EveryRefusalGivesItsCodeAndAZeroStatus) {
  for (const Case& c : Cases()) {
    for (int threads = c.threads == kAllThreads ? 1 : c.threads; threads <= 4; ++threads) {
      SCOPED_TRACE(c.name + ", threads " + std::to_string(threads));
      Decoder dec(threads);
      for (size_t i = 0; i + 1 < c.chunks.size(); ++i) ASSERT_GE(dec.Decode(c.chunks[i]), 0);
      wexld_status st;
      // The fill shows that the decoder clears the status itself on failure. That includes
      // pic_index, which is -1 after a chunk with just a sequence header.
      std::memset(&st, 0x5A, sizeof(st));
      EXPECT_EQ(dec.Decode(c.chunks.back(), &st), c.want);
      EXPECT_EQ(st.consumed, 0);
      EXPECT_EQ(st.pic_index, 0);
      EXPECT_EQ(st.unit_type, 0);
    }
  }
}

// One thread reads on from where the slice data ends; threads jump by the
// size field, so a wrong one is refused there.
TEST(WexldDamaged, WrongSizeFieldMattersOnlyWithThreads) {
  const Bytes header = HeaderBytes(Sqh(16, 32, 0, 1));
  Bytes slices = Cat(OneSlice(Sh(0), [](Writer& w) { w.PcmOneColour(1, 2, 3); }),
                     OneSlice(Sh(1), [](Writer& w) { w.PcmOneColour(4, 5, 6); }));
  // The size is now one too large, so a jump lands on the second byte of slice 1 instead of its
  // start byte.
  slices[5] = static_cast<uint8_t>(slices[5] + 1);
  for (int threads = 1; threads <= 4; ++threads) {
    Decoder dec(threads);
    ASSERT_EQ(dec.Decode(header), WEXL_NOTICE_SEQ_CHANGED);
    EXPECT_EQ(dec.Decode(slices), threads == 1 ? WEXL_OK : WEXL_ERR_MALFORMED) << threads;
  }
}

// A valid stream of every mode: header and intra picture in one chunk, then
// an inter picture.
std::vector<Bytes> GoodStream(uint8_t cs_idx) {
  // 40 samples round up to three CBs each way, so with one CB row per slice a picture has three
  // slices, and each pass has to write exactly three CBs. A mode added here must replace another
  // to keep that count.
  Writer w;
  w.SeqHeader(Sqh(40, 40, cs_idx, 1, 3, 0));
  for (uint16_t s = 0; s < 3; ++s) {
    w.SliceBegin(Sh(s, 0, 2));
    const Block b = Pattern(s);
    w.Raw(b, b, b);
    w.PcmOneColour(7, 8, 9);
    w.PredPixel({Pattern(s + 1), Pattern(s + 2), Flat(3)}, {{{}, {}, {}}}, 0);
    w.PassEnd();
    // Index 0 is colour space 13 without alpha and index 4 is 500 with it, so the callers cover
    // streams with and without this second pass.
    if (cs_idx >= 4) {
      w.RawAlpha(b);
      w.Skip();
      w.SkipExtVector(2, 0);
    }
    w.SliceEnd();
  }
  Writer p;
  for (uint16_t s = 0; s < 3; ++s) {
    p.SliceBegin(Sh(s, 1, 2));
    p.Skip();
    p.SkipExtRef(1);
    p.SkipExtScroll(-3, 3);
    p.PassEnd();
    if (cs_idx >= 4) {
      p.Skip();
      p.SkipExtLeftInter(3);
      p.Skip();
    }
    p.SliceEnd();
  }
  return {w.Take(), p.Take()};
}

bool KnownResult(int32_t r) {
  // Success is in the list because damage can leave a stream decodable. WEXL_ERR_BAD_ARG is not:
  // it reports a wrong call, so getting it for damaged data fails the test.
  switch (r) {
    case WEXL_OK:
    case WEXL_NOTICE_SEQ_CHANGED:
    case WEXL_ERR_MALFORMED:
    case WEXL_ERR_UNSUPPORTED:
    case WEXL_ERR_OUT_OF_MEMORY:
    case WEXL_ERR_IMAGE_BUFFER:
    case WEXL_ERR_THREAD:
      return true;
    default:
      return false;
  }
}

TEST(WexldDamaged, EveryTruncationIsDecodedOrRefused) {
  for (uint8_t cs_idx : {0, 4}) {
    const std::vector<Bytes> stream = GoodStream(cs_idx);
    for (int threads : {1, 3}) {
      Decoder dec(threads);
      ASSERT_EQ(dec.Decode(stream[0]), WEXL_OK);  // the last unit is a slice
      ASSERT_EQ(dec.Decode(stream[1]), WEXL_OK);
      for (const Bytes& chunk : stream) {
        // Starts with an empty chunk and stops one byte short of the whole. The decoder is not
        // reset in between, so a cut also meets whatever state the previous one left.
        for (size_t n = 0; n < chunk.size(); ++n) {
          const Bytes cut(chunk.begin(), chunk.begin() + n);
          const int32_t r = dec.Decode(cut);
          EXPECT_TRUE(KnownResult(r)) << r;
          // Threaded decoding needs the whole picture: any cut is refused.
          if (threads > 1 && &chunk == &stream[1]) {
            // The first chunk is left out of this check because a cut right after its sequence
            // header is a valid chunk by itself.
            EXPECT_LT(r, 0) << n;
          }
        }
      }
    }
  }
}

// Bit flips at spread positions of both chunks; each flipped chunk is decoded
// after the clean chunks that precede it, on one and on four threads.
TEST(WexldDamaged, BoundedBitFlipsNeverCrash) {
  for (uint8_t cs_idx : {0, 4}) {
    const std::vector<Bytes> stream = GoodStream(cs_idx);
    for (int threads : {1, 4}) {
      Decoder dec(threads);
      for (size_t c = 0; c < stream.size(); ++c) {
        const size_t bits = stream[c].size() * 8;
        const size_t flips = bits < 1500 ? bits : 1500;
        for (size_t k = 0; k < flips; ++k) {
          // 7919 is prime, so positions do not repeat within the loop unless the bit count is a
          // multiple of it. With 1000 bits, k = 1, 2 and 3 give 919, 838 and 757, and after 1000
          // steps each bit has been flipped once.
          const size_t bit = (k * 7919) % bits;
          Bytes bad = stream[c];
          bad[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
          if (c == 1) {
            // An earlier flip may have changed the sequence or the reference picture, so the clean
            // first chunk is decoded again each time. It may return WEXL_OK or the change notice,
            // hence the check for not negative.
            ASSERT_GE(dec.Decode(stream[0]), 0);
          }
          EXPECT_TRUE(KnownResult(dec.Decode(bad)));
        }
      }
    }
  }
}

}  // namespace

// The budget bounds what one header may set up, is set through the handle's
// configuration, and a refused header leaves the sequence before it in force.
TEST(WexldDamaged, TheMemoryBudgetBoundsEverySequence) {
  const auto pcm = [](Writer& w) { w.PcmOneColour(7, 8, 9); };
  Decoder dec(1);
  int32_t mib = 1, size = 4;
  ASSERT_EQ(wexld_config(dec.handle(), WEXLD_CFG_MEM_BUDGET, &mib, &size), 0);
  // 2 pictures x 3 planes x (400 + 32)^2 is about 1.07 MiB: over a 1 MiB budget.
  EXPECT_EQ(dec.Decode(HeaderBytes(Sqh(16, 16))), WEXL_NOTICE_SEQ_CHANGED);
  EXPECT_EQ(dec.Decode(HeaderBytes(Sqh(400, 400))), WEXL_ERR_MALFORMED);
  // The refused header must not have replaced the 16 x 16 sequence: its width is still reported,
  // its slice still decodes, and the first sample is the 7 written by pcm.
  EXPECT_EQ(dec.Config(WEXLD_CFG_WIDTH), 16);
  EXPECT_EQ(dec.Decode(OneSlice(Sh(0), pcm)), WEXL_OK);
  EXPECT_EQ(dec.Clone().plane[0][0], 7);
  // Buffers kept large from an earlier sequence are given up, not counted.
  mib = 2;
  ASSERT_EQ(wexld_config(dec.handle(), WEXLD_CFG_MEM_BUDGET, &mib, &size), 0);
  EXPECT_EQ(dec.Decode(HeaderBytes(Sqh(400, 400))), WEXL_NOTICE_SEQ_CHANGED);
  // At 3 x 432^2 bytes, about 0.53 MiB a picture, the 2 MiB budget holds three of the large
  // pictures. Five references go past that unless the large buffers are replaced by small ones.
  EXPECT_EQ(dec.Decode(HeaderBytes(Sqh(16, 16, 0, 64, 5, 0))), WEXL_NOTICE_SEQ_CHANGED);
  mib = 0;
  EXPECT_EQ(wexld_config(dec.handle(), WEXLD_CFG_MEM_BUDGET, &mib, &size), WEXL_ERR_BAD_ARG);
}
