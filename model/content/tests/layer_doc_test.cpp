// Layers: the object list with its template subset and selection, attaching, the
// moves, and the layer record written and read back byte for byte.
#include <gtest/gtest.h>
#include <stdio.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "LayerDocImpl.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"
#include "content/HistoryManager.h"
#include "content/LayerDoc.h"
#include "content/LayerInstanceManager.h"
#include "content/ObjectBase.h"
#include "content/ObjectContainer.h"
#include "content/ObjectImage.h"
#include "content/ObjectInstanceManager.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/ReservedData.h"
#include "failing_alloc.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Zent::Error;
using Zent::File;
using Zent::LayerDoc;
using Zent::LayerDocImpl;
using Zent::ObjectBase;
using Zent::ObjectContainer;
using Zent::ObjectImage;
using Zent::ObjectInstanceManager;
using Zent::ObjectStroke;
using Zent::ObjectTextBox;
using Zent::PointF;
using Zent::RectF;
using Zent::String;

// Low byte first, as the layer record stores its integers: 0x11223344 becomes 44 33 22 11.
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
void Append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

// Serves as the reference for the file contents: the object's own record, taken in the two steps
// of asking for the size and filling a buffer of it. Checks are EXPECT since a function that
// returns a value cannot use ASSERT.
Bytes RecordOf(const ObjectBase* object) {
  int size = object->GetBinarySize();
  EXPECT_GT(size, 0);
  // Guards the cast: a size of -1 would turn into a huge size_t.
  Bytes bytes(static_cast<size_t>(size > 0 ? size : 0));
  EXPECT_GE(object->GetBinary(bytes.data()), 1);
  return bytes;
}

// One object frame: type, count, size and the record.
Bytes Frame(uint8_t type, uint16_t count, const Bytes& record, bool withCount = true) {
  // A frame with a 3-byte record takes 1 + 2 + 4 + 3 = 10 bytes, and 8 without the count, which
  // files of version 6 do not have; count is then ignored. For a plain object the count is 1, for
  // a container it is the number of child frames behind it.
  Bytes b = {type};
  if (withCount) Append(&b, Le16(count));
  Append(&b, Le32(static_cast<uint32_t>(record.size())));
  Append(&b, record);
  return b;
}

// The 16-byte head of a layer record starting at file position start, without
// optional fields.
Bytes Head(uint32_t start, uint8_t flags, int32_t id) {
  // The first value is the length up to the end of the optional fields, 16 when there are none.
  // The second is the file position where they begin, so a record at position 5 says 21.
  Bytes b = Le32(16);
  Append(&b, Le32(start + 16));
  // Two groups, each a length byte and that many bytes: first the flags, where 0x02 is the layer
  // flag, then the mask that names the optional fields.
  Append(&b, {1, flags, 1, 0});
  Append(&b, Le32(static_cast<uint32_t>(id)));
  return b;
}

ObjectStroke* NewStroke(float x, float y) {
  ObjectStroke* stroke = new ObjectStroke();
  PointF points[3] = {{x, y}, {x + 10, y + 5}, {x + 20, y + 30}};
  float pressures[3] = {0.5f, 0.75f, 1.0f};
  int times[3] = {1, 2, 3};
  EXPECT_TRUE(stroke->Construct(nullptr, points, pressures, times, nullptr, nullptr, 3, false));
  return stroke;
}

ObjectTextBox* NewTextBox() {
  ObjectTextBox* box = new ObjectTextBox();
  EXPECT_TRUE(box->Construct());
  String text;
  EXPECT_TRUE(text.Construct("layer text"));
  EXPECT_TRUE(box->SetText(&text));
  EXPECT_TRUE(box->SetRect(RectF{5, 6, 105, 66}, false));
  return box;
}

ObjectImage* NewImage() {
  ObjectImage* image = new ObjectImage();
  EXPECT_TRUE(image->Construct());
  EXPECT_TRUE(image->SetRect(RectF{1, 2, 31, 42}, false));
  EXPECT_TRUE(image->SetImageBorderWidth(1, 2, 3, 4));
  return image;
}

// Gives each test a directory of its own and moves layers through real files in it, so Save and
// Load meet real file positions and file ends.
class LayerTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return dir_.Sub(name); }

  // Saves the layer into a new file after prefix bytes of padding; the file.
  Bytes SaveBytes(LayerDoc* layer, size_t prefix = 0) {
    std::string path = Path("save.bin");
    {
      File file;
      EXPECT_TRUE(file.Construct(path.c_str(), "wb"));
      Bytes pad(prefix, 0xAB);
      if (prefix) {
        EXPECT_EQ(file.Write(pad.data(), 1, prefix), prefix);
      }
      EXPECT_TRUE(layer->Save(&file));
      EXPECT_TRUE(file.Close());
    }
    std::string text = zent_test::ReadFile(path);
    return Bytes(text.begin() + static_cast<long>(prefix), text.end());
  }

  // Loads bytes into layer; *position gets the file position after the load.
  bool LoadBytes(LayerDoc* layer, const Bytes& bytes, unsigned version = 25,
                 long* position = nullptr) {
    // Loads with rotation 0, so the objects come back as they were written; the version decides
    // which frame layout the reader expects.
    std::string path = dir_.WriteFile("load.bin", std::string(bytes.begin(), bytes.end()));
    File file;
    EXPECT_TRUE(file.Construct(path.c_str(), "rb"));
    bool ok = layer->Load(&file, version, 1.0f, 0, 1000, 1000);
    if (position) *position = file.Tell();
    return ok;
  }

  zent_test::TempDir dir_;
};

// 16 bytes of head and a count of 0. The second save starts at position 5, and the one difference
// is the field position, 21 in place of 16.
TEST_F(LayerTest, NewLayerRecordIsTwentyBytes) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  Bytes expected = Head(0, 0x02, 0);
  Append(&expected, Le32(0));
  EXPECT_EQ(SaveBytes(&layer), expected);
  // The optional-field position is absolute in the file.
  Bytes shifted = Head(5, 0x02, 0);
  Append(&shifted, Le32(0));
  EXPECT_EQ(SaveBytes(&layer, 5), shifted);
}

// Mask bits: 0x01 transparency, 0x02 background colour, 0x04 name. A field at its default is left
// out, so transparency 128 and a name give 0x05 with 1 + 2 + 2 bytes of fields and a length of 21.
TEST_F(LayerTest, OptionalFieldsFollowTheMask) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(3));
  LayerDocImpl* impl = layer.GetLayerDocImpl();
  impl->transparency = 128;
  impl->name = new String();
  ASSERT_TRUE(impl->name->Construct("A"));
  impl->layerFlag = false;
  Bytes expected = Le32(21);
  Append(&expected, Le32(16));
  Append(&expected, {1, 0x00, 1, 0x05});
  Append(&expected, Le32(3));
  // Transparency 0x80, then the name as a 16-bit length of 1 and one UTF-16 unit.
  Append(&expected, {0x80, 0x01, 0x00, 0x41, 0x00});
  Append(&expected, Le32(0));
  Bytes saved = SaveBytes(&layer);
  EXPECT_EQ(saved, expected);

  // Read back, and the background colour too.
  LayerDoc read;
  ASSERT_TRUE(read.Construct(0));
  ASSERT_TRUE(LoadBytes(&read, saved));
  EXPECT_EQ(read.GetId(), 3);
  EXPECT_EQ(read.GetLayerDocImpl()->transparency, 128);
  EXPECT_FALSE(read.GetLayerDocImpl()->layerFlag);
  ASSERT_NE(read.GetLayerDocImpl()->name, nullptr);
  EXPECT_EQ(read.GetLayerDocImpl()->name->GetLength(), 1);
  EXPECT_EQ(SaveBytes(&read), expected);

  impl->backgroundColor = 0x11223344;
  Bytes colour = SaveBytes(&layer);
  // Byte 11 is the mask: 4 + 4 bytes of head values, the flag group of 2 and the mask group's
  // length come first. The colour lies between transparency at 16 and the name at 21.
  EXPECT_EQ(colour[11], 0x07);
  EXPECT_EQ(Bytes(colour.begin() + 17, colour.begin() + 21), Le32(0x11223344));
  LayerDoc again;
  ASSERT_TRUE(again.Construct(0));
  ASSERT_TRUE(LoadBytes(&again, colour));
  EXPECT_EQ(again.GetLayerDocImpl()->backgroundColor, 0x11223344u);
}

