/*
 * Exercises a group object that holds other page objects as children and passes geometry,
 * attachment and copying on to them. Helpers build children on the heap, AppendObject hands them
 * over, and the checks then read the group's computed and stored rectangles and its child list.
 * The container finds its children by handle through a registry shared by the whole process, so
 * the tests check lifetimes by looking handles up there. Later tests turn a group into a byte
 * record, read older layouts and damaged records, and run the undo appliers directly. A child must
 * be constructed, registered and detached before it is appended, and the error code has to be
 * cleared where a fresh failure must be told from an earlier one.
 */
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ObjectContainerImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/HistoryManager.h"
#include "content/ObjectContainer.h"
#include "content/ObjectFactory.h"
#include "content/ObjectImage.h"
#include "content/ObjectInstanceManager.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"
#include "failing_alloc.h"
#include "page_context_fixture.h"

using Zent::Error;
using Zent::ObjectBase;
using Zent::ObjectContainer;
using Zent::ObjectImage;
using Zent::ObjectInstanceManager;
using Zent::ObjectList;
using Zent::ObjectStroke;
using Zent::ObjectTextBox;
using Zent::PointF;
using Zent::RectF;
using Zent::ReservedData;
using Zent::String;

namespace {

// Allows a small difference because scaled and rotated coordinates carry rounding. Tests that turn
// a whole group pass a wider tolerance of 0.01.
void ExpectRect(const RectF& r, float l, float t, float rt, float b, float tolerance = 1e-3f) {
  EXPECT_NEAR(r.left, l, tolerance);
  EXPECT_NEAR(r.top, t, tolerance);
  EXPECT_NEAR(r.right, rt, tolerance);
  EXPECT_NEAR(r.bottom, b, tolerance);
}

// A heap stroke over the two corners of rect; the container that takes it owns it.
ObjectStroke* NewStroke(RectF rect) {
  ObjectStroke* stroke = new ObjectStroke();
  PointF points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  float pressures[2] = {0.5f, 0.5f};
  int times[2] = {1, 2};
  // The last number is the count of samples, which must match the three arrays. EXPECT is used
  // because gtest's ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(stroke->Construct(nullptr, points, pressures, times, nullptr, nullptr, 2, false));
  return stroke;
}

// A heap image whose rectangle is rect.
ObjectImage* NewImage(RectF rect) {
  ObjectImage* image = new ObjectImage();
  EXPECT_TRUE(image->Construct());
  // An image takes its rectangle directly, whereas the stroke above gets its rectangle from its
  // two sample points.
  EXPECT_TRUE(image->SetRect(rect, false));
  return image;
}

// Made on the heap like the other children, because a container deletes the children it holds when
// nothing else holds them.
ObjectTextBox* NewTextBox(RectF rect) {
  ObjectTextBox* box = new ObjectTextBox();
  EXPECT_TRUE(box->Construct());
  EXPECT_TRUE(box->SetRect(rect, false));
  return box;
}

// The handles a container holds, in order, as its child list shows them.
std::vector<int> HandlesOf(const ObjectContainer& container) {
  std::vector<int> handles;
  // Null for a container that was not constructed, which reads as no children here. The list is
  // borrowed and is not deleted by the caller.
  ObjectList* list = container.GetObjectList();
  if (list == nullptr) return handles;
  for (int i = 0; i < list->GetCount(); i++) handles.push_back(list->Get(i)->GetRuntimeHandle());
  return handles;
}

// Lets a test compare kinds and order in one step: 1 is a stroke, 2 a text box, 3 an image and 4 a
// container.
std::vector<int> TypesOf(const ObjectContainer& container) {
  std::vector<int> types;
  ObjectList* list = container.GetObjectList();
  if (list == nullptr) return types;
  for (int i = 0; i < list->GetCount(); i++) types.push_back(list->Get(i)->GetType());
  return types;
}

// Takes a handle and not a pointer, so it may be asked after the object has been deleted.
bool Alive(int handle) { return ObjectInstanceManager::FindObjectBase(handle) != nullptr; }

using content_test::PageContext;

}  // namespace

TEST(ObjectContainer, NewContainerIsEmpty) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  EXPECT_EQ(container.GetType(), ObjectBase::TYPE_CONTAINER);
  ExpectRect(container.GetRect(), 0, 0, 0, 0);
  ExpectRect(container.GetDrawnRect(), 0, 0, 0, 0);
  EXPECT_EQ(container.GetObjectCount(true), 0);
  EXPECT_EQ(container.GetObjectCount(false), 0);
  EXPECT_FALSE(container.IsTextOnly());
  // With no visible child there is no minimum to take over, so an empty group answers 0 and not
  // the 10 of a plain object.
  EXPECT_EQ(container.GetMinWidth(), 0.0f);
  EXPECT_EQ(container.GetMinHeight(), 0.0f);
  EXPECT_TRUE(container.IsUngroupable());
  EXPECT_TRUE(container.IsInvisibleChildResizingEnabled());
  EXPECT_TRUE(container.HasDrawableProperty());
  EXPECT_EQ(container.GetMinFormatVersion(), 18);
  EXPECT_TRUE(container.IsChanged());
  // An empty list and not null; null is the answer of a container that was not constructed.
  ASSERT_NE(container.GetObjectList(), nullptr);
  EXPECT_EQ(container.GetObjectList()->GetCount(), 0);

  zent_test::LogCapture log;
  EXPECT_FALSE(container.Construct());
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  EXPECT_TRUE(log.Has("Already initialized", "Model_ObjectContainer"));
}

