// A container holding one object of every kind, written and read back through the
// records as a layer frames them: each object as u8 type, u16 count (the number of
// direct children for a container, else 1), u32 record size and the record, a
// container's frame followed directly by its children's frames.
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <memory>
#include <vector>

#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/ObjectContainer.h"
#include "content/ObjectFactory.h"
#include "content/ObjectImage.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"
#include "page_context_fixture.h"

using Zent::ByteReader;
using Zent::ByteWriter;
using Zent::ObjectBase;
using Zent::ObjectContainer;
using Zent::ObjectImage;
using Zent::ObjectList;
using Zent::ObjectStroke;
using Zent::ObjectTextBox;
using Zent::PointF;
using Zent::RectF;
using Zent::ReservedData;
using Zent::String;

namespace {

constexpr unsigned int kVersion = 23;

// The small tolerance absorbs float rounding in computed and scaled rectangles.
void ExpectRect(const RectF& r, float l, float t, float rt, float b) {
  EXPECT_NEAR(r.left, l, 1e-3f);
  EXPECT_NEAR(r.top, t, 1e-3f);
  EXPECT_NEAR(r.right, rt, 1e-3f);
  EXPECT_NEAR(r.bottom, b, 1e-3f);
}

// A page's context: the pen-name table the strokes keep their names in.
using content_test::PageContext;

// Writes the object's frame and then, by recursion, its children's, so a parent always comes
// before its children. An ASSERT here leaves only the current call; the bytes appended so far stay
// in out.
void AppendFrames(const ObjectBase* object, std::vector<unsigned char>* out) {
  const auto* container = dynamic_cast<const ObjectContainer*>(object);
  ObjectList* children = container ? container->GetObjectList() : nullptr;
  // An empty container writes 0, while an object that is no container writes 1, so only the type
  // tells a reader whether children follow.
  int count = children ? children->GetCount() : 1;
  int size = object->GetBinarySize();
  ASSERT_GT(size, 0);
  // Kept as an offset because resize may move the buffer. The header takes 1 + 2 + 4 = 7 bytes,
  // and the record starts right after them.
  size_t at = out->size();
  out->resize(at + 7 + static_cast<size_t>(size));
  ByteWriter head(out->data() + at, 7);
  head.PutU8(static_cast<uint8_t>(object->GetType()));
  head.PutU16(static_cast<uint16_t>(count));
  head.PutU32(static_cast<uint32_t>(size));
  ASSERT_GT(object->GetBinary(out->data() + at + 7), 0);
  if (children == nullptr) return;
  // The child list is refilled by the next call on the same container: take the
  // children out first.
  std::vector<ObjectBase*> listed;
  for (int i = 0; i < count; i++) listed.push_back(children->Get(i));
  for (ObjectBase* child : listed) AppendFrames(child, out);
}

std::vector<unsigned char> Frames(const ObjectBase* object) {
  std::vector<unsigned char> out;
  AppendFrames(object, &out);
  return out;
}

// Reads one frame (and a container's children) as a layer does; null when a record
// is refused.
std::unique_ptr<ObjectBase> ReadFrame(ByteReader* reader, unsigned char* base, unsigned int version,
                                      float scale) {
  uint8_t type = 0;
  uint16_t count = 0;
  uint32_t size = 0;
  if (!reader->GetU8(&type) || !reader->GetU16(&count) || !reader->GetU32(&size)) return nullptr;
  // Checked before the record is used, because ApplyBinary gets a bare pointer and the size as
  // stated in the frame.
  if (size > reader->Remaining()) return nullptr;
  // Position counts from the start of the reader's buffer, so base must be that same start at
  // every depth of the recursion.
  unsigned char* record = base + reader->Position();
  // Stepping over the record by its stated size puts the reader at the next frame, however much of
  // the record the object goes on to use.
  reader->Skip(size);
  std::unique_ptr<ObjectBase> object(Zent::ObjectFactory(type));
  if (!object) return nullptr;
  // Containers are read without the page's turn: their children carry it.
  if (!object->ApplyBinary(record, version, static_cast<int>(size), scale, 0, 800, 1200)) {
    return nullptr;
  }
  auto* container = dynamic_cast<ObjectContainer*>(object.get());
  // The count of 1 in a leaf's frame is ignored: no frames belong to it.
  if (container == nullptr) return object;
  for (int i = 0; i < count; i++) {
    std::unique_ptr<ObjectBase> child = ReadFrame(reader, base, version, scale);
    if (!child || !container->AppendObject(child.get())) return nullptr;
    // After a successful append the container holds the child, so the pointer is given up to avoid
    // a second delete. Before that, a refused child is still freed here.
    child.release();
  }
  return object;
}

// Takes the frames by value because ApplyBinary wants writable memory; the fixture's bytes stay as
// they were for later comparison.
std::unique_ptr<ObjectContainer> Read(std::vector<unsigned char> frames, unsigned int version,
                                      float scale) {
  ByteReader reader(frames.data(), frames.size());
  std::unique_ptr<ObjectBase> object = ReadFrame(&reader, frames.data(), version, scale);
  // Nothing may be left over: a wrong child count or record size would leave bytes behind or run
  // short.
  EXPECT_EQ(reader.Remaining(), 0u);
  auto* container = dynamic_cast<ObjectContainer*>(object.get());
  if (container == nullptr) return nullptr;
  // Released only after the cast has succeeded, so an object of another kind is still deleted.
  object.release();
  // Cleared so that a later IsChanged tells about what happened after the reading and not about
  // the appends made during it.
  container->ClearChangedFlag();
  return std::unique_ptr<ObjectContainer>(container);
}

// The children of a container by kind, in the order the fixture appends them.
struct Parts {
  // These pointers are borrowed from the container and end with it.
  ObjectStroke* stroke;
  ObjectImage* image;
  ObjectTextBox* box;
  ObjectContainer* nested;
  ObjectStroke* nestedStroke;
};

// With a wrong number of children, all pointers come back null, and the tests' check of
// nestedStroke stops them before they use the others.
Parts PartsOf(const ObjectContainer& container) {
  Parts p = {};
  ObjectList* list = container.GetObjectList();
  EXPECT_EQ(list->GetCount(), 4);
  if (list->GetCount() != 4) return p;
  p.stroke = dynamic_cast<ObjectStroke*>(list->Get(0));
  p.image = dynamic_cast<ObjectImage*>(list->Get(1));
  p.box = dynamic_cast<ObjectTextBox*>(list->Get(2));
  p.nested = dynamic_cast<ObjectContainer*>(list->Get(3));
  if (p.nested != nullptr && p.nested->GetObjectCount(true) == 1) {
    p.nestedStroke = dynamic_cast<ObjectStroke*>(p.nested->GetObjectList()->Get(0));
  }
  EXPECT_TRUE(p.stroke && p.image && p.box && p.nested && p.nestedStroke);
  return p;
}

// Builds a group of a stroke, an image, a text box and a nested group with a stroke of its own,
// and frames it once. The tests then read that same byte vector under different versions and
// scales.
class ContainerRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(marker.Construct(Zent::kStrokeMarkerPenName));
    ASSERT_TRUE(hello.Construct("Hello, group"));
    ASSERT_TRUE(group.Construct());