// The expected file is built from the objects' own records, so this test pins the framing and the
// order and leaves the record contents to the objects.
TEST_F(LayerTest, EveryPlainKindIsWrittenAndReadBackEqual) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  ObjectBase* objects[3] = {NewStroke(10, 20), NewTextBox(), NewImage()};
  for (ObjectBase* object : objects) ASSERT_TRUE(layer.AppendObject(object));
  Bytes expected = Head(0, 0x02, 0);
  Append(&expected, Le32(3));
  for (ObjectBase* object : objects) Append(&expected, Frame(uint8_t(object->GetType()), 1, RecordOf(object)));
  Bytes saved = SaveBytes(&layer);
  EXPECT_EQ(saved, expected);
  // The layer's own flag; the objects keep theirs.
  EXPECT_FALSE(layer.GetLayerDocImpl()->changed);

  LayerDoc read;
  ASSERT_TRUE(read.Construct(0));
  long position = 0;
  ASSERT_TRUE(LoadBytes(&read, saved, 25, &position));
  // The load must stop right behind the last frame, neither short of it nor past it.
  EXPECT_EQ(position, static_cast<long>(saved.size()));
  ASSERT_EQ(read.GetObjectCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read.GetObject(i)->GetType(), objects[i]->GetType());
    EXPECT_EQ(RecordOf(read.GetObject(i)), RecordOf(objects[i])) << i;
  }
  EXPECT_FALSE(read.IsChanged());
  EXPECT_EQ(SaveBytes(&read), saved);
}

// Inserting at 1 into [a] appends c, and b at 1 then gives [a, b, c]. Index 4 is past the count of
// 3, so d is refused and stays the caller's to delete.
TEST_F(LayerTest, InsertBoundsAndMoves) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  ObjectStroke* a = NewStroke(0, 0);
  ObjectStroke* b = NewStroke(1, 1);
  ObjectStroke* c = NewStroke(2, 2);
  ASSERT_TRUE(layer.AppendObject(a));
  ASSERT_TRUE(layer.InsertObject(c, 1));  // index = count appends
  ASSERT_TRUE(layer.InsertObject(b, 1));
  EXPECT_EQ(layer.GetObject(0), a);
  EXPECT_EQ(layer.GetObject(1), b);
  EXPECT_EQ(layer.GetObject(2), c);
  ObjectStroke* d = NewStroke(3, 3);
  EXPECT_FALSE(layer.InsertObject(d, 4));
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_RANGE);
  delete d;

  // step goes in as the wish and comes out as the distance moved. b at index 1 of three can rise
  // by 1 out of 5, and from index 2 fall by 2 out of 7.
  int step = 5;
  ASSERT_TRUE(layer.GetLayerDocImpl()->MoveObjectIndex(b, &step, false));
  EXPECT_EQ(step, 1);
  EXPECT_EQ(layer.GetObject(2), b);
  step = -7;
  ASSERT_TRUE(layer.GetLayerDocImpl()->MoveObjectIndex(b, &step, false));
  EXPECT_EQ(step, -2);
  EXPECT_EQ(layer.GetObject(0), b);
}


// A layer record with id 0 and no optional fields holding count frames.
Bytes LayerWith(int32_t count, const Bytes& frames) {
  // count is signed and written as given, so a test can claim more frames than follow or a
  // negative number.
  Bytes b = Head(0, 0x02, 0);
  Append(&b, Le32(static_cast<uint32_t>(count)));
  Append(&b, frames);
  return b;
}

Bytes StrokeRecord() {
  ObjectStroke* stroke = NewStroke(7, 8);
  Bytes record = RecordOf(stroke);
  delete stroke;
  return record;
}

struct SkipCase {
  const char* name;
  unsigned version;
  Bytes frames;  // before one stroke frame
  // Outer frames in frames, the stroke behind them not included. Nested frames do not count, since
  // the layer's count covers its own level.
  int frameCount;
};

// Frames the reader does not keep: each case is followed by one stroke, which
// must be read (from version 7 on), with the file left at the end of the record.
std::vector<SkipCase> SkipCases() {
  Bytes stroke = StrokeRecord();
  Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<SkipCase> cases;
  // The count of 1 must not make the reader take the next frame for a child, or the stroke behind
  // would be lost.
  cases.push_back({"type 0 is consumed and dropped", 25, Frame(0, 1, junk), 1});
  cases.push_back({"type 7 with count 0 is skipped by its size", 25, Frame(7, 0, junk), 1});
  {
    // Count 2 tells the reader to step over two more frames. The nested stroke's own count of 1
    // adds no further level, otherwise the trailing stroke would be swallowed.
    Bytes nested = Frame(9, 2, junk);
    Append(&nested, Frame(1, 1, stroke));
    Append(&nested, Frame(8, 0, {0xFF}));
    cases.push_back({"type 9 skips its nested frames", 25, nested, 1});
  }
  {
    // Type 5: its record, a u32 count of container records, each a size, its bytes
    // and as many child frames as the type-5 frame's count.
    Bytes five = Frame(5, 1, junk);
    // Two container records, each 3 bytes long and followed by one child frame, as the count of 1
    // in the type-5 frame says.
    Append(&five, Le32(2));
    for (int i = 0; i < 2; ++i) {
      Append(&five, Le32(3));
      Append(&five, {0xC0, 0xC1, 0xC2});
      Append(&five, Frame(1, 1, stroke));
    }
    cases.push_back({"type 5 holds container records", 25, five, 1});
  }
  {
    // In version 6 the type-5 frame has no count, so the number of children, 2 here, stands behind
    // the container record instead.
    Bytes five = Frame(5, 0, junk, false);
    Append(&five, Le32(1));
    Append(&five, Le32(2));
    Append(&five, {0xC0, 0xC1});
    Append(&five, Le32(2));  // children of the container record
    Append(&five, Frame(1, 0, stroke, false));
    Append(&five, Frame(6, 0, junk, false));
    cases.push_back({"type 5 in version 6 counts children with a u32", 6, five, 1});
  }
  // Three bytes are no valid stroke record. The object refuses them, and the load goes on, as the
  // frame's size already tells where the next one begins.
  cases.push_back({"a record the object refuses is dropped", 25, Frame(1, 1, {0, 1, 2}), 1});
  {
    // A group whose own record is refused goes with the children read behind it.
    Bytes group = Frame(4, 1, {0, 1, 2});
    Append(&group, Frame(1, 1, stroke));
    cases.push_back({"a refused container is dropped with its children", 25, group, 1});
  }
  return cases;
}

// The stroke behind the skipped frames is the probe: it is read correctly just when the reader
// found the exact end of what it dropped. At version 6, where the stroke is dropped too, the file
// position is the probe.
TEST_F(LayerTest, FramesOfUnknownTypesAreSkipped) {
  Bytes stroke = StrokeRecord();
  for (const SkipCase& c : SkipCases()) {
    SCOPED_TRACE(c.name);
    Bytes frames = c.frames;
    Append(&frames, Frame(1, 1, stroke, c.version > 6));
    Bytes bytes = LayerWith(c.frameCount + 1, frames);
    LayerDoc layer;
    ASSERT_TRUE(layer.Construct(0));
    long position = 0;
    ASSERT_TRUE(LoadBytes(&layer, bytes, c.version, &position));
    EXPECT_EQ(position, static_cast<long>(bytes.size()));
    // A stroke of today's layout is no stroke of version 6: it is dropped there.
    ASSERT_EQ(layer.GetObjectCount(), c.version > 6 ? 1 : 0);
    if (c.version <= 6) continue;
    EXPECT_EQ(layer.GetObject(0)->GetType(), ObjectBase::TYPE_STROKE);
    EXPECT_EQ(RecordOf(layer.GetObject(0)), stroke);
    EXPECT_FALSE(layer.IsChanged());
  }
}

