/*
 * Checks a stroke's binary form from both ends: strokes with known samples are written, inspected
 * at byte offsets, read into another stroke and compared. A record starts with a 32-bit count of
 * common-record bytes, then that common record, then the stroke's own frame, samples and optional
 * area, so offsets into the frame are computed from 4 plus that count. Rearranged, hand-made and
 * damaged records cover older layouts, optional fields and refusal, where the target stroke must
 * keep its old contents. Round-trip samples differ by steps the 16-bit codes hold exactly, which
 * is why they can be compared without a tolerance.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "StrokeRecord.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ObjectStroke.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"

using Zent::ByteReader;
using Zent::Error;
using Zent::ObjectStroke;
using Zent::PointF;
using Zent::RectF;
using Zent::StrokeRecord;

namespace {

// Derives the samples from the index: point 2 gets pressure 1.0, time 1032, tilt 0.25 and
// orientation 0.0. The steps between neighbours (0.25, 16, 0.125 and -0.5) fit the 16-bit codes
// without loss. Tilt and orientation are passed together or are both null.
void Build(ObjectStroke* stroke, const std::vector<PointF>& points, bool withTilt = false) {
  std::vector<float> pressures;
  std::vector<int> times;
  std::vector<float> tilts;
  std::vector<float> orientations;
  for (size_t i = 0; i < points.size(); i++) {
    pressures.push_back(0.5f + 0.25f * static_cast<float>(i));
    times.push_back(1000 + 16 * static_cast<int>(i));
    tilts.push_back(0.125f * static_cast<float>(i));
    orientations.push_back(1.0f - 0.5f * static_cast<float>(i));
  }
  // A fatal assertion returns from this helper only, so the calling test goes on after a failed
  // Construct.
  ASSERT_TRUE(stroke->Construct(
      nullptr, points.data(), pressures.data(), times.data(), withTilt ? tilts.data() : nullptr,
      withTilt ? orientations.data() : nullptr, static_cast<int>(points.size()), false));
}

// GetBinarySize sizes the buffer before GetBinary fills it, and GetBinary's result is the record's
// format version. The checks are EXPECT because ASSERT does not compile in a function that returns
// a value.
std::vector<unsigned char> Record(const ObjectStroke& stroke, int* version = nullptr) {
  int size = stroke.GetBinarySize();
  EXPECT_GT(size, 0);
  std::vector<unsigned char> record(static_cast<size_t>(size));
  int v = stroke.GetBinary(record.data());
  EXPECT_GE(v, 18);
  if (version) *version = v;
  return record;
}

// The first word leaves out its own 4 bytes, so the stroke's frame begins at 4 + B(record).
uint32_t B(const std::vector<unsigned char>& record) { return ByteReader::LoadU32(record.data()); }

float F32At(const std::vector<unsigned char>& r, size_t at) {
  // The bits are loaded as an integer and copied, because a sample may lie at an unaligned offset
  // and a pointer cast would break the aliasing rules.
  uint32_t bits = ByteReader::LoadU32(r.data() + at);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

void ExpectSameSamples(const ObjectStroke& a, const ObjectStroke& b) {
  // Fatal, because the loops below index both strokes by a's count.
  ASSERT_EQ(a.GetPointCount(), b.GetPointCount());
  for (int i = 0; i < a.GetPointCount(); i++) {
    EXPECT_EQ(a.GetPoint()[i].x, b.GetPoint()[i].x) << i;
    EXPECT_EQ(a.GetPoint()[i].y, b.GetPoint()[i].y) << i;
    EXPECT_EQ(a.GetPressure()[i], b.GetPressure()[i]) << i;
    EXPECT_EQ(a.GetTimeStamp()[i], b.GetTimeStamp()[i]) << i;
  }
  // Either both strokes have tilt or neither has; this must hold before the arrays are read.
  ASSERT_EQ(a.GetTilt() == nullptr, b.GetTilt() == nullptr);
  if (a.GetTilt() != nullptr) {
    for (int i = 0; i < a.GetPointCount(); i++) {
      EXPECT_EQ(a.GetTilt()[i], b.GetTilt()[i]);
      EXPECT_EQ(a.GetOrientation()[i], b.GetOrientation()[i]);
    }
  }
}

// Rotation works against a page of 1000 by 2000, so the expected turned points depend on these two
// numbers.
bool Apply(ObjectStroke* stroke, std::vector<unsigned char>& record, int version = 23,
           float scale = 1.0f, int rotation = 0) {
  return stroke->ApplyBinary(record.data(), static_cast<unsigned int>(version),
                             static_cast<int>(record.size()), scale, rotation, 1000, 2000);
}

}  // namespace

// Coordinates and values are stored as a sign bit 0x8000 plus a 15-bit magnitude, not as two's
// complement. Coordinates count 1/32: -2.5 gives 80, so 0x8050. Values count 1/4096: 0.5 gives
// 2048, so 0x0800. A step of 0.04 is 1.28 units and becomes 1.
TEST(StrokeRecord, DeltaCodes) {
  struct Case {
    bool coordinate;
    float step;
    uint16_t code;
  } cases[] = {
      {true, -2.5f, 0x8050},  {true, 1.03125f, 0x0021}, {true, 1023.96875f, 0x7FFF},
      {true, -0.5f, 0x8010},  {false, -1.0f, 0x9000},   {false, 0.5f, 0x0800},
      {false, 7.75f, 0x7C00},
  };
  for (const Case& c : cases) {
    uint16_t code =
        c.coordinate ? StrokeRecord::EncodeCoordinate(c.step) : StrokeRecord::EncodeValue(c.step);
    EXPECT_EQ(code, c.code) << c.step;
    float back =
        c.coordinate ? StrokeRecord::DecodeCoordinate(code) : StrokeRecord::DecodeValue(code);
    EXPECT_EQ(back, c.step);
  }
  // The fraction is truncated.
  EXPECT_EQ(StrokeRecord::EncodeCoordinate(0.04f), 0x0001);
  // The first magnitude that needs a 16th bit is refused: 1024 * 32 and 8 * 4096 are both 32768.
  // Time steps are plain signed 16-bit numbers, so -32768 fits while 32768 does not.
  EXPECT_FALSE(StrokeRecord::FitsCoordinate(1024.0f));
  EXPECT_FALSE(StrokeRecord::FitsValue(-8.0f));
  EXPECT_FALSE(StrokeRecord::FitsTime(32768));
  EXPECT_TRUE(StrokeRecord::FitsTime(-32768));
}

TEST(StrokeRecord, PlainRecordLayoutIsByteExact) {
  ObjectStroke stroke;
  Build(&stroke, {{1, 2}, {3, 4}, {5, 6}});
  // Curves are on after Build; turning them off makes the writer store full samples instead of
  // steps.
  ASSERT_TRUE(stroke.SetCurveEnabled(false));
  int version = 0;
  std::vector<unsigned char> r = Record(stroke, &version);
  EXPECT_EQ(version, 18);
  uint32_t b = B(r);
  // The frame takes 10 bytes: optional-area offset 4, flag length and flags 2, mask length and
  // mask 2, sample count 2. Three samples take 3 * (8 + 4 + 4) = 48, and the extra word adds 2.
  ASSERT_EQ(r.size(), 4 + b + 10 + 48 + 2);
  size_t f = 4 + b;
  EXPECT_EQ(ByteReader::LoadU32(&r[f]), 0u);  // no optional field
  EXPECT_EQ(r[f + 4], 1);
  EXPECT_EQ(r[f + 5], 0);  // flags
  EXPECT_EQ(r[f + 6], 1);
  EXPECT_EQ(r[f + 7], 0);  // mask
  EXPECT_EQ(ByteReader::LoadU16(&r[f + 8]), 3);
  // Samples are grouped by kind, not by point: 24 bytes of points, 12 of pressures, then 12 of
  // time stamps.
  size_t s = f + 10;
  EXPECT_EQ(F32At(r, s), 1.0f);
  EXPECT_EQ(F32At(r, s + 4), 2.0f);
  EXPECT_EQ(F32At(r, s + 20), 6.0f);
  EXPECT_EQ(F32At(r, s + 24), 0.5f);  // pressures
  EXPECT_EQ(F32At(r, s + 32), 1.0f);
  EXPECT_EQ(ByteReader::LoadU32(&r[s + 36]), 1000u);  // time stamps
  EXPECT_EQ(ByteReader::LoadU32(&r[s + 44]), 1032u);
  EXPECT_EQ(ByteReader::LoadU16(&r[s + 48]), 2);  // extraWord
}

TEST(StrokeRecord, CurveRecordLayoutIsByteExact) {
  ObjectStroke stroke;
  Build(&stroke, {{10, 10}, {7.5f, 11.03125f}, {8, 12}});
  std::vector<unsigned char> r = Record(stroke);
  uint32_t b = B(r);
  // Each group stores its first sample in full and the others as 16-bit steps: points 8 + 2 * 4,
  // pressures 4 + 2 * 2 and times 4 + 2 * 2 make 32.
  ASSERT_EQ(r.size(), 4 + b + 10 + 32 + 2);
  size_t f = 4 + b;
  EXPECT_EQ(r[f + 5], 0x1);
  size_t s = f + 10;
  EXPECT_EQ(F32At(r, s), 10.0f);
  EXPECT_EQ(ByteReader::LoadU16(&r[s + 8]), 0x8050);   // dx -2.5
  EXPECT_EQ(ByteReader::LoadU16(&r[s + 10]), 0x0021);  // dy 1.03125
  EXPECT_EQ(F32At(r, s + 16), 0.5f);
  EXPECT_EQ(ByteReader::LoadU16(&r[s + 20]), 0x0400);  // pressure +0.25
  EXPECT_EQ(ByteReader::LoadU32(&r[s + 24]), 1000u);
  EXPECT_EQ(ByteReader::LoadU16(&r[s + 28]), 16);

  ObjectStroke back;
  ASSERT_TRUE(back.Construct());
  ASSERT_TRUE(Apply(&back, r));
  ExpectSameSamples(stroke, back);
  EXPECT_TRUE(back.IsCurveEnabled());
}

TEST(StrokeRecord, NegativeTimeStepIsStoredAsSigned16Bits) {
  PointF points[] = {{0, 0}, {1, 1}};
  float pressures[] = {0.5f, 0.5f};
  int times[] = {100, 95};
  ObjectStroke stroke;
  ASSERT_TRUE(stroke.Construct(nullptr, points, pressures, times, nullptr, nullptr, 2, false));
  std::vector<unsigned char> r = Record(stroke);
  size_t s = 4 + B(r) + 10;
  // Skips the first point (8), one step pair (4), the first pressure (4), its step (2) and the
  // first time (4). The step 95 - 100 = -5 is 0xFFFB in two's complement, unlike the
  // sign-and-magnitude codes of the other groups.
  EXPECT_EQ(ByteReader::LoadU16(&r[s + 8 + 4 + 4 + 2 + 4]), 0xFFFB);
  ObjectStroke back;
  ASSERT_TRUE(back.Construct());
  ASSERT_TRUE(Apply(&back, r));
  EXPECT_EQ(back.GetTimeStamp()[1], 95);
}

TEST(StrokeRecord, RoundTripsWithTiltAndOptionalFields) {
  // Tilt and optional fields must survive both sample forms, steps and full values.
  for (bool curve : {true, false}) {
    ObjectStroke stroke;
    Build(&stroke, {{100, 200}, {101.5f, 199.25f}, {99, 203}, {98, 210}}, true);
    ASSERT_TRUE(stroke.SetCurveEnabled(curve));
    ASSERT_TRUE(stroke.SetColor(0x80123456));
    ASSERT_TRUE(stroke.SetPenSize(3.5f));
    ASSERT_TRUE(stroke.SetReplayOnlyEnabled(true));
    std::vector<unsigned char> r = Record(stroke);
    uint32_t b = B(r);
    // Flag 0x1 marks samples stored as steps; tilt samples and replay-only account for 0x2 and 0x4
    // together.
    EXPECT_EQ(r[4 + b + 5], (curve ? 0x1 : 0) | 0x2 | 0x4);
    EXPECT_EQ(r[4 + b + 7], 0x4 | 0x8);
    // With steps, five groups start with 8 + 4 * 4 bytes; three more points add 3 * 4 bytes of
    // coordinates and 3 * 2 in each of the other four groups, 60 in all. Full samples take 24
    // bytes a point, 96 here. The last 8 bytes are colour and pen size.
    EXPECT_EQ(r.size(), 4 + b + 10 + (curve ? 8 * 4 + 8 + 4 * 4 + 4 : 24 * 4) + 2 + 8);
    // The offset counts from the start of the whole record, so it points at the last 8 bytes.
    EXPECT_EQ(ByteReader::LoadU32(&r[4 + b]), r.size() - 8);

    ObjectStroke back;
    ASSERT_TRUE(back.Construct());
    ASSERT_TRUE(Apply(&back, r));
    ExpectSameSamples(stroke, back);
    EXPECT_EQ(back.GetColor(), 0x80123456ul);
    EXPECT_EQ(back.GetPenSize(), 3.5f);
    EXPECT_EQ(back.IsCurveEnabled(), curve);
    EXPECT_TRUE(back.IsReplayOnlyEnabled());
    // Loading a record does not count as an edit.
    EXPECT_FALSE(back.IsChanged());
  }
}

// The x step of 2000 is above the coordinate limit of 1023.96875. The curve setting stays on, yet
// the step flag must stay clear, since one step that does not fit sends the whole stroke to full
// samples.
TEST(StrokeRecord, StepsOutsideTheCodesAreWrittenPlain) {
  ObjectStroke stroke;
  Build(&stroke, {{0, 0}, {2000, 5}});
  ASSERT_TRUE(stroke.IsCurveEnabled());
  std::vector<unsigned char> r = Record(stroke);
  EXPECT_EQ(r[4 + B(r) + 5], 0);
  ObjectStroke back;
  ASSERT_TRUE(back.Construct());
  ASSERT_TRUE(Apply(&back, r));
  ExpectSameSamples(stroke, back);
}

TEST(StrokeRecord, PenNameIdsAreWrittenWithVersion23) {
  Zent::ReservedData page;
  Zent::StringIDManager table;
  ASSERT_TRUE(table.Construct());
  page.stringIdManager = &table;
  Zent::String name;
  ASSERT_TRUE(name.Construct("Pencil"));
  ObjectStroke stroke;
  Build(&stroke, {{1, 1}});
  ASSERT_TRUE(stroke.SetPenName(&name));
  // OnAttach takes the page data as a long; through it the stroke reaches the string table that
  // turns the pen name into an id.
  stroke.OnAttach(reinterpret_cast<long>(&page));
  int version = 0;
  std::vector<unsigned char> r = Record(stroke, &version);
  EXPECT_EQ(version, 23);
  uint32_t b = B(r);
  EXPECT_EQ(r[4 + b + 7], 0x1 | 0x80);
  // Two 4-byte words make up the optional area. Both are 0, so the pen name's id in this fresh
  // table is 0 as well, and a zero id is a valid one.
  size_t opt = ByteReader::LoadU32(&r[4 + b]);
  ASSERT_EQ(opt + 8, r.size());
  EXPECT_EQ(ByteReader::LoadU32(&r[opt]), 0u);
  EXPECT_EQ(ByteReader::LoadU32(&r[opt + 4]), 0u);

  ObjectStroke back;
  ASSERT_TRUE(back.Construct());
  ASSERT_TRUE(Apply(&back, r));
  // The record holds an id and no text, so the name is checked only after the reader is attached
  // to the same table.
  back.OnAttach(reinterpret_cast<long>(&page));
  EXPECT_EQ(back.GetPenName()->CompareTo("Pencil"), 0);
  back.OnDetach();
  stroke.OnDetach();
}

TEST(StrokeRecord, OldVersionsTakeTheBoundsAndTheFrameFirst) {
  ObjectStroke stroke;
  Build(&stroke, {{10, 20}, {30, 50}});
  ASSERT_TRUE(stroke.SetRect(RectF{0, 0, 500, 500}, true));
  ASSERT_TRUE(stroke.SetColor(0xFF00FF00));
  std::vector<unsigned char> r = Record(stroke);

  ObjectStroke v23;
  ASSERT_TRUE(v23.Construct());
  ASSERT_TRUE(Apply(&v23, r));
  // The newest layout keeps the stored rectangle, which is wider than the points; version 19 below
  // takes 10 to 30 and 20 to 50 from the points instead.
  EXPECT_EQ(v23.GetRect().right, 500.0f);

  ObjectStroke v19;
  ASSERT_TRUE(v19.Construct());
  ASSERT_TRUE(Apply(&v19, r, 19));
  RectF bounds = v19.GetRect();
  EXPECT_EQ(bounds.left, 10.0f);
  EXPECT_EQ(bounds.bottom, 50.0f);

  // The bounds come from the points as stored, before the page rotation moves
  // them: the steps keep that order for old records.
  ObjectStroke turned;
  ASSERT_TRUE(turned.Construct());
  ASSERT_TRUE(Apply(&turned, r, 19, 1.0f, 90));
  RectF frame = turned.GetRect();
  EXPECT_EQ(frame.left, 10.0f);
  EXPECT_EQ(frame.top, 20.0f);
  EXPECT_EQ(frame.right, 30.0f);
  EXPECT_EQ(frame.bottom, 50.0f);
  // A turn by 90 maps (x, y) to (1000 - y, x): (10, 20) becomes (980, 10) and (30, 50) becomes
  // (950, 30). The frame above still shows the unturned range.
  EXPECT_EQ(turned.GetPoint()[0].x, 980.0f);
  EXPECT_EQ(turned.GetPoint()[1].y, 30.0f);

  // Version 6: the stroke's frame moves in front of the common record; the
  // optional-area offset stays the same distance from the start.
  uint32_t b = B(r);
  // Takes the 8 frame bytes up to the mask; the sample count stays behind with the samples.
  // Swapping 8 bytes with 4 + b bytes keeps the total, so the stored offset needs no change.
  std::vector<unsigned char> old(r.begin() + 4 + b, r.begin() + 4 + b + 8);
  old.insert(old.end(), r.begin(), r.begin() + 4 + b);
  old.insert(old.end(), r.begin() + 4 + b + 8, r.end());
  ASSERT_EQ(old.size(), r.size());
  ObjectStroke v6;
  ASSERT_TRUE(v6.Construct());
  ASSERT_TRUE(Apply(&v6, old, 6));
  ExpectSameSamples(stroke, v6);
  EXPECT_EQ(v6.GetColor(), 0xFF00FF00ul);
}

TEST(StrokeRecord, ScaleAndPageRotationMoveThePoints) {
  // For the point (100, 300): 180 gives (1000 - 100, 2000 - 300), 90 gives (1000 - 300, 100), and
  // -90 or 270 gives (300, 2000 - 100). An angle such as 45 leaves the point where it was.
  struct Case {
    int rotation;
    PointF expected;
  } cases[] = {{180, {900, 1700}}, {-180, {900, 1700}}, {90, {700, 100}},
               {-90, {300, 1900}}, {270, {300, 1900}},  {45, {100, 300}}};
  for (const Case& c : cases) {
    ObjectStroke stroke;
    Build(&stroke, {{100, 300}});
    std::vector<unsigned char> r = Record(stroke);
    ObjectStroke back;
    ASSERT_TRUE(back.Construct());
    ASSERT_TRUE(Apply(&back, r, 23, 1.0f, c.rotation));
    EXPECT_FLOAT_EQ(back.GetPoint()[0].x, c.expected.x) << c.rotation;
    EXPECT_FLOAT_EQ(back.GetPoint()[0].y, c.expected.y) << c.rotation;
  }
  ObjectStroke stroke;
  Build(&stroke, {{100, 300}});
  ASSERT_TRUE(stroke.SetPenSize(2.0f));
  std::vector<unsigned char> r = Record(stroke);
  ObjectStroke back;
  ASSERT_TRUE(back.Construct());
  ASSERT_TRUE(Apply(&back, r, 23, 2.0f));
  EXPECT_EQ(back.GetPoint()[0].x, 200.0f);
  // Scale applies to the pen size as well as to the points.
  EXPECT_EQ(back.GetPenSize(), 4.0f);
}

TEST(StrokeRecord, DamagedRecordsAreRefusedAndLeaveTheStrokeUnchanged) {
  ObjectStroke stroke;
  Build(&stroke, {{1, 2}, {3, 4}, {6, 8}}, true);
  ASSERT_TRUE(stroke.SetColor(0xFF112233));
  std::vector<unsigned char> r = Record(stroke);
  // Tries each proper prefix; the full length is left out because it is a valid record. The target
  // is built anew on each pass, so one cut can't hide the damage of another.
  for (size_t cut = 0; cut < r.size(); cut++) {
    std::vector<unsigned char> part(r.begin(), r.begin() + cut);
    ObjectStroke target;
    Build(&target, {{50, 60}});
    // An empty vector's data() may or may not be null, so the empty case passes null explicitly.
    bool ok = target.ApplyBinary(part.empty() ? nullptr : part.data(), 23,
                                 static_cast<int>(part.size()), 1.0f, 0, 1000, 2000);
    ASSERT_FALSE(ok) << cut;
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA) << cut;
    ASSERT_EQ(target.GetPointCount(), 1);
    EXPECT_EQ(target.GetPoint()[0].x, 50.0f);
    EXPECT_EQ(target.GetColor(), 0xFF000000ul);
    EXPECT_EQ(target.GetRect().left, 50.0f);
  }
  struct Patch {
    size_t fromFrame;  // offset from the stroke's frame
    uint32_t value;
    int width;
  } patches[] = {
      {0, 0x7FFFFFF0u, 4},  // optional area beyond the record
      {8, 0xFFFF, 2},       // more samples than the record holds
      {4, 0xFF, 1},         // flag group running past the record
  };
  for (const Patch& p : patches) {
    std::vector<unsigned char> bad = r;
    size_t at = 4 + B(r) + p.fromFrame;
    // Writes the value low byte first, matching the record's byte order, and touches only the
    // field's own width.
    for (int i = 0; i < p.width; i++) bad[at + i] = static_cast<unsigned char>(p.value >> (8 * i));
    ObjectStroke target;
    Build(&target, {{50, 60}});
    EXPECT_FALSE(Apply(&target, bad));
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
    EXPECT_EQ(target.GetPointCount(), 1);
  }
  // A common-record size beyond the record.
  std::vector<unsigned char> bad = r;
  // Byte 3 is the high byte of the common-record size, which becomes at least 0x7F000000 but stays
  // positive when read as signed.
  bad[3] = 0x7F;
  ObjectStroke target;
  Build(&target, {{50, 60}});
  EXPECT_FALSE(Apply(&target, bad));
  EXPECT_EQ(target.GetPointCount(), 1);
}

// The stroke's optional area carries 4 bytes for each partial rectangle of its own
// common record; the pen name behind them is found by that count.
TEST(StrokeRecord, TheCommonPartsPartialRectanglesSizeTheStrokesSkip) {
  Zent::ReservedData page;
  Zent::StringIDManager table;
  ASSERT_TRUE(table.Construct());
  page.stringIdManager = &table;
  Zent::String name;
  ASSERT_TRUE(name.Construct("Pencil"));
  // Binding beforehand gives the id that the hand-made record must carry.
  const int id = table.Bind(&name);
  ASSERT_GE(id, 0);
  auto put = [](std::vector<unsigned char>* b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) b->push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  for (uint16_t rects : {0, 1, 3}) {
    SCOPED_TRACE(rects);
    std::vector<unsigned char> common;
    // 30 is the offset of the common record's optional area, counted from its own start: 4 for
    // this word, 3 + 2 for the groups and 21 for the fixed fields. The rectangle count therefore
    // lands exactly there.
    put(&common, 30, 4);
    common.insert(common.end(), {1, 0x0F, 2});
    put(&common, 0x0002, 2);  // partial rectangles only
    common.resize(common.size() + 21, 0);
    put(&common, rects, 2);
    common.resize(common.size() + 16u * rects, 0xEE);
    std::vector<unsigned char> record;
    put(&record, static_cast<uint32_t>(common.size()), 4);
    record.insert(record.end(), common.begin(), common.end());
    // 12 covers what follows up to the optional area: this word (4), the flag and mask groups (4),
    // the sample count (2) and the extra word (2).
    put(&record, static_cast<uint32_t>(record.size() + 12), 4);
    record.insert(record.end(), {1, 0, 1, 0x20 | 0x80});
    put(&record, 0, 2);  // no samples
    put(&record, 0, 2);  // extra word
    // The filler differs from the id, so a skip of the wrong length reads a wrong id and the name
    // check below fails.
    record.resize(record.size() + 4u * rects, 0xEE);
    put(&record, static_cast<uint32_t>(id), 4);

    ObjectStroke back;
    ASSERT_TRUE(back.Construct());
    ASSERT_TRUE(Apply(&back, record));
    EXPECT_EQ(back.GetPartialRectCount(), rects);
    back.OnAttach(reinterpret_cast<long>(&page));
    ASSERT_NE(back.GetPenName(), nullptr);
    EXPECT_EQ(back.GetPenName()->CompareTo("Pencil"), 0);
    back.OnDetach();
  }
}

// A page file's format version is stored signed: a damaged one reaches the readers
// as a version past INT32_MAX, which every kind reads as the newest layout. The
// stroke once compared it signed and took the record for a version-6 one.
TEST(StrokeRecord, AVersionPastInt32MaxReadsTheNewestLayout) {
  ObjectStroke stroke;
  Build(&stroke, {{10, 20}, {30, 50}});
  ASSERT_TRUE(stroke.SetRect(RectF{0, 0, 500, 500}, true));
  ASSERT_TRUE(stroke.SetColor(0xFF00FF00));
  std::vector<unsigned char> r = Record(stroke);
  // Read as signed, these are INT32_MIN and -1, both below 6.
  for (unsigned int version : {0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(version);
    ObjectStroke back;
    ASSERT_TRUE(back.Construct());
    ASSERT_TRUE(back.ApplyBinary(r.data(), version, static_cast<int>(r.size()), 1.0f, 0, 1000,
                                 2000));
    ExpectSameSamples(stroke, back);
    EXPECT_EQ(back.GetColor(), 0xFF00FF00ul);
    // 500 is the stored rectangle; the path for old versions would give 30, taken from the points.
    EXPECT_EQ(back.GetRect().right, 500.0f);
  }
}
