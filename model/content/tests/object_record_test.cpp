// The common object record: its exact bytes, what each optional field and version
// gate does on reading, the page turn, and damaged records.
#include <gtest/gtest.h>
#include <string.h>
#include <zent_test/log_capture.h>

#include <vector>

#include "ObjectBaseImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/ObjectBase.h"
#include "content/ObjectRecord.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Zent::ByteReader;
using Zent::ByteWriter;
using Zent::Error;
using Zent::ObjectBase;
using Zent::ObjectRecord;
using Zent::RectF;
using Zent::String;

// Gives the tests direct access to baseImpl_, so they can set and check stored fields, such as
// mediaId, without going through the public setters and getters.
class Probe : public ObjectBase {
 public:
  Zent::ObjectBaseImpl* impl() { return baseImpl_; }
};

// Serializes an object and returns exactly its bytes. GetBinary must answer 18, the same number
// that Apply passes as the version by default.
Bytes Record(const ObjectBase& object) {
  int size = object.GetBinarySize();
  EXPECT_GT(size, 0);
  // Eight extra bytes of 0xEE act as a guard behind the record; a write past the reported size
  // would change one of them.
  Bytes bytes(static_cast<size_t>(size) + 8, 0xEE);
  EXPECT_EQ(object.GetBinary(bytes.data()), 18);
  // Nothing is written past the size.
  for (size_t i = static_cast<size_t>(size); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xEE);
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

// Least significant byte first: 0x01020304 becomes 4, 3, 2, 1.
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes F32(float f) {
  uint32_t bits;
  // Copying the bits with memcpy avoids reading a float through an integer pointer, which the
  // language does not allow.
  memcpy(&bits, &f, 4);
  return Le32(bits);
}

// The two vectors must be different objects, since insert may not take a range from the vector it
// is growing.
void Append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

// A common record from its parts, as another writer might have made it.
Bytes Compose(uint32_t offset, uint8_t flags, uint16_t mask, RectF rect, const Bytes& optional) {
  // The fixed part is 30 bytes: offset 4, flag length and flag byte 2, mask length and mask 3,
  // rectangle 16, time stamp 4, resize option 1. Callers therefore pass 30 as the offset when
  // optional fields follow, or 0 when there are none.
  Bytes b = Le32(offset);
  Append(&b, {1, flags, 2, uint8_t(mask), uint8_t(mask >> 8)});
  for (float f : {rect.left, rect.top, rect.right, rect.bottom}) Append(&b, F32(f));
  Append(&b, Le32(77));  // time stamp
  b.push_back(1);        // resize option
  Append(&b, optional);
  return b;
}

// The defaults mean no scaling and no page turn, so a test names only the arguments it varies.
bool Apply(ObjectBase& object, Bytes bytes, unsigned int version = 18, float scale = 1.0f,
           int rotation = 0, int width = 0, int height = 0) {
  return object.ApplyBinary(bytes.data(), version,
                            static_cast<int>(bytes.size()), scale, rotation, width, height);
}

TEST(ObjectRecord, NewObjectWritesTheThirtyByteRecord) {
  ObjectBase object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(object.SetRect(RectF{1.5f, 2, 3, 4}, false));
  ASSERT_TRUE(object.SetCreateTimeStamp(0x01020304));
  ASSERT_TRUE(object.SetResizeOption(ObjectBase::RESIZE_OPTION_2));
  EXPECT_EQ(object.GetBinarySize(), 30);
  Bytes expected = Le32(0);
  // One flag byte, then a two-byte mask of zero. 0xBF has every bit set but 0x40; the object
  // constructed with true as second argument below gets that bit too and writes 0xFF.
  Append(&expected, {1, 0xBF, 2, 0, 0});
  for (float f : {1.5f, 2.0f, 3.0f, 4.0f}) Append(&expected, F32(f));
  // The time stamp, low byte first, and then the resize option 2.
  Append(&expected, {4, 3, 2, 1, 2});
  EXPECT_EQ(Record(object), expected);

  ObjectBase templated;
  ASSERT_TRUE(templated.Construct(ObjectBase::TYPE_STROKE, true));
  // Byte 5 holds the flags: four bytes of offset and one length byte come before it.
  EXPECT_EQ(Record(templated)[5], 0xFF);
}

TEST(ObjectRecord, RotationOpensTheOptionalArea) {
  ObjectBase object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(object.SetRotation(45.0f));
  Bytes bytes = Record(object);
  ASSERT_EQ(bytes.size(), 34u);
  // The offset was 0 without optional fields; now it points just behind the 30 fixed bytes, where
  // the rotation is stored.
  EXPECT_EQ(ByteReader::LoadU32(bytes.data()), 30u);
  // The mask starts at byte 7, after the offset (4), the flag length, the flag byte and the mask
  // length. Bit 0 stands for the rotation.
  EXPECT_EQ(ByteReader::LoadU16(bytes.data() + 7), 0x0001);
  EXPECT_EQ(Bytes(bytes.begin() + 30, bytes.end()), F32(45.0f));
}

// An object with every optional field set.
void Fill(Probe& object) {
  // A failing ASSERT returns from Fill only, and the calling test carries on with a partly filled
  // object.
  ASSERT_TRUE(object.SetRect(RectF{10, 20, 110, 70}, false));
  ASSERT_TRUE(object.SetRotation(30.0f));
  String info, link, key, value;
  ASSERT_TRUE(info.Construct("info"));
  ASSERT_TRUE(link.Construct("pkg"));
  ASSERT_TRUE(key.Construct("k"));
  ASSERT_TRUE(value.Construct("v"));
  ASSERT_TRUE(object.SetKelInfo(&info));
  ASSERT_TRUE(object.SetKelPackageLink(&link));
  ASSERT_TRUE(object.SetKelDataInt(&key, 5));
  ASSERT_TRUE(object.SetExtraDataString(&key, &value));
  ASSERT_TRUE(object.SetSelectable(false));
  object.impl()->mediaId = 3;
  object.impl()->minWidth = 12;
  object.impl()->minHeight = 13;
  object.impl()->maxWidth = 400;
  // Only the width of the maximum pair is set. Both halves are still written, which is why the
  // size below counts 8 bytes for the maximum.
  object.impl()->maxHeight = 0;
}

TEST(ObjectRecord, EveryOptionalFieldRoundTrips) {
  zent_test::LogCapture log;
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  Fill(object);
  Bytes bytes = Record(object);
  // 30 + rotation 4 + "info" 10 + "pkg" 8 + two bundles + media 4 + min 8 + max 8.
  int bundles = object.impl()->kelData.GetBinarySize() + object.impl()->extraData.GetBinarySize();
  // A string takes a two-byte length and two bytes per character: "info" is 2 + 8 = 10 and "pkg"
  // is 2 + 6 = 8.
  EXPECT_EQ(bytes.size(), static_cast<size_t>(30 + 4 + 10 + 8 + bundles + 4 + 8 + 8));
  EXPECT_EQ(ByteReader::LoadU32(bytes.data()), 30u);
  // 0x1FD has bits 0 to 8 set except bit 1, the one for partial rectangles, which are never
  // written. The log line checked below shows the same mask in decimal, 509.
  EXPECT_EQ(ByteReader::LoadU16(bytes.data() + 7), 0x1FD);
  // 0xBF without 0x02, the bit for selectable.
  EXPECT_EQ(bytes[5], 0xBD);  // not selectable
  EXPECT_TRUE(log.Has("Get max bin(509)", "Model_ObjectBase"));

  Probe read;
  ASSERT_TRUE(read.Construct(ObjectBase::TYPE_IMAGE));
  // A new object counts as changed. Checking that first shows that the successful read is what
  // clears the state.
  ASSERT_TRUE(read.IsChanged());
  ASSERT_TRUE(Apply(read, bytes));
  EXPECT_FALSE(read.IsChanged());
  // Writing the read object again must reproduce every byte, which also covers the two bundles
  // that are not compared one by one below.
  EXPECT_EQ(Record(read), bytes);
  EXPECT_EQ(read.GetRotation(), 30.0f);
  EXPECT_FALSE(read.impl()->selectable);
  EXPECT_EQ(read.impl()->kelInfo->CompareTo("info"), 0);
  EXPECT_EQ(read.impl()->kelPackageLink->CompareTo("pkg"), 0);
  EXPECT_EQ(read.impl()->mediaId, 3);
  EXPECT_EQ(read.impl()->minHeight, 13.0f);
  EXPECT_EQ(read.impl()->maxWidth, 400.0f);
}

TEST(ObjectRecord, AbsentFieldsAreResetOnlyWhenTheOptionalAreaIsThere) {
  Probe source;
  ASSERT_TRUE(source.Construct(ObjectBase::TYPE_IMAGE));
  Fill(source);
  Bytes full = Record(source);

  // Offset 0: the optional values keep what the object held.
  Probe kept;
  ASSERT_TRUE(kept.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(Apply(kept, full));
  // The second record has offset 0 and an empty mask. Its rectangle is taken over, while the
  // rotation, KEL info and media id from the full record survive.
  ASSERT_TRUE(Apply(kept, Compose(0, 0xBF, 0, RectF{1, 2, 3, 4}, {})));
  EXPECT_EQ(kept.GetRotation(), 30.0f);
  EXPECT_NE(kept.impl()->kelInfo, nullptr);
  EXPECT_EQ(kept.impl()->mediaId, 3);
  EXPECT_EQ(kept.GetRect().right, 3.0f);

  // An optional area with only the rotation: everything else is reset.
  Probe reset;
  ASSERT_TRUE(reset.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(Apply(reset, full));
  // With offset 30 the optional area exists, so a clear mask bit means "not set" and puts the
  // field back to its default: null for strings, empty for bundles, -1 for the media id and 0 for
  // sizes.
  ASSERT_TRUE(Apply(reset, Compose(30, 0xBF, 0x1, RectF{1, 2, 3, 4}, F32(5.0f))));
  EXPECT_EQ(reset.GetRotation(), 5.0f);
  EXPECT_EQ(reset.impl()->kelInfo, nullptr);
  EXPECT_EQ(reset.impl()->kelPackageLink, nullptr);
  EXPECT_TRUE(reset.impl()->kelData.IsEmpty());
  EXPECT_TRUE(reset.impl()->extraData.IsEmpty());
  EXPECT_EQ(reset.impl()->mediaId, -1);
  EXPECT_EQ(reset.impl()->minWidth, 0.0f);
  EXPECT_EQ(reset.impl()->maxWidth, 0.0f);
}

TEST(ObjectRecord, VersionGatesLeaveNewerFieldsUnread) {
  // Optional fields follow each other in the order of their mask bits. Mask 0x1C0 names media id
  // (0x40), minimum size (0x80) and maximum size (0x100).
  Bytes optional = Le32(9);    // media id
  Append(&optional, F32(25));  // minimum size
  Append(&optional, F32(26));
  Append(&optional, F32(500));  // maximum size
  Append(&optional, F32(600));
  Bytes bytes = Compose(30, 0xBF, 0x1C0, RectF{0, 0, 1, 1}, optional);
  // A version past INT32_MAX (a damaged page's signed one) is newer than every gate,
  // as the kinds read their own parts of it by the newest layout.
  struct Case {
    // Unsigned on purpose: as a signed number 0x80000000 would be negative and fall below every
    // gate. The cases put the gates at version 6 for the media id, 9 for the minimum and 13 for
    // the maximum size.
    unsigned int version;
    int mediaId;
    float minWidth;
    float maxHeight;
  } cases[] = {
      {5, -1, 0, 0},   {6, 9, 0, 0},     {8, 9, 0, 0},           {9, 9, 25, 0},
      {12, 9, 25, 0},  {13, 9, 25, 600}, {0x80000000u, 9, 25, 600}, {0xFFFFFFFFu, 9, 25, 600},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so that a field left unread shows its default and not a value
    // from the case before.
    Probe object;
    ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
    ASSERT_TRUE(Apply(object, bytes, c.version)) << c.version;
    EXPECT_EQ(object.impl()->mediaId, c.mediaId) << c.version;
    EXPECT_EQ(object.impl()->minWidth, c.minWidth) << c.version;
    EXPECT_EQ(object.impl()->maxHeight, c.maxHeight) << c.version;
  }
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(Apply(object, bytes, 13));
  EXPECT_EQ(object.GetMinWidth(), 25.0f);
}

TEST(ObjectRecord, PartialRectanglesAreSkippedAndCounted) {
  // A two-byte count of 3, then 3 x 16 = 48 bytes of rectangles. The KEL info behind them reads as
  // "hi" only if exactly those 48 bytes are skipped.
  Bytes optional = {3, 0};
  Append(&optional, Bytes(48, 0x41));
  Append(&optional, {2, 0, 'h', 0, 'i', 0});  // KEL info "hi" behind them
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(Apply(object, Compose(30, 0xBF, 0x6, RectF{0, 0, 1, 1}, optional)));
  EXPECT_EQ(object.GetPartialRectCount(), 3);
  EXPECT_EQ(object.impl()->kelInfo->CompareTo("hi"), 0);
  // Written again without them.
  EXPECT_EQ(object.GetBinarySize(), 30 + 6);
  // Mask 0x6 came in and 0x4 goes out: the partial rectangle bit is dropped, and only the 6 bytes
  // of "hi" follow the fixed part.
  EXPECT_EQ(ByteReader::LoadU16(Record(object).data() + 7), 0x4);
}

TEST(ObjectRecord, ScaleMultipliesOnlyTheRectangle) {
  Bytes optional = F32(4);
  Append(&optional, F32(5));
  Append(&optional, F32(40));
  Append(&optional, F32(50));
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  // Scale 2 turns the rectangle 1, 2, 3, 4 into 2, 4, 6, 8, while the minimum and maximum sizes
  // stay as stored.
  ASSERT_TRUE(Apply(object, Compose(30, 0xBF, 0x180, RectF{1, 2, 3, 4}, optional), 18, 2.0f));
  RectF r = object.GetRect();
  EXPECT_EQ(r.left, 2.0f);
  EXPECT_EQ(r.top, 4.0f);
  EXPECT_EQ(r.right, 6.0f);
  EXPECT_EQ(r.bottom, 8.0f);
  EXPECT_EQ(object.impl()->minWidth, 4.0f);
  EXPECT_EQ(object.impl()->maxHeight, 50.0f);
  // The time stamp 77 and the resize option 1 are the constants that Compose writes.
  EXPECT_EQ(object.GetCreateTimeStamp(), 77);
  EXPECT_EQ(object.impl()->resizeOption, ObjectBase::RESIZE_OPTION_1);
}

TEST(ObjectRecord, RotationTurnsTheObjectWithItsPage) {
  // 100 x 50 centred at (200, 300) on a 1000 x 800 page, already turned by 10.
  Bytes bytes = Compose(30, 0xBF, 0x1, RectF{150, 275, 250, 325}, F32(10.0f));
  struct Case {
    int rotation;
    // With centre (x, y) and the passed width W and height H, 90 gives (W - y, x) = (1000 - 300,
    // 200), 180 gives (W - x, H - y) = (800, 500) and 270 gives (y, H - x) = (300, 600). Negative
    // turns match their positive counterparts. 45 and 360 leave the object as it was.
    float cx, cy, degrees;
  } cases[] = {
      {90, 700, 200, 100},  {-270, 700, 200, 100}, {180, 800, 500, 190}, {-180, 800, 500, 190},
      {270, 300, 600, 280}, {-90, 300, 600, 280},  {45, 200, 300, 10},   {360, 200, 300, 10},
  };
  for (const Case& c : cases) {
    Probe object;
    ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
    ASSERT_TRUE(Apply(object, bytes, 18, 1.0f, c.rotation, 1000, 800)) << c.rotation;
    RectF r = object.GetRect();
    EXPECT_EQ((r.left + r.right) / 2, c.cx) << c.rotation;
    EXPECT_EQ((r.top + r.bottom) / 2, c.cy) << c.rotation;
    // Width and height are not swapped on a quarter turn. The rectangle only moves with its
    // centre, and the turn itself goes into the rotation: 10 + 90 = 100.
    EXPECT_EQ(r.right - r.left, 100.0f) << c.rotation;
    EXPECT_EQ(r.bottom - r.top, 50.0f) << c.rotation;
    EXPECT_EQ(object.GetRotation(), c.degrees) << c.rotation;
  }
}

TEST(ObjectRecord, DamagedRecordsFailWithInvalidDataAndChangeNothing) {
  Probe source;
  ASSERT_TRUE(source.Construct(ObjectBase::TYPE_IMAGE));
  Fill(source);
  Bytes full = Record(source);
  zent_test::LogCapture log;
  // Every cut of a record whose fields run to its end.
  for (size_t size = 0; size < full.size(); ++size) {
    Probe object;
    ASSERT_TRUE(object.Construct(ObjectBase::TYPE_STROKE));
    // A known starting rectangle: its right edge is 2 and that of the full record is 110, so the
    // check below would reveal a record applied in part.
    ASSERT_TRUE(object.SetRect(RectF{1, 1, 2, 2}, false));
    Bytes cut(full.begin(), full.begin() + static_cast<long>(size));
    Error::SetError(0);
    EXPECT_FALSE(Apply(object, cut)) << size;
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA) << size;
    EXPECT_EQ(object.GetRect().right, 2.0f) << size;
    // A successful read clears the changed state; a failed one must leave it set.
    EXPECT_TRUE(object.IsChanged()) << size;
    EXPECT_EQ(object.impl()->kelInfo, nullptr) << size;
  }
  EXPECT_TRUE(log.Contains("@ Native Error 6 : "));

  // Each case claims more than it holds. Offset 4000 points far outside a 34-byte record, the
  // string announces 9 characters but brings one, and the partial rectangles announce 2 x 16 = 32
  // bytes but bring 3.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"flag group past the end",
       [] {
         Bytes b = Le32(0);
         // The flag length says 255 in a record of 4 + 9 + 21 = 34 bytes.
         Append(&b, {255, 0xBF, 0, 0, 0, 0, 2, 0, 0});
         Append(&b, Bytes(21, 0));
         return b;
       }()},
      {"mask group past the end",
       [] {
         Bytes b = Le32(0);
         // Here the flags are sound and the mask length says 255, with only 26 bytes left behind
         // it.
         Append(&b, {1, 0xBF, 255, 0, 0, 0, 0, 0});
         Append(&b, Bytes(21, 0));
         return b;
       }()},
      {"offset past the end", Compose(4000, 0xBF, 0x1, RectF{}, F32(1))},
      {"string past the end", Compose(30, 0xBF, 0x4, RectF{}, {9, 0, 'a', 0})},
      {"partial rectangles past the end", Compose(30, 0xBF, 0x2, RectF{}, {2, 0, 1, 2, 3})},
      {"damaged bundle", Compose(30, 0xBF, 0x20, RectF{}, {0x02, 5, 0, 1})},
  };
  for (const Case& c : cases) {
    Probe object;
    ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
    Error::SetError(0);
    EXPECT_FALSE(Apply(object, c.bytes)) << c.name;
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA) << c.name;
    // Zero is the value of a new object, so no rotation was taken over, not even in the case whose
    // mask names one.
    EXPECT_EQ(object.GetRotation(), 0.0f) << c.name;
  }
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  // The bytes are intact, but a negative size is refused, and so is a null pointer with a
  // plausible size.
  EXPECT_FALSE(object.ApplyBinary(full.data(), 18, -1, 1.0f, 0, 0, 0));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  EXPECT_FALSE(object.ApplyBinary(nullptr, 18, 30, 1.0f, 0, 0, 0));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
}