// Without a count a frame of three bytes is 1 + 4 + 3 = 8 bytes long, and three of them are
// stepped over by size.
TEST_F(LayerTest, VersionSixFramesHaveNoCounts) {
  Bytes junk = {1, 2, 3};
  Bytes frames = Frame(0, 0, junk, false);
  Append(&frames, Frame(7, 0, junk, false));
  Append(&frames, Frame(0, 0, junk, false));
  Bytes bytes = LayerWith(3, frames);
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  long position = 0;
  ASSERT_TRUE(LoadBytes(&layer, bytes, 6, &position));
  EXPECT_EQ(position, static_cast<long>(bytes.size()));
  // The same bytes read as a newer page file are damaged.
  LayerDoc newer;
  ASSERT_TRUE(newer.Construct(0));
  // Read with counts, the first frame 00 03 00 00 00 01 02 03 becomes type 0, count 3 and size
  // 0x02010000, about 33 million bytes, which is far past the end.
  EXPECT_FALSE(LoadBytes(&newer, bytes, 7));
}

// The layer the damage tests start from: every optional field and each plain kind.
void FillRichLayer(LayerDoc* layer) {
  // Four objects at the top and eight in all: a stroke, a text box, an image, and an outer group
  // with an image and an inner group of a text box and a stroke.
  LayerDocImpl* impl = layer->GetLayerDocImpl();
  impl->transparency = 9;
  impl->backgroundColor = 0x01020304;
  impl->name = new String();
  EXPECT_TRUE(impl->name->Construct("Ab"));
  EXPECT_TRUE(layer->AppendObject(NewStroke(1, 2)));
  EXPECT_TRUE(layer->AppendObject(NewTextBox()));
  EXPECT_TRUE(layer->AppendObject(NewImage()));
  ObjectContainer* outer = new ObjectContainer();
  EXPECT_TRUE(outer->Construct());
  ObjectContainer* inner = new ObjectContainer();
  EXPECT_TRUE(inner->Construct());
  EXPECT_TRUE(inner->AppendObject(NewTextBox()));
  EXPECT_TRUE(inner->AppendObject(NewStroke(40, 40)));
  EXPECT_TRUE(outer->AppendObject(NewImage()));
  EXPECT_TRUE(outer->AppendObject(inner));
  EXPECT_TRUE(layer->AppendObject(outer));
}

// Cuts the record after each length from 0 to one byte short of the whole, so the end of the file
// falls before or inside every field in turn. A failed load must leave the layer as it was: id 1,
// the null name and transparency 255 have to survive.
TEST_F(LayerTest, RecordsCutShortFailAndChangeNothing) {
  LayerDoc source;
  ASSERT_TRUE(source.Construct(4));
  FillRichLayer(&source);
  Bytes whole = SaveBytes(&source);
  // The source's objects stay registered throughout, so this is the number to return to; one more
  // after a failed load would be an object built and then forgotten.
  int registered = ObjectInstanceManager::Count();
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    LayerDoc layer;
    ASSERT_TRUE(layer.Construct(1));
    Error::SetError(0);
    EXPECT_FALSE(LoadBytes(&layer, Bytes(whole.begin(), whole.begin() + static_cast<long>(length))));
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
    EXPECT_EQ(layer.GetObjectCount(), 0);
    EXPECT_EQ(layer.GetId(), 1);
    EXPECT_EQ(layer.GetLayerDocImpl()->name, nullptr);
    EXPECT_EQ(layer.GetLayerDocImpl()->transparency, 255);
    EXPECT_EQ(ObjectInstanceManager::Count(), registered);
  }
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(1));
  ASSERT_TRUE(LoadBytes(&layer, whole));
  EXPECT_EQ(layer.GetObjectCount(), 4);
  EXPECT_EQ(SaveBytes(&layer), whole);
}