TEST(ObjectContainer, UnconstructedContainerRefuses) {
  zent_test::LogCapture log;
  ObjectContainer container;
  EXPECT_FALSE(container.AppendObject(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  EXPECT_EQ(container.GetObjectCount(true), 0);
  EXPECT_EQ(container.GetObjectList(), nullptr);
  EXPECT_EQ(container.GetBinarySize(), -1);
  // Without state the answer is 10, although a constructed empty container gives 0.
  EXPECT_EQ(container.GetMinWidth(), 10.0f);
  EXPECT_EQ(container.GetMinHeight(), 10.0f);
  ExpectRect(container.GetRect(), 0, 0, 0, 0);
  EXPECT_FALSE(container.SetRect(RectF{0, 0, 1, 1}, false));
  EXPECT_FALSE(container.Copy(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  // Nothing is expected of these four calls beyond returning, so the test covers them by reaching
  // its end.
  container.ClearChangedFlag();
  container.OnAttach(0);
  container.OnDetach();
  container.ChangeInternalDirectory(nullptr, nullptr);
}

TEST(ObjectContainer, AppendedChildrenSetTheStoredRectAndResize) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* a = NewStroke(RectF{0, 0, 10, 10});
  ObjectStroke* b = NewStroke(RectF{20, 20, 30, 40});
  ASSERT_TRUE(container.AppendObject(a));
  ASSERT_TRUE(container.AppendObject(b));
  // The qualified call reads the stored rectangle, the plain one computes it from the children.
  // Both are the union of (0, 0, 10, 10) and (20, 20, 30, 40), since appending brings the stored
  // one up to date.
  ExpectRect(container.ObjectBase::GetRect(), 0, 0, 30, 40);
  ExpectRect(container.GetRect(), 0, 0, 30, 40);
  EXPECT_EQ(container.GetObjectCount(true), 2);

  // The group grows from 30 x 40 to 60 x 80, a factor of 2 on both axes. The second child's left
  // edge 20 moves to 40 and its bottom edge 40 to 80.
  ASSERT_TRUE(container.SetRect(RectF{0, 0, 60, 80}, false));
  ExpectRect(a->GetRect(), 0, 0, 20, 20);
  ExpectRect(b->GetRect(), 40, 40, 60, 80);
  ExpectRect(container.ObjectBase::GetRect(), 0, 0, 60, 80);
}

TEST(ObjectContainer, ReversedRectMirrorsEachChild) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* a = NewStroke(RectF{0, 0, 10, 10});
  ObjectStroke* b = NewStroke(RectF{20, 20, 30, 40});
  ASSERT_TRUE(container.AppendObject(a));
  ASSERT_TRUE(container.AppendObject(b));
  // Left and right are exchanged while top and bottom are not, so an x inside the group becomes 30
  // - x: the first child's 0 to 10 turns into 30 to 20, the second's 20 to 30 into 10 to 0.
  ASSERT_TRUE(container.SetRect(RectF{30, 0, 0, 40}, false));
  // Each stroke normalises the mirrored rectangle it was handed and mirrors its
  // samples: the first point of the first stroke moves to the right edge.
  ExpectRect(a->GetRect(), 20, 0, 30, 10);
  ExpectRect(b->GetRect(), 0, 20, 10, 40);
  EXPECT_NEAR(a->GetPoint()[0].x, 30.0f, 1e-3f);
  EXPECT_NEAR(a->GetPoint()[1].x, 20.0f, 1e-3f);
}

// A picture has no points to mirror, so the reversal has to be kept as a flag. The test reads it
// from the binary record.
TEST(ObjectContainer, ImageChildTogglesItsFlipWhenMirrored) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectImage* image = NewImage(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(image));
  ASSERT_TRUE(container.AppendObject(NewStroke(RectF{20, 20, 30, 40})));
  ASSERT_TRUE(container.SetRect(RectF{30, 0, 0, 40}, false));
  ExpectRect(image->GetRect(), 20, 0, 30, 10);
  std::vector<unsigned char> record(static_cast<size_t>(image->GetBinarySize()));
  ASSERT_GT(image->GetBinary(record.data()), 0);
  // The flip flags sit in the image part's flag byte, after the base record.
  uint32_t baseSize = Zent::ByteReader::LoadU32(record.data());
  // The record starts with a 4-byte length and a base part of that length; the flag byte is at
  // offset 5 of what follows. Bit 0x4 must be set for the horizontal reversal, and 0x8 stay clear
  // because the vertical edges were in order.
  EXPECT_EQ(record[4 + baseSize + 5] & 0x4, 0x4);
  EXPECT_EQ(record[4 + baseSize + 5] & 0x8, 0);
}

TEST(ObjectContainer, ChildAcrossTheGroupSwapsTheScaleFactors) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  // Centre (5, 10) with half sides 5 and 10. After a quarter turn x reaches from 5 - 10 to 5 + 10
  // and y from 10 - 5 to 10 + 5.
  ObjectImage* across = NewImage(RectF{0, 0, 10, 20});
  ASSERT_TRUE(across->SetRotation(90));
  ASSERT_TRUE(container.AppendObject(across));
  // Its bound in the group turns by the quarter turn: 20 wide, 10 high.
  ExpectRect(container.GetRect(), -5, 5, 15, 15);
  // The group's width doubles from 20 to 40 and its height stays 10. The child's own height runs
  // along the group's width, so it is the height that goes from 20 to 40, while the width remains
  // 10.
  ASSERT_TRUE(container.SetRect(RectF{-5, 5, 35, 15}, false));
  RectF r = across->GetRect();
  EXPECT_NEAR(r.right - r.left, 10.0f, 1e-3f);
  EXPECT_NEAR(r.bottom - r.top, 40.0f, 1e-3f);
}

TEST(ObjectContainer, InvisibleChildKeepsItsSizeWhenResizingIsOff) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* visible = NewStroke(RectF{0, 0, 20, 20});
  ObjectStroke* hidden = NewStroke(RectF{5, 5, 15, 15});
  ASSERT_TRUE(hidden->SetVisibility(false));
  ASSERT_TRUE(container.AppendObject(visible));
  ASSERT_TRUE(container.AppendObject(hidden));
  EXPECT_EQ(container.GetObjectCount(true), 2);
  // With false, invisible children are left out of the count; with true they are included.
  EXPECT_EQ(container.GetObjectCount(false), 1);
  ASSERT_TRUE(container.SetInvisibleChildResizingEnabled(false));
  // The group goes from 20 x 20 to 40 x 40, which doubles the visible child. The hidden one keeps
  // its 10 x 10 size and its offset of 5 from the corner, so it ends at 105 to 115.
  ASSERT_TRUE(container.SetRect(RectF{100, 100, 140, 140}, false));
  ExpectRect(visible->GetRect(), 100, 100, 140, 140);
  ExpectRect(hidden->GetRect(), 105, 105, 115, 115);

  ASSERT_TRUE(container.SetInvisibleChildResizingEnabled(true));
  // With resizing on, the factor 80 / 40 = 2 applies to the hidden child too: its offset grows
  // from 5 to 10 and its side from 10 to 20, giving 110 to 130.
  ASSERT_TRUE(container.SetRect(RectF{100, 100, 180, 180}, false));
  ExpectRect(hidden->GetRect(), 110, 110, 130, 130);
}

TEST(ObjectContainer, SetRectRefusalsAndTheInternalFlag) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* a = NewStroke(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(a));
  zent_test::LogCapture log;
  // A target without width or height would flatten the children beyond recovery, as a later resize
  // has no extent to scale from. It is refused before any child is touched.
  EXPECT_FALSE(container.SetRect(RectF{5, 0, 5, 10}, false));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Contains("Width or height is 0. (Input Rect : 5.000000 0.000000"));
  EXPECT_FALSE(container.SetRect(RectF{0, 3, 10, 3}, false));
  ExpectRect(a->GetRect(), 0, 0, 10, 10);

  // With true as second argument the call reports success but sets nothing, so its result does not
  // show that the rectangle was taken.
  EXPECT_TRUE(container.SetRect(RectF{50, 50, 90, 90}, true));
  EXPECT_TRUE(log.Has("SetRect(true) / when the para is true, just do nothing"));
  ExpectRect(container.ObjectBase::GetRect(), 0, 0, 10, 10);
  ExpectRect(a->GetRect(), 0, 0, 10, 10);
}

TEST(ObjectContainer, GroupWithoutExtentNeverCollapsesItsChildren) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectImage* image = NewImage(RectF{0, 0, 10, 10});
  // Hidden, so it does not count towards the computed rectangle, yet it still takes part in a
  // resize because that setting is on by default.
  ASSERT_TRUE(image->SetVisibility(false));
  ObjectImage* flat = new ObjectImage();
  // Keeps the zero rectangle of a new image. It is visible but adds no extent, leaving the group
  // with nothing to divide the new size by.
  ASSERT_TRUE(flat->Construct());
  ASSERT_TRUE(container.AppendObject(image));
  ASSERT_TRUE(container.AppendObject(flat));
  // No visible child with extent: the computed rectangle is zero, so both scale
  // factors fall back to 1 and the invisible image only moves.
  ExpectRect(container.GetRect(), 0, 0, 0, 0);
  ASSERT_TRUE(container.SetRect(RectF{100, 100, 300, 300}, false));
  ExpectRect(image->GetRect(), 100, 100, 110, 110);
}

