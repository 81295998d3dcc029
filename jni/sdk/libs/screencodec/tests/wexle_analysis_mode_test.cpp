// Mode decision and block services: the content classifier rule by rule, the
// trial among the pixel-domain families (and that it leaves the writer and
// palette as it found them), the SSD, the availability code and boundary
// completion, and the end-of-row roll of the block maps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "wexle_analysis_rig.h"

namespace analysis_test {
namespace {

using Block = std::function<void(int p, int r, int c, uint8_t* v)>;

// f is called plane by plane and row by row, with a pointer to the sample it has to set. Only
// planes 0 to 2 are filled, so alpha keeps what it held. NoiseCb needs this fixed order to give
// the same block on each run.
void Fill(wexle_core* core, const Block& f) {
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) f(p, r, c, &core->src[p][16 * r + c]);
}

// Plane 0 rows start at 60 + step x row and climb by 1 per sample, with `sharp`
// jumps of +-100 (at columns 3 and 9 of the rows, in order); planes 1 and 2
// are flat but for one jump of `chroma` at sample 5 of plane 1.
void SharpEdges(wexle_core* core, int sharp, int step, int chroma) {
  Fill(core, [&](int p, int r, int c, uint8_t* v) {
    if (p != 0) {
      *v = static_cast<uint8_t>(100 + (p == 1 && r == 0 && c == 5 ? chroma : 0));
      return;
    }
    int up = 0;
    // Row r holds jump 2r, up at column 3, and jump 2r + 1, back down at column 9. With sharp =
    // 29, rows 0 to 13 get both (28 jumps), row 14 gets only the rise (28 < 29, but 29 is not) and
    // stays high to its end, and row 15 gets none. Sixteen rows hold at most 32 jumps.
    if (c >= 3 && 2 * r < sharp) up = 100;
    if (c >= 9 && 2 * r + 1 < sharp) up = 0;
    *v = static_cast<uint8_t>(60 + step * r + c + up);
  });
}

struct ClassCase {
  const char* name;
  std::function<void(wexle_core*)> make;
  int32_t expected;
};

// The cases can share one core because each maker rewrites planes 0 to 2 in full.
// EdgeThresholdMovesTheChromaTest takes entry 2 by its index, so a case inserted ahead of it would
// change what that test runs on.
const ClassCase kClasses[] = {
    {"flat", [](wexle_core* c) { Fill(c, [](int, int, int, uint8_t* v) { *v = 100; }); }, 2},
    {"ramp, chroma edge 65 = threshold + 15",
     [](wexle_core* c) {
       // Plane 0 takes each value from 0 to 255 once, in steps of 1 along a row and 16 down a
       // column. The lone 165 in plane 1 stands 65 above its surroundings: with edge_th = 50, that
       // is the largest chroma edge that still gives class 1.
       Fill(c, [](int p, int r, int col, uint8_t* v) {
         *v = static_cast<uint8_t>(p == 0 ? 16 * r + col
                                          : (p == 1 && r == 2 && col == 5 ? 165 : 100));
       });
     },
     1},
    {"ramp, chroma edge 66",
     [](wexle_core* c) {
       // One more than the case before, 166 - 100 = 66, and in plane 2 instead of plane 1, so the
       // class changes only if plane 2 is looked at as well.
       Fill(c, [](int p, int r, int col, uint8_t* v) {
         *v = static_cast<uint8_t>(p == 0 ? 16 * r + col
                                          : (p == 2 && r == 2 && col == 5 ? 166 : 100));
       });
     },
     0},
    {"29 sharp edges", [](wexle_core* c) { SharpEdges(c, 29, 2, 0); }, 1},
    // The first sample always counts as unchanged, so 30 edges leave no room
    // for it: rule 1 fails from 30 on.
    {"30 sharp edges", [](wexle_core* c) { SharpEdges(c, 30, 2, 0); }, 5},
    {"31 sharp edges", [](wexle_core* c) { SharpEdges(c, 31, 2, 0); }, 5},
    {"31 sharp edges, chroma edge at the threshold, many values",
     [](wexle_core* c) { SharpEdges(c, 31, 2, 50); }, 0},
    {"31 sharp edges, chroma edge at the threshold, 20 values",
     [](wexle_core* c) { SharpEdges(c, 31, 0, 50); }, 2},
    {"small range",
     [](wexle_core* c) {
       // Stripes four samples wide of 100 and 105, a range of 5. The two-value case below has the
       // same layout with 50 and 150, so the distance between the values alone moves the class
       // from 3 to 2.
       Fill(c, [](int p, int, int col, uint8_t* v) {
         *v = static_cast<uint8_t>(p == 0 ? 100 + ((col / 4) % 2) * 5 : 100);
       });
     },
     3},
    {"two values",
     [](wexle_core* c) {
       Fill(c, [](int p, int, int col, uint8_t* v) {
         *v = static_cast<uint8_t>(p == 0 ? 50 + ((col / 4) % 2) * 100 : 100);
       });
     },
     2},
    {"six levels over the full range",
     [](wexle_core* c) {
       // Static, so that the inner lambda can read it without a capture. The index moves on by one
       // every four columns and every row, so a row shows four levels and the block all six.
       static const uint8_t kLevels[6] = {0, 255, 30, 60, 90, 120};
       Fill(c, [](int p, int r, int col, uint8_t* v) {
         *v = p == 0 ? kLevels[(r + col / 4) % 6] : 100;
       });
     },
     2},
};

TEST(WexleClassifier, EachRuleGivesItsClass) {
  RigOptions o;
  // 48 x 32 samples make 3 x 2 CBs, so CB (1, 1) is entry 1 * 3 + 1 = 4 of cb_class_map.
  o.w = 48, o.h = 32;
  Rig rig(o);
  rig.h()->edge_th = 50;
  for (const ClassCase& c : kClasses) {
    c.make(rig.core());
    // 0xEE is none of the expected classes, so an entry left over from the previous case cannot
    // pass for a fresh write.
    rig.h()->cb_class_map[4] = 0xEE;
    EXPECT_EQ(mode_decision_block(rig.h(), rig.core(), 1, 1), c.expected) << c.name;
    EXPECT_EQ(rig.h()->cb_class_map[4], c.expected) << c.name;
  }
}

TEST(WexleClassifier, EdgeThresholdMovesTheChromaTest) {
  RigOptions o;
  Rig rig(o);
  kClasses[2].make(rig.core());  // chroma edge 66
  // The limit is edge_th + 15. An edge of 66 is within 51 + 15 = 66 and gives class 1, but is over
  // 50 + 15 = 65 and gives class 0.
  rig.h()->edge_th = 51;
  EXPECT_EQ(mode_decision_block(rig.h(), rig.core(), 0, 0), 1);
  rig.h()->edge_th = 50;
  EXPECT_EQ(mode_decision_block(rig.h(), rig.core(), 0, 0), 0);
}

TEST(WexleCbSsd, SumsSquaredDifferencesOfTheColourPlanes) {
  RigOptions o;
  Rig rig(o);
  wexle_core* c = rig.core();
  for (int p = 0; p < 4; ++p) {
    std::memset(c->src[p], 90, 256);
    std::memset(c->rec[p], 90, 256);
  }
  EXPECT_EQ(cb_ssd(c), 0u);
  // The changed samples are the first of plane 0 and the last of plane 2, so a sum that stopped
  // short at either end would miss one.
  c->rec[0][0] = 0;      // 90^2
  c->rec[2][255] = 255;  // 165^2
  c->rec[3][9] = 0;      // alpha does not count
  EXPECT_EQ(cb_ssd(c), 90u * 90 + 165u * 165);
  for (int p = 0; p < 3; ++p) {
    std::memset(c->src[p], 255, 256);
    std::memset(c->rec[p], 0, 256);
  }
  // The largest possible sum, 3 x 256 x 65025 = 49939200, which still fits in 32 bits.
  EXPECT_EQ(cb_ssd(c), 3u * 256 * 255 * 255);
}

// Source blocks for the pixel-mode trial, with the row above in upper[1..16].
void FlatCb(wexle_core* c) {
  Fill(c, [](int p, int, int, uint8_t* v) { *v = static_cast<uint8_t>(30 + p); });
}
void NoiseCb(wexle_core* c) {
  // The fixed seed gives the same noise on every run, so the expected family cannot change by
  // chance.
  std::mt19937 rng(9);
  Fill(c, [&](int, int, int, uint8_t* v) { *v = rng() & 255; });
}
void GradientCb(wexle_core* c) {  // 256 colours, each column climbing by 1
  Fill(c,
       [](int p, int r, int col, uint8_t* v) { *v = static_cast<uint8_t>(16 * col + r + 40 * p); });
  // The row above is one less than row 0, so the vertical difference is 1 from the first row on.
  // In plane 0, column 0, the source is 0 and the entry wraps to 255, which is still a difference
  // of 1 modulo 256. Entry 0, the corner, is left alone.
  for (int p = 0; p < 3; ++p)
    for (int col = 0; col < 16; ++col)
      c->upper[p][1 + col] = static_cast<uint8_t>(c->src[p][col] - 1);
}

struct TrialCase {
  const char* name;
  void (*make)(wexle_core*);
  uint8_t family;
};
const TrialCase kTrials[] = {
    {"flat", FlatCb, WEXLE_FAMILY_PCM_IDX},
    {"noise", NoiseCb, WEXLE_FAMILY_RAW},
    {"gradient", GradientCb, WEXLE_FAMILY_PRED_PIXEL},
};

// before is a copy of the core taken just ahead of the call. The error flag is held against 0
// because a trial that overran the buffer must not leave its error behind. Only the writer's
// position is compared, not the bytes in its buffer.
void ExpectWriterAndPaletteUntouched(const wexle_core& before, const wexle_core& after) {
  EXPECT_EQ(vqzx_bsw_bit_pos(&after.bs), vqzx_bsw_bit_pos(&before.bs));
  EXPECT_EQ(after.bs.cur, before.bs.cur);
  EXPECT_EQ(after.bs.err, 0);
  EXPECT_EQ(std::memcmp(&after.hist, &before.hist, sizeof(before.hist)), 0);
  EXPECT_EQ(after.no_rewind, before.no_rewind);
}

TEST(WexleModeTrial, PicksTheCheapestPixelFamilyAndRewindsEverything) {
  for (const TrialCase& t : kTrials) {
    // Both settings are tried, because a trial that changes the flag has to put back the value it
    // found and not a constant.
    for (uint8_t no_rewind : {0, 1}) {
      SCOPED_TRACE(testing::Message() << t.name << " no_rewind " << int(no_rewind));
      RigOptions o;
      Rig rig(o);
      wexle_core* c = rig.core();
      // This must come before make, as GradientCb then puts its own row into entries 1 to 16.
      for (int p = 0; p < 3; ++p) std::memset(c->upper[p], 128, 33);
      t.make(c);
      c->no_rewind = no_rewind;
      // Three bits leave the writer in the middle of a byte, so going back to a byte boundary
      // would not be enough.
      vqzx_bsw_write(&c->bs, 5, 3);  // earlier bits of the slice
      // A palette from an earlier CB of the slice.
      c->hist.valid = 1;
      // Two colours need one index bit, hence width 1. With these fields set, a palette that was
      // cleared or replaced shows up in the memcmp.
      c->hist.size = 2;
      c->hist.width = 1;
      c->hist.pal[1][0] = 7;
      const wexle_core before = *c;
      ASSERT_EQ(wexle_decide_cb_mode(rig.h(), 0, 0, 1, 0), 0);
      EXPECT_EQ(c->family, t.family);
      ExpectWriterAndPaletteUntouched(before, *c);
    }
  }
}

TEST(WexleModeTrial, TrialThatDoesNotFitTheBufferIsNotChosen) {
  RigOptions o;
  Rig rig(o);
  wexle_core* c = rig.core();
  uint8_t tiny[2];
  // Two bytes hold 16 bits, while a palette of one colour already needs 24 for its three colour
  // bytes. The flat block, which picks PCM_IDX when there is room, therefore has to fall back to
  // raw.
  vqzx_bsw_init(&c->bs, tiny, 2, nullptr);
  FlatCb(c);
  const wexle_core before = *c;
  ASSERT_EQ(wexle_decide_cb_mode(rig.h(), 0, 0, 1, 0), 0);
  EXPECT_EQ(c->family, WEXLE_FAMILY_RAW);
  ExpectWriterAndPaletteUntouched(before, *c);
}

TEST(WexleModeTrial, ClassesChooseTheFamily) {
  struct Case {
    int32_t cls;
    void (*make)(wexle_core*);
    uint8_t family;
  };
  // Each class is paired with a block for which the trial above picks another family: flat goes to
  // PCM_IDX there, gradient to PRED_PIXEL and noise to RAW. A result that followed the content
  // instead of the class would fail.
  const Case cases[] = {
      {WEXLE_CLASS_DETAIL, FlatCb, WEXLE_FAMILY_PRED_PIXEL},  // no trial: the class decides
      {WEXLE_CLASS_PALETTE, GradientCb, WEXLE_FAMILY_PCM_IDX},
      {WEXLE_CLASS_REFUSED_LEFT, GradientCb, WEXLE_FAMILY_PCM_IDX},
      // Natural classes go to the transform coder.
      {WEXLE_CLASS_SMOOTH, FlatCb, WEXLE_FAMILY_PRED_BLOCK},
      {WEXLE_CLASS_LOW_RANGE, GradientCb, WEXLE_FAMILY_PRED_BLOCK},
      {WEXLE_CLASS_SOFT_CHROMA, NoiseCb, WEXLE_FAMILY_PRED_BLOCK},
  };
  for (const Case& k : cases) {
    RigOptions o;
    Rig rig(o);
    wexle_core* c = rig.core();
    for (int p = 0; p < 3; ++p) std::memset(c->upper[p], 128, 33);
    k.make(c);
    const wexle_core before = *c;
    ASSERT_EQ(wexle_family_of_class(rig.h(), c, 0, 0, k.cls), 0);
    EXPECT_EQ(c->family, k.family) << k.cls;
    ExpectWriterAndPaletteUntouched(before, *c);
  }
}

// Availability: map entries (left, above, above-right, above-left) for the
// CB at column 1, and what the arrays must hold afterwards.
struct BoundaryCase {
  const char* name;
  int first_row, x, y;
  int8_t left, above, above_right, above_left;
  // One hex digit per neighbour, from the lowest: left, above, above-right, above-left. It mirrors
  // the map alone, so the picture origin still expects 0x1111 although its samples become 128.
  uint16_t code;
  // upper1 is the first sample above the CB, upper17 the first above-right, upper0 the corner and
  // left17 the first below-left.
  int upper1, upper17, upper0, left17;  // expected entries; -1: as read
};

// The choice after the natural trials, at lambda 13 (QP 24), against the
// default pixel best (raw: 6144 bits, no distortion) or a pred_pixel one;
// natural bits as written (4 of them the mode code and prediction type).
TEST(WexleModeTrial, NaturalChoiceByDistortionBitsAndCost) {
  // The other values of want are the type codes: 0 for skip, 1 for intra, 2 for inter.
  constexpr int kKeepPixel = -1;
  struct Case {
    const char* name;
    // The e_ fields are distortions and the b_ fields bits, for intra (i), inter (p) and skip (s).
    // Bits of -1 mark a trial that did not fit.
    int64_t pixel_bits;
    uint32_t pixel_dist;
    uint32_t e_i;
    int64_t b_i;
    uint32_t e_p;
    int64_t b_p;
    uint32_t e_s;
    bool exact_only;
    int want;
  };
  // Intra must first beat the pixel best: in the first two rows inter and skip have no distortion,
  // yet the pixel family stays. Then the cost is distortion + 13 x bits, without the 4 bits of
  // mode code and type, and with 1 bit for skip. Intra (50, 9) costs 50 + 13 x 5 = 115, inter (63,
  // 8) costs 63 + 13 x 4 = 115, and a skip of 102 costs 102 + 13 = 115. Skip wins a tie, then
  // intra; a skip of 103 costs 116 and loses to intra.
  const Case cases[] = {
      {"intra no better than raw", 6144, 0, 0, 6148, 0, 14, 0, false, kKeepPixel},
      {"intra no better than pred_pixel", 3000, 100, 100, 3004, 0, 14, 0, false, kKeepPixel},
      // Bits as written, mode code and prediction type included; they count
      // neither against the pixel best nor against the one bit of a skip.
      {"intra body of 2999 bits, more distortion", 3000, 100, 120, 3003, 90000, 5, 100000, false,
       1},
      {"intra unfit", 6144, 0, 0, -1, 0, 14, 0, false, kKeepPixel},
      {"skip cheaper than both", 6144, 0, 50, 9, 60, 9, 100, false, 0},
      {"skip equal to both", 6144, 0, 50, 9, 63, 8, 102, false, 0},
      {"inter below skip", 6144, 0, 50, 9, 60, 8, 100, false, 2},
      {"equal trials: intra", 6144, 0, 50, 9, 50, 9, 9000, false, 1},
      {"inter better in both", 6144, 0, 51, 10, 50, 9, 9000, false, 2},
      {"mixed, equal cost: intra", 6144, 0, 50, 9, 63, 8, 9000, false, 1},
      {"mixed, inter cheaper", 6144, 0, 50, 9, 61, 8, 9000, false, 2},
      {"mixed, intra cheaper", 6144, 0, 60, 8, 50, 9, 9000, false, 1},
      {"inter unfit", 6144, 0, 50, 9, UINT32_MAX, -1, 9000, false, 1},
      {"lossless, near skip refused", 6144, 0, 50, 9, UINT32_MAX, -1, 1, true, 1},
      {"lossless, exact skip", 6144, 0, 50, 9, UINT32_MAX, -1, 0, true, 0},
      {"skip costs as intra", 6144, 0, 50, 9, UINT32_MAX, -1, 102, false, 0},
      {"skip costs more than intra", 6144, 0, 50, 9, UINT32_MAX, -1, 103, false, 1},
  };
  for (const Case& c : cases) {
    wexle_pixel_best pixel;
    // A default best stands for raw, so the family is set only for cases whose bits differ from
    // raw's 3 x 256 x 8 = 6144.
    if (c.pixel_bits != WEXLE_RAW_CB_BITS) pixel.family = WEXLE_FAMILY_PRED_PIXEL;
    pixel.bits = c.pixel_bits;
    pixel.dist = c.pixel_dist;
    wexle_natural_costs n;
    n.e_intra = c.e_i;
    n.bits_intra = c.b_i;
    n.e_inter = c.e_p;
    n.bits_inter = c.b_p;
    n.e_skip = c.e_s;
    n.exact_skip_only = c.exact_only;
    // 99 is no type code, so a natural choice that forgot to set the type would be caught.
    uint8_t type = 99;
    const bool natural = wexle_pick_natural(n, pixel, 13, &type);
    EXPECT_EQ(natural, c.want != kKeepPixel) << c.name;
    if (natural) {
      EXPECT_EQ(type, c.want) << c.name;
    }
  }
}

TEST(WexleModeTrial, IntraPictureChoiceByDistortionAndBits) {
  // bits_n as written: the 2-bit mode code counts against neither side,
  // while the pixel best carries its own.
  struct Case {
    const char* name;
    int64_t pixel_bits;
    uint32_t pixel_dist;
    int64_t bits_n;
    int64_t d_n;
    int32_t qp;
    int32_t pixel_step;
    bool natural;
  };
  // The body is bits_n - 2, where the test above takes off 4. Losslessly, 3001 gives 2999 < 3000
  // and wins, while 3002 only ties. In the mixed rows 0.0944.. x 2998 is about 283, so d_n = 2366
  // gives 2649, under 2650, and 2367 reaches it. With the pixel step, 4.6277.. x 900 is about
  // 4165, and 37495 brings it to 41660.
  const Case cases[] = {
      {"natural unfit", 6144, 0, -1, 0, 24, 0, false},
      {"lossless: body one bit under", 3000, 0, 3001, 0, 0, 0, true},
      {"lossless: body as long", 3000, 0, 3002, 0, 0, 0, false},
      {"body shorter, less distortion", 3000, 100, 3001, 99, 24, 0, true},
      {"body as long, as much distortion", 3000, 100, 3002, 100, 24, 0, false},
      // Mixed: 0.85 x 3000 + 100 = 2650 against 0.0944.. x 2998 + d_n.
      {"mixed, natural cheaper", 3000, 100, 3000, 2366, 24, 0, true},
      {"mixed, tie keeps pixel", 3000, 100, 3000, 2367, 24, 0, false},
      // With a pixel step: 41.65 x 1000 + 10 = 41660 against 4.6277.. x 900 + d_n.
      {"pixel step, natural cheaper", 1000, 10, 902, 37494, 24, 1, true},
      {"pixel step, tie keeps pixel", 1000, 10, 902, 37495, 24, 1, false},
  };
  for (const Case& c : cases) {
    wexle_pixel_best pixel;
    if (c.pixel_bits != WEXLE_RAW_CB_BITS) pixel.family = WEXLE_FAMILY_PRED_PIXEL;
    pixel.bits = c.pixel_bits;
    pixel.dist = c.pixel_dist;
    EXPECT_EQ(wexle_intra_picks_natural(c.bits_n, c.d_n, pixel, c.qp, c.pixel_step), c.natural)
        << c.name;
  }
}

TEST(WexleCbBoundary, CodeFromTheMapAndCompletion) {
  // Arrays as read: upper[k] = 10 + k, left[k] = 100 + k.
  const BoundaryCase cases[] = {
      {"slice's first row, left available: its sample stands in", 1, 1, 2, 1, 1, 1, 1, 0x1111, 101,
       101, 101, 116},
      {"slice's first row, no left", 1, 1, 2, 0, 1, 1, 1, 0x1110, 128, 128, 128, 128},
      {"picture origin", 1, 0, 0, 1, 1, 1, 1, 0x1111, 128, 128, 128, 128},
      {"nothing around", 0, 1, 2, 0, 0, 0, 0, 0x0000, 128, 128, 128, 128},
      {"left only", 0, 1, 2, 1, 0, 0, 0, 0x0001, 101, 101, 101, 116},
      {"above and left", 0, 1, 2, 1, 1, 0, 0, 0x0011, -1, 26, (11 + 101 + 1) / 2, 116},
      {"everything", 0, 1, 2, 1, 1, 1, 1, 0x1111, -1, -1, -1, 116},
      {"above-left only", 0, 1, 2, 0, 0, 0, 1, 0x1000, 10, 10, -1, 100},
  };
  // The expected numbers trace back to the arrays: 101 is left[1], 116 is left[16] repeated
  // downwards, 26 is upper[16] repeated to the right, and 128 stands in where nothing can be used.
  // With only the corner available, each array spreads its own entry 0, 10 for upper and 100 for
  // left.
  for (const BoundaryCase& k : cases) {
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.name << (alpha ? " alpha" : ""));
      RigOptions o;
      Rig rig(o);
      wexle_core* c = rig.core();
      int8_t* a = c->avail_cur;
      const int32_t s = c->avail_stride;
      // For column 0 this writes entry -1, so the map needs a guard column on the left. The row
      // above lies one stride back.
      a[k.x - 1] = k.left;
      a[k.x - s] = k.above;
      a[k.x + 1 - s] = k.above_right;
      a[k.x - 1 - s] = k.above_left;
      for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 33; ++i) {
          c->upper[p][i] = static_cast<uint8_t>(10 + i);
          c->left[p][i] = static_cast<uint8_t>(100 + i);
        }
      if (alpha) {
        wexle_set_cb_boundary_alpha(c, k.x, k.y, k.first_row);
      } else {
        wexle_set_cb_boundary(c, k.x, k.y, k.first_row);
      }
      EXPECT_EQ(c->avail_code, k.code);
      for (int p = 0; p < 4; ++p) {
        // The colour call may change planes 0 to 2 only and the alpha call plane 3 only; the other
        // planes must still hold the values they were filled with.
        const bool touched = alpha == (p == 3);
        const auto want = [&](int v, int as_read) { return touched && v >= 0 ? v : as_read; };
        EXPECT_EQ(c->upper[p][1], want(k.upper1, 11)) << p;
        EXPECT_EQ(c->upper[p][17], want(k.upper17, 27)) << p;
        EXPECT_EQ(c->upper[p][0], want(k.upper0, 10)) << p;
        EXPECT_EQ(c->left[p][17], want(k.left17, 117)) << p;
      }
    }
  }
}