// Another writer's longer flag and mask groups are read whole; their first four
// bytes carry the value and the rest is passed over.
TEST_F(LayerTest, LongerGroupsKeepTheirFirstFourBytes) {
  Bytes stroke = StrokeRecord();
  struct Case {
    const char* name;
    Bytes flags;
    Bytes mask;
    bool layerFlag;
  };
  const Case cases[] = {
      {"four bytes each", {0x02, 0, 0, 0}, {0x05, 0, 0, 0}, true},
      {"six flag bytes, five mask bytes", {0x02, 0, 0, 0, 0xFF, 0xFF}, {0x05, 0, 0, 0, 0xFF}, true},
      {"the layer flag clear, 255 bytes each", Bytes(255, 0), [] {
         // The bytes past the fourth are all ones, so taking them for mask bits would ask for
         // fields that are not in the record.
         Bytes b(255, 0xFF);
         b[0] = 0x05;
         b[1] = b[2] = b[3] = 0;
         return b;
       }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Length and field position are 0, and the load still has to succeed: the reader finds the
    // fields by walking the groups in order, whose sizes differ per case.
    Bytes b = Le32(0);
    Append(&b, Le32(0));
    b.push_back(static_cast<uint8_t>(c.flags.size()));
    Append(&b, c.flags);
    b.push_back(static_cast<uint8_t>(c.mask.size()));
    Append(&b, c.mask);
    Append(&b, Le32(9));                     // id
    Append(&b, {0x40, 0x01, 0x00, 0x42, 0x00});  // transparency 64, name "B"
    Append(&b, Le32(1));
    Append(&b, Frame(1, 1, stroke));
    LayerDoc layer;
    ASSERT_TRUE(layer.Construct(0));
    ASSERT_TRUE(LoadBytes(&layer, b));
    LayerDocImpl* impl = layer.GetLayerDocImpl();
    EXPECT_EQ(layer.GetId(), 9);
    EXPECT_EQ(impl->layerFlag, c.layerFlag);
    EXPECT_EQ(impl->transparency, 64);
    // Mask 0x05 lacks 0x02, so no colour is in the record and the default stays.
    EXPECT_EQ(impl->backgroundColor, LayerDoc::kDefaultBackgroundColor);
    ASSERT_NE(impl->name, nullptr);
    EXPECT_EQ(impl->name->GetLength(), 1);
    EXPECT_EQ(impl->name->GetPointer()[0], u'B');
    ASSERT_EQ(layer.GetObjectCount(), 1);
    EXPECT_EQ(RecordOf(layer.GetObject(0)), stroke);
  }
}

// Each record has one thing wrong. All must fail with the same code and leave the layer at id 2
// without objects, also where a good frame was read before the bad one.
TEST_F(LayerTest, HostileFieldsAreRefused) {
  Bytes stroke = StrokeRecord();
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // A large positive size, two that are negative as signed 32-bit values, and one that is a single
  // byte too long for the stroke behind it.
  for (uint32_t size : {0x7FFFFFF0u, 0x80000000u, 0xFFFFFFFFu, uint32_t(stroke.size() + 1)}) {
    Bytes frame = {1};
    Append(&frame, Le16(1));
    Append(&frame, Le32(size));
    Append(&frame, stroke);
    cases.push_back({"object size past the end", LayerWith(1, frame)});
  }
  {
    Bytes frame = {7};
    Append(&frame, Le16(0));
    // Claims 1000 bytes where 3 follow: skipping by a seek alone would not notice the end of the
    // file.
    Append(&frame, Le32(1000));
    Append(&frame, {1, 2, 3});
    cases.push_back({"skipped size past the end", LayerWith(1, frame)});
  }
  cases.push_back({"negative object count", LayerWith(-1, {})});
  // One frame is there for a claimed two billion. The first stroke is read and then dropped when
  // the second frame is missing.
  cases.push_back({"object count past the frames", LayerWith(0x7FFFFFFF, Frame(1, 1, stroke))});
  {
    Bytes b = LayerWith(0, {});
    // Byte 8 is the length of the flag group and byte 10 that of the mask group.
    b[8] = 255;
    cases.push_back({"flag count past the end", b});
  }
  {
    Bytes b = LayerWith(0, {});
    b[10] = 255;
    cases.push_back({"mask count past the end", b});
  }
  {
    Bytes b = Le32(16);
    Append(&b, Le32(16));
    Append(&b, {1, 2, 1, 0x04});
    Append(&b, Le32(0));
    Append(&b, Le16(1025));
    // All 2050 bytes of the 1025 units are present, so it is the limit that refuses the name and
    // not the end of the file.
    Append(&b, Bytes(2050, 0x41));
    Append(&b, Le32(0));
    cases.push_back({"name longer than 1024 units", b});
  }
  {
    // 65 levels of unknown frames that each hold the next.
    Bytes nested;
    // Levels 0 to 63 announce one child and the last announces none, which makes 65 frames inside
    // one another.
    for (int i = 0; i < 65; ++i) Append(&nested, Frame(7, i < 64 ? 1 : 0, {0}));
    cases.push_back({"unknown frames nested 65 deep", LayerWith(1, nested)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerDoc layer;
    ASSERT_TRUE(layer.Construct(2));
    Error::SetError(0);
    EXPECT_FALSE(LoadBytes(&layer, c.bytes));
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
    EXPECT_EQ(layer.GetObjectCount(), 0);
    EXPECT_EQ(layer.GetId(), 2);
  }
  // 64 levels still read.
  Bytes nested;
  for (int i = 0; i < 64; ++i) Append(&nested, Frame(7, i < 63 ? 1 : 0, {0}));
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(2));
  EXPECT_TRUE(LoadBytes(&layer, LayerWith(1, nested)));
}


// Walks one layer through its lists. The template subset and the selection hold pointers to
// objects the layer owns, so whatever takes an object out of the layer has to take it out of both.
TEST_F(LayerTest, TemplateSubsetAndSelectionFollowTheObjects) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  LayerDocImpl* impl = layer.GetLayerDocImpl();
  ObjectStroke* plain = NewStroke(0, 0);
  ObjectStroke* pattern = new ObjectStroke();
  // Constructed with true, the stroke counts as a template object; NewStroke's do not.
  ASSERT_TRUE(pattern->Construct(true));
  ASSERT_TRUE(layer.AppendObject(plain));
  ASSERT_TRUE(layer.AppendObject(pattern));
  EXPECT_TRUE(layer.IsChanged());
  EXPECT_EQ(impl->templateObjects.GetCount(), 1);
  EXPECT_EQ(impl->templateObjects.Get(0), pattern);

  ASSERT_TRUE(layer.SelectObject(pattern));
  EXPECT_EQ(impl->selection.GetCount(), 1);
  ObjectStroke outsider;
  ASSERT_TRUE(outsider.Construct());
  EXPECT_FALSE(layer.SelectObject(&outsider));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  // The failed call also empties the selection that held pattern.
  EXPECT_EQ(impl->selection.GetCount(), 0);
  ASSERT_TRUE(layer.SelectObject(pattern));
  EXPECT_TRUE(layer.SelectObject(nullptr));
  EXPECT_EQ(impl->selection.GetCount(), 0);
  ASSERT_TRUE(layer.SelectObject(pattern));

  // An object that is not in the layer is no failure.
  EXPECT_TRUE(layer.RemoveObject(&outsider));
  EXPECT_FALSE(layer.RemoveObject(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  layer.ClearChangedFlag();
  ASSERT_TRUE(layer.RemoveObject(pattern));
  EXPECT_TRUE(layer.IsChanged());
  // Removal lets go of the layer's reference, and with no other holder the object is freed; the
  // pointer serves as a key from here on.
  EXPECT_FALSE(ObjectInstanceManager::IsExist(pattern));
  EXPECT_EQ(impl->selection.GetCount(), 0);
  EXPECT_EQ(impl->templateObjects.GetCount(), 0);
  EXPECT_EQ(layer.GetObjectCount(), 1);

  EXPECT_EQ(layer.GetObject(1), nullptr);
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_RANGE);
  EXPECT_EQ(layer.GetObject(-1), nullptr);

  // Detaching hands the object back without deleting it, and it leaves every
  // list, the template objects too.
  ASSERT_TRUE(impl->DetachObject(plain));
  EXPECT_EQ(layer.GetObjectCount(), 0);
  // Detached and not freed: whoever detaches it must hand it to a layer again or remove it through
  // the registry.
  ASSERT_TRUE(ObjectInstanceManager::IsExist(plain));
  ObjectStroke* loose = new ObjectStroke();
  ASSERT_TRUE(loose->Construct(true));
  ASSERT_TRUE(layer.AppendObject(loose));
  ASSERT_TRUE(layer.SelectObject(loose));
  ASSERT_TRUE(impl->DetachObject(loose));
  EXPECT_EQ(impl->templateObjects.GetCount(), 0);
  EXPECT_EQ(impl->selection.GetCount(), 0);
  EXPECT_TRUE(ObjectInstanceManager::Remove(loose));
  ASSERT_TRUE(layer.AppendObject(plain));
  ASSERT_TRUE(layer.RemoveAllObject());
  EXPECT_EQ(layer.GetObjectCount(), 0);
  EXPECT_FALSE(ObjectInstanceManager::IsExist(plain));
  EXPECT_TRUE(layer.RemoveAllObject());
}

// Before Construct the state is checked ahead of the arguments: a null object and a null file give
// E_INVALID_STATE, and the same null file gives E_INVALID_DATA once the layer is constructed.
TEST_F(LayerTest, UnconstructedLayerRefusesWithEight) {
  LayerDoc layer;
  Error::SetError(0);
  EXPECT_EQ(layer.GetId(), -1);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  Error::SetError(0);
  EXPECT_FALSE(layer.AppendObject(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  EXPECT_EQ(layer.GetObjectList(), nullptr);
  EXPECT_FALSE(layer.Save(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  layer.ClearChangedFlag();
  layer.OnAttach(nullptr);
  ASSERT_TRUE(layer.Construct(5));
  EXPECT_FALSE(layer.Construct(6));
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  EXPECT_EQ(layer.GetId(), 5);
  EXPECT_EQ(layer.GetHistoryId(), 0);
  EXPECT_FALSE(layer.Save(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  EXPECT_FALSE(layer.Load(nullptr, 25, 1.0f, 0, 1, 1));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
}

// The layer stamps its id into a copy of the context and leaves the caller's at -1. early is
// appended before the attach and late after it, the two ways for an object to get hold of the
// context.
TEST_F(LayerTest, ObjectsShareTheLayersContextCopy) {
  Zent::ReservedData context;
  context.noteWidth = 800;
  String directory;
  ASSERT_TRUE(directory.Construct("/tmp/nowhere"));
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(7));
  ObjectStroke* early = NewStroke(0, 0);
  ASSERT_TRUE(layer.AppendObject(early));
  EXPECT_EQ(early->GetAttachedHandle(), nullptr);
  layer.OnAttach(&context);
  Zent::ReservedData* copy = layer.GetAttachedHandle();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &context);
  EXPECT_EQ(copy->layerId, 7);
  EXPECT_EQ(copy->layerHistoryId, 0);
  EXPECT_EQ(context.layerId, -1);
  ASSERT_NE(early->GetAttachedHandle(), nullptr);
  EXPECT_EQ(early->GetAttachedHandle()->layerId, 7);
  EXPECT_EQ(early->GetAttachedHandle()->noteWidth, 800);
  ObjectStroke* late = NewStroke(1, 1);
  ASSERT_TRUE(layer.AppendObject(late));
  ASSERT_NE(late->GetAttachedHandle(), nullptr);
  EXPECT_EQ(late->GetAttachedHandle()->layerId, 7);

  // The same copy must be updated in place, since copy was fetched before the call and is read
  // after it.
  layer.ChangeInternalDirectory(&directory, nullptr);
  ASSERT_NE(copy->internalDirectory, nullptr);
  EXPECT_EQ(copy->internalDirectory->CompareTo(&directory), 0);
  ASSERT_NE(late->GetAttachedHandle()->internalDirectory, nullptr);
  EXPECT_EQ(late->GetAttachedHandle()->internalDirectory->CompareTo(&directory), 0);

  layer.OnDetach();
  EXPECT_EQ(layer.GetAttachedHandle(), nullptr);
  EXPECT_EQ(early->GetAttachedHandle(), nullptr);
  EXPECT_EQ(late->GetAttachedHandle(), nullptr);
  layer.OnAttach(&context);
  EXPECT_NE(late->GetAttachedHandle(), nullptr);
  layer.OnAttach(nullptr);
  EXPECT_EQ(layer.GetAttachedHandle(), nullptr);
}

// Runs once without and once with OnClose before the destructor; the stroke has to be gone in
// both.
TEST_F(LayerTest, DestructionLetsGoOfTheObjects) {
  for (bool closing : {false, true}) {
    SCOPED_TRACE(closing);
    Zent::ReservedData context;
    ObjectStroke* stroke = NewStroke(0, 0);
    {
      LayerDoc layer;
      ASSERT_TRUE(layer.Construct(0));
      layer.OnAttach(&context);
      ASSERT_TRUE(layer.AppendObject(stroke));
      if (closing) layer.OnClose();
    }
    // Uses the pointer as a key only; by now it points to freed memory.
    EXPECT_FALSE(ObjectInstanceManager::IsExist(stroke));
  }
}

// The history manager keeps no command, so a removed object has nobody waiting to bring it back
// and is freed at once. The list runs [a], [b, a], [b, a, c] before the removals.
TEST_F(LayerTest, ChangesWithAnUndoInterfaceAreRecorded) {
  Zent::HistoryManager history;
  ASSERT_TRUE(history.Construct());
  Zent::ReservedData context;
  context.historyManager = &history;
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  layer.OnAttach(&context);
  ObjectStroke* a = NewStroke(0, 0);
  ObjectStroke* b = NewStroke(1, 1);
  ObjectStroke* c = NewStroke(2, 2);
  EXPECT_TRUE(layer.AppendObject(a));
  EXPECT_TRUE(layer.InsertObject(b, 0));
  EXPECT_TRUE(layer.InsertObject(c, 2));
  EXPECT_EQ(layer.GetObject(0), b);
  EXPECT_EQ(layer.GetObject(2), c);
  EXPECT_TRUE(layer.RemoveObject(b));
  EXPECT_FALSE(ObjectInstanceManager::IsExist(b));
  EXPECT_TRUE(layer.RemoveAllObject());
  EXPECT_EQ(layer.GetObjectCount(), 0);
  EXPECT_FALSE(ObjectInstanceManager::IsExist(a));
  EXPECT_FALSE(ObjectInstanceManager::IsExist(c));
  EXPECT_EQ(ObjectInstanceManager::DeleteReservedCount(), 0);
}

TEST_F(LayerTest, TextOnlyLayers) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  EXPECT_FALSE(layer.IsTextOnly());
  ASSERT_TRUE(layer.AppendObject(NewTextBox()));
  EXPECT_TRUE(layer.IsTextOnly());
  ASSERT_TRUE(layer.AppendObject(NewStroke(0, 0)));
  EXPECT_FALSE(layer.IsTextOnly());
}

// With the last argument true, a step counts visible objects and comes back as places moved.
TEST_F(LayerTest, MovesPastInvisibleObjects) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  LayerDocImpl* impl = layer.GetLayerDocImpl();
  ObjectStroke* s[5];
  for (int i = 0; i < 5; ++i) {
    s[i] = NewStroke(float(i), 0);
    ASSERT_TRUE(layer.AppendObject(s[i]));
  }
  ASSERT_TRUE(s[1]->SetVisibility(false));
  ASSERT_TRUE(s[2]->SetVisibility(false));
  // Up one visible place from the bottom: past two invisible objects to above s[3].
  int step = 1;
  // The order [0, 1, 2, 3, 4] becomes [1, 2, 3, 0, 4]: one visible object passed, three places
  // moved.
  ASSERT_TRUE(impl->MoveObjectIndex(s[0], &step, true));
  EXPECT_EQ(step, 3);
  EXPECT_EQ(layer.GetObject(3), s[0]);
  // Down again by one: s[3] is visible, so one place.
  step = -1;
  ASSERT_TRUE(impl->MoveObjectIndex(s[0], &step, true));
  EXPECT_EQ(step, -1);
  EXPECT_EQ(layer.GetObject(2), s[0]);
  // A step past the end stops at the end.
  step = 9;
  // From index 2 two objects remain above, so 9 is cut to 2.
  ASSERT_TRUE(impl->MoveObjectIndex(s[0], &step, true));
  EXPECT_EQ(step, 2);
  EXPECT_EQ(layer.GetObject(4), s[0]);

  step = 0;
  // A step of 0 succeeds before the object is looked at, so even null is accepted.
  EXPECT_TRUE(impl->MoveObjectIndex(nullptr, &step, false));
  step = 1;
  EXPECT_FALSE(impl->MoveObjectIndex(nullptr, &step, false));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  ObjectStroke outsider;
  ASSERT_TRUE(outsider.Construct());
  EXPECT_FALSE(impl->MoveObjectIndex(&outsider, &step, false));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}


ObjectContainer* NewContainer() {
  ObjectContainer* container = new ObjectContainer();
  EXPECT_TRUE(container->Construct());
  return container;
}

// The layer counts one object although three frames follow: the group's count of 2 claims the next
// two.
TEST_F(LayerTest, ContainersAreFollowedByTheirChildren) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  ObjectContainer* pair = NewContainer();
  ObjectStroke* first = NewStroke(0, 0);
  ObjectStroke* second = NewStroke(50, 50);
  ASSERT_TRUE(pair->AppendObject(first));
  ASSERT_TRUE(pair->AppendObject(second));
  ASSERT_TRUE(layer.AppendObject(pair));
  Bytes expected = Head(0, 0x02, 0);
  Append(&expected, Le32(1));
  Append(&expected, Frame(4, 2, RecordOf(pair)));
  Append(&expected, Frame(1, 1, RecordOf(first)));
  Append(&expected, Frame(1, 1, RecordOf(second)));
  Bytes saved = SaveBytes(&layer);
  EXPECT_EQ(saved, expected);

  LayerDoc read;
  ASSERT_TRUE(read.Construct(0));
  ASSERT_TRUE(LoadBytes(&read, saved));
  ASSERT_EQ(read.GetObjectCount(), 1);
  ASSERT_EQ(read.GetObject(0)->GetType(), ObjectBase::TYPE_CONTAINER);
  auto* group = static_cast<ObjectContainer*>(read.GetObject(0));
  EXPECT_EQ(RecordOf(group), RecordOf(pair));
  ASSERT_EQ(group->GetObjectCount(true), 2);
  EXPECT_EQ(RecordOf(group->GetObjectList()->Get(0)), RecordOf(first));
  EXPECT_EQ(RecordOf(group->GetObjectList()->Get(1)), RecordOf(second));
  EXPECT_FALSE(read.IsChanged());
  EXPECT_EQ(SaveBytes(&read), saved);
}

TEST_F(LayerTest, NestedContainersOfEveryKindReadBackEqual) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  FillRichLayer(&layer);
  Bytes saved = SaveBytes(&layer);
  LayerDoc read;
  ASSERT_TRUE(read.Construct(0));
  ASSERT_TRUE(LoadBytes(&read, saved));
  ASSERT_EQ(read.GetObjectCount(), layer.GetObjectCount());
  // Walks both trees side by side.
  std::vector<std::pair<ObjectBase*, ObjectBase*>> pending;
  for (int i = 0; i < layer.GetObjectCount(); ++i) pending.emplace_back(layer.GetObject(i), read.GetObject(i));
  int compared = 0;
  while (!pending.empty()) {
    auto [want, got] = pending.back();
    pending.pop_back();
    ASSERT_EQ(got->GetType(), want->GetType());
    EXPECT_EQ(RecordOf(got), RecordOf(want));
    ++compared;
    if (want->GetType() != ObjectBase::TYPE_CONTAINER) continue;
    auto* w = static_cast<ObjectContainer*>(want);
    auto* g = static_cast<ObjectContainer*>(got);
    std::vector<ObjectBase*> wl, gl;
    for (int i = 0; i < w->GetObjectList()->GetCount(); ++i) wl.push_back(w->GetObjectList()->Get(i));
    for (int i = 0; i < g->GetObjectList()->GetCount(); ++i) gl.push_back(g->GetObjectList()->Get(i));
    ASSERT_EQ(gl.size(), wl.size());
    for (size_t i = 0; i < wl.size(); ++i) pending.emplace_back(wl[i], gl[i]);
  }
  // Proves that the walk reached the bottom: four top objects, two in the outer group and two in
  // the inner.
  EXPECT_EQ(compared, 8);
  EXPECT_TRUE(read.IsTextOnly() == false);
}

TEST_F(LayerTest, OlderContainersCountTheirChildrenAfterTheRecord) {
  // A version-6 container record: the kind part first, then the common record.
  ObjectContainer* empty = NewContainer();
  Bytes modern = RecordOf(empty);
  delete empty;
  ASSERT_GT(modern.size(), 12u);
  // The last 8 bytes of today's container record are the kind part; moving them to the front gives
  // the older layout.
  Bytes old(modern.end() - 8, modern.end());
  Append(&old, Bytes(modern.begin(), modern.end() - 8));
  Bytes frames = Frame(4, 0, old, false);
  // Two children behind the record, types 0 and 7, both dropped. The type 0 frame after them is
  // the layer's second object and is dropped as well, so one object is left of a count of 2.
  Append(&frames, Le32(2));
  Append(&frames, Frame(0, 0, {1, 2}, false));
  Append(&frames, Frame(7, 0, {3}, false));
  Append(&frames, Frame(0, 0, {4}, false));
  Bytes bytes = LayerWith(2, frames);
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  long position = 0;
  ASSERT_TRUE(LoadBytes(&layer, bytes, 6, &position));
  EXPECT_EQ(position, static_cast<long>(bytes.size()));
  ASSERT_EQ(layer.GetObjectCount(), 1);
  EXPECT_EQ(layer.GetObject(0)->GetType(), ObjectBase::TYPE_CONTAINER);
}

// 64 levels are read and 65 refused, for containers that are built as well as for those stepped
// over.
TEST_F(LayerTest, ContainerNestingIsBounded) {
  ObjectContainer* empty = NewContainer();
  Bytes record = RecordOf(empty);
  delete empty;
  for (int levels : {64, 65}) {
    SCOPED_TRACE(levels);
    Bytes nested;
    for (int i = 0; i < levels; ++i) Append(&nested, Frame(4, i + 1 < levels ? 1 : 0, record));
    LayerDoc layer;
    ASSERT_TRUE(layer.Construct(0));
    Error::SetError(0);
    bool ok = LoadBytes(&layer, LayerWith(1, nested));
    EXPECT_EQ(ok, levels <= LayerDoc::kMaxContainerDepth);
    EXPECT_EQ(layer.GetObjectCount(), ok ? 1 : 0);
    if (!ok) {
      EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
    }
    // The same depth inside a frame that is skipped: one level is the frame.
    Bytes skipped = Frame(7, 1, {0});
    // Replaces the outermost container by the type 7 frame: 7 header bytes and its record are cut
    // off, so the total depth stays the same.
    Append(&skipped, Bytes(nested.begin() + static_cast<long>(7 + record.size()), nested.end()));
    LayerDoc other;
    ASSERT_TRUE(other.Construct(0));
    EXPECT_EQ(LoadBytes(&other, LayerWith(1, skipped)), levels <= LayerDoc::kMaxContainerDepth);
  }
}

// The write side has to keep the reader's limit, or a save would report success for a record that
// cannot be loaded. The stroke in the innermost group is no level of its own.
TEST_F(LayerTest, GroupsTooDeepToReadBackAreNotWritten) {
  for (int levels : {64, 65}) {
    SCOPED_TRACE(levels);
    LayerDoc layer;
    ASSERT_TRUE(layer.Construct(0));
    ObjectContainer* outer = NewContainer();
    ObjectContainer* inner = outer;
    for (int i = 1; i < levels; ++i) {
      ObjectContainer* next = NewContainer();
      ASSERT_TRUE(inner->AppendObject(next));
      inner = next;
    }
    ASSERT_TRUE(inner->AppendObject(NewStroke(0, 0)));
    ASSERT_TRUE(layer.AppendObject(outer));
    std::string path = Path("deep.bin");
    File file;
    ASSERT_TRUE(file.Construct(path.c_str(), "w+b"));
    Error::SetError(0);
    bool saved = layer.Save(&file);
    EXPECT_EQ(saved, levels <= LayerDoc::kMaxContainerDepth);
    if (!saved) {
      EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
      // A failed save must leave the mark, so that the layer still counts as unsaved.
      EXPECT_TRUE(layer.GetLayerDocImpl()->changed);
      continue;
    }
    ASSERT_EQ(file.Seek(0, SEEK_SET), 0);
    LayerDoc read;
    ASSERT_TRUE(read.Construct(0));
    EXPECT_TRUE(read.Load(&file, 25, 1.0f, 0, 100, 100));
    EXPECT_EQ(read.GetObjectCount(), 1);
  }
}

TEST_F(LayerTest, GroupingAndUngrouping) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  LayerDocImpl* impl = layer.GetLayerDocImpl();
  ObjectStroke* s[4];
  for (int i = 0; i < 4; ++i) {
    s[i] = NewStroke(float(10 * i), 0);
    ASSERT_TRUE(layer.AppendObject(s[i]));
  }
  Zent::ObjectList list;
  ASSERT_TRUE(list.Construct());
  ASSERT_TRUE(list.Add(s[2]));
  ASSERT_TRUE(list.Add(s[1]));
  layer.ClearChangedFlag();
  // The list and the indices run in parallel, here from the top down: s[2] at 2 and s[1] at 1. The
  // group takes the lower place and holds its members in layer order, not in list order.
  ObjectContainer* group = impl->GroupObject(&list, {2, 1});
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(layer.IsChanged());
  ASSERT_EQ(layer.GetObjectCount(), 3);
  EXPECT_EQ(layer.GetObject(0), s[0]);
  EXPECT_EQ(layer.GetObject(1), group);
  EXPECT_EQ(layer.GetObject(2), s[3]);
  ASSERT_EQ(group->GetObjectCount(true), 2);
  EXPECT_EQ(group->GetObjectList()->Get(0), s[1]);
  EXPECT_EQ(group->GetObjectList()->Get(1), s[2]);

  // An object that is not where the indices say: nothing changes.
  Zent::ObjectList wrong;
  ASSERT_TRUE(wrong.Construct());
  ASSERT_TRUE(wrong.Add(s[3]));
  // Index 0 holds s[0] and not s[3], so the call is refused and the layer keeps its three objects.
  EXPECT_EQ(impl->GroupObject(&wrong, {0}), nullptr);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_EQ(layer.GetObjectCount(), 3);

  // The members return to the group's place in order, and the group is freed without them: [s0,
  // group, s3] becomes the four strokes again.
  ASSERT_TRUE(impl->UngroupObject(group));
  EXPECT_FALSE(ObjectInstanceManager::IsExist(group));
  ASSERT_EQ(layer.GetObjectCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(layer.GetObject(i), s[i]);
  EXPECT_TRUE(ObjectInstanceManager::IsExist(s[1]));
  EXPECT_TRUE(ObjectInstanceManager::IsExist(s[2]));
  EXPECT_EQ(ObjectInstanceManager::DeleteReservedCount(), 0);
  ObjectContainer outsider;
  ASSERT_TRUE(outsider.Construct());
  EXPECT_FALSE(impl->UngroupObject(&outsider));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

// A container counts by its contents: empty or with text alone it keeps the layer text only, one
// image inside ends it. Unlike the empty layer, a layer with an empty container answers true.
TEST_F(LayerTest, TextOnlyLooksIntoContainers) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  ASSERT_TRUE(layer.AppendObject(NewContainer()));
  EXPECT_TRUE(layer.IsTextOnly());
  ObjectContainer* texts = NewContainer();
  ASSERT_TRUE(texts->AppendObject(NewTextBox()));
  ASSERT_TRUE(layer.AppendObject(texts));
  EXPECT_TRUE(layer.IsTextOnly());
  ObjectContainer* mixed = NewContainer();
  ASSERT_TRUE(mixed->AppendObject(NewImage()));
  ASSERT_TRUE(layer.AppendObject(mixed));
  EXPECT_FALSE(layer.IsTextOnly());
}

// The bind gives the heap layer a count of 1, so the single release frees it, and its destructor
// lets go of the stroke. The test must not delete the layer itself.
TEST_F(LayerTest, TheLayerRegistryFreesAReleasedLayerWithItsObjects) {
  LayerDoc* layer = new LayerDoc();
  ASSERT_TRUE(layer->Construct(0));
  ObjectStroke* stroke = NewStroke(0, 0);
  ASSERT_TRUE(layer->AppendObject(stroke));
  Zent::LayerInstanceManager::Bind(layer);
  ASSERT_TRUE(Zent::LayerInstanceManager::Release(layer));
  EXPECT_FALSE(Zent::LayerInstanceManager::IsExist(layer));
  EXPECT_FALSE(ObjectInstanceManager::IsExist(stroke));
}

// A head whose mask names optional fields that follow (or are missing).
Bytes MaskedHead(uint8_t mask) {
  // The length stays 16 even when fields follow, since the reader goes by the mask. A lone mask
  // bit with nothing behind it puts the end of the file right at that field.
  Bytes b = Le32(16);
  Append(&b, Le32(16));
  Append(&b, {1, 2, 1, mask});
  Append(&b, Le32(0));
  return b;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& part : parts) Append(&b, part);
  return b;
}

// Each case ends or breaks the record at one point, and the message tells which read failed there.
// The number in brackets is the value read, or 0 when nothing came: a size of 0x80000000 shows as
// -2147483648.
TEST_F(LayerTest, LoadFailuresSayWhatCouldNotBeRead) {
  Bytes head = Head(0, 0x02, 0);
  auto cut = [&head](size_t length) { return Bytes(head.begin(), head.begin() + static_cast<long>(length)); };
  Bytes flagsPastEnd = head;
  flagsPastEnd[8] = 255;
  Bytes masksPastEnd = head;
  masksPastEnd[10] = 255;
  struct Case {
    Bytes bytes;
    unsigned version;
    const char* message;
  };
  const Case cases[] = {
      {{}, 25, "Load - Failed to read the sizeOfLayer."},
      {cut(4), 25, "Load - Failed to read the offsetOfFlexibleArea."},
      {cut(8), 25, "Load - Failed to read the offset of flexible."},
      {flagsPastEnd, 25, "Load - Failed to read the offset of flexible."},
      {cut(10), 25, "Load - Failed to read the fieldCheckFlagSize."},
      {masksPastEnd, 25, "Load - Failed to read the fieldCheckFlag."},
      {cut(11), 25, "Load - Failed to read the fieldCheckFlag."},
      {cut(12), 25, "Load - Failed to read the layerId."},
      {MaskedHead(0x01), 25, "Load - Failed to read the transparency."},
      {Joined({MaskedHead(0x02), {1, 2}}), 25, "Load - Failed to read the bgColor."},
      {Joined({MaskedHead(0x04), {1}}), 25, "Load - Failed to read the length of name."},
      {Joined({MaskedHead(0x04), Le16(2), {0x41, 0}}), 25, "Load - Failed to read the buffer of name."},
      {head, 25, "Load - Failed to read the objectCount[0]."},
      {LayerWith(-2, {}), 25, "Load - Failed to read the objectCount[-2]."},
      {LayerWith(1, {}), 25, "Load - Failed to read the type of object."},
      {LayerWith(1, {1}), 25, "Load - Failed to read the objectCount[0]."},
      {LayerWith(1, {1, 1, 0}), 25, "__ReadDefaultObject - Failed to read the objectSize[0]."},
      {LayerWith(1, Joined({{1, 1, 0}, Le32(0x80000000u)})), 25,
       "__ReadDefaultObject - Failed to read the objectSize[-2147483648]."},
      {LayerWith(1, Joined({{1, 1, 0}, Le32(10), {1, 2, 3}})), 25,
       "__ReadDefaultObject - Failed to read the buffer of object."},
      {LayerWith(1, Frame(4, 0, {0}, false)), 6,
       "__ReadObjectContainer - Failed to read the objectCount[0]."},
      {LayerWith(1, Joined({Frame(4, 0, {0}, false), Le32(0xFFFFFFFFu)})), 6,
       "__ReadObjectContainer - Failed to read the objectCount[-1]."},
      {LayerWith(1, Frame(4, 1, {0})), 25,
       "__ReadObjectContainer - Failed to read the type of objectc."},
      {LayerWith(1, Joined({Frame(4, 1, {0}), {1}})), 25,
       "__ReadObjectContainer - Failed to read the objectCount[0]."},
      {LayerWith(1, {7, 0, 0}), 25, "__SkipDefaultObject - Failed to read the objectSize[0]."},
      {LayerWith(1, Frame(7, 1, {0})), 25, "__SkipDefaultObject - Failed to read the type of objectc."},
      {LayerWith(1, Joined({Frame(7, 1, {0}), {1}})), 25,
       "__SkipDefaultObject - Failed to read the objectCount[0]."},
      {LayerWith(1, Frame(5, 0, {0})), 25, "__SkipDefaultObject - Failed to read the containerCount[0]."},
      {LayerWith(1, Joined({Frame(5, 0, {0}), Le32(0xFFFFFFFFu)})), 25,
       "__SkipDefaultObject - Failed to read the containerCount[-1]."},
      {LayerWith(1, Joined({Frame(5, 0, {0}), Le32(1)})), 25,
       "__SkipObjectContainer - Failed to read the objectSize[0]."},
      {LayerWith(1, Joined({Frame(5, 0, {0}, false), Le32(1), Le32(1), {0}})), 6,
       "__SkipObjectContainer - Failed to read the objectCount[0]."},
      {LayerWith(1, Joined({Frame(5, 1, {0}), Le32(1), Le32(1), {0}})), 25,
       "__SkipObjectContainer - Failed to read the type of objectc."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LayerDoc layer;
    ASSERT_TRUE(layer.Construct(0));
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_FALSE(LoadBytes(&layer, c.bytes, c.version));
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
    EXPECT_TRUE(log.Has(c.message, "Model_LayerDoc"));
  }
}

// Two tags matter here: what the layer refuses itself is logged under Model_LayerDoc, what it
// passes on under Model_LayerDocImpl.
TEST_F(LayerTest, RefusalsAreLoggedWithTheirOwnTexts) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  LayerDocImpl* impl = layer.GetLayerDocImpl();
  ObjectStroke* stroke = NewStroke(0, 0);
  ASSERT_TRUE(layer.AppendObject(stroke));
  ObjectStroke outsider;
  ASSERT_TRUE(outsider.Construct());
  Zent::ObjectList empty;
  ASSERT_TRUE(empty.Construct());
  zent_test::LogCapture log;

  EXPECT_FALSE(layer.Construct(1));
  EXPECT_TRUE(log.Has("Construct -  This is already initialized", "Model_LayerDoc"));
  // A null object is the implementation's to refuse, in its own words.
  EXPECT_FALSE(layer.AppendObject(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("AppendObject - object is NULL", "Model_LayerDocImpl"));
  EXPECT_FALSE(layer.InsertObject(nullptr, 0));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("InsertObject - object is NULL", "Model_LayerDocImpl"));
  // The layer's own wording would end in a full stop; finding it would mean the null was caught
  // one level too early.
  for (const zent_test::LogLine& line : log.Lines()) {
    EXPECT_NE(line.text, "AppendObject - object is NULL.");
    EXPECT_NE(line.text, "InsertObject - object is NULL.");
  }
  EXPECT_EQ(layer.GetObjectCount(), 1);

  // Refused for its index, so the layer does not take over an object that lives on the stack.
  EXPECT_FALSE(layer.InsertObject(&outsider, 2));
  EXPECT_TRUE(log.Has("InsertObject() - The Index(2) is out of range!", "Model_LayerDoc"));
  EXPECT_EQ(layer.GetObject(1), nullptr);
  EXPECT_TRUE(log.Has("GetObject() - The Index(1) is out of range!", "Model_LayerDoc"));
  EXPECT_FALSE(layer.RemoveObject(nullptr));
  EXPECT_TRUE(log.Has("RemoveObject - object is NULL.", "Model_LayerDoc"));
  EXPECT_FALSE(layer.SelectObject(&outsider));
  EXPECT_TRUE(log.Contains("SelectObject1 - ( M->currentLayer->GetObjectIndex("));
  EXPECT_FALSE(layer.Save(nullptr));
  EXPECT_TRUE(log.Has("Save - file is NULL.", "Model_LayerDoc"));
  EXPECT_FALSE(layer.Load(nullptr, 25, 1.0f, 0, 1, 1));
  EXPECT_TRUE(log.Has("Load - file is NULL.", "Model_LayerDoc"));

  EXPECT_FALSE(impl->AppendObjectList(nullptr));
  EXPECT_TRUE(log.Has("AppendObjectList - list is NULL", "Model_LayerDocImpl"));
  EXPECT_FALSE(impl->AppendObjectList(&empty));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("AppendObjectList - list is empty", "Model_LayerDocImpl"));
  EXPECT_FALSE(impl->RemoveObject(nullptr));
  EXPECT_TRUE(log.Has("LayerDocImpl::RemoveObject - object is NULL", "Model_LayerDocImpl"));
  EXPECT_FALSE(impl->DetachObject(nullptr));
  EXPECT_TRUE(log.Has("DetachObject - object is NULL", "Model_LayerDocImpl"));
  int step = 1;
  EXPECT_FALSE(impl->MoveObjectIndex(nullptr, &step, false));
  EXPECT_TRUE(log.Has("MoveObjectIndex - object is NULL", "Model_LayerDocImpl"));
  EXPECT_FALSE(impl->MoveObjectIndex(&outsider, &step, false));
  EXPECT_TRUE(log.Has("MoveObjectIndex - The object is not existed in this layer", "Model_LayerDocImpl"));
}