// Another writer's longer flag or mask group must not make a note unreadable: the
// group is read whole and its first four bytes count.
TEST(ObjectRecord, LongerGroupsAreReadAndKeepTheirFirstFourBytes) {
  struct Case {
    const char* name;
    // The bytes beyond the fourth are nonzero, so a reader that mixed them into the value, or took
    // them for the next field, would fail the checks.
    Bytes flags;
    Bytes mask;
  } cases[] = {
      {"five flag bytes", {0xBB, 0, 0, 0, 0xFF}, {0x01, 0}},
      {"six mask bytes", {0xBB}, {0x01, 0, 0, 0, 0xFF, 0xFF}},
      {"both long", {0xBB, 0, 0, 0, 1, 2, 3, 4, 5}, {0x01, 0, 0, 0, 0x80}},
  };
  for (const Case& c : cases) {
    Bytes b;
    // The fixed part grows with the groups, and 21 covers rectangle, time stamp and resize option.
    // With five flag bytes and two mask bytes this is 4 + 1 + 5 + 1 + 2 + 21 = 34.
    const uint32_t offset = static_cast<uint32_t>(4 + 1 + c.flags.size() + 1 + c.mask.size() + 21);
    Append(&b, Le32(offset));
    b.push_back(static_cast<uint8_t>(c.flags.size()));
    Append(&b, c.flags);
    b.push_back(static_cast<uint8_t>(c.mask.size()));
    Append(&b, c.mask);
    for (float f : {10.0f, 20.0f, 30.0f, 40.0f}) Append(&b, F32(f));
    Append(&b, Le32(77));
    b.push_back(1);
    Append(&b, F32(12.5f));  // rotation, the only field the first four mask bytes name
    ASSERT_EQ(b.size(), offset + 4u) << c.name;

    Probe object;
    ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
    Error::SetError(0);
    ASSERT_TRUE(Apply(object, b)) << c.name;
    EXPECT_EQ(object.GetRotation(), 12.5f) << c.name;
    EXPECT_EQ(object.GetRect().right, 30.0f) << c.name;
    EXPECT_FALSE(object.IsMovable()) << c.name;  // 0xBB: all but the movable bit
    EXPECT_TRUE(object.IsVisible()) << c.name;

    // The frame is also read on its own to see where the reader stops: behind both groups in full,
    // at byte 13 in the first case, although only four bytes of a group count.
    ByteReader reader(b.data(), b.size());
    ObjectRecord::Frame frame;
    ASSERT_TRUE(ObjectRecord::ReadFrame(&reader, &frame)) << c.name;
    EXPECT_EQ(frame.flags, 0xBBu) << c.name;
    EXPECT_EQ(frame.mask, 0x01u) << c.name;
    EXPECT_EQ(reader.Position(), 4 + 1 + c.flags.size() + 1 + c.mask.size()) << c.name;
  }
}

