// Unit framing and headers: the exact header bytes both ways, every refusal
// of a damaged header, truncation, the CB mode code and the slice geometry.
#include "common/wexl_units.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/wexl_cs.h"
#include "wexl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 100x50, colour-space index 4, 2 slice rows, 5 references, motion-neighbour
// 1, intra-only 0, scroll 1, natural 4:2:0 0.
const Bytes kSqhUnit = {0xAA, 0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x64, 0x00, 0x32, 0x04, 0x00, 0x02, 0x05, 0xA0};

// The fields left out (reserved, max_w, max_h, intra_only, nat420) stay 0 through the empty
// initialiser and match the zero bytes 6 to 10 of kSqhUnit. The two flags make up its last byte:
// 0x80 + 0x20 = 0xA0.
wexl_sqh GoldenSqh() {
  wexl_sqh s = {};
  s.w = 100;
  s.h = 50;
  s.cs_idx = 4;
  s.slice_rows = 2;
  s.num_ref = 5;
  s.motion_nb = 1;
  s.scroll = 1;
  return s;
}

// Slice 1 of an intra picture, copy flag 0, pixel step 2, QPs 27 and 27,
// direct QP offset 5.
const Bytes kShBits = {0x00, 0x00, 0x01, 0x00, 0x43, 0x63, 0x60, 0xA0};

// Yields kShBits. A QP of 27 is 00011011 and straddles two bytes: 0x43 holds copy 0, step 10 and
// the top five bits 00011, and 0x63 starts with the remaining 011. The second QP and the offset
// straddle in the same way, and five zero bits fill the last byte.
wexl_sh GoldenSh() {
  wexl_sh s = {};
  s.slice_idx = 1;
  s.pixel_step = 2;
  s.qp = 27;
  s.qp2 = 27;
  s.dqp_offset = 5;
  return s;
}

// Compares field by field, so struct padding cannot decide the result. A field added to the header
// must be added here too, or the round-trip tests will not notice when it is lost.
bool SameSqh(const wexl_sqh& a, const wexl_sqh& b) {
  return a.reserved == b.reserved && a.max_w == b.max_w && a.max_h == b.max_h && a.w == b.w &&
         a.h == b.h && a.slice_rows == b.slice_rows && a.num_ref == b.num_ref &&
         a.motion_nb == b.motion_nb && a.cs_idx == b.cs_idx && a.intra_only == b.intra_only &&
         a.scroll == b.scroll && a.nat420 == b.nat420;
}

bool SameSh(const wexl_sh& a, const wexl_sh& b) {
  return a.pic_type == b.pic_type && a.reserved == b.reserved && a.pixel_step == b.pixel_step &&
         a.qp == b.qp && a.qp2 == b.qp2 && a.dqp_offset == b.dqp_offset &&
         a.slice_idx == b.slice_idx && a.copy == b.copy;
}

// Parses a whole sequence header unit; the record keeps its sentinel value
// unless the parse succeeds.
int32_t ParseSqhUnit(const Bytes& bytes, wexl_sqh* out) {
  vqzx_bsr bs;
  vqzx_bsr_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  wexl_unit unit = {};
  int32_t r = wexld_eco_unit(&bs, &unit);
  if (r != 0) return r;
  EXPECT_EQ(unit.type, WEXL_UNIT_SQH);
  return wexld_eco_sqh(&bs, out);
}

int32_t ParseShUnit(const Bytes& bytes, wexl_sh* out) {
  vqzx_bsr bs;
  vqzx_bsr_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  wexl_unit unit = {};
  int32_t r = wexld_eco_unit(&bs, &unit);
  if (r != 0) return r;
  EXPECT_EQ(unit.type, WEXL_UNIT_SLICE);
  return wexld_eco_sh(&bs, out);
}

// The size 0x0E counts the unit header itself: 6 bytes plus the 8 slice header bytes make 14.
Bytes ShUnit(const Bytes& header_bits) {
  Bytes unit = {0xAA, 0x02, 0x00, 0x00, 0x00, 0x0E};
  unit.insert(unit.end(), header_bits.begin(), header_bits.end());
  return unit;
}