// A quarter turn is given to the load: the loose stroke and the one in the group come back at 90,
// the group itself at 0.
TEST_F(LayerTest, ObjectsTurnWithThePageButAGroupsOwnRecordDoesNot) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  ObjectContainer* group = NewContainer();
  ASSERT_TRUE(group->AppendObject(NewStroke(100, 200)));
  ASSERT_TRUE(layer.AppendObject(group));
  ASSERT_TRUE(layer.AppendObject(NewStroke(300, 400)));
  Bytes saved = SaveBytes(&layer);

  std::string path = dir_.WriteFile("turn.bin", std::string(saved.begin(), saved.end()));
  File file;
  ASSERT_TRUE(file.Construct(path.c_str(), "rb"));
  LayerDoc read;
  ASSERT_TRUE(read.Construct(0));
  ASSERT_TRUE(read.Load(&file, 25, 1.0f, 90, 1000, 1000));
  ASSERT_EQ(read.GetObjectCount(), 2);
  auto* readGroup = static_cast<ObjectContainer*>(read.GetObject(0));
  ASSERT_EQ(readGroup->GetType(), ObjectBase::TYPE_CONTAINER);
  // The children carry the page's turn; the group takes its place from them.
  EXPECT_FLOAT_EQ(readGroup->GetRotation(), 0.0f);
  ASSERT_EQ(readGroup->GetObjectCount(true), 1);
  EXPECT_FLOAT_EQ(readGroup->GetObjectList()->Get(0)->GetRotation(), 90.0f);
  EXPECT_FLOAT_EQ(read.GetObject(1)->GetRotation(), 90.0f);
}