TEST(ObjectContainer, QuarterTurns) {
  struct Case {
    // An angle is folded into one turn and rounded to the nearest quarter, with halves going up:
    // 44.99 gives 0 and 45 gives 90. Negative angles fold first, so -100 becomes 260 and gives
    // 270, and -400 becomes 320 and gives 0.
    float degrees;
    int turn;
  } cases[] = {{-30, 0},      {-100, 270}, {400, 0}, {-400, 0},     {134.9f, 90},
               {135, 180},    {44.99f, 0}, {45, 90}, {224.9f, 180}, {225, 270},
               {314.9f, 270}, {315, 0},    {360, 0}, {720, 0}};
  for (const Case& c : cases) EXPECT_EQ(Zent::GetQuarterTurn(c.degrees), c.turn) << c.degrees;
  // An angle that is not finite has no quarter. -1 is none of the four results, so a caller can
  // tell it apart.
  EXPECT_EQ(Zent::GetQuarterTurn(std::numeric_limits<float>::quiet_NaN()), -1);
  EXPECT_EQ(Zent::GetQuarterTurn(std::numeric_limits<float>::infinity()), -1);
}

TEST(ObjectContainer, RotationTurnsChildrenAboutTheStoredCentre) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  // The two images span (0, 0, 40, 40), which puts the centre of rotation at (20, 20).
  ObjectImage* a = NewImage(RectF{0, 0, 10, 10});
  ObjectImage* b = NewImage(RectF{30, 30, 40, 40});
  ASSERT_TRUE(container.AppendObject(a));
  ASSERT_TRUE(container.AppendObject(b));
  ASSERT_TRUE(container.SetRotation(30));
  EXPECT_FLOAT_EQ(container.GetRotation(), 30.0f);
  // Each child is turned by the same angle on its own axis in addition to being moved around the
  // group's centre.
  EXPECT_FLOAT_EQ(a->GetRotation(), 30.0f);
  EXPECT_FLOAT_EQ(b->GetRotation(), 30.0f);
  PointF centre = {20, 20};
  // The image's centre (5, 5) is carried round the group's centre. Its size must not change on the
  // way.
  PointF ca = Zent::GetRotatedPoint(PointF{5, 5}, centre, 30);
  RectF ra = a->GetRect();
  EXPECT_NEAR((ra.left + ra.right) / 2, ca.x, 1e-3f);
  EXPECT_NEAR((ra.top + ra.bottom) / 2, ca.y, 1e-3f);
  EXPECT_NEAR(ra.right - ra.left, 10.0f, 1e-3f);
  // Turned with its children, the group's own frame is as wide as before.
  RectF r = container.GetRect();
  EXPECT_NEAR(r.right - r.left, 40.0f, 1e-2f);
  EXPECT_NEAR(r.bottom - r.top, 40.0f, 1e-2f);
  EXPECT_NEAR((r.left + r.right) / 2, 20.0f, 1e-2f);
  EXPECT_NEAR((r.top + r.bottom) / 2, 20.0f, 1e-2f);
}

TEST(ObjectContainer, RotatedGroupResizesInItsOwnFrame) {
  // One exact quarter turn, one slanted angle and one negative angle beyond a right angle, so that
  // a way which works for quarters alone would be found out.
  for (float turn : {90.0f, 30.0f, -135.0f}) {
    ObjectContainer container;
    ASSERT_TRUE(container.Construct());
    ObjectImage* a = NewImage(RectF{0, 0, 10, 10});
    ObjectImage* b = NewImage(RectF{30, 0, 40, 20});
    ASSERT_TRUE(container.AppendObject(a));
    ASSERT_TRUE(container.AppendObject(b));
    ASSERT_TRUE(container.SetRotation(turn));
    RectF cur = container.GetRect();
    // The frame is measured along the group's own axes. Bounds taken along the page would differ,
    // for example 20 x 40 after the quarter turn.
    EXPECT_NEAR(cur.right - cur.left, 40.0f, 1e-2f) << turn;
    EXPECT_NEAR(cur.bottom - cur.top, 20.0f, 1e-2f) << turn;
    // Twice as wide and three times as high in the group's own frame: each child
    // lies along the group, so its own sides scale the same way.
    RectF grown = {cur.left, cur.top, cur.left + 80.0f, cur.top + 60.0f};
    // Factors 80 / 40 = 2 and 60 / 20 = 3 apply along the group: the 10 x 10 image becomes 20 x 30
    // and the 10 x 20 one 20 x 60, at each of the angles.
    ASSERT_TRUE(container.SetRect(grown, false));
    RectF ra = a->GetRect();
    RectF rb = b->GetRect();
    EXPECT_NEAR(ra.right - ra.left, 20.0f, 1e-2f) << turn;
    EXPECT_NEAR(ra.bottom - ra.top, 30.0f, 1e-2f) << turn;
    EXPECT_NEAR(rb.right - rb.left, 20.0f, 1e-2f) << turn;
    EXPECT_NEAR(rb.bottom - rb.top, 60.0f, 1e-2f) << turn;
    // The children fill the rectangle that was asked for.
    ExpectRect(container.GetRect(), grown.left, grown.top, grown.right, grown.bottom, 1e-2f);
    ExpectRect(container.ObjectBase::GetRect(), grown.left, grown.top, grown.right, grown.bottom);
  }
}

TEST(ObjectContainer, AppendRefusals) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* stroke = NewStroke(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(stroke));
  zent_test::LogCapture log;
  // The same child twice would be given back twice when the container is destroyed, so the second
  // append is refused.
  EXPECT_FALSE(container.AppendObject(stroke));
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_ATTACHED);
  EXPECT_TRUE(log.Has("[Impl::AppendObject1] : (containerHandleList.GetIndex(_object) >= 0)"));
  // A container inside itself would make each walk over the children endless.
  EXPECT_FALSE(container.AppendObject(&container));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("Can not append container itself"));
  EXPECT_FALSE(container.AppendObject(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("[AppendObject1] : (object is NULL or deleted)"));
  // Not constructed, hence not in the registry. The container cannot tell such an object from a
  // deleted one and refuses it in the same way as null.
  ObjectStroke unregistered;
  EXPECT_FALSE(container.AppendObject(&unregistered));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);

  Zent::HistoryManager history;
  PageContext page(&history);
  // May live on the stack because the append is refused: a container that accepted it would take
  // ownership and delete it later.
  ObjectStroke attached;
  ASSERT_TRUE(attached.Construct());
  attached.OnAttach(page.address());
  EXPECT_FALSE(container.AppendObject(&attached));
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_ATTACHED);
  EXPECT_TRUE(
      log.Has("This object is already attached to pagedoc. After you call detachObject(), "
              "can append the object."));
  // Ends the attachment while the page is still alive.
  attached.OnDetach();
  EXPECT_EQ(container.GetObjectCount(true), 1);
}

