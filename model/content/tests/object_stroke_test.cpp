/*
 * Checks how a pen stroke keeps its samples, frame, pen names and appearance in step, both on its
 * own and while attached to a page context. Build makes strokes from parallel sample arrays; the
 * tests then change them through the setters and read the results back through the getters. Pen
 * names take two routes: a detached stroke holds them as text, while an attached one keeps entries
 * in the page's StringIDManager, which OnDetach or OnAttach(0) gives back. ExpectCountsZero uses
 * up those entries to prove it, so it has to run after the stroke has let go of them.
 */
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <vector>

#include "ObjectBaseImpl.h"
#include "ObjectStrokeImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/HistoryManager.h"
#include "content/MediaFileManager.h"
#include "content/ObjectStroke.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"
#include "page_context_fixture.h"

using Zent::Error;
using Zent::ObjectBase;
using Zent::ObjectStroke;
using Zent::PointF;
using Zent::RectF;
using Zent::ReservedData;
using Zent::String;

namespace {

// The expected edges come in the order left, top, right, bottom, the same order as the RectF
// initialisers in the tests. EXPECT_FLOAT_EQ allows a few units of rounding, which scaled
// coordinates need.
void ExpectRect(const RectF& r, float l, float t, float rt, float b) {
  EXPECT_FLOAT_EQ(r.left, l);
  EXPECT_FLOAT_EQ(r.top, t);
  EXPECT_FLOAT_EQ(r.right, rt);
  EXPECT_FLOAT_EQ(r.bottom, b);
}

struct Text {
  // A constructor cannot use ASSERT_TRUE, because that macro returns from the function, so a
  // failed Construct is reported and the test goes on.
  explicit Text(const char* s) { EXPECT_TRUE(text.Construct(s)); }
  String text;
  const String* get() const { return &text; }
};

// A null string counts as unequal, so a missing name fails the expectation instead of crashing the
// test.
bool Equals(const String* s, const char* expected) {
  return s != nullptr && s->CompareTo(expected) == 0;
}

// A page's context with a pen-name table and, optionally, a history manager.
using content_test::PageContext;

// A stroke over the given points, pressure 0.5 and time stamps 10, 20, ...
void Build(ObjectStroke* stroke, const std::vector<PointF>& points, const String* pen = nullptr,
           bool withTilt = false) {
  std::vector<float> pressures(points.size(), 0.5f);
  std::vector<int> times(points.size());
  std::vector<float> tilts(points.size(), 0.25f);
  std::vector<float> orientations(points.size(), 1.5f);
  // Point 0 gets time 10, point 1 gets 20 and so on, so a sample's time tells which point it
  // belongs to.
  for (size_t i = 0; i < points.size(); i++) times[i] = static_cast<int>(10 * (i + 1));
  // A failed ASSERT_TRUE leaves Build only; the calling test carries on with an unconstructed
  // stroke. The tilt and orientation arrays are passed together or not at all.
  ASSERT_TRUE(stroke->Construct(
      pen, points.data(), pressures.data(), times.data(), withTilt ? tilts.data() : nullptr,
      withTilt ? orientations.data() : nullptr, static_cast<int>(points.size()), false));
}

// Entries 0..count-1 are stored with count 0: one release each removes them.
void ExpectCountsZero(Zent::StringIDManager* table, int count) {
  EXPECT_EQ(table->Count(), count);
  // Release has to succeed on an entry whose count is already 0 and take it out of the table. A
  // reference still held by a stroke would leave its entry behind, and the final Count would not
  // be 0. The ids must run from 0 without gaps.
  for (int id = 0; id < count; id++) EXPECT_TRUE(table->Release(id));
  EXPECT_EQ(table->Count(), 0);
}

}  // namespace

