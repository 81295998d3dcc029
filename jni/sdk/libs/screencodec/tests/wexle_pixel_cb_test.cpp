// The pixel-domain CB writers, read back with an independent reader that
// follows the stream's reading rules: residual codes, repeat counts, palettes,
// index maps and the raw fallback.
#include "enc/wexle_pixel_cb.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "vqzx/vqzx_bsr.h"

namespace {

// Encodes 16 x 16 planes with the pixel-domain CB writers and checks the bits with parsers written
// here, so the encoder is not measured against itself. Coder holds the context, the core and the
// output buffer; a test fills the source, the row above and, for whole CBs, the family, calls a
// writer and then opens Reader() on the result. ReadCodes and Reconstruct turn residual codes back
// into samples. PaletteReader does the same for pcm_idx CBs and carries its palette from one CB to
// the next, as the core carries hist, so CBs have to be read in the order they were written.
struct Coder {
  wexle_ctx h{};
  std::unique_ptr<wexle_core> core = std::make_unique<wexle_core>();
  // The 0xEE fill marks bytes no writer has touched; the short-buffer test relies on it to detect
  // writes past the limit.
  std::vector<uint8_t> buf = std::vector<uint8_t>(8192, 0xEE);

  explicit Coder(int32_t pixel_step) {
    // The 16 bytes in front of each reconstruction are the row above, which predicts the first
    // row; Above() writes them through rec - 16.
    for (int p = 0; p < 4; ++p) core->rec[p] = core->rec_buf[p] + 16;
    core->pixel_step = pixel_step;
    // The predictor has to match the pixel step: step 0 must give the source back, while the other
    // steps reconstruct on a coarser scale.
    h.ppi.pred_pixel = pixel_step == 0 ? wexle_pred_pixel_lossless : wexle_pred_pixel_quant;
    vqzx_bsw_init(&core->bs, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
  }
  // Copies a whole plane, so v must hold at least 256 samples.
  void Fill(int p, const std::vector<uint8_t>& v) { std::memcpy(core->src[p], v.data(), 256); }
  void Above(int p, uint8_t v) { std::memset(core->rec[p] - 16, v, 16); }
  int64_t Bits() const { return vqzx_bsw_bit_pos(&core->bs); }
  // Finishes the writer and returns a reader over what was written.
  vqzx_bsr Reader() {
    // The sink comes before the byte count, because that count is the reader's limit.
    vqzx_bsw_sink(&core->bs);
    vqzx_bsr r;
    vqzx_bsr_init(&r, buf.data(), vqzx_bsw_bytes(&core->bs), nullptr);
    return r;
  }
};

// Residual codes of one plane as a decoder reads them.
std::vector<int> ReadCodes(vqzx_bsr* r, int n) {
  std::vector<int> codes;
  // Starting from 0 means that a first code of 0 already counts as equal to its predecessor and is
  // followed by a repeat count.
  int prev = 0;
  while (static_cast<int>(codes.size()) < n) {
    // q counts the zeros before the first 1 bit. The bound of 64 ends the loop on a stream that
    // has only zeros left.
    int q = 0;
    while (vqzx_bsr_read1(r) == 0 && q < 64) ++q;
    const int rem = static_cast<int>(vqzx_bsr_read(r, 2));
    // Below 21 zeros the code is 4 * q + rem, so 83 is 20 zeros, a 1 and the bits 11, 23 bits in
    // all. With 21 zeros, rem 0 to 2 gives 84 to 86, and rem 3 announces the value itself in 8
    // more bits.
    const int c =
        q < 21 ? 4 * q + rem : (rem == 3 ? static_cast<int>(vqzx_bsr_read(r, 8)) : 84 + rem);
    codes.push_back(c);
    // The last sample never has a repeat count, even when its code equals the one before, so the
    // loop must end before looking for one.
    if (static_cast<int>(codes.size()) == n) break;
    if (c == prev) {
      // The count gives the further samples after the two equal codes already read. It may be 0,
      // and the next code is then read as usual.
      const uint32_t rep = vqzx_bsr_read_ue(r);
      for (uint32_t k = 0; k < rep; ++k) codes.push_back(c);
      EXPECT_LT(static_cast<int>(codes.size()), n) << "a repeat must not cover the last sample";
    }
    prev = c;
  }
  return codes;
}

// Reconstruction of a 16 x 16 plane from its codes under the row above.
std::vector<uint8_t> Reconstruct(const std::vector<int>& codes, uint8_t above, int pixel_step) {
  // Per pixel step, the distance between residual levels and the number of levels before the sum
  // wraps: step 1 wraps at 2 * 129 = 258 and step 2 at 4 * 65 = 260, both slightly above the 256
  // sample values.
  static const int kStep[4] = {1, 2, 4, 1};
  static const int kPeriod[4] = {256, 129, 65, 256};
  const int s = kStep[pixel_step], m = kPeriod[pixel_step];
  std::vector<uint8_t> out(256);
  for (int i = 0; i < 256; ++i) {
    // Prediction is purely vertical and uses reconstructed samples, not source samples, so an
    // error in one row carries down its column.
    const int a = i < 16 ? above : out[i - 16];
    const int c = codes[i];
    // Even codes are residuals of zero or more and odd codes are negative: 254 gives 127, 255
    // gives -128.
    const int d = c % 2 == 0 ? c / 2 : -(c + 1) / 2;
    int v;
    if (pixel_step == 0) {
      // The second modulo is needed because % keeps the sign of a negative sum: 10 - 20 gives -10,
      // then 246.
      v = ((a + d) % 256 + 256) % 256;
    } else {
      v = a + s * d;
      // The remainder keeps its sign, so the sum can be out of range on either side. At step 1,
      // 250 + 2 * 5 = 260 becomes 2, and 0 - 2 * 64 = -128 is raised by 258 to 130. Values within
      // half a step of the range, such as -1 or 256, are not wrapped but clamped below.
      v = v % (s * m);
      if (v < -(s >> 1)) {
        v += s * m;
      } else if (v > 255 + (s >> 1)) {
        v -= s * m;
      }
      v = v < 0 ? 0 : (v > 255 ? 255 : v);
    }
    out[i] = static_cast<uint8_t>(v);
  }
  return out;
}

// Gives one 16 x 16 plane that depends only on seed and kind, so a failing case can be repeated.
std::vector<uint8_t> Plane(uint32_t seed, int kind) {
  std::vector<uint8_t> v(256);
  std::mt19937 rng(seed);
  for (int i = 0; i < 256; ++i) {
    switch (kind) {
      case 0:  // noise
        v[i] = static_cast<uint8_t>(rng());
        break;
      case 1:  // gradient
        v[i] = static_cast<uint8_t>((i % 16) * 13 + (i / 16) * 3);
        break;
      case 2:  // text-like: two levels with sharp edges
        v[i] = (rng() % 5 == 0) ? 0 : 255;
        break;
      default:  // extremes alternating by row
        v[i] = (i / 16) % 2 == 0 ? 0 : 255;
        break;
    }
  }
  return v;
}

uint32_t ReadBits(vqzx_bsr* r, int n) { return vqzx_bsr_read(r, n); }

TEST(WexlePixelEntropy, CodeLengthsAndEscape) {
  struct Case {
    int mapped;
    int bits;
  };
  const Case cases[] = {{0, 3}, {3, 3}, {4, 4}, {83, 23}, {84, 24}, {86, 24}, {87, 32}, {255, 32}};
  // Each length is q + 3 bits, plus 8 for the escape: 4 has one zero and takes 4 bits, 87 has 21
  // zeros and takes 24 + 8 = 32.
  for (const Case& c : cases) {
    Coder k(0);
    const int16_t mapped = static_cast<int16_t>(c.mapped), plain = 0;
    entropy_encoding_parallel(&k.core->bs, &mapped, 0, &plain);
    EXPECT_EQ(k.Bits(), c.bits) << c.mapped;
    vqzx_bsr r = k.Reader();
    EXPECT_EQ(ReadCodes(&r, 1)[0], c.mapped);
  }
  // 86: 21 zeros, 1, 10; 87: 21 zeros, 111, then the value byte.
  Coder k(0);
  const int16_t mapped[2] = {86, 87}, plain[2] = {1, 2};
  entropy_encoding_parallel(&k.core->bs, mapped, 0, plain);
  entropy_encoding_parallel(&k.core->bs, mapped + 1, 0, plain + 1);
  vqzx_bsr r = k.Reader();
  EXPECT_EQ(ReadBits(&r, 24), 6u);
  EXPECT_EQ(ReadBits(&r, 24), 7u);
  EXPECT_EQ(ReadBits(&r, 8), 87u);
}

TEST(WexlePixelEntropy, FlatPlaneIsOneCodeARepeatAndTheLastCode) {
  Coder k(0);
  k.Fill(0, std::vector<uint8_t>(256, 77));
  k.Above(0, 77);
  wexle_eco_pred_pixel(&k.h, k.core.get(), 4, 0);
  // Every residual is 0, so the first code equals the starting predecessor and a repeat of 254
  // follows at once, leaving the last sample to its own code. The Exp-Golomb code of 254 has 7
  // zeros and the 8 bits of 255, which makes 15.
  EXPECT_EQ(k.Bits(), 3 + 15 + 3);
  vqzx_bsr r = k.Reader();
  EXPECT_EQ(ReadBits(&r, 3), 4u);
  EXPECT_EQ(vqzx_bsr_read_ue(&r), 254u);
  EXPECT_EQ(ReadBits(&r, 3), 4u);
}

TEST(WexlePixelPredict, LosslessMapsTheExtremeResiduals) {
  Coder k(0);
  std::vector<uint8_t> v(256, 0);
  v[0] = 0;    // above 128: residual -128 -> 255
  v[1] = 255;  // above 128: residual +127 -> 254
  k.Fill(0, v);
  k.Above(0, 128);
  wexle_pred_pixel_lossless(k.core.get(), 4, 0);
  EXPECT_EQ(k.core->res_mapped[0], 255);
  EXPECT_EQ(k.core->res_mapped[1], 254);
  EXPECT_EQ(0, std::memcmp(k.core->rec[0], v.data(), 256));
}

// Every pixel step and content: the reader's reconstruction from the written
// codes equals the encoder's, and pixel step 0 gives back the source.
TEST(WexlePixelPredict, ReaderReconstructsWhatTheEncoderReconstructs) {
  for (int step : {0, 1, 2}) {
    for (int kind = 0; kind < 4; ++kind) {
      // The values at and next to the ends of the range reach the wrap and clamp cases: at step 1,
      // a residual of -1 under 1 gives 1 - 2 = -1, which clamps to 0.
      for (uint8_t above : {uint8_t{0}, uint8_t{1}, uint8_t{128}, uint8_t{255}}) {
        Coder k(step);
        const std::vector<uint8_t> src = Plane(1000u + kind, kind);
        k.Fill(0, src);
        k.Above(0, above);
        wexle_eco_pred_pixel(&k.h, k.core.get(), 4, 0);
        vqzx_bsr r = k.Reader();
        const std::vector<uint8_t> rec = Reconstruct(ReadCodes(&r, 256), above, step);
        ASSERT_EQ(0, std::memcmp(rec.data(), k.core->rec[0], 256))
            << "step " << step << " kind " << kind << " above " << int(above);
        if (step == 0) {
          EXPECT_EQ(rec, src);
        }
      }
    }
  }
}

// A pcm_idx CB as a reader parses it from the family code on; returns the
// samples of plane 0..2 and keeps the reader's stored palette.
struct PaletteReader {
  // Palette and width outlast a single Read, because a CB that reuses the palette sends neither.
  std::vector<std::array<uint8_t, 3>> pal;
  int width = 0;