TEST(ObjectContainer, ConstructWithAList) {
  ObjectStroke* a = NewStroke(RectF{0, 0, 10, 10});
  ObjectStroke* b = NewStroke(RectF{20, 20, 30, 40});
  ObjectList list;
  ASSERT_TRUE(list.Construct());
  ASSERT_TRUE(list.Add(a));
  ASSERT_TRUE(list.Add(b));
  // The same stroke a second time. Unlike a repeated AppendObject this is no error: Construct
  // holds it once and goes on.
  ASSERT_TRUE(list.Add(a));
  {
    ObjectContainer container;
    ASSERT_TRUE(container.Construct(&list, true));
    EXPECT_TRUE(container.GetTemplateProperty());
    // An object named twice is held once.
    EXPECT_EQ(container.GetObjectCount(true), 2);
    // Building from a list stores the union of the children just as appending them one by one
    // does.
    ExpectRect(container.ObjectBase::GetRect(), 0, 0, 30, 40);
  }

  zent_test::LogCapture log;
  ObjectStroke unregistered;
  ObjectList bad;
  ASSERT_TRUE(bad.Construct());
  ASSERT_TRUE(bad.Add(&unregistered));
  ObjectContainer refused;
  EXPECT_FALSE(refused.Construct(&bad, false));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("An object has been already deleted !"));
  // The refused call leaves no state behind, so the object still answers like one that was not
  // constructed.
  EXPECT_EQ(refused.GetType(), 0);
}

// The container keeps handles, so it learns of a deleted child when it next looks the handle up.
// Until such a walk, the count may include children that are gone.
TEST(ObjectContainer, StaleHandlesAreDroppedOnTheWalk) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* a = NewStroke(RectF{0, 0, 10, 10});
  ObjectTextBox* box = NewTextBox(RectF{20, 20, 30, 40});
  ASSERT_TRUE(container.AppendObject(a));
  ASSERT_TRUE(container.AppendObject(box));
  EXPECT_FALSE(container.IsTextOnly());
  // Something else deletes the stroke behind the container's back.
  ObjectInstanceManager::Remove(a);
  // Counting does not look at the children, so the deleted stroke is still included. GetRect on
  // the next line walks them and drops it, after which the count is 1.
  EXPECT_EQ(container.GetObjectCount(true), 2);
  ExpectRect(container.GetRect(), 20, 20, 30, 40);
  EXPECT_EQ(container.GetObjectCount(true), 1);
  EXPECT_TRUE(container.IsTextOnly());
  ObjectList* list = container.GetObjectList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->Get(0), box);
  // With every handle stale the group still answers as text-only once, while it
  // drops them; then it holds nothing.
  ObjectInstanceManager::Remove(box);
  EXPECT_TRUE(container.IsTextOnly());
  EXPECT_EQ(container.GetObjectCount(true), 0);
  EXPECT_FALSE(container.IsTextOnly());
}

// Nested groups are searched in turn. An empty one does not spoil the answer, although an empty
// container asked on its own says false.
TEST(ObjectContainer, TextOnlyWithNestedContainers) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectContainer* empty = new ObjectContainer();
  ASSERT_TRUE(empty->Construct());
  ObjectContainer* texts = new ObjectContainer();
  ASSERT_TRUE(texts->Construct());
  ASSERT_TRUE(texts->AppendObject(NewTextBox(RectF{0, 0, 10, 10})));
  ASSERT_TRUE(container.AppendObject(empty));
  ASSERT_TRUE(container.AppendObject(texts));
  ASSERT_TRUE(container.AppendObject(NewTextBox(RectF{0, 0, 10, 10})));
  EXPECT_TRUE(container.IsTextOnly());
  // Added two levels down and after the first answer, so the outer group has to look again and
  // cannot rely on a remembered result.
  ASSERT_TRUE(texts->AppendObject(NewImage(RectF{0, 0, 5, 5})));
  EXPECT_FALSE(container.IsTextOnly());
}

TEST(ObjectContainer, DestroyingDeletesChildrenNothingElseHolds) {
  int kept = 0;
  int dropped = 0;
  // Created outside the block because it must still be reachable once the container has gone.
  ObjectStroke* keep = NewStroke(RectF{0, 0, 10, 10});
  {
    ObjectContainer container;
    ASSERT_TRUE(container.Construct());
    ObjectStroke* drop = NewStroke(RectF{0, 0, 10, 10});
    kept = keep->GetRuntimeHandle();
    dropped = drop->GetRuntimeHandle();
    ASSERT_TRUE(container.AppendObject(keep));
    ASSERT_TRUE(container.AppendObject(drop));
    // A second hold besides the container's. When the container lets go, the count does not reach
    // zero and the stroke lives on.
    ObjectInstanceManager::Bind(keep);
  }
  EXPECT_FALSE(Alive(dropped));
  EXPECT_TRUE(Alive(kept));
  // Gives up the test's own hold. It is the last one, so the registry deletes the stroke.
  EXPECT_TRUE(ObjectInstanceManager::Release(keep, true));
  EXPECT_FALSE(Alive(kept));
}

TEST(ObjectFactory, MakesEachKind) {
  struct Case {
    int type;
  } cases[] = {{1}, {2}, {3}, {4}};
  for (const Case& c : cases) {
    ObjectBase* object = Zent::ObjectFactory(c.type);
    ASSERT_NE(object, nullptr) << c.type;
    EXPECT_EQ(object->GetType(), c.type);
    // The factory hands back constructed objects that are already registered, and the caller owns
    // them.
    EXPECT_GE(ObjectInstanceManager::FindObjectHandle(object), 0);
    delete object;
  }
  zent_test::LogCapture log;
  // The neighbours of the valid range 1 to 4 and a negative number; each gives null with an
  // argument error.
  for (int type : {0, 5, -1}) {
    EXPECT_EQ(Zent::ObjectFactory(type), nullptr);
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  }
  EXPECT_TRUE(log.Has("[ObjectFactory] : type is invalid", "Model_ObjectContainer"));
}

TEST(ObjectContainer, CopyMakesChildrenOfItsOwn) {
  ObjectContainer source;
  ASSERT_TRUE(source.Construct());
  ASSERT_TRUE(source.AppendObject(NewStroke(RectF{0, 0, 10, 10})));
  ASSERT_TRUE(source.AppendObject(NewImage(RectF{20, 20, 30, 40})));
  // Both settings default to true, so false on the source shows that they are carried over.
  ASSERT_TRUE(source.EnableUngrouping(false));
  ASSERT_TRUE(source.SetInvisibleChildResizingEnabled(false));
  ObjectContainer target;
  ASSERT_TRUE(target.Construct());
  // The target starts with a child of its own, which the copy has to give back and thereby delete.
  ObjectTextBox* old = NewTextBox(RectF{0, 0, 5, 5});
  int oldHandle = old->GetRuntimeHandle();
  ASSERT_TRUE(target.AppendObject(old));
  target.ClearChangedFlag();

  ASSERT_TRUE(target.Copy(&source));
  EXPECT_FALSE(Alive(oldHandle));
  // Kinds and order follow the source: a stroke, then an image.
  EXPECT_EQ(TypesOf(target), (std::vector<int>{1, 3}));
  std::vector<int> copied = HandlesOf(target);
  std::vector<int> originals = HandlesOf(source);
  ASSERT_EQ(copied.size(), 2u);
  ASSERT_EQ(originals.size(), 2u);
  // New handles show that the children were duplicated and not shared between the two groups.
  EXPECT_NE(copied[0], originals[0]);
  EXPECT_NE(copied[1], originals[1]);
  EXPECT_FALSE(target.IsUngroupable());
  EXPECT_FALSE(target.IsInvisibleChildResizingEnabled());
  EXPECT_TRUE(target.IsChanged());
  ExpectRect(target.GetRect(), 0, 0, 30, 40);
  ExpectRect(target.ObjectBase::GetRect(), 0, 0, 30, 40);
  // The copies are the target's: changing one leaves the source's child alone.
  ASSERT_TRUE(target.SetRect(RectF{0, 0, 60, 80}, false));
  ExpectRect(source.GetRect(), 0, 0, 30, 40);
}

