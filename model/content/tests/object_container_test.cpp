#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ObjectContainerImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/ByteReader.h"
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
  EXPECT_TRUE(stroke->Construct(nullptr, points, pressures, times, nullptr, nullptr, 2, false));
  return stroke;
}

// A heap image whose rectangle is rect.
ObjectImage* NewImage(RectF rect) {
  ObjectImage* image = new ObjectImage();
  EXPECT_TRUE(image->Construct());
  EXPECT_TRUE(image->SetRect(rect, false));
  return image;
}

ObjectTextBox* NewTextBox(RectF rect) {
  ObjectTextBox* box = new ObjectTextBox();
  EXPECT_TRUE(box->Construct());
  EXPECT_TRUE(box->SetRect(rect, false));
  return box;
}

bool Alive(int handle) { return ObjectInstanceManager::FindObjectBase(handle) != nullptr; }

struct PageContext : ReservedData {
  explicit PageContext(Zent::HistoryManager* history) {
    historyManager = history;
    noteWidth = 800;
    noteHeight = 1200.0f;
    objectListener = new Zent::ObjectListenerTable();
    indexListener = new Zent::IndexListenerTable();
    EXPECT_TRUE(table.Construct());
    stringIdManager = &table;
  }
  long address() { return reinterpret_cast<long>(static_cast<ReservedData*>(this)); }
  Zent::StringIDManager table;
};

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
  EXPECT_EQ(container.GetMinWidth(), 0.0f);
  EXPECT_EQ(container.GetMinHeight(), 0.0f);
  EXPECT_TRUE(container.IsUngroupable());
  EXPECT_TRUE(container.IsInvisibleChildResizingEnabled());
  EXPECT_TRUE(container.HasDrawableProperty());
  EXPECT_EQ(container.GetMinFormatVersion(), 18);
  EXPECT_TRUE(container.IsChanged());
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
  EXPECT_EQ(container.GetMinWidth(), 10.0f);
  EXPECT_EQ(container.GetMinHeight(), 10.0f);
  ExpectRect(container.GetRect(), 0, 0, 0, 0);
  EXPECT_FALSE(container.SetRect(RectF{0, 0, 1, 1}, false));
  EXPECT_FALSE(container.Copy(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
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
  ExpectRect(container.ObjectBase::GetRect(), 0, 0, 30, 40);
  ExpectRect(container.GetRect(), 0, 0, 30, 40);
  EXPECT_EQ(container.GetObjectCount(true), 2);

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
  ASSERT_TRUE(container.SetRect(RectF{30, 0, 0, 40}, false));
  // Each stroke normalises the mirrored rectangle it was handed and mirrors its
  // samples: the first point of the first stroke moves to the right edge.
  ExpectRect(a->GetRect(), 20, 0, 30, 10);
  ExpectRect(b->GetRect(), 0, 20, 10, 40);
  EXPECT_NEAR(a->GetPoint()[0].x, 30.0f, 1e-3f);
  EXPECT_NEAR(a->GetPoint()[1].x, 20.0f, 1e-3f);
}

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
  EXPECT_EQ(record[4 + baseSize + 5] & 0x4, 0x4);
  EXPECT_EQ(record[4 + baseSize + 5] & 0x8, 0);
}

TEST(ObjectContainer, ChildAcrossTheGroupSwapsTheScaleFactors) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectImage* across = NewImage(RectF{0, 0, 10, 20});
  ASSERT_TRUE(across->SetRotation(90));
  ASSERT_TRUE(container.AppendObject(across));
  // Its bound in the group turns by the quarter turn: 20 wide, 10 high.
  ExpectRect(container.GetRect(), -5, 5, 15, 15);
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
  EXPECT_EQ(container.GetObjectCount(false), 1);
  ASSERT_TRUE(container.SetInvisibleChildResizingEnabled(false));
  ASSERT_TRUE(container.SetRect(RectF{100, 100, 140, 140}, false));
  ExpectRect(visible->GetRect(), 100, 100, 140, 140);
  ExpectRect(hidden->GetRect(), 105, 105, 115, 115);

  ASSERT_TRUE(container.SetInvisibleChildResizingEnabled(true));
  ASSERT_TRUE(container.SetRect(RectF{100, 100, 180, 180}, false));
  ExpectRect(hidden->GetRect(), 110, 110, 130, 130);
}

TEST(ObjectContainer, SetRectRefusalsAndTheInternalFlag) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* a = NewStroke(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(a));
  zent_test::LogCapture log;
  EXPECT_FALSE(container.SetRect(RectF{5, 0, 5, 10}, false));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Contains("Width or height is 0. (Input Rect : 5.000000 0.000000"));
  EXPECT_FALSE(container.SetRect(RectF{0, 3, 10, 3}, false));
  ExpectRect(a->GetRect(), 0, 0, 10, 10);

  EXPECT_TRUE(container.SetRect(RectF{50, 50, 90, 90}, true));
  EXPECT_TRUE(log.Has("SetRect(true) / when the para is true, just do nothing"));
  ExpectRect(container.ObjectBase::GetRect(), 0, 0, 10, 10);
  ExpectRect(a->GetRect(), 0, 0, 10, 10);
}