  std::array<std::vector<uint8_t>, 3> Read(vqzx_bsr* r) {
    EXPECT_EQ(ReadBits(r, 2), 2u);
    // A 1 bit announces palette data; a 0 bit keeps the stored palette and width unchanged.
    if (vqzx_bsr_read1(r) == 1) {
      const int kind = vqzx_bsr_read1(r);
      const int w = static_cast<int>(ReadBits(r, 4));
      // Width 0 means a single colour: no size and no index map are sent, and the palette is
      // replaced whatever the kind bit says.
      if (w == 0) {
        pal.assign(1, {});
        for (auto& b : pal[0]) b = static_cast<uint8_t>(ReadBits(r, 8));
      } else {
        const int size = static_cast<int>(ReadBits(r, w)) + 1;
        // Kind 1 sends all colours anew, kind 0 only those beyond the stored ones. With 2 stored
        // and a size of 3, one colour is read and the indices of the old two stay valid.
        const int from = kind == 1 ? 0 : static_cast<int>(pal.size());
        pal.resize(size);
        for (int k = from; k < size; ++k) {
          for (auto& b : pal[k]) b = static_cast<uint8_t>(ReadBits(r, 8));
        }
      }
      width = w;
    }
    std::vector<int> map(256, 0);
    if (width > 0) {
      int pos = 0;
      while (pos < 256) {
        const int idx = static_cast<int>(ReadBits(r, width));
        const int run = static_cast<int>(vqzx_bsr_read_ue(r));
        EXPECT_LE(pos + run, 255);
        EXPECT_LT(idx, static_cast<int>(pal.size()));
        // A run counts the samples after the first, so run 0 covers one sample and run 255 at
        // position 0 covers the whole CB.
        for (int k = 0; k <= run && pos < 256; ++k) map[pos++] = idx;
      }
    }
    std::array<std::vector<uint8_t>, 3> out;
    for (int p = 0; p < 3; ++p) {
      out[p].resize(256);
      for (int i = 0; i < 256; ++i) out[p][i] = pal[map[i]][p];
    }
    return out;
  }
};

// Places each colour once, in list order, before drawing the rest at random. This ensures that all
// listed colours occur and fixes the order in which a scan first meets them.
void FillColours(Coder* k, const std::vector<std::array<uint8_t, 3>>& colours, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < 256; ++i) {
    const auto& c = colours[i < static_cast<int>(colours.size()) ? i : rng() % colours.size()];
    for (int p = 0; p < 3; ++p) k->core->src[p][i] = c[p];
  }
}

void ExpectSource(const Coder& k, const std::array<std::vector<uint8_t>, 3>& got) {
  for (int p = 0; p < 3; ++p) EXPECT_EQ(0, std::memcmp(got[p].data(), k.core->src[p], 256));
}

TEST(WexlePcmIdx, SingleColourThenReuse) {
  Coder k(2);
  FillColours(&k, {{10, 20, 30}}, 1);
  k.core->family = WEXLE_FAMILY_PCM_IDX;
  ASSERT_EQ(wexle_encode_cb_pixel(&k.h, k.core.get()), 0);
  EXPECT_EQ(k.Bits(), 32);  // 2 family, 11, width 0000, one colour
  EXPECT_EQ(k.core->hist.size, 1);
  EXPECT_EQ(k.core->hist.valid, 1);
  ASSERT_EQ(wexle_encode_cb_pixel(&k.h, k.core.get()), 0);
  EXPECT_EQ(k.Bits(), 32 + 3);  // 2 family, 0: reuse, no map for one colour
  vqzx_bsr r = k.Reader();
  PaletteReader pr;
  ExpectSource(k, pr.Read(&r));
  ExpectSource(k, pr.Read(&r));
}

TEST(WexlePcmIdx, PaletteKindsReadBackExactly) {
  struct Step {
    std::vector<std::array<uint8_t, 3>> colours;
    int kind;
  };
  // The expected kinds are the two bits after the family code: 3 starts a palette, 2 extends the
  // stored one and 0 reuses it. The second CB has the same colours in another order and still
  // reuses; the third adds only {3, 3, 3}; the last adds {9, 9, 9} although it needs no other
  // colour.
  const std::vector<Step> steps = {
      {{{1, 1, 1}, {2, 2, 2}}, 3},
      {{{2, 2, 2}, {1, 1, 1}}, 0},
      {{{2, 2, 2}, {3, 3, 3}, {1, 1, 1}}, 2},
      {{{9, 9, 9}}, 2},
  };
  Coder k(2);
  k.core->family = WEXLE_FAMILY_PCM_IDX;
  std::vector<std::array<std::vector<uint8_t>, 3>> sources;
  for (size_t i = 0; i < steps.size(); ++i) {
    FillColours(&k, steps[i].colours, 10 + static_cast<uint32_t>(i));
    ASSERT_EQ(wexle_encode_cb_pixel(&k.h, k.core.get()), 0);
    EXPECT_EQ(k.core->pal_kind, steps[i].kind) << i;
    std::array<std::vector<uint8_t>, 3> s;
    for (int p = 0; p < 3; ++p) s[p].assign(k.core->src[p], k.core->src[p] + 256);
    sources.push_back(s);
  }
  // Reading starts only after all four CBs are written, with one PaletteReader for all of them, so
  // the palette has to stay in step across reuse and extension.
  vqzx_bsr r = k.Reader();
  PaletteReader pr;
  for (const auto& s : sources) EXPECT_EQ(pr.Read(&r), s);
}

TEST(WexlePcmIdx, FullHistoryAtALossyStepStartsANewPalette) {
  Coder k(2);
  k.core->family = WEXLE_FAMILY_PCM_IDX;
  k.core->hist.valid = 1;
  // Only {200, 201, 202} is new to this history, so extending it would give 62 colours, while a
  // new palette holds just the two in use.
  k.core->hist.size = 61;
  k.core->hist.width = 6;
  for (int i = 0; i < 61; ++i) std::memset(k.core->hist.pal[i], i, 3);
  FillColours(&k, {{0, 0, 0}, {200, 201, 202}}, 4);
  ASSERT_EQ(wexle_encode_cb_pixel(&k.h, k.core.get()), 0);
  EXPECT_EQ(k.core->pal_kind, 3);
  EXPECT_EQ(k.core->hist.size, 2);
  // The same history at pixel step 0 is extended instead.
  Coder l(0);
  l.core->family = WEXLE_FAMILY_PCM_IDX;
  l.core->hist = k.core->hist;
  // The encode above replaced k's history with two colours, so the size and the entries are set
  // again after the copy.
  l.core->hist.size = 61;
  for (int i = 0; i < 61; ++i) std::memset(l.core->hist.pal[i], i, 3);
  FillColours(&l, {{0, 0, 0}, {200, 201, 202}}, 4);
  ASSERT_EQ(wexle_encode_cb_pixel(&l.h, l.core.get()), 0);
  EXPECT_EQ(l.core->pal_kind, 2);
  EXPECT_EQ(l.core->hist.size, 62);
}

// A CB whose code would be longer than its raw bytes is written as raw_byte:
// the family code 3, zero bits up to the byte boundary, 768 sample bytes.
TEST(WexlePixelCb, LongerThanRawFallsBackToRawBytes) {
  struct Case {
    uint8_t family;
    int step;
  };
  for (const Case c : {Case{WEXLE_FAMILY_PRED_PIXEL, 0}, Case{WEXLE_FAMILY_PCM_IDX, 0}}) {
    Coder k(c.step);
    vqzx_bsw_write(&k.core->bs, 0, 3);  // the CB starts inside a byte
    std::vector<std::array<uint8_t, 3>> colours;
    // 256 different colours need 256 * 24 = 6144 palette bits, as many as the raw samples, before
    // any index is written.
    for (int i = 0; i < 256; ++i) {
      colours.push_back(
          {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i)});
    }
    FillColours(&k, colours, 5);
    if (c.family == WEXLE_FAMILY_PRED_PIXEL) {
      for (int p = 0; p < 3; ++p) {
        const std::vector<uint8_t> noise = Plane(50u + p, 0);
        std::memcpy(k.core->src[p], noise.data(), 256);
        k.Above(p, 128);
      }
    }
    // A raw CB carries no palette, so the history must be left as it was; otherwise a later reuse
    // would refer to colours the reader never received.
    const wexle_palette_history before = k.core->hist;
    k.core->family = c.family;
    ASSERT_EQ(wexle_encode_cb_pixel(&k.h, k.core.get()), 0);
    EXPECT_EQ(k.core->family, WEXLE_FAMILY_RAW);
    EXPECT_EQ(k.core->hist.valid, before.valid);
    EXPECT_EQ(k.core->hist.size, before.size);
    // The 3 leading bits, 2 family bits and 3 zero bits fill the first byte, and the samples
    // follow it plane by plane.
    EXPECT_EQ(k.Bits(), 8 + 768 * 8);
    vqzx_bsr r = k.Reader();
    EXPECT_EQ(ReadBits(&r, 3), 0u);
    EXPECT_EQ(ReadBits(&r, 2), 3u);
    EXPECT_EQ(ReadBits(&r, 3), 0u);
    for (int p = 0; p < 3; ++p) {
      for (int i = 0; i < 256; ++i) ASSERT_EQ(ReadBits(&r, 8), k.core->src[p][i]);
      EXPECT_EQ(0, std::memcmp(k.core->rec[p], k.core->src[p], 256));
    }
  }
}