// Copying onto itself succeeds without doing anything. Going through the replacement would give
// the children new handles and set the changed flag.
TEST(ObjectContainer, CopyFromItselfChangesNothing) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ASSERT_TRUE(container.AppendObject(NewStroke(RectF{0, 0, 10, 10})));
  std::vector<int> before = HandlesOf(container);
  container.ClearChangedFlag();
  EXPECT_TRUE(container.Copy(&container));
  EXPECT_EQ(HandlesOf(container), before);
  EXPECT_FALSE(container.IsChanged());
}

// The source is deleted during the call, because it is one of the children being replaced. Its
// children and settings must therefore be read before the old children are released.
TEST(ObjectContainer, CopyFromOneOfItsOwnChildren) {
  ObjectContainer outer;
  ASSERT_TRUE(outer.Construct());
  ObjectContainer* nested = new ObjectContainer();
  ASSERT_TRUE(nested->Construct());
  ASSERT_TRUE(nested->AppendObject(NewStroke(RectF{0, 0, 10, 10})));
  ASSERT_TRUE(nested->AppendObject(NewTextBox(RectF{50, 50, 60, 60})));
  ASSERT_TRUE(nested->EnableUngrouping(false));
  int nestedHandle = nested->GetRuntimeHandle();
  ASSERT_TRUE(outer.AppendObject(nested));
  ASSERT_TRUE(outer.AppendObject(NewImage(RectF{100, 100, 120, 120})));

  ASSERT_TRUE(outer.Copy(nested));
  // The group it was copied from was one of the children it gave back.
  EXPECT_FALSE(Alive(nestedHandle));
  EXPECT_EQ(TypesOf(outer), (std::vector<int>{1, 2}));
  EXPECT_FALSE(outer.IsUngroupable());
  // The union of the copied stroke (0, 0, 10, 10) and text box (50, 50, 60, 60). The image that
  // reached to 120 went away with the old children.
  ExpectRect(outer.GetRect(), 0, 0, 60, 60);
}

TEST(ObjectContainer, CopyRefusals) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* child = NewStroke(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(child));
  // Registered but of another kind, so it passes the lookup and is stopped by the type check.
  ObjectStroke stroke;
  ASSERT_TRUE(stroke.Construct());
  ObjectContainer unregistered;
  zent_test::LogCapture log;
  EXPECT_FALSE(container.Copy(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(container.Copy(&unregistered));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("[Copy] : (base is NULL or deleted)"));
  EXPECT_FALSE(container.Copy(&stroke));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("[Copy] : (base->GetType() != TYPE_CONTAINER)"));
  EXPECT_EQ(container.GetObjectList()->Get(0), child);
}

TEST(ObjectContainer, CopyThatFailsPartWayKeepsTheOldChildren) {
  ObjectContainer source;
  ASSERT_TRUE(source.Construct());
  ASSERT_TRUE(source.AppendObject(NewStroke(RectF{0, 0, 10, 10})));
  ASSERT_TRUE(source.AppendObject(NewTextBox(RectF{10, 10, 20, 20})));
  // A nested group makes the copy recurse, so failures are also provoked inside a child's own
  // copy.
  ObjectContainer* nested = new ObjectContainer();
  ASSERT_TRUE(nested->Construct());
  ASSERT_TRUE(nested->AppendObject(NewImage(RectF{30, 30, 40, 40})));
  ASSERT_TRUE(source.AppendObject(nested));

  ObjectContainer target;
  ASSERT_TRUE(target.Construct());
  ObjectStroke* old = NewStroke(RectF{0, 0, 5, 5});
  ASSERT_TRUE(target.AppendObject(old));
  std::vector<int> before = HandlesOf(target);
  // The number of registered objects before the first attempt. A higher number after a failed copy
  // would mean that a duplicate was left behind.
  int registered = ObjectInstanceManager::Count();

  bool copied = false;
  int failures = 0;
  // Lets one more allocation succeed on each round, so the failure moves through the copy step by
  // step until the whole of it gets through. The bound of 400 ends the loop if that does not
  // happen.
  for (int successes = 0; successes < 400 && !copied; successes++) {
    {
      zent_test::LogCapture quiet;
      // Declared after the log capture and so destroyed before it: allocation works again by the
      // time the capture is taken down.
      zent_test::FailingAllocations failing(successes);
      copied = target.Copy(&source);
    }
    if (copied) break;
    failures++;
    // Whatever failed, the target keeps the children it had, and every copy made
    // on the way is gone again.
    ASSERT_EQ(HandlesOf(target), before) << successes;
    ASSERT_EQ(target.GetObjectList()->Get(0), old) << successes;
    ASSERT_EQ(ObjectInstanceManager::Count(), registered) << successes;
  }
  ASSERT_TRUE(copied);
  // Makes sure that the loop met several failing places; if the copy got through at once, nothing
  // would have been tested.
  EXPECT_GT(failures, 5);
  EXPECT_EQ(TypesOf(target), (std::vector<int>{1, 2, 4}));
}

TEST(ObjectContainer, AttachingPassesTheContextToEveryChild) {
  PageContext page(nullptr);
  Zent::String folder;
  ASSERT_TRUE(folder.Construct("/notes/a"));
  page.internalDirectory = new String();
  ASSERT_TRUE(page.internalDirectory->Construct(&folder));
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* before = NewStroke(RectF{0, 0, 10, 10});
  // One child joins before the attach and one after it, since the context reaches them by
  // different ways: passed down by OnAttach, or given during AppendObject.
  ASSERT_TRUE(container.AppendObject(before));
  EXPECT_EQ(before->GetAttachedHandle(), nullptr);

  container.OnAttach(page.address());
  ASSERT_NE(container.GetAttachedHandle(), nullptr);
  ASSERT_NE(before->GetAttachedHandle(), nullptr);
  ObjectImage* after = NewImage(RectF{20, 20, 30, 30});
  ASSERT_TRUE(container.AppendObject(after));
  ASSERT_NE(after->GetAttachedHandle(), nullptr);
  // Each child has a copy of the context of its own, so a change has to be passed on to every one
  // of them, as the directory change below is.
  EXPECT_NE(after->GetAttachedHandle(), container.GetAttachedHandle());

  // A container ignores address 0 and stays attached, whereas a plain object would detach.
  // OnDetach is the way to end its attachment.
  container.OnAttach(0);
  EXPECT_NE(container.GetAttachedHandle(), nullptr);

  String moved;
  ASSERT_TRUE(moved.Construct("/notes/b"));
  container.ChangeInternalDirectory(&moved, nullptr);
  EXPECT_EQ(container.GetAttachedHandle()->internalDirectory->CompareTo("/notes/b"), 0);
  EXPECT_EQ(after->GetAttachedHandle()->internalDirectory->CompareTo("/notes/b"), 0);
  EXPECT_EQ(before->GetAttachedHandle()->internalDirectory->CompareTo("/notes/b"), 0);

  container.OnDetach();
  EXPECT_EQ(container.GetAttachedHandle(), nullptr);
  EXPECT_EQ(before->GetAttachedHandle(), nullptr);
  EXPECT_EQ(after->GetAttachedHandle(), nullptr);
}