TEST(ObjectStroke, ConstructGivesTheDefaults) {
  ObjectStroke stroke;
  ASSERT_TRUE(stroke.Construct());
  EXPECT_EQ(stroke.GetType(), ObjectBase::TYPE_STROKE);
  EXPECT_EQ(stroke.GetPointCount(), 0);
  EXPECT_EQ(stroke.GetPoint(), nullptr);
  EXPECT_EQ(stroke.GetColor(), 0xFF000000ul);
  EXPECT_EQ(stroke.GetPenSize(), 0.0f);
  EXPECT_TRUE(stroke.IsCurveEnabled());
  EXPECT_FALSE(stroke.IsReplayOnlyEnabled());
  EXPECT_EQ(stroke.GetPenKind(), Zent::STROKE_PEN_OTHER);
  EXPECT_EQ(stroke.GetPenName(), nullptr);
  EXPECT_TRUE(stroke.HasDrawableProperty());
  EXPECT_EQ(stroke.GetMinFormatVersion(), 18);
  // A newly constructed stroke already counts as changed, so tests that watch the flag clear it
  // first.
  EXPECT_TRUE(stroke.IsChanged());
  stroke.ClearChangedFlag();
  EXPECT_FALSE(stroke.IsChanged());
  // A second Construct is refused with its own error code rather than resetting the stroke.
  EXPECT_FALSE(stroke.Construct());
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
}

TEST(ObjectStroke, UnconstructedStrokeRefusesWithInvalidState) {
  zent_test::LogCapture log;
  ObjectStroke stroke;
  EXPECT_FALSE(stroke.SetPenSize(1.0f));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  // The getters have fixed fallbacks before Construct: no points, a binary size of -1 and nothing
  // written. The size differs from 0 so that it cannot be taken for an empty record.
  EXPECT_EQ(stroke.GetPointCount(), 0);
  EXPECT_EQ(stroke.GetBinarySize(), -1);
  EXPECT_EQ(stroke.GetBinary(nullptr), 0);
  ExpectRect(stroke.GetDrawnRect(), 0, 0, 0, 0);
  // These three return nothing, so the test can only show that they survive being called before
  // Construct.
  stroke.ClearChangedFlag();
  stroke.OnAttach(0);
  stroke.OnDetach();
  EXPECT_TRUE(log.Contains("@ Native Error"));
}

TEST(ObjectStroke, RectangleOfOnePointAndOfAnAddedPoint) {
  ObjectStroke one;
  Build(&one, {{10, 20}});
  // The qualified call goes past the stroke's own GetRect to the stored frame. For one point that
  // frame has no area, 10,20,10,20, while the stroke reports it one unit wider and higher,
  // 10,20,11,21.
  ExpectRect(one.ObjectBase::GetRect(), 10, 20, 10, 20);
  ExpectRect(one.GetRect(), 10, 20, 11, 21);

  ObjectStroke stroke;
  Build(&stroke, {{10, 20}, {30, 40}});
  ExpectRect(stroke.GetRect(), 10, 20, 30, 40);
  // The frame grows to take in the new point: left is the smaller of 10 and 5, top the smaller of
  // 20 and 5, and the right and bottom edges stay at 30 and 40.
  ASSERT_TRUE(stroke.AddPoint(PointF{5, 5}, 0.7f, 99));
  ExpectRect(stroke.GetRect(), 5, 5, 30, 40);
  ASSERT_EQ(stroke.GetPointCount(), 3);
  EXPECT_EQ(stroke.GetPoint()[2].x, 5.0f);
  EXPECT_EQ(stroke.GetTimeStamp()[2], 99);
  EXPECT_EQ(stroke.GetPressure()[2], 0.7f);

  ObjectStroke empty;
  ASSERT_TRUE(empty.Construct());
  // The first point of an empty stroke becomes the frame by itself. Joining it to the initial zero
  // frame would give 0,0,7,8 instead of 7,8,7,8.
  ASSERT_TRUE(empty.AddPoint(PointF{7, 8}, 1.0f, 1));
  ExpectRect(empty.ObjectBase::GetRect(), 7, 8, 7, 8);
}

// Tilt and orientation exist for the whole stroke or not at all. One sample without them drops
// both arrays but keeps the points, and a stroke that already has plain points refuses a tilted
// sample without adding it.
TEST(ObjectStroke, TiltDataStartsWithTheFirstSampleAndEndsWithANoTiltSample) {
  ObjectStroke tilted;
  ASSERT_TRUE(tilted.Construct());
  ASSERT_TRUE(tilted.AddPoint(PointF{1, 1}, 0.5f, 1, 0.3f, 0.4f));
  ASSERT_TRUE(tilted.AddPoint(PointF{2, 2}, 0.5f, 2, 0.5f, 0.6f));
  ASSERT_NE(tilted.GetTilt(), nullptr);
  EXPECT_EQ(tilted.GetTilt()[1], 0.5f);
  EXPECT_EQ(tilted.GetOrientation()[1], 0.6f);
  ASSERT_TRUE(tilted.AddPoint(PointF{3, 3}, 0.5f, 3));
  EXPECT_EQ(tilted.GetTilt(), nullptr);
  EXPECT_EQ(tilted.GetOrientation(), nullptr);
  EXPECT_EQ(tilted.GetPointCount(), 3);

  ObjectStroke plain;
  Build(&plain, {{1, 1}});
  EXPECT_FALSE(plain.AddPoint(PointF{2, 2}, 0.5f, 2, 0.3f, 0.4f));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_EQ(plain.GetPointCount(), 1);
}