// Sweeps the point of failure: run n lets n allocations succeed and fails the rest, until the load
// goes through. Somewhere on the way the name itself is hit, and that run must log its own text
// with no native error line from the layer.
TEST_F(LayerTest, ANameThatCannotBeKeptEndsTheLoadWithoutAFurtherCode) {
  Bytes bytes = Joined({MaskedHead(0x04), Le16(1), {0x41, 0}, Le32(0)});
  std::string path = dir_.WriteFile("named.bin", std::string(bytes.begin(), bytes.end()));
  bool sawName = false;
  bool loaded = false;
  for (int successes = 0; successes < 20 && !loaded; ++successes) {
    SCOPED_TRACE(successes);
    LayerDoc layer;
    ASSERT_TRUE(layer.Construct(0));
    File file;
    ASSERT_TRUE(file.Construct(path.c_str(), "rb"));
    zent_test::LogCapture log;
    {
      zent_test::FailingAllocations failing(successes);
      loaded = layer.Load(&file, 25, 1.0f, 0, 100, 100);
    }
    if (loaded) break;
    // Whatever allocation failed, no half-built name may stay.
    EXPECT_EQ(layer.GetLayerDocImpl()->name, nullptr);
    if (!log.Has("Load - M->layerName->Construct(buf,1) - Failed", "Model_LayerDoc")) continue;
    sawName = true;
    for (const zent_test::LogLine& line : log.Lines()) {
      EXPECT_FALSE(line.tag == "Model_LayerDoc" && line.text.rfind("@ Native Error", 0) == 0)
          << line.text;
    }
  }
  EXPECT_TRUE(sawName);
  EXPECT_TRUE(loaded);
}