TEST(ObjectContainer, AttachedCopyReplacesTheChildrenWithOrWithoutHistory) {
  Zent::HistoryManager history;
  // The cast gives both entries the same type; a bare nullptr beside a pointer would keep the
  // list's type from being deduced.
  for (Zent::HistoryManager* manager : {static_cast<Zent::HistoryManager*>(nullptr), &history}) {
    PageContext page(manager);
    ObjectContainer source;
    ASSERT_TRUE(source.Construct());
    ObjectStroke* pen = NewStroke(RectF{0, 0, 10, 10});
    String marker;
    // A pen name is a text that the copy must still resolve when both groups are attached to a
    // page.
    ASSERT_TRUE(marker.Construct(Zent::kStrokeMarkerPenName));
    ASSERT_TRUE(pen->SetPenName(&marker));
    ASSERT_TRUE(source.AppendObject(pen));
    source.OnAttach(page.address());
    ObjectContainer target;
    ASSERT_TRUE(target.Construct());
    ObjectImage* old = NewImage(RectF{0, 0, 5, 5});
    int oldHandle = old->GetRuntimeHandle();
    ASSERT_TRUE(target.AppendObject(old));
    target.OnAttach(page.address());

    ASSERT_TRUE(target.Copy(&source));
    EXPECT_FALSE(Alive(oldHandle));
    ASSERT_EQ(TypesOf(target), (std::vector<int>{1}));
    auto* copy = dynamic_cast<ObjectStroke*>(target.GetObjectList()->Get(0));
    ASSERT_NE(copy, nullptr);
    // The duplicate was made during the copy and must have been attached to the target's page by
    // it.
    EXPECT_NE(copy->GetAttachedHandle(), nullptr);
    ASSERT_NE(copy->GetPenName(), nullptr);
    EXPECT_EQ(copy->GetPenName()->CompareTo(Zent::kStrokeMarkerPenName), 0);
    target.OnDetach();
    source.OnDetach();
  }
}

// On an attached group with a history manager, an append still has to finish three things: hold
// the child, attach it and bring the stored rectangle up to date.
TEST(ObjectContainer, AppendWithHistoryAttachesTheChild) {
  Zent::HistoryManager history;
  PageContext page(&history);
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  container.OnAttach(page.address());
  ObjectStroke* stroke = NewStroke(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(stroke));
  EXPECT_NE(stroke->GetAttachedHandle(), nullptr);
  ExpectRect(container.ObjectBase::GetRect(), 0, 0, 10, 10);
  container.OnDetach();
}

TEST(ObjectContainer, ChangedFlagsFollowTheChildren) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* stroke = NewStroke(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(stroke));
  EXPECT_TRUE(stroke->IsChanged());
  // Reaches down into the children as well. Otherwise the container would report a change again at
  // once, because it answers for them.
  container.ClearChangedFlag();
  EXPECT_FALSE(container.IsChanged());
  EXPECT_FALSE(stroke->IsChanged());
  // Differs from the default and still leaves the flag clear: the ungrouping setting does not mark
  // the group changed. The next line sets a value that is already in place.
  ASSERT_TRUE(container.EnableUngrouping(false));
  ASSERT_TRUE(container.SetInvisibleChildResizingEnabled(true));
  EXPECT_FALSE(container.IsChanged());
  // A change to the child alone, with no call to the container, which has to ask its children when
  // it answers.
  ASSERT_TRUE(stroke->SetPenSize(3.0f));
  EXPECT_TRUE(container.IsChanged());
  container.ClearChangedFlag();
  // A new value for the resizing setting does mark the group, unlike the ungrouping setting.
  ASSERT_TRUE(container.SetInvisibleChildResizingEnabled(false));
  EXPECT_TRUE(container.IsChanged());
}

TEST(ObjectContainer, DrawnRectTakesTheWidestMarginOfVisibleChildren) {
  String marker;
  String beautify;
  String other;
  ASSERT_TRUE(marker.Construct(Zent::kStrokeMarkerPenName));
  ASSERT_TRUE(beautify.Construct(Zent::kStrokeBeautifyPenName));
  // Checks that a name other than the two special pens gets the general margin, 7 at the same pen
  // size of 6.
  ASSERT_TRUE(other.Construct("Marker"));
  enum Kind {
    kMarker,
    kBeautify,
    kOther,
    kTextBox,
    kLineBorder,
    kPictureBorder,
    kNoBorder,
    kNested
  };
  struct Case {
    Kind kind;
    // The margin expected on each side, added outwards to the child's rectangle. The sides are
    // kept apart because two of the rows are not the same all round.
    float left, top, right, bottom;
  } cases[] = {
      {kMarker, 10, 10, 10, 10}, {kBeautify, 23, 23, 83, 23}, {kOther, 7, 7, 7, 7},
      {kTextBox, 4, 4, 4, 4},    {kLineBorder, 5, 5, 5, 5},   {kPictureBorder, 1, 2, 3, 4},
      {kNoBorder, 0, 0, 0, 0},   {kNested, 10, 10, 10, 10},
  };
  for (const Case& c : cases) {
    ObjectContainer container;
    ASSERT_TRUE(container.Construct());
    RectF at = {100, 100, 200, 200};
    ObjectBase* child = nullptr;
    auto stroke = [&](const String* name) {
      ObjectStroke* s = NewStroke(at);
      EXPECT_TRUE(s->SetPenName(name));
      EXPECT_TRUE(s->SetPenSize(6.0f));
      return s;
    };
    switch (c.kind) {
      case kMarker:
        child = stroke(&marker);
        break;
      case kBeautify:
        child = stroke(&beautify);
        break;
      case kOther:
        child = stroke(&other);
        break;
      case kTextBox: {
        ObjectTextBox* box = NewTextBox(at);
        EXPECT_TRUE(box->SetLineBorderWidth(4.0f));
        child = box;
        break;
      }
      case kLineBorder:
      case kPictureBorder:
      case kNoBorder: {
        ObjectImage* image = NewImage(at);
        // Both kinds of width are set on each image, so it is the border type chosen below that
        // decides which one counts; with no border, neither does.
        EXPECT_TRUE(image->SetLineBorderWidth(5.0f));
        EXPECT_TRUE(image->SetImageBorderWidth(1, 2, 3, 4));
        EXPECT_TRUE(image->SetBorderType(c.kind == kLineBorder ? ObjectImage::BORDER_TYPE_LINE_2
                                         : c.kind == kPictureBorder
                                             ? ObjectImage::BORDER_TYPE_IMAGE
                                             : ObjectImage::BORDER_TYPE_NONE));
        child = image;
        break;
      }
      case kNested: {
        ObjectContainer* nested = new ObjectContainer();
        EXPECT_TRUE(nested->Construct());
        // The margin comes from the stroke inside the inner group, so the outer one has to ask the
        // nested group for its own widest margin.
        EXPECT_TRUE(nested->AppendObject(stroke(&marker)));
        child = nested;
        break;
      }
    }
    ASSERT_TRUE(container.AppendObject(child));
    // An invisible child draws nothing, however wide its pen.
    ObjectStroke* hidden = stroke(&beautify);
    ASSERT_TRUE(hidden->SetPenSize(100.0f));
    ASSERT_TRUE(hidden->SetVisibility(false));
    ASSERT_TRUE(container.AppendObject(hidden));
    // Worked for the beautify pen: left and top are 100 - 23 = 77, right is 200 + 83 = 283 and
    // bottom 200 + 23 = 223. The hidden stroke must add nothing to this.
    ExpectRect(container.GetDrawnRect(), 100 - c.left, 100 - c.top, 200 + c.right, 200 + c.bottom);
  }
}