TEST(ObjectStroke, SetRectFitsOrKeepsTheSamples) {
  struct Case {
    RectF to;
    // With false the samples are mapped from the old frame to the new one; with true they stay
    // where they are.
    bool flag;
    PointF expected0;  // from (10, 20)
    PointF expected1;  // from (100, 100)
  } cases[] = {
      {{0, 0, 50, 200}, false, {5, 40}, {50, 200}},
      {{100, 0, 0, 100}, false, {90, 20}, {0, 100}},
      {{0, 100, 100, 0}, false, {10, 80}, {100, 0}},
      {{0, 0, 50, 200}, true, {10, 20}, {100, 100}},
  };
  // The first point, (0, 0), fixes the old frame at 0 to 100 on both axes. Fitting (10, 20) to 50
  // by 200 halves x and doubles y, giving (5, 40). A target with left 100 and right 0 mirrors x,
  // so 10 becomes 90; swapped top and bottom turn y 20 into 80.
  for (const Case& c : cases) {
    ObjectStroke stroke;
    Build(&stroke, {{0, 0}, {10, 20}, {100, 100}});
    ASSERT_TRUE(stroke.SetRect(c.to, c.flag));
    EXPECT_FLOAT_EQ(stroke.GetPoint()[1].x, c.expected0.x);
    EXPECT_FLOAT_EQ(stroke.GetPoint()[1].y, c.expected0.y);
    EXPECT_FLOAT_EQ(stroke.GetPoint()[2].x, c.expected1.x);
    EXPECT_FLOAT_EQ(stroke.GetPoint()[2].y, c.expected1.y);
    RectF r = stroke.GetRect();
    // Even for a mirrored target the reported rectangle comes back with its edges in order.
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
  }
}

TEST(ObjectStroke, SetRotationTurnsThePointsAndKeepsTheFrame) {
  ObjectStroke stroke;
  Build(&stroke, {{0, 0}, {100, 100}});
  // Half a turn about the frame's centre (50, 50) takes (0, 0) to (100, 100). The samples
  // themselves are turned, while the stored frame and the angle are kept separately; the tolerance
  // absorbs the trigonometric rounding.
  ASSERT_TRUE(stroke.SetRotation(180.0f));
  EXPECT_NEAR(stroke.GetPoint()[0].x, 100.0f, 1e-3);
  EXPECT_NEAR(stroke.GetPoint()[0].y, 100.0f, 1e-3);
  EXPECT_EQ(stroke.GetRotation(), 180.0f);
  ExpectRect(stroke.ObjectBase::GetRect(), 0, 0, 100, 100);
  // Setting the angle the stroke already has still reports success.
  EXPECT_TRUE(stroke.SetRotation(180.0f));
}