TEST(ObjectRecord, FrameTakesGroupsOfUpToFourBytes) {
  unsigned char buffer[32];
  ByteWriter writer(buffer, sizeof buffer);
  ObjectRecord::Frame frame;
  frame.optionalOffset = 12;
  // Each byte differs, so a wrong byte order or a group cut short would show when the frame is
  // read back. The flags fit in 3 bytes and the mask needs all 4.
  frame.flags = 0x030201;
  frame.mask = 0x04030201;
  ASSERT_TRUE(ObjectRecord::WriteFrame(&writer, frame, 3, 4));
  ASSERT_EQ(writer.Position(), 4u + 1 + 3 + 1 + 4);
  // WriteFrame refuses a group of five bytes, although ReadFrame accepts longer groups made by
  // other writers.
  EXPECT_FALSE(ObjectRecord::WriteFrame(&writer, frame, 5, 1));
  ByteReader reader(buffer, writer.Position());
  ObjectRecord::Frame read;
  ASSERT_TRUE(ObjectRecord::ReadFrame(&reader, &read));
  EXPECT_EQ(read.optionalOffset, 12u);
  EXPECT_EQ(read.flags, 0x030201u);
  EXPECT_EQ(read.mask, 0x04030201u);
  // Seven bytes hold the offset, the flag length and only two of the three flag bytes. The failed
  // read goes into the frame filled before, which must keep its values.
  ByteReader cut(buffer, 7);
  EXPECT_FALSE(ObjectRecord::ReadFrame(&cut, &read));
  EXPECT_EQ(read.mask, 0x04030201u);  // untouched
}

}  // namespace