// The single visible child supplies its own minimum of 10; an empty group answers 0.
TEST(ObjectContainer, MinimumSizeIsTheLargestOfTheVisibleChildren) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ASSERT_TRUE(container.AppendObject(NewImage(RectF{0, 0, 50, 50})));
  EXPECT_EQ(container.GetMinWidth(), 10.0f);
  EXPECT_EQ(container.GetMinHeight(), 10.0f);
}

namespace {

std::vector<unsigned char> RecordOf(const ObjectBase& object, int* version = nullptr) {
  // The size is asked first so that the buffer fits the record exactly. On failure it is -1, which
  // must not reach the vector as an unsigned size, hence the check below.
  int size = object.GetBinarySize();
  EXPECT_GT(size, 0);
  std::vector<unsigned char> record(static_cast<size_t>(size > 0 ? size : 0));
  // GetBinary returns the format version the record needs and not a number of bytes, which is why
  // the result is handed on as the version.
  int written = object.GetBinary(record.data());
  EXPECT_GT(written, 0);
  if (version != nullptr) *version = written;
  return record;
}

// The kind part: the last 8 bytes of a current record.
std::vector<unsigned char> KindPart(const std::vector<unsigned char>& record) {
  // The record must have at least 8 bytes, otherwise the start would lie before its beginning.
  return std::vector<unsigned char>(record.end() - 8, record.end());
}

// The same record laid out as version 6 and earlier wrote it: kind part first.
std::vector<unsigned char> KindFirst(const std::vector<unsigned char>& record, bool withFlags) {
  std::vector<unsigned char> old;
  std::vector<unsigned char> kind = KindPart(record);
  if (withFlags) {
    old = kind;
  } else {
    // Keeps bytes 0 to 3 and 6 to 7, leaving out the flag count and the flag byte. So 0, 0, 0, 0,
    // 1, flags, 1, 0 becomes the six bytes 0, 0, 0, 0, 1, 0.
    old.assign(kind.begin(), kind.begin() + 4);
    old.insert(old.end(), kind.begin() + 6, kind.end());
  }
  // The rest follows unchanged: the 4-byte length and the base part, without the 8 bytes already
  // placed in front.
  old.insert(old.end(), record.begin(), record.end() - 8);
  return old;
}

}  // namespace

TEST(ContainerRecord, KindPartBytes) {
  // Byte 4 of the kind part counts the flag bytes and byte 5 holds the flags. Bit 0x01 means
  // ungroupable, while 0x02 is set when resizing is off, so a record with that bit clear reads as
  // the default.
  struct Case {
    bool ungroupable;
    bool resizing;
    std::vector<unsigned char> kind;
  } cases[] = {
      {true, true, {0, 0, 0, 0, 1, 0x01, 1, 0}},
      {true, false, {0, 0, 0, 0, 1, 0x03, 1, 0}},
      {false, true, {0, 0, 0, 0, 1, 0x00, 1, 0}},
      {false, false, {0, 0, 0, 0, 1, 0x02, 1, 0}},
  };
  for (const Case& c : cases) {
    ObjectContainer container;
    ASSERT_TRUE(container.Construct());
    ASSERT_TRUE(container.EnableUngrouping(c.ungroupable));
    ASSERT_TRUE(container.SetInvisibleChildResizingEnabled(c.resizing));
    int version = 0;
    std::vector<unsigned char> record = RecordOf(container, &version);
    EXPECT_EQ(KindPart(record), c.kind);
    EXPECT_EQ(version, 18);
    // The 12 extra bytes are the 4-byte length in front and the 8-byte kind part behind. The
    // length counts the base part alone, hence the record size minus 12.
    EXPECT_EQ(record.size(), static_cast<size_t>(container.ObjectBase::GetBinarySize()) + 12);
    EXPECT_EQ(Zent::ByteReader::LoadU32(record.data()), record.size() - 12);
  }
}

TEST(ContainerRecord, ReadsEveryLayoutAndTheResizingFlagAbove13) {
  ObjectContainer written;
  ASSERT_TRUE(written.Construct());
  ASSERT_TRUE(written.AppendObject(NewStroke(RectF{10, 20, 30, 40})));
  // Switches the inverted bit on in the record. Versions up to 13 do not look at it, so they must
  // read resizing as on despite this.
  ASSERT_TRUE(written.SetInvisibleChildResizingEnabled(false));
  std::vector<unsigned char> current = RecordOf(written);
  struct Case {
    unsigned int version;
    std::vector<unsigned char> record;
    bool ungroupable;
    bool resizing;
  } cases[] = {
      {18, current, true, false},
      {14, current, true, false},
      {13, current, true, true},
      {7, current, true, true},
      {6, KindFirst(current, true), true, true},
      {2, KindFirst(current, true), true, true},
      // Version 1 has no flag group: nothing sets the ungroupable bit.
      {1, KindFirst(current, false), false, true},
  };
  for (Case& c : cases) {
    ObjectContainer read;
    ASSERT_TRUE(read.Construct());
    // Both settings start as the opposite of what is expected, so a reader that left one untouched
    // would fail.
    ASSERT_TRUE(read.EnableUngrouping(!c.ungroupable));
    ASSERT_TRUE(read.SetInvisibleChildResizingEnabled(!c.resizing));
    ASSERT_TRUE(read.ApplyBinary(c.record.data(), c.version, static_cast<int>(c.record.size()),
                                 1.0f, 0, 800, 1200))
        << c.version;
    EXPECT_EQ(read.IsUngroupable(), c.ungroupable) << c.version;
    EXPECT_EQ(read.IsInvisibleChildResizingEnabled(), c.resizing) << c.version;
    // The setter calls above marked the object changed. Reading a record has to clear that, since
    // the object now equals what is stored.
    EXPECT_FALSE(read.IsChanged()) << c.version;
    ExpectRect(read.ObjectBase::GetRect(), 10, 20, 30, 40);
  }
  // The stored rectangle is scaled with the rest of the page.
  ObjectContainer scaled;
  ASSERT_TRUE(scaled.Construct());
  ASSERT_TRUE(
      scaled.ApplyBinary(current.data(), 18, static_cast<int>(current.size()), 2.0f, 0, 800, 1200));
  // A factor of 2 on each coordinate: 10, 20, 30, 40 become 20, 40, 60, 80.
  ExpectRect(scaled.ObjectBase::GetRect(), 20, 40, 60, 80);
}