// With pen size 10 and points from 100 to 200, the marker pen adds 14 on each side. The beautify
// pen adds 25 on the left, top and bottom but 85 on the right, and the two other names add 9. The
// third name ends in "marker" yet gets the margin of "Pencil", so the ending of a name does not
// decide the margin.
TEST(ObjectStroke, DrawnRectangleMarginsByPenKind) {
  struct Case {
    const char* pen;
    RectF expected;
  } cases[] = {
      {Zent::kStrokeMarkerPenName, {86, 86, 214, 214}},
      {Zent::kStrokeBeautifyPenName, {75, 75, 285, 225}},
      {"com.zent.note.pen.preload.marker", {91, 91, 209, 209}},
      {"Pencil", {91, 91, 209, 209}},
  };
  for (const Case& c : cases) {
    Text pen(c.pen);
    ObjectStroke stroke;
    Build(&stroke, {{100, 100}, {200, 200}}, pen.get());
    ASSERT_TRUE(stroke.SetPenSize(10.0f));
    RectF r = stroke.GetDrawnRect();
    ExpectRect(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
  }
}

TEST(ObjectStroke, PenSizeAndColourSetters) {
  ObjectStroke stroke;
  ASSERT_TRUE(stroke.Construct());
  EXPECT_FALSE(stroke.SetPenSize(-1.0f));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  // Clearing the flag here makes the next checks meaningful: size 0 and colour 0xFF000000 are the
  // values the stroke already has, so setting them succeeds without marking a change.
  stroke.ClearChangedFlag();
  EXPECT_TRUE(stroke.SetPenSize(0.0f));
  EXPECT_TRUE(stroke.SetColor(0xFF000000));
  EXPECT_FALSE(stroke.IsChanged());
  EXPECT_TRUE(stroke.SetPenSize(3.0f));
  EXPECT_TRUE(stroke.IsChanged());
  stroke.ClearChangedFlag();
  EXPECT_TRUE(stroke.SetColor(0x80FF0000));
  EXPECT_EQ(stroke.GetColor(), 0x80FF0000ul);
  EXPECT_TRUE(stroke.IsChanged());
}

TEST(ObjectStroke, ReplayOnlyHidesTheStroke) {
  ObjectStroke stroke;
  ASSERT_TRUE(stroke.Construct());
  ASSERT_TRUE(stroke.SetReplayOnlyEnabled(true));
  EXPECT_FALSE(stroke.IsVisible());
  EXPECT_TRUE(stroke.IsReplayOnlyEnabled());
  // Switching replay-only off has to bring the visibility back, not just clear the replay setting.
  ASSERT_TRUE(stroke.SetReplayOnlyEnabled(false));
  EXPECT_TRUE(stroke.IsVisible());
}

TEST(ObjectStroke, PenNamesAsTextAndInThePageTable) {
  Text a("A");
  Text b("B");
  ObjectStroke stroke;
  ASSERT_TRUE(stroke.Construct());
  // The first name given also becomes the default name; the second replaces the current name only,
  // which leaves "B" as current and "A" as default.
  ASSERT_TRUE(stroke.SetPenName(a.get()));
  ASSERT_TRUE(stroke.SetPenName(b.get()));
  EXPECT_TRUE(Equals(stroke.GetPenName(), "B"));
  EXPECT_TRUE(Equals(stroke.GetDefaultPenName(), "A"));

  PageContext page;
  // Attaching puts both names in the page's table as two entries, and the getters must still
  // return the same texts through it.
  stroke.OnAttach(page.address());
  EXPECT_EQ(page.table.Count(), 2);
  EXPECT_TRUE(Equals(stroke.GetPenName(), "B"));
  EXPECT_TRUE(Equals(stroke.GetDefaultPenName(), "A"));
  // With no advanced setting stored, the getter returns null and reports E_NOT_FOUND.
  EXPECT_EQ(stroke.GetAdvancedPenSetting(), nullptr);
  EXPECT_EQ(Error::GetError(), Zent::E_NOT_FOUND);

  stroke.OnDetach();
  EXPECT_EQ(stroke.GetAttachedHandle(), nullptr);
  EXPECT_TRUE(Equals(stroke.GetPenName(), "B"));
  EXPECT_TRUE(Equals(stroke.GetDefaultPenName(), "A"));
  // Both ids were given back: their counts are 0, so one more release each ends
  // the entries.
  ExpectCountsZero(&page.table, 2);

  // A null name removes the current name, while the default stays.
  ASSERT_TRUE(stroke.SetPenName(nullptr));
  EXPECT_EQ(stroke.GetPenName(), nullptr);
  EXPECT_TRUE(Equals(stroke.GetDefaultPenName(), "A"));
}

TEST(ObjectStroke, AttachedSettersWithHistoryUseTheTable) {
  // The history manager is declared before the page and the stroke, so it is destroyed after both
  // of them and the context's pointer to it stays valid.
  Zent::HistoryManager history;
  ASSERT_TRUE(history.Construct());
  PageContext page(&history);
  Text marker(Zent::kStrokeMarkerPenName);
  Text other("Brush");
  ObjectStroke stroke;
  Build(&stroke, {{0, 0}, {10, 10}});
  stroke.OnAttach(page.address());
  // The stroke was built without a pen name, so the first one set while attached becomes the
  // default as well. After the next call the table holds two entries, the marker name as default
  // and "Brush" as current.
  ASSERT_TRUE(stroke.SetPenName(marker.get()));
  EXPECT_EQ(stroke.GetPenKind(), Zent::STROKE_PEN_MARKER);
  EXPECT_TRUE(Equals(stroke.GetDefaultPenName(), Zent::kStrokeMarkerPenName));
  ASSERT_TRUE(stroke.SetPenName(other.get()));
  EXPECT_EQ(stroke.GetPenKind(), Zent::STROKE_PEN_OTHER);
  EXPECT_EQ(page.table.Count(), 2);
  // With a history manager in the context, the same setters must still carry out their changes.
  // The later count of 3 is the two built points plus the one added here.
  EXPECT_TRUE(stroke.SetPenSize(2.0f));
  EXPECT_TRUE(stroke.SetColor(0xFF00FF00));
  EXPECT_TRUE(stroke.AddPoint(PointF{20, 20}, 0.1f, 5));
  EXPECT_TRUE(stroke.SetRect(RectF{0, 0, 40, 40}, false));
  EXPECT_TRUE(stroke.SetRotation(90.0f));
  EXPECT_EQ(stroke.GetPointCount(), 3);
  // Attaching with 0 works as a detach: the handle becomes null, both table entries lose their
  // references and the names are texts again.
  stroke.OnAttach(0);
  EXPECT_EQ(stroke.GetAttachedHandle(), nullptr);
  ExpectCountsZero(&page.table, 2);
  EXPECT_TRUE(Equals(stroke.GetPenName(), "Brush"));
}

TEST(ObjectStroke, CopyTakesTheSamplesAndPenButNotTheDefaultName) {
  Text a("A");
  Text b("B");
  ObjectStroke source;
  Build(&source, {{1, 2}, {3, 4}}, a.get(), true);
  ASSERT_TRUE(source.SetPenName(b.get()));
  ASSERT_TRUE(source.SetColor(0xFF112233));
  ASSERT_TRUE(source.SetPenSize(4.0f));
  ASSERT_TRUE(source.SetCurveEnabled(false));

  Text c("C");
  ObjectStroke copy;
  Build(&copy, {{9, 9}}, c.get());
  // The copy starts with one point, no tilt and the default name "C". It must end with the
  // source's two points and tilt arrays and with "B" as its pen, yet keep its own default.
  ASSERT_TRUE(copy.Copy(&source));
  EXPECT_TRUE(Equals(copy.GetPenName(), "B"));
  EXPECT_TRUE(Equals(copy.GetDefaultPenName(), "C"));
  ASSERT_EQ(copy.GetPointCount(), 2);
  EXPECT_EQ(copy.GetPoint()[1].y, 4.0f);
  ASSERT_NE(copy.GetTilt(), nullptr);
  EXPECT_EQ(copy.GetTilt()[1], 0.25f);
  EXPECT_EQ(copy.GetColor(), 0xFF112233ul);
  EXPECT_EQ(copy.GetPenSize(), 4.0f);
  EXPECT_FALSE(copy.IsCurveEnabled());

  EXPECT_FALSE(copy.Copy(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  ObjectBase image;
  // A source of another object type is refused with the same error as a null one.
  ASSERT_TRUE(image.Construct(ObjectBase::TYPE_IMAGE));
  EXPECT_FALSE(copy.Copy(&image));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(ObjectStroke, MergeNoneRotatedPoint) {
  // An all-zero rectangle counts as having no content yet, so the result is the point alone rather
  // than its union with the origin.
  ExpectRect(Zent::MergeNoneRotatedPoint(PointF{5, 6}, RectF{0, 0, 0, 0}, 0), 5, 6, 5, 6);
  ExpectRect(Zent::MergeNoneRotatedPoint(PointF{5, 5}, RectF{10, 20, 30, 40}, 0), 5, 5, 30, 40);
  // Turned by -180 about (20, 30): (5, 5) lands on (35, 55).
  RectF r = Zent::MergeNoneRotatedPoint(PointF{5, 5}, RectF{10, 20, 30, 40}, 180);
  EXPECT_NEAR(r.right, 35, 1e-3);
  EXPECT_NEAR(r.bottom, 55, 1e-3);
  EXPECT_NEAR(r.left, 10, 1e-3);
}

TEST(ObjectStroke, OwnTextsHandedBackAreKept) {
  Text a("A");
  ObjectStroke stroke;
  Build(&stroke, {{1, 1}, {2, 2}}, a.get());
  // The argument is the stroke's own current text, so the setter must not lose that text while
  // replacing it. Copying the stroke onto itself carries the same risk for both names and the
  // samples.
  ASSERT_TRUE(stroke.SetPenName(stroke.GetPenName()));
  EXPECT_TRUE(Equals(stroke.GetPenName(), "A"));
  ASSERT_TRUE(stroke.Copy(&stroke));
  EXPECT_TRUE(Equals(stroke.GetPenName(), "A"));
  EXPECT_TRUE(Equals(stroke.GetDefaultPenName(), "A"));
  EXPECT_EQ(stroke.GetPointCount(), 2);
}

TEST(ObjectStroke, ConstructRefusesMoreSamplesThanARecordCarries) {
  // 65536 is one more than the largest unsigned 16-bit value, 65535. The arrays really hold that
  // many entries, so the count passed to Construct matches the data.
  std::vector<PointF> points(65536, PointF{1, 1});
  std::vector<float> pressures(points.size(), 0.5f);
  std::vector<int> times(points.size(), 0);
  ObjectStroke stroke;
  EXPECT_FALSE(stroke.Construct(nullptr, points.data(), pressures.data(), times.data(), nullptr,
                                nullptr, 65536, false));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_EQ(stroke.GetPointCount(), 0);
}

TEST(ObjectStroke, AReplacedOrRemovedAdvancedSettingIsGivenBack) {
  Zent::StringIDManager table;
  ASSERT_TRUE(table.Construct());
  Text first("style-1");
  Text second("style-2");
  Zent::ObjectStrokeImpl impl(nullptr);
  // The setting is stored as a table id: the first text gets 0, the second gets 1, and -1 means
  // there is none.
  ASSERT_TRUE(impl.SetAdvancedPenSettingId(&table, first.get()));
  EXPECT_EQ(impl.advancedSettingId, 0);
  // The same setting again keeps one reference.
  ASSERT_TRUE(impl.SetAdvancedPenSettingId(&table, first.get()));
  ASSERT_TRUE(impl.SetAdvancedPenSettingId(&table, second.get()));
  EXPECT_EQ(impl.advancedSettingId, 1);
  // "style-1" is held by nobody now: count 0, so one more release ends it.
  EXPECT_TRUE(table.Release(0));
  EXPECT_EQ(table.GetString(0), nullptr);
  ASSERT_TRUE(impl.SetAdvancedPenSettingId(&table, nullptr));
  EXPECT_EQ(impl.advancedSettingId, -1);
  // Removing the setting dropped the reference to "style-2", so one more release ends that entry
  // too and the table is empty.
  EXPECT_TRUE(table.Release(1));
  EXPECT_EQ(table.Count(), 0);
}

// Reaches the common part of a stroke.
class StrokeProbe : public ObjectStroke {
 public:
  Zent::ObjectBaseImpl* impl() { return baseImpl_; }
};

TEST(ObjectStroke, AttachWithNoContextKeepsTheMediaIdAndReturnsTheNames) {
  Zent::MediaFileManager unconstructed;
  PageContext page;
  page.mediaFileManager = &unconstructed;
  Text pen("Pen");
  StrokeProbe stroke;
  ASSERT_TRUE(stroke.Construct());
  ASSERT_TRUE(stroke.SetPenName(pen.get()));
  stroke.OnAttach(page.address());
  // The single SetPenName call made "Pen" both the current and the default name, and equal texts
  // share one table entry.
  EXPECT_EQ(page.table.Count(), 1);
  // The id is set after the first attach, so OnAttach(0) is the call that meets it. That call must
  // leave the id at 5 and still give back the page's entry for the names.
  stroke.impl()->mediaId = 5;
  stroke.OnAttach(0);
  EXPECT_EQ(stroke.GetAttachedHandle(), nullptr);
  EXPECT_EQ(stroke.impl()->mediaId, 5);
  EXPECT_TRUE(Equals(stroke.GetPenName(), "Pen"));
  ExpectCountsZero(&page.table, 1);
}