    PointF points[3] = {{10, 10}, {40, 30}, {60, 80}};
    // Sums of powers of two, which a float holds exactly, so these values can come back without
    // rounding.
    float pressures[3] = {0.25f, 0.5f, 0.75f};
    int times[3] = {100, 116, 133};
    float tilts[3] = {0.5f, 0.25f, 0.125f};
    float orientations[3] = {1.0f, 1.5f, 2.0f};
    auto* stroke = new ObjectStroke();
    ASSERT_TRUE(
        stroke->Construct(&marker, points, pressures, times, tilts, orientations, 3, false));
    ASSERT_TRUE(stroke->SetPenSize(4.0f));
    ASSERT_TRUE(stroke->SetColor(0xFF112233ul));

    auto* image = new ObjectImage();
    ASSERT_TRUE(image->Construct());
    ASSERT_TRUE(image->SetRect(RectF{100, 100, 200, 180}, false));
    ASSERT_TRUE(image->SetBorderType(ObjectImage::BORDER_TYPE_LINE_1));
    ASSERT_TRUE(image->SetLineBorderWidth(3.0f));
    ASSERT_TRUE(image->SetLineBorderColor(0xFF00FF00u));
    ASSERT_TRUE(image->SetHintTextFontSize(20.0f));
    ASSERT_TRUE(image->SetHintTextEnabled(true));