TEST(WexlUnits, SequenceHeaderHasItsExactBytes) {
  Bytes buf(32, 0xEE);
  vqzx_bsw bsw;
  vqzx_bsw_init(&bsw, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
  const wexl_sqh sqh = GoldenSqh();
  // The sequence header writer fills in its own size, 0x14 = 20, so unlike a slice unit it needs
  // no wexle_unit_patch afterwards.
  ASSERT_EQ(wexle_eco_sqh(&bsw, &sqh), 0);
  ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
  ASSERT_EQ(vqzx_bsw_bytes(&bsw), WEXL_SQH_UNIT_BYTES);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 20), kSqhUnit);

  wexl_sqh parsed = {};
  ASSERT_EQ(ParseSqhUnit(kSqhUnit, &parsed), 0);
  EXPECT_TRUE(SameSqh(parsed, sqh));
}

TEST(WexlUnits, EveryFieldOfTheSequenceHeaderRoundTrips) {
  wexl_sqh s = {};
  s.reserved = 0x5A;
  s.max_w = 0xFEDC;
  s.max_h = 0x1234;
  s.w = 0xFFFF;
  s.h = 1;
  s.slice_rows = 0x8001;
  s.num_ref = 3;
  s.cs_idx = 7;
  s.intra_only = 1;
  s.nat420 = 1;
  Bytes buf(21);
  vqzx_bsw bsw;
  vqzx_bsw_init(&bsw, buf.data(), 21, nullptr);  // 20 bytes and the spare last one
  ASSERT_EQ(wexle_eco_sqh(&bsw, &s), 0);
  ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
  buf.resize(20);
  wexl_sqh parsed = {};
  ASSERT_EQ(ParseSqhUnit(buf, &parsed), 0);
  EXPECT_TRUE(SameSqh(parsed, s));
}

// The slice writer leaves the size at 0, because the length of a slice is not known until its CBs
// are written; wexle_unit_patch fills it in later.
TEST(WexlUnits, SliceHeaderHasItsExactBytes) {
  Bytes buf(32, 0xEE);
  vqzx_bsw bsw;
  vqzx_bsw_init(&bsw, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
  const wexl_sh sh = GoldenSh();
  ASSERT_EQ(wexle_eco_sh(&bsw, &sh), 0);
  ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
  Bytes want = {0xAA, 0x02, 0x00, 0x00, 0x00, 0x00};  // size placeholder
  want.insert(want.end(), kShBits.begin(), kShBits.end());
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + vqzx_bsw_bytes(&bsw)), want);

  wexl_sh parsed = {};
  ASSERT_EQ(ParseShUnit(ShUnit(kShBits), &parsed), 0);
  EXPECT_TRUE(SameSh(parsed, sh));
}