// Runs the save with 0, 1, 2 and so on allocations granted, up to the first success. A save that
// cannot write the whole record must say so; one that reports success must have written the same
// bytes as with memory to spare.
TEST_F(LayerTest, ASaveShortOfMemoryFailsRatherThanLoseAGroupsMembers) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  FillRichLayer(&layer);
  Bytes whole = SaveBytes(&layer);
  std::string path = Path("short.bin");
  bool saved = false;
  int failures = 0;
  for (int successes = 0; successes < 200 && !saved; ++successes) {
    SCOPED_TRACE(successes);
    {
      File file;
      // Opened anew per run with "wb", which empties what a failed run left behind.
      ASSERT_TRUE(file.Construct(path.c_str(), "wb"));
      zent_test::LogCapture quiet;
      zent_test::FailingAllocations failing(successes);
      saved = layer.Save(&file);
    }
    if (!saved) {
      ++failures;
      continue;
    }
    // Whatever the save reports as done is the whole record.
    std::string text = zent_test::ReadFile(path);
    EXPECT_EQ(Bytes(text.begin(), text.end()), whole);
  }
  EXPECT_TRUE(saved);
  EXPECT_GT(failures, 0);
}

// Checks that a failure comes before the first change: group, members and layer list are as they
// were, and a second try with memory succeeds.
TEST_F(LayerTest, UngroupingWithoutTheGroupsListKeepsTheGroup) {
  LayerDoc layer;
  ASSERT_TRUE(layer.Construct(0));
  ObjectContainer* group = NewContainer();
  ObjectStroke* first = NewStroke(0, 0);
  ObjectStroke* second = NewStroke(40, 40);
  ASSERT_TRUE(group->AppendObject(first));
  ASSERT_TRUE(group->AppendObject(second));
  ASSERT_TRUE(layer.AppendObject(group));
  bool ungrouped;
  {
    // The group's list is the first thing the ungrouping needs.
    zent_test::LogCapture quiet;
    // 0 fails the first non-throwing allocation and all after it while the object lives.
    zent_test::FailingAllocations failing(0);
    ungrouped = layer.GetLayerDocImpl()->UngroupObject(group);
  }
  EXPECT_FALSE(ungrouped);
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_MEMORY);
  ASSERT_TRUE(ObjectInstanceManager::IsExist(group));
  EXPECT_EQ(layer.GetObjectCount(), 1);
  EXPECT_EQ(layer.GetObject(0), group);
  EXPECT_EQ(group->GetObjectCount(true), 2);
  EXPECT_TRUE(ObjectInstanceManager::IsExist(first));
  EXPECT_TRUE(ObjectInstanceManager::IsExist(second));
  // With memory the same group dissolves.
  ASSERT_TRUE(layer.GetLayerDocImpl()->UngroupObject(group));
  EXPECT_EQ(layer.GetObjectCount(), 2);
}

}  // namespace