TEST(WexlePixelCb, NoRewindKeepsTheLongCode) {
  Coder k(0);
  for (int p = 0; p < 3; ++p) {
    const std::vector<uint8_t> noise = Plane(70u + p, 0);
    std::memcpy(k.core->src[p], noise.data(), 256);
    k.Above(p, 128);
  }
  k.core->family = WEXLE_FAMILY_PRED_PIXEL;
  // With no_rewind set, the writer keeps the chosen family and its code even when that is longer
  // than the raw form.
  k.core->no_rewind = 1;
  ASSERT_EQ(wexle_encode_cb_pixel(&k.h, k.core.get()), 0);
  EXPECT_EQ(k.core->family, WEXLE_FAMILY_PRED_PIXEL);
  EXPECT_GT(k.Bits(), WEXLE_RAW_CB_BITS);
}

TEST(WexlePixelCb, RefusesOtherFamilies) {
  for (uint8_t family : {WEXLE_FAMILY_PRED_BLOCK, WEXLE_FAMILY_RAW, uint8_t{7}}) {
    Coder k(2);
    k.core->family = family;
    // The refusal must come before any bit is written, so that the stream stays usable for the
    // caller.
    EXPECT_EQ(wexle_encode_cb_pixel(&k.h, k.core.get()), WEXL_ERR_BAD_ARG);
    EXPECT_EQ(k.Bits(), 0);
  }
}

// A writer without room keeps its sticky error, so the slice can refuse the
// truncated result.
TEST(WexlePixelCb, ShortBufferLeavesTheWriterFailed) {
  Coder k(2);
  // Restarts the writer on the same buffer with a limit of 40 bytes, so the bytes behind it show
  // whether the limit is kept.
  vqzx_bsw_init(&k.core->bs, k.buf.data(), 40, nullptr);
  for (int p = 0; p < 3; ++p) {
    const std::vector<uint8_t> v = Plane(90u + p, 2);
    std::memcpy(k.core->src[p], v.data(), 256);
    k.Above(p, 0);
  }
  k.core->family = WEXLE_FAMILY_PRED_PIXEL;
  // The call returns 0 even though the writer ran out of room, so a caller has to look at bs.err
  // as well as the result.
  ASSERT_EQ(wexle_encode_cb_pixel(&k.h, k.core.get()), 0);
  EXPECT_NE(k.core->bs.err, 0);
  for (size_t i = 40; i < k.buf.size(); ++i) ASSERT_EQ(k.buf[i], 0xEE) << i;
}

}  // namespace