TEST(WexleBlockMaps, RowEndRollsTheCurrentRowsIntoThePreviousOnes) {
  for (bool alpha_pass : {false, true}) {
    for (uint8_t rgb : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (alpha_pass ? "alpha" : "colour") << " rgb " << int(rgb));
      RigOptions o;
      o.w = 40, o.h = 32;  // 3 CB columns
      Rig rig(o);
      wexle_ctx* h = rig.h();
      wexle_core* c = rig.core();
      h->rgb = rgb;
      // Four entries per CB and one guard column on the left: 4 x 3 + 1 = 13.
      const int32_t S = 4 * h->w_cb + 1;
      std::vector<uint8_t> maps[4];
      for (int p = 0; p < 4; ++p) {
        maps[p].assign(9 * S, 2);
        c->ipm_buf[p] = maps[p].data();
        // Of the nine rows, 5 to 8 are the current ones and 1 to 4 the previous ones. The extra 1
        // skips the guard column, so index -1 is valid. The fill value 2 marks previous rows that
        // were not rolled.
        c->ipm[p] = maps[p].data() + 5 * S + 1;
        for (int i = 0; i < 4 * S; ++i) c->ipm[p][i - 1] = static_cast<uint8_t>(10 * p + i % 7);
      }
      c->ipm_stride = S;
      std::vector<int32_t> mv(2 * 2 * (h->w_cb + 1));
      // One vector holds both rows of w_cb + 1 vectors, two int32_t each: the row above in the
      // first half and the current row in the second.
      c->mv_above = reinterpret_cast<int32_t(*)[2]>(mv.data());
      c->mv_cur = reinterpret_cast<int32_t(*)[2]>(mv.data() + 2 * (h->w_cb + 1));
      for (int i = 0; i <= h->w_cb; ++i) c->mv_cur[i][0] = 5 + i;
      for (int i = -1; i <= h->w_cb; ++i) c->avail_cur[i] = static_cast<int8_t>(i + 2);

      if (alpha_pass) {
        wexle_set_mmap_alpha(h, c);
      } else {
        wexle_set_mmap(h, c);
      }
      for (int p = 0; p < 4; ++p) {
        // The alpha pass rolls plane 3 alone. The colour pass rolls plane 0, and planes 1 and 2
        // only when rgb is set.
        const bool rolled = alpha_pass ? p == 3 : (p == 0 || (rgb && p < 3));
        for (int i = 0; i < 4 * S; ++i) {
          const uint8_t prev = c->ipm[p][i - 1 - 4 * S];
          ASSERT_EQ(prev, rolled ? c->ipm[p][i - 1] : 2) << p << " " << i;
        }
      }
      // Vectors and availability roll in both passes, whatever rgb says. The current vectors must
      // also be zero afterwards, so the next row does not start with those of this one.
      for (int i = 0; i <= h->w_cb; ++i) {
        EXPECT_EQ(c->mv_above[i][0], 5 + i);
        EXPECT_EQ(c->mv_cur[i][0], 0);
      }
      for (int i = -1; i <= h->w_cb; ++i) EXPECT_EQ(c->avail_cur[i - c->avail_stride], i + 2);
    }
  }
}

}  // namespace
}  // namespace analysis_test