// Encoder and decoder share these routines, so a round trip cannot show two
// fields that trade places: each field alone must land on its own bits.
TEST(WexlUnits, EachHeaderFieldHasItsOwnBits) {
  struct SqhCase {
    const char* name;
    void (*set)(wexl_sqh*);
    std::vector<std::pair<int, uint8_t>> bytes;  // unit byte index, value
  };
  // Two-byte values differ in their halves, as in 0x0102, so a swapped byte order shows. The four
  // flags take the top four bits of byte 19, from 0x80 down to 0x10.
  const SqhCase sqh_cases[] = {
      {"reserved", [](wexl_sqh* s) { s->reserved = 0x5A; }, {{6, 0x5A}}},
      {"max_w", [](wexl_sqh* s) { s->max_w = 0x0102; }, {{7, 0x01}, {8, 0x02}}},
      {"max_h", [](wexl_sqh* s) { s->max_h = 0x0304; }, {{9, 0x03}, {10, 0x04}}},
      {"w", [](wexl_sqh* s) { s->w = 0x0506; }, {{11, 0x05}, {12, 0x06}}},
      {"h", [](wexl_sqh* s) { s->h = 0x0708; }, {{13, 0x07}, {14, 0x08}}},
      {"cs_idx", [](wexl_sqh* s) { s->cs_idx = 7; }, {{15, 0x07}}},
      {"slice_rows", [](wexl_sqh* s) { s->slice_rows = 0x090A; }, {{16, 0x09}, {17, 0x0A}}},
      {"num_ref", [](wexl_sqh* s) { s->num_ref = 3; }, {{18, 0x03}}},
      {"motion_nb", [](wexl_sqh* s) { s->motion_nb = 1; }, {{19, 0x80}}},
      {"intra_only", [](wexl_sqh* s) { s->intra_only = 1; }, {{19, 0x40}}},
      {"scroll", [](wexl_sqh* s) { s->scroll = 1; }, {{19, 0x20}}},
      {"nat420", [](wexl_sqh* s) { s->nat420 = 1; }, {{19, 0x10}}},
  };
  for (const SqhCase& c : sqh_cases) {
    SCOPED_TRACE(c.name);
    // Width, height and slice rows of 1 keep the header parseable.
    wexl_sqh s = {};
    s.w = s.h = s.slice_rows = 1;
    Bytes want = {0xAA, 0x01, 0, 0, 0, 0x14, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0};
    // Runs after the baseline is set, so the w, h and slice_rows cases replace the 1; for w, byte
    // 12 goes from 1 to 0x06.
    c.set(&s);
    for (const auto& [index, value] : c.bytes) want[index] = value;
    Bytes buf(32, 0xEE);
    vqzx_bsw bsw;
    vqzx_bsw_init(&bsw, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
    ASSERT_EQ(wexle_eco_sqh(&bsw, &s), 0);
    ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + vqzx_bsw_bytes(&bsw)), want);
    wexl_sqh parsed = {};
    // Reading want instead of buf ties the reader to the literal bytes, so an error shared by
    // writer and reader cannot cancel out.
    ASSERT_EQ(ParseSqhUnit(want, &parsed), 0);
    EXPECT_TRUE(SameSqh(parsed, s));
  }

  struct ShCase {
    const char* name;
    void (*set)(wexl_sh*);
    Bytes bits;  // the 8 slice header bytes
  };
  // QP 51 is 00110011. Its top five bits 00110 end byte 4 as 0x06 and its low three bits 011 start
  // byte 5 as 0x60; the second QP repeats this one byte later. An offset of 0xFF gives 0x1F and
  // 0xE0.
  const ShCase sh_cases[] = {
      {"reserved", [](wexl_sh* s) { s->reserved = 0x5A; }, {0x5A, 0, 0, 0, 0, 0, 0, 0}},
      {"slice_idx", [](wexl_sh* s) { s->slice_idx = 0x0102; }, {0, 0x01, 0x02, 0, 0, 0, 0, 0}},
      {"pic_type", [](wexl_sh* s) { s->pic_type = 1; }, {0, 0, 0, 0x01, 0, 0, 0, 0}},
      {"copy", [](wexl_sh* s) { s->copy = 1; }, {0, 0, 0, 0, 0x80, 0, 0, 0}},
      {"pixel_step", [](wexl_sh* s) { s->pixel_step = 3; }, {0, 0, 0, 0, 0x60, 0, 0, 0}},
      {"qp", [](wexl_sh* s) { s->qp = 51; }, {0, 0, 0, 0, 0x06, 0x60, 0, 0}},
      {"qp2", [](wexl_sh* s) { s->qp2 = 51; }, {0, 0, 0, 0, 0, 0x06, 0x60, 0}},
      {"dqp_offset", [](wexl_sh* s) { s->dqp_offset = 0xFF; }, {0, 0, 0, 0, 0, 0, 0x1F, 0xE0}},
  };
  for (const ShCase& c : sh_cases) {
    SCOPED_TRACE(c.name);
    wexl_sh s = {};
    c.set(&s);
    Bytes buf(32, 0xEE);
    vqzx_bsw bsw;
    vqzx_bsw_init(&bsw, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
    ASSERT_EQ(wexle_eco_sh(&bsw, &s), 0);
    ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
    ASSERT_EQ(vqzx_bsw_bytes(&bsw), 14);
    EXPECT_EQ(Bytes(buf.begin() + 6, buf.begin() + 14), c.bits);
    wexl_sh parsed = {};
    ASSERT_EQ(ParseShUnit(ShUnit(c.bits), &parsed), 0);
    EXPECT_TRUE(SameSh(parsed, s));
  }
}