TEST(ObjectContainer, GroupWithoutExtentNeverCollapsesItsChildren) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectImage* image = NewImage(RectF{0, 0, 10, 10});
  ASSERT_TRUE(image->SetVisibility(false));
  ObjectImage* flat = new ObjectImage();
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
    float degrees;
    int turn;
  } cases[] = {{-30, 0},   {-100, 270}, {400, 0},   {-400, 0}, {134.9f, 90},
               {135, 180}, {44.99f, 0}, {45, 90},   {224.9f, 180}, {225, 270},
               {314.9f, 270}, {315, 0}, {360, 0},   {720, 0}};
  for (const Case& c : cases) EXPECT_EQ(Zent::GetQuarterTurn(c.degrees), c.turn) << c.degrees;
  EXPECT_EQ(Zent::GetQuarterTurn(std::numeric_limits<float>::quiet_NaN()), -1);
  EXPECT_EQ(Zent::GetQuarterTurn(std::numeric_limits<float>::infinity()), -1);
}

TEST(ObjectContainer, RotationTurnsChildrenAboutTheStoredCentre) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectImage* a = NewImage(RectF{0, 0, 10, 10});
  ObjectImage* b = NewImage(RectF{30, 30, 40, 40});
  ASSERT_TRUE(container.AppendObject(a));
  ASSERT_TRUE(container.AppendObject(b));
  ASSERT_TRUE(container.SetRotation(30));
  EXPECT_FLOAT_EQ(container.GetRotation(), 30.0f);
  EXPECT_FLOAT_EQ(a->GetRotation(), 30.0f);
  EXPECT_FLOAT_EQ(b->GetRotation(), 30.0f);
  PointF centre = {20, 20};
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

TEST(ObjectContainer, AppendRefusals) {
  ObjectContainer container;
  ASSERT_TRUE(container.Construct());
  ObjectStroke* stroke = NewStroke(RectF{0, 0, 10, 10});
  ASSERT_TRUE(container.AppendObject(stroke));
  zent_test::LogCapture log;
  EXPECT_FALSE(container.AppendObject(stroke));
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_ATTACHED);
  EXPECT_TRUE(log.Has("[Impl::AppendObject1] : (containerHandleList.GetIndex(_object) >= 0)"));
  EXPECT_FALSE(container.AppendObject(&container));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("Can not append container itself"));
  EXPECT_FALSE(container.AppendObject(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("[AppendObject1] : (object is NULL or deleted)"));
  ObjectStroke unregistered;
  EXPECT_FALSE(container.AppendObject(&unregistered));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);

  Zent::HistoryManager history;
  PageContext page(&history);
  ObjectStroke attached;
  ASSERT_TRUE(attached.Construct());
  attached.OnAttach(page.address());
  EXPECT_FALSE(container.AppendObject(&attached));
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_ATTACHED);
  EXPECT_TRUE(log.Has("This object is already attached to pagedoc. After you call detachObject(), "
                      "can append the object."));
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
  ASSERT_TRUE(list.Add(a));
  {
    ObjectContainer container;
    ASSERT_TRUE(container.Construct(&list, true));
    EXPECT_TRUE(container.GetTemplateProperty());
    // An object named twice is held once.
    EXPECT_EQ(container.GetObjectCount(true), 2);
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
  EXPECT_EQ(refused.GetType(), 0);
}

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
  EXPECT_EQ(container.GetObjectCount(true), 2);
  ExpectRect(container.GetRect(), 20, 20, 30, 40);
  EXPECT_EQ(container.GetObjectCount(true), 1);
  EXPECT_TRUE(container.IsTextOnly());
  ObjectList* list = container.GetObjectList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->Get(0), box);
}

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
  ASSERT_TRUE(texts->AppendObject(NewImage(RectF{0, 0, 5, 5})));
  EXPECT_FALSE(container.IsTextOnly());
}

TEST(ObjectContainer, DestroyingDeletesChildrenNothingElseHolds) {
  int kept = 0;
  int dropped = 0;
  ObjectStroke* keep = NewStroke(RectF{0, 0, 10, 10});
  {
    ObjectContainer container;
    ASSERT_TRUE(container.Construct());
    ObjectStroke* drop = NewStroke(RectF{0, 0, 10, 10});
    kept = keep->GetRuntimeHandle();
    dropped = drop->GetRuntimeHandle();
    ASSERT_TRUE(container.AppendObject(keep));
    ASSERT_TRUE(container.AppendObject(drop));
    ObjectInstanceManager::Bind(keep);
  }
  EXPECT_FALSE(Alive(dropped));
  EXPECT_TRUE(Alive(kept));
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
    EXPECT_GE(ObjectInstanceManager::FindObjectHandle(object), 0);
    delete object;
  }
  zent_test::LogCapture log;
  for (int type : {0, 5, -1}) {
    EXPECT_EQ(Zent::ObjectFactory(type), nullptr);
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  }
  EXPECT_TRUE(log.Has("[ObjectFactory] : type is invalid", "Model_ObjectContainer"));
}