// A kind's record is split by its version: up to 6 the kind's frame comes first,
// from 7 on the common record does; the kind's own fields follow both.
TEST(ObjectRecord, KindRecordsAreSplitByVersion) {
  // The frame takes 9 bytes. Its offset of 17 is expected back unchanged in both layouts.
  const Bytes frame = {0x11, 0, 0, 0, 1, 0x05, 2, 0x03, 0x00};  // offset 17, flags 5, mask 3
  const Bytes common = {0xC0, 0xC1, 0xC2};
  const Bytes fields = {0xF0, 0xF1};
  // The four bytes are the size of the common record, low byte first. This layout has the size at
  // 0, the common record at 4, the frame at 7 and the fields at 16.
  Bytes commonFirst = {3, 0, 0, 0};
  commonFirst.insert(commonFirst.end(), common.begin(), common.end());
  commonFirst.insert(commonFirst.end(), frame.begin(), frame.end());
  commonFirst.insert(commonFirst.end(), fields.begin(), fields.end());
  // Here the frame fills bytes 0 to 8, the size follows at 9, the common record at 13 and the
  // fields again at 16. Both records are 18 bytes long.
  Bytes kindFirst = frame;
  kindFirst.insert(kindFirst.end(), {3, 0, 0, 0});
  kindFirst.insert(kindFirst.end(), common.begin(), common.end());
  kindFirst.insert(kindFirst.end(), fields.begin(), fields.end());
  struct Case {
    const char* name;
    const Bytes* record;
    unsigned int version;
    bool kindFirst;
    size_t commonAt;
    size_t fieldsAt;
  };
  // Versions 6 and 7 are the two sides of the switch. The value past INT32_MAX must count as
  // newer, so the version has to be compared unsigned.
  const Case cases[] = {
      {"version 7", &commonFirst, 7, false, 4, 16},
      {"version 25", &commonFirst, 25, false, 4, 16},
      {"version past INT32_MAX", &commonFirst, 0x80000000u, false, 4, 16},
      {"version 6", &kindFirst, 6, true, 13, 16},
      {"version 1", &kindFirst, 1, true, 13, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectRecord::KindParts parts;
    ASSERT_TRUE(ObjectRecord::SplitKindRecord(c.record->data(), c.record->size(), c.version, &parts));
    EXPECT_EQ(parts.kindFirst, c.kindFirst);
    EXPECT_EQ(parts.commonAt, c.commonAt);
    EXPECT_EQ(parts.commonSize, 3u);
    EXPECT_EQ(parts.fieldsAt, c.fieldsAt);
    EXPECT_EQ(parts.frame.optionalOffset, 17u);
    EXPECT_EQ(parts.frame.flags, 5u);
    EXPECT_EQ(parts.frame.mask, 3u);
    // Read by the other version's layout, the same bytes do not split.
    ObjectRecord::KindParts other;
    // Under version 7 the kind-first bytes start with a common size of 0x11 = 17, and 4 + 17
    // exceeds the 18 bytes. Under version 6 the common-first bytes give a flag length of 0xC0 =
    // 192, which does not fit either.
    EXPECT_FALSE(ObjectRecord::SplitKindRecord(c.record->data(), c.record->size(),
                                               c.kindFirst ? 7 : 6, &other));
    // Cut before the kind's fields begin: refused.
    for (size_t length = 0; length < c.fieldsAt; ++length) {
      EXPECT_FALSE(ObjectRecord::SplitKindRecord(c.record->data(), length, c.version, &other))
          << length;
    }
  }
  // A common size past the end of the record.
  Bytes past = commonFirst;
  // With the four size bytes, 14 takes the common record to byte 18, the end of the data, and
  // nothing is left for the kind's frame.
  past[0] = 14;
  ObjectRecord::KindParts parts;
  EXPECT_FALSE(ObjectRecord::SplitKindRecord(past.data(), past.size(), 25, &parts));
}