    auto* box = new ObjectTextBox();
    ASSERT_TRUE(box->Construct());
    ASSERT_TRUE(box->SetRect(RectF{0, 200, 150, 260}, false));
    ASSERT_TRUE(box->SetText(&hello));
    ASSERT_TRUE(box->SetLineBorderWidth(2.0f));
    ASSERT_TRUE(box->SetBackgroundColor(0x80FFFFFFul));

    PointF nestedPoints[2] = {{300, 300}, {340, 360}};
    auto* nestedStroke = new ObjectStroke();
    // The plain case beside the marker stroke: no pen name, tilts or orientations. Its two points
    // use the first two pressures and times.
    ASSERT_TRUE(nestedStroke->Construct(nullptr, nestedPoints, pressures, times, nullptr, nullptr,
                                        2, false));
    auto* nested = new ObjectContainer();
    ASSERT_TRUE(nested->Construct());
    ASSERT_TRUE(nested->AppendObject(nestedStroke));
    // The nested group turns ungrouping off and the outer one turns invisible-child resizing off.
    // With opposite settings, a flag that is lost or mixed up between the two levels shows.
    ASSERT_TRUE(nested->EnableUngrouping(false));

    ASSERT_TRUE(group.AppendObject(stroke));
    ASSERT_TRUE(group.AppendObject(image));
    ASSERT_TRUE(group.AppendObject(box));
    ASSERT_TRUE(group.AppendObject(nested));
    ASSERT_TRUE(group.SetInvisibleChildResizingEnabled(false));
    // Attached before it is framed, because the strokes' pen names live in the page's table.
    group.OnAttach(page.address());
    frames = Frames(&group);
  }

  void TearDown() override { group.OnDetach(); }

  // Declared before group, so it is destroyed after it: members go in reverse order.
  PageContext page;
  String marker;
  String hello;
  ObjectContainer group;
  std::vector<unsigned char> frames;
};

}  // namespace

TEST_F(ContainerRoundTrip, EveryFieldReadsBack) {
  std::unique_ptr<ObjectContainer> read = Read(frames, kVersion, 1.0f);
  ASSERT_NE(read, nullptr);
  // The copy is attached to the same page, so its pen names are looked up in the table that the
  // first tree used.
  read->OnAttach(page.address());
  // Written again, the tree gives the same bytes: every stored field came back.
  EXPECT_EQ(Frames(read.get()), frames);

  EXPECT_TRUE(read->IsUngroupable());
  EXPECT_FALSE(read->IsInvisibleChildResizingEnabled());
  // The union of the children: left 0 from the text box, top 10 from the first stroke, right 340
  // and bottom 360 from the nested stroke. The qualified call takes the base class's rectangle,
  // bypassing any override.
  ExpectRect(read->ObjectBase::GetRect(), 0, 10, 340, 360);
  Parts p = PartsOf(*read);
  ASSERT_NE(p.nestedStroke, nullptr);
  ASSERT_NE(p.stroke->GetPenName(), nullptr);
  EXPECT_EQ(p.stroke->GetPenName()->CompareTo(Zent::kStrokeMarkerPenName), 0);
  EXPECT_EQ(p.stroke->GetPointCount(), 3);
  ASSERT_NE(p.stroke->GetTilt(), nullptr);
  EXPECT_FLOAT_EQ(p.stroke->GetTilt()[2], 0.125f);
  EXPECT_EQ(p.stroke->GetColor(), 0xFF112233ul);
  EXPECT_EQ(p.image->GetBorderType(), ObjectImage::BORDER_TYPE_LINE_1);
  EXPECT_FLOAT_EQ(p.image->GetLineBorderWidth(), 3.0f);
  EXPECT_FLOAT_EQ(p.image->GetHintTextFontSize(), 20.0f);
  ASSERT_NE(p.box->GetText(), nullptr);
  EXPECT_EQ(p.box->GetText()->CompareTo(&hello), 0);
  EXPECT_FLOAT_EQ(p.box->GetLineBorderWidth(), 2.0f);
  EXPECT_FALSE(p.nested->IsUngroupable());
  EXPECT_TRUE(p.nested->IsInvisibleChildResizingEnabled());
  ExpectRect(p.nestedStroke->GetRect(), 300, 300, 340, 360);
  // The drawn rectangle takes the marker pen's margin of 4 + 4.
  ExpectRect(read->GetDrawnRect(), -8, 2, 348, 368);
  // Attaching, writing and asking for rectangles must not mark the tree as changed.
  EXPECT_FALSE(read->IsChanged());
  // Detached while the page still exists; the tree itself is destroyed at the end of the test.
  read->OnDetach();
}