TEST(ContainerRecord, DamagedRecordsFailWith6AndChangeNothing) {
  ObjectContainer written;
  ASSERT_TRUE(written.Construct());
  ASSERT_TRUE(written.AppendObject(NewStroke(RectF{10, 20, 30, 40})));
  ASSERT_TRUE(written.EnableUngrouping(false));
  std::vector<unsigned char> current = RecordOf(written);
  std::vector<unsigned char> old = KindFirst(current, true);

  std::vector<std::pair<unsigned int, std::vector<unsigned char>>> damaged;
  // Takes each shorter beginning of the record, from no bytes at all up to one byte less than the
  // whole.
  for (size_t cut = 0; cut < current.size(); cut++) {
    damaged.push_back({18, std::vector<unsigned char>(current.begin(), current.begin() + cut)});
  }
  for (size_t cut = 0; cut < old.size(); cut++) {
    damaged.push_back({6, std::vector<unsigned char>(old.begin(), old.begin() + cut)});
  }
  std::vector<unsigned char> longGroup = current;
  // Four bytes before the end is the flag count. Five flag bytes would reach past the record,
  // which has just three bytes after the count.
  longGroup[longGroup.size() - 4] = 5;  // five flag bytes
  damaged.push_back({18, longGroup});
  std::vector<unsigned char> longBase = current;
  // Claims a base part as long as the whole record, leaving no room for the length itself or the
  // kind part.
  Zent::ByteWriter::StoreU32(longBase.data(), static_cast<uint32_t>(longBase.size()));
  damaged.push_back({18, longBase});
  std::vector<unsigned char> hugeBase = old;
  // In the kind-first layout the base length follows the 8 kind bytes. A value this close to the
  // 32-bit limit would wrap round to a small number if an offset were added to it in 32 bits.
  Zent::ByteWriter::StoreU32(hugeBase.data() + 8, 0xFFFFFFF0u);
  damaged.push_back({6, hugeBase});

  ObjectContainer read;
  ASSERT_TRUE(read.Construct());
  ObjectStroke* child = NewStroke(RectF{1, 2, 3, 4});
  ASSERT_TRUE(read.AppendObject(child));
  // The reader differs from the record in both settings and in its rectangle, so even a partly
  // applied record would show.
  ASSERT_TRUE(read.SetInvisibleChildResizingEnabled(false));
  zent_test::LogCapture quiet;
  for (auto& [version, record] : damaged) {
    // Cleared per record, so that the code checked below was set by this very call.
    Error::SetError(0);
    EXPECT_FALSE(read.ApplyBinary(record.data(), version, static_cast<int>(record.size()), 1.0f, 0,
                                  800, 1200))
        << version << " " << record.size();
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA) << version << " " << record.size();
    ASSERT_TRUE(read.IsUngroupable());
    ASSERT_FALSE(read.IsInvisibleChildResizingEnabled());
    ExpectRect(read.ObjectBase::GetRect(), 1, 2, 3, 4);
  }
  // A negative size with otherwise sound data has to be refused as well and must not be taken for
  // a large unsigned one.
  EXPECT_FALSE(read.ApplyBinary(current.data(), 18, -1, 1.0f, 0, 800, 1200));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  EXPECT_EQ(read.GetObjectCount(true), 1);
}

namespace {

// The common part of an object, as the setters put it into their commands.
struct CommonPart : ObjectContainer {
  // The common part can be named from inside a derived class. Taken as a pointer to a member of
  // ObjectBase, it then works on any object, so no CommonPart has to be created.
  static Zent::ObjectBaseImpl* Of(ObjectBase* object) {
    Zent::ObjectBaseImpl* ObjectBase::*part = &CommonPart::baseImpl_;
    return object->*part;
  }
};

struct ListenerCall {
  bool added;
  void* argument;
  int flag;
};

// Global because the callbacks below ignore their owner argument and have nowhere else to write.
// It keeps growing across calls, so it is cleared before each sequence that is counted.
std::vector<ListenerCall> g_listenerCalls;

// Two functions of the same shape, differing in the flag they record, so that a single list keeps
// the order in which additions and removals were reported.
void Added(void*, void* argument, int flag) { g_listenerCalls.push_back({true, argument, flag}); }
void Removed(void*, void* argument, int flag) {
  g_listenerCalls.push_back({false, argument, flag});
}

}  // namespace

TEST(ObjectContainer, UndoCommandsPutTheirSideBack) {
  PageContext page(nullptr);
  page.objectListener->added = Added;
  page.objectListener->removed = Removed;
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  container.OnAttach(page.address());
  ObjectStroke* stroke = NewStroke(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(stroke));
  // What a history would hold on to while the command lives.
  ObjectInstanceManager::Bind(stroke);
  Zent::CommandData command;
  // Commands carry the object and its common part separately; the appliers work back from these to
  // the container's own state.
  command.object = static_cast<ObjectBase*>(&container);
  command.objectImpl = CommonPart::Of(&container);
  ObjectList appended;
  ASSERT_TRUE(appended.Construct());
  ASSERT_TRUE(appended.Add(stroke));
  // Drops what the append above may have reported, so that the counts start from the first applier
  // call.
  g_listenerCalls.clear();

  // Command 67: flag 1 takes the appended object out again, another flag puts it back.
  Zent::ObjectContainerImpl::ApplyAppendCommand(&command, &appended, 1);
  EXPECT_EQ(container.GetObjectCount(true), 0);
  EXPECT_EQ(stroke->GetAttachedHandle(), nullptr);
  // The stroke survives its removal because of the test's own hold; without one, the container's
  // release could delete it and there would be nothing to put back.
  ASSERT_TRUE(ObjectInstanceManager::IsExist(stroke));
  Zent::ObjectContainerImpl::ApplyAppendCommand(&command, &appended, 2);
  ASSERT_EQ(container.GetObjectCount(true), 1);
  EXPECT_NE(stroke->GetAttachedHandle(), nullptr);
  ExpectRect(container.ObjectBase::GetRect(), 0, 0, 10, 10);
  ASSERT_EQ(g_listenerCalls.size(), 2u);
  EXPECT_FALSE(g_listenerCalls[0].added);
  // The listener is given the command's list and not the single object.
  EXPECT_EQ(g_listenerCalls[0].argument, &appended);
  EXPECT_EQ(g_listenerCalls[0].flag, 1);
  EXPECT_TRUE(g_listenerCalls[1].added);
  EXPECT_EQ(g_listenerCalls[1].flag, 2);

  // Command 69: the side's children and ungroupable flag come back; its resizing
  // flag is not restored.
  ObjectImage* image = NewImage(RectF{20, 20, 40, 40});
  ObjectList children;
  ASSERT_TRUE(children.Construct());
  ASSERT_TRUE(children.Add(image));
  // One side of a copy command: the children to hold, then the ungroupable and the resizing
  // setting, both false here to differ from the container's present values.
  Zent::ContainerCopySide side = {&children, false, false};
  container.ClearChangedFlag();
  g_listenerCalls.clear();
  // With flag 0 the listener is told but the children stay as they are; the next call with flag 1
  // exchanges them.
  Zent::ObjectContainerImpl::ApplyCopyCommand(&command, &side, 0);
  EXPECT_EQ(container.GetObjectList()->Get(0), stroke);
  Zent::ObjectContainerImpl::ApplyCopyCommand(&command, &side, 1);
  ASSERT_EQ(container.GetObjectCount(true), 1);
  EXPECT_EQ(container.GetObjectList()->Get(0), image);
  EXPECT_NE(image->GetAttachedHandle(), nullptr);
  // The replaced stroke is detached when it leaves the group, while the incoming image has been
  // attached to the same page.
  EXPECT_EQ(stroke->GetAttachedHandle(), nullptr);
  EXPECT_FALSE(container.IsUngroupable());
  // Still true although the side holds false.
  EXPECT_TRUE(container.IsInvisibleChildResizingEnabled());
  EXPECT_TRUE(container.IsChanged());
  // One report for each of the two calls, the flag 0 call included.
  ASSERT_EQ(g_listenerCalls.size(), 2u);
  for (const ListenerCall& call : g_listenerCalls) {
    EXPECT_TRUE(call.added);
    EXPECT_EQ(call.argument, &children);
  }
  EXPECT_EQ(g_listenerCalls[1].flag, 1);
  // Gives back the hold taken at the start. The container let go of the stroke when its children
  // were exchanged, so this is the last one.
  EXPECT_TRUE(ObjectInstanceManager::Release(stroke, true));
  container.OnDetach();
}