// The sequence header names its colour space by index; the alpha pass follows
// from the code.
TEST(WexlUnits, ColourSpaceIndexNamesItsCode) {
  // Streams carry the index and not the code, so the order of this table is part of the format:
  // moving an entry would change the colour space of existing streams.
  const int32_t codes[WEXL_TBL_CS_COUNT] = {13, 43, 400, 401, 500, 501, 502, 503};
  for (int i = 0; i < WEXL_TBL_CS_COUNT; ++i) EXPECT_EQ(wexl_tbl_cs[i], codes[i]) << i;
  for (int32_t cs = -1; cs <= 700; ++cs)
    EXPECT_EQ(wexl_cs_has_alpha(cs), cs == 43 || (cs >= 500 && cs <= 503)) << cs;
}

TEST(WexlUnits, CopySliceIsFourteenPatchedBytes) {
  Bytes buf(32, 0xEE);
  vqzx_bsw bsw;
  vqzx_bsw_init(&bsw, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
  wexl_sh sh = GoldenSh();
  sh.copy = 1;
  sh.pic_type = 1;
  sh.reserved = 0x37;  // the encoder's picture counter until the patch
  ASSERT_EQ(wexle_eco_sh(&bsw, &sh), 0);
  ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
  ASSERT_EQ(vqzx_bsw_bytes(&bsw), WEXL_COPY_SLICE_UNIT_BYTES);
  // The patch stores the size in bytes 2 to 5 and clears byte 6, the slice header's reserved byte,
  // which is how the 0x37 set above becomes 0.
  ASSERT_EQ(wexle_unit_patch(buf.data(), WEXL_COPY_SLICE_UNIT_BYTES), 0);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 7), (Bytes{0xAA, 0x02, 0, 0, 0, 0x0E, 0x00}));
  EXPECT_EQ(buf[14], 0xEE);

  vqzx_bsr bsr;
  // Limiting the reader to 14 bytes lets the later bits-left check show that the header ends
  // exactly where the unit does.
  vqzx_bsr_init(&bsr, buf.data(), 14, nullptr);
  wexl_unit unit = {};
  ASSERT_EQ(wexld_eco_unit(&bsr, &unit), 0);
  EXPECT_EQ(unit.size, 14u);
  wexl_sh parsed = {};
  ASSERT_EQ(wexld_eco_sh(&bsr, &parsed), 0);
  EXPECT_EQ(parsed.copy, 1);
  EXPECT_EQ(parsed.pic_type, 1);
  EXPECT_EQ(parsed.reserved, 0);
  EXPECT_EQ(vqzx_bsr_bits_left(&bsr), 0);

  EXPECT_EQ(wexle_unit_patch(buf.data(), 13), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(wexle_unit_patch(nullptr, 14), WEXL_ERR_BAD_ARG);
  // The patch is not told how long the buffer is: it takes a size of about 16 MiB for a 32-byte
  // buffer. Passing the right size is the caller's job.
  ASSERT_EQ(wexle_unit_patch(buf.data(), 0x01020304u), 0);
  EXPECT_EQ(Bytes(buf.begin() + 2, buf.begin() + 6), (Bytes{1, 2, 3, 4}));
}