TEST_F(ContainerRoundTrip, ReadAtTwiceTheScale) {
  std::unique_ptr<ObjectContainer> read = Read(frames, kVersion, 2.0f);
  ASSERT_NE(read, nullptr);
  read->OnAttach(page.address());
  Parts p = PartsOf(*read);
  ASSERT_NE(p.nestedStroke, nullptr);
  ExpectRect(p.stroke->GetRect(), 20, 20, 120, 160);
  // The second point is (40, 30), so its x doubles to 80: the points are scaled along with the
  // rectangle.
  EXPECT_FLOAT_EQ(p.stroke->GetPoint()[1].x, 80.0f);
  ExpectRect(p.image->GetRect(), 200, 200, 400, 360);
  // Widths and font sizes scale like positions: 3 becomes 6, the hint text's 20 becomes 40, and
  // the box's border goes from 2 to 4.
  EXPECT_FLOAT_EQ(p.image->GetLineBorderWidth(), 6.0f);
  EXPECT_FLOAT_EQ(p.image->GetHintTextFontSize(), 40.0f);
  ExpectRect(p.box->GetRect(), 0, 400, 300, 520);
  EXPECT_FLOAT_EQ(p.box->GetLineBorderWidth(), 4.0f);
  ExpectRect(p.nestedStroke->GetRect(), 600, 600, 680, 720);
  ExpectRect(p.nested->ObjectBase::GetRect(), 600, 600, 680, 720);
  // The group's stored rectangle is scaled with its record and again computed
  // from the scaled children as they are appended: the two agree.
  ExpectRect(read->ObjectBase::GetRect(), 0, 20, 680, 720);
  ExpectRect(read->GetRect(), 0, 20, 680, 720);
  EXPECT_FALSE(read->IsInvisibleChildResizingEnabled());
  read->OnDetach();
}

TEST_F(ContainerRoundTrip, ReadAtVersion13KeepsInvisibleChildResizingOn) {
  std::unique_ptr<ObjectContainer> read = Read(frames, 13, 1.0f);
  ASSERT_NE(read, nullptr);
  read->OnAttach(page.address());
  EXPECT_TRUE(read->IsUngroupable());
  // The bytes were written with this flag off, but at version 13 the reader does not take it from
  // the record and the default stays. The ungrouping flag, in contrast, is still read.
  EXPECT_TRUE(read->IsInvisibleChildResizingEnabled());
  Parts p = PartsOf(*read);
  ASSERT_NE(p.nestedStroke, nullptr);
  EXPECT_FALSE(p.nested->IsUngroupable());
  // Nothing else of the four kinds depends on the versions between 13 and the
  // writer's.
  ExpectRect(p.stroke->GetRect(), 10, 10, 60, 80);
  ExpectRect(p.image->GetRect(), 100, 100, 200, 180);
  ExpectRect(p.box->GetRect(), 0, 200, 150, 260);
  EXPECT_EQ(p.box->GetText()->CompareTo(&hello), 0);
  read->SetInvisibleChildResizingEnabled(false);
  // With the one differing flag set by hand, the bytes match again, so the version used for
  // reading has no effect on how the tree is written.
  EXPECT_EQ(Frames(read.get()), frames);
  read->OnDetach();
}