TEST(WexlUnits, DamagedSequenceHeaderIsRefusedAndLeavesTheOldOneInForce) {
  // Each case overwrites one byte of kSqhUnit. The high bytes of width, height and slice rows are
  // already 0 there, so clearing the low byte makes the whole value 0. Index 8 is one past the
  // eight-entry colour-space table.
  struct Case {
    const char* name;
    int byte;
    uint8_t value;
  } cases[] = {
      {"trailing bit 0", 19, 0xA1}, {"trailing bit 3", 19, 0xA8}, {"width 0", 12, 0x00},
      {"height 0", 14, 0x00},       {"cs index 8", 15, 0x08},     {"slice rows 0", 17, 0x00},
      {"6 references", 18, 0x06},   {"start byte", 0, 0xAB},      {"unit type 3", 1, 0x03},
      {"unit type 0", 1, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = kSqhUnit;
    bytes[c.byte] = c.value;
    wexl_sqh kept = GoldenSqh();
    // A width of 7 differs from the 100 in the bytes, so a reader that stores the width before it
    // has checked the whole header is caught.
    kept.w = 7;
    const wexl_sqh before = kept;
    EXPECT_EQ(ParseSqhUnit(bytes, &kept), WEXL_ERR_MALFORMED);
    EXPECT_TRUE(SameSqh(kept, before));
  }
  // The limits themselves are accepted.
  Bytes bytes = kSqhUnit;
  bytes[15] = 7;
  bytes[18] = 0;
  wexl_sqh parsed = {};
  EXPECT_EQ(ParseSqhUnit(bytes, &parsed), 0);
  EXPECT_EQ(parsed.cs_idx, 7);
}

TEST(WexlUnits, DamagedSliceHeaderIsRefused) {
  // The byte index counts from the slice header, not from the unit. Changing 0x43 to 0x47 sets one
  // bit of the first QP, 00011011 to 00111011, which is 27 + 32 = 59; 0x63 to 0x67 does the same
  // to the second. The five trailing bits of byte 7 get a case each.
  struct Case {
    const char* name;
    int byte;
    uint8_t value;
  } cases[] = {
      {"trailing bit 4", 7, 0xB0}, {"trailing bit 3", 7, 0xA8}, {"trailing bit 2", 7, 0xA4},
      {"trailing bit 1", 7, 0xA2}, {"trailing bit 0", 7, 0xA1}, {"picture type 2", 3, 0x02},
      {"slice QP 59", 4, 0x47},    {"second QP 59", 5, 0x67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bits = kShBits;
    bits[c.byte] = c.value;
    wexl_sh kept = GoldenSh();
    EXPECT_EQ(ParseShUnit(ShUnit(bits), &kept), WEXL_ERR_MALFORMED);
    EXPECT_TRUE(SameSh(kept, GoldenSh()));
  }
  // QP 51 in both fields and an inter picture are fine.
  Bytes bits = kShBits;
  bits[3] = 0x01;
  bits[4] = 0x46;  // copy 0, step 2, top five bits of QP 51
  bits[5] = 0x66;  // low three bits of QP 51, top five of the second QP 51
  wexl_sh parsed = {};
  // Byte 6 keeps its 0x60, and the 011 at its top completes the second QP: 00110 and 011 make 51.
  ASSERT_EQ(ParseShUnit(ShUnit(bits), &parsed), 0);
  EXPECT_EQ(parsed.pic_type, 1);
  EXPECT_EQ(parsed.qp, 51);
  EXPECT_EQ(parsed.qp2, 51);
}

// Cuts below 6 bytes end inside the unit header, longer ones in the header after it, so both
// readers meet the end of the data. A cut of 0 passes an empty vector, whose data() may be null.
TEST(WexlUnits, TruncatedHeadersFail) {
  for (size_t cut = 0; cut < kSqhUnit.size(); ++cut) {
    SCOPED_TRACE(cut);
    wexl_sqh parsed = {};
    EXPECT_EQ(ParseSqhUnit(Bytes(kSqhUnit.begin(), kSqhUnit.begin() + cut), &parsed),
              WEXL_ERR_MALFORMED);
  }
  const Bytes sh_unit = ShUnit(kShBits);
  for (size_t cut = 0; cut < sh_unit.size(); ++cut) {
    SCOPED_TRACE(cut);
    wexl_sh parsed = {};
    EXPECT_EQ(ParseShUnit(Bytes(sh_unit.begin(), sh_unit.begin() + cut), &parsed),
              WEXL_ERR_MALFORMED);
  }
}

TEST(WexlUnits, WriterWithoutRoomReportsIt) {
  // The writer never stores the buffer's last byte: a 20-byte unit needs 21.
  Bytes buf(20, 0xEE);
  vqzx_bsw bsw;
  vqzx_bsw_init(&bsw, buf.data(), 20, nullptr);
  const wexl_sqh sqh = GoldenSqh();
  EXPECT_EQ(wexle_eco_sqh(&bsw, &sqh), WEXL_ERR_BS_END);
  EXPECT_EQ(buf[19], 0xEE);
  // A slice header's last two bytes stay in the cache until the sink.
  const wexl_sh sh = GoldenSh();
  vqzx_bsw_init(&bsw, buf.data(), 14, nullptr);
  EXPECT_EQ(wexle_eco_sh(&bsw, &sh), 0);
  // With 14 bytes of room the header call still returns 0, and the shortage appears here as -1. A
  // caller therefore has to check the sink's result as well as the header's.
  EXPECT_EQ(vqzx_bsw_sink(&bsw), -1);
  vqzx_bsw_init(&bsw, buf.data(), 15, nullptr);
  EXPECT_EQ(wexle_eco_sh(&bsw, &sh), 0);
  EXPECT_EQ(vqzx_bsw_sink(&bsw), 0);
}

// The size claims about 16 MiB while the buffer holds 6 bytes, and the unit reader still accepts
// it. Comparing the size with the remaining data is up to the code that uses it.
TEST(WexlUnits, UnitHeaderCarriesABigEndianSize) {
  const Bytes bytes = {0xAA, 0x02, 0x01, 0x02, 0x03, 0x04};
  vqzx_bsr bs;
  vqzx_bsr_init(&bs, bytes.data(), 6, nullptr);
  wexl_unit unit = {};
  ASSERT_EQ(wexld_eco_unit(&bs, &unit), 0);
  EXPECT_EQ(unit.type, WEXL_UNIT_SLICE);
  EXPECT_EQ(unit.size, 0x01020304u);
}

TEST(WexlUnits, CbModeCodes) {
  // The codes form a prefix code: 1, 01, and 00 followed by two bits for the other four modes, so
  // the reader can tell where a code ends. The alpha field says whether the alpha pass allows the
  // mode too.
  struct Case {
    int32_t mode;
    uint32_t code;
    int bits;
    bool alpha;
  } cases[] = {
      {WEXL_CB_SKIP, 0x1, 1, true},        {WEXL_CB_SKIP_EXT, 0x1, 2, true},
      {WEXL_CB_PRED_PIXEL, 0x0, 4, false}, {WEXL_CB_PRED_BLOCK, 0x1, 4, true},
      {WEXL_CB_PCM_IDX, 0x2, 4, false},    {WEXL_CB_RAW_BYTE, 0x3, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    uint8_t buf[8] = {};
    vqzx_bsw bsw;
    vqzx_bsw_init(&bsw, buf, 8, nullptr);
    ASSERT_EQ(wexle_write_cb_mode(&bsw, c.mode), 0);
    // A fresh writer has 32 free cache bits, so 32 - free is the code length. Bits fill the cache
    // from the top: WEXL_CB_SKIP_EXT leaves 0x40000000, and shifting that right by 30 gives its
    // code, 1.
    EXPECT_EQ(32 - bsw.free, c.bits);
    EXPECT_EQ(bsw.cache >> (32 - c.bits), c.code);
    ASSERT_EQ(vqzx_bsw_write(&bsw, 0x5, 3), 0);  // what follows the code
    ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);

    vqzx_bsr bsr;
    // The longest code is 4 bits and the marker 3, so one byte holds both. Getting the marker back
    // intact shows that the reader took exactly the code's own bits.
    vqzx_bsr_init(&bsr, buf, 1, nullptr);
    EXPECT_EQ(wexld_read_cb_mode(&bsr), c.mode);
    EXPECT_EQ(vqzx_bsr_read(&bsr, 3), 0x5u);
    EXPECT_EQ(bsr.err, 0);
    EXPECT_TRUE(wexl_cb_mode_in_pass(WEXL_PASS_COLOUR, c.mode));
    EXPECT_EQ(wexl_cb_mode_in_pass(WEXL_PASS_ALPHA, c.mode), c.alpha);
  }
  for (int32_t bad : {-1, 6, 100}) {
    uint8_t buf[8] = {};
    vqzx_bsw bsw;
    vqzx_bsw_init(&bsw, buf, 8, nullptr);
    EXPECT_EQ(wexle_write_cb_mode(&bsw, bad), WEXL_ERR_BAD_ARG);
    EXPECT_EQ(bsw.free, 32);
    EXPECT_FALSE(wexl_cb_mode_in_pass(WEXL_PASS_COLOUR, bad));
    EXPECT_FALSE(wexl_cb_mode_in_pass(WEXL_PASS_ALPHA, bad));
  }
  EXPECT_FALSE(wexl_cb_mode_in_pass(2, WEXL_CB_SKIP));
  // A code cut off by the end of the stream leaves the reader's error set.
  const uint8_t last = 0x00;
  vqzx_bsr bsr;
  vqzx_bsr_init(&bsr, &last, 1, nullptr);
  // With two zero bits left, a four-bit code has begun but cannot finish. The test looks at the
  // error flag and not at the returned mode, so callers need to check the flag.
  vqzx_bsr_skip(&bsr, 6);
  wexld_read_cb_mode(&bsr);
  EXPECT_NE(bsr.err, 0);
}

TEST(WexlUnits, SlicesCoverWholeCbRows) {
  // Counts round up to whole 16-sample CBs: 100 / 16 is 6.25, so 7 CBs. Slices round up in the
  // same way, 7 CB rows in threes giving 3, and 0 rows per slice gives 0 instead of a division by
  // zero.
  EXPECT_EQ(wexl_cb_count(1), 1);
  EXPECT_EQ(wexl_cb_count(16), 1);
  EXPECT_EQ(wexl_cb_count(17), 2);
  EXPECT_EQ(wexl_cb_count(100), 7);
  EXPECT_EQ(wexl_cb_count(65535), 4096);
  EXPECT_EQ(wexl_slice_count(7, 3), 3);
  EXPECT_EQ(wexl_slice_count(6, 3), 2);
  EXPECT_EQ(wexl_slice_count(4096, 65535), 1);
  EXPECT_EQ(wexl_slice_count(7, 0), 0);
  // Seven CB rows in slices of three cover rows 0 to 2, 3 to 5 and 6, so the last slice is clipped
  // to one row.
  struct Case {
    int32_t idx, first, count;
  } cases[] = {{0, 0, 3}, {1, 3, 3}, {2, 6, 1}};
  for (const Case& c : cases) {
    int32_t first = -1, count = -1;
    ASSERT_EQ(wexl_slice_cb_rows(c.idx, 3, 7, &first, &count), 0);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(count, c.count);
  }
  int32_t first, count;
  EXPECT_EQ(wexl_slice_cb_rows(3, 3, 7, &first, &count), WEXL_ERR_MALFORMED);
  // 65535 x 65535 is 4294836225, too large for a signed 32-bit product, so the range check must
  // hold for such values too.
  EXPECT_EQ(wexl_slice_cb_rows(65535, 65535, 4096, &first, &count), WEXL_ERR_MALFORMED);
  EXPECT_EQ(wexl_slice_cb_rows(-1, 3, 7, &first, &count), WEXL_ERR_MALFORMED);
  EXPECT_EQ(wexl_slice_cb_rows(0, 0, 7, &first, &count), WEXL_ERR_MALFORMED);
}

// A small stream: sequence header, a slice whose colour pass ends inside a
// byte followed by its alpha pass at the next byte boundary, then a copy
// slice. Reading it back finds every unit at its start byte.
TEST(WexlUnits, PassesEndByteAlignedAndUnitsFollowEachOther) {
  Bytes buf(64, 0);
  vqzx_bsw bsw;
  vqzx_bsw_init(&bsw, buf.data(), 64, nullptr);
  const wexl_sqh sqh = GoldenSqh();
  ASSERT_EQ(wexle_eco_sqh(&bsw, &sqh), 0);
  const int32_t slice_start = vqzx_bsw_bytes(&bsw);
  wexl_sh sh = GoldenSh();
  sh.slice_idx = 0;
  ASSERT_EQ(wexle_eco_sh(&bsw, &sh), 0);
  ASSERT_EQ(wexle_write_cb_mode(&bsw, WEXL_CB_SKIP_EXT), 0);
  ASSERT_EQ(vqzx_bsw_write(&bsw, 0x1, 1), 0);  // colour pass ends after 3 bits
  ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
  ASSERT_EQ(wexle_write_cb_mode(&bsw, WEXL_CB_RAW_BYTE), 0);
  ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
  const int32_t slice_end = vqzx_bsw_bytes(&bsw);
  // The size is known after the second sink: 14 header bytes, one byte of colour and one of alpha
  // make 16. The patch writes straight into the buffer, so the header bytes must be stored there
  // by now.
  ASSERT_EQ(wexle_unit_patch(buf.data() + slice_start, slice_end - slice_start), 0);
  sh.slice_idx = 1;
  sh.copy = 1;
  ASSERT_EQ(wexle_eco_sh(&bsw, &sh), 0);
  ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
  ASSERT_EQ(wexle_unit_patch(buf.data() + slice_end, 14), 0);
  const int32_t total = vqzx_bsw_bytes(&bsw);
  EXPECT_EQ(total, 20 + 16 + 14);

  vqzx_bsr bsr;
  vqzx_bsr_init(&bsr, buf.data(), total, nullptr);
  wexl_unit unit;
  wexl_sqh psqh;
  wexl_sh psh;
  ASSERT_EQ(wexld_eco_unit(&bsr, &unit), 0);
  ASSERT_EQ(wexld_eco_sqh(&bsr, &psqh), 0);
  ASSERT_EQ(wexld_eco_unit(&bsr, &unit), 0);
  EXPECT_EQ(unit.size, 16u);
  ASSERT_EQ(wexld_eco_sh(&bsr, &psh), 0);
  EXPECT_EQ(wexld_read_cb_mode(&bsr), WEXL_CB_SKIP_EXT);
  EXPECT_EQ(vqzx_bsr_read1(&bsr), 1);
  // Skips the 5 fill bits after the colour pass; without this the alpha mode would be read from
  // the fill.
  vqzx_bsr_skip_align8(&bsr);
  EXPECT_EQ(wexld_read_cb_mode(&bsr), WEXL_CB_RAW_BYTE);
  vqzx_bsr_skip_align8(&bsr);
  // The slice began at byte 20 and is 16 bytes long, so the next unit is due at byte 36, which is
  // bit 288.
  EXPECT_EQ(vqzx_bsr_bit_pos(&bsr), 8 * int64_t{slice_end});
  ASSERT_EQ(wexld_eco_unit(&bsr, &unit), 0);
  EXPECT_EQ(unit.size, 14u);
  ASSERT_EQ(wexld_eco_sh(&bsr, &psh), 0);
  EXPECT_EQ(psh.copy, 1);
  EXPECT_EQ(psh.slice_idx, 1);
  EXPECT_EQ(vqzx_bsr_bits_left(&bsr), 0);
  EXPECT_EQ(bsr.err, 0);
}

}  // namespace
