// The common part of page objects: defaults, setters and their changed flag, the
// attach context copy with undo commands and media files, and failures.
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>
#include <zent_test/temp_dir.h>

#include <string>

#include "ObjectBaseCommands.h"
#include "ObjectBaseImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/HistoryManager.h"
#include "content/MediaFileManager.h"
#include "content/ObjectBase.h"
#include "content/ObjectInstanceManager.h"
#include "content/ObjectList.h"
#include "content/ReservedData.h"
#include "failing_alloc.h"

namespace {

using Zent::Error;
using Zent::ObjectBase;
using Zent::RectF;
using Zent::ReservedData;
using Zent::String;

// Reaches the common part's state for checks the public face does not offer.
class Probe : public ObjectBase {
 public:
  // Null until Construct has worked, which the out-of-memory test relies on. Afterwards it leads
  // to the fields that the tests read or set directly.
  Zent::ObjectBaseImpl* impl() { return baseImpl_; }
};

using zent_test::Text;

// Compares exactly, which suits whole-number coordinates that were stored and read back. Values
// that went through a rotation need EXPECT_NEAR instead.
void ExpectRect(const RectF& r, float l, float t, float rt, float b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}

// A page's context: 800 x 1200, with or without a history manager.
struct PageContext : ReservedData {
  // Leaves mediaFileManager unset, so a bare context stands for a page without media. MediaFixture
  // fills that field in for the tests that need it.
  explicit PageContext(Zent::HistoryManager* history = nullptr) {
    historyManager = history;
    // The size limits are derived from these two: with no limit of its own, the page lets an
    // object report up to twice the note, 1600 x 2400.
    noteWidth = 800;
    noteHeight = 1200.0f;
    layerId = 3;
    layerHistoryId = 7;
    objectListener = new Zent::ObjectListenerTable();
    indexListener = new Zent::IndexListenerTable();
    internalDirectory = new String();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    EXPECT_TRUE(internalDirectory->Construct("/cache/a"));
  }
  // OnAttach takes the context as a number, with 0 meaning no context. The conversion needs a long
  // as wide as a pointer.
  long address() { return reinterpret_cast<long>(this); }
};

// The changed flag is already set on a newly constructed object, so tests that watch the flag call
// ClearChangedFlag first.
TEST(ObjectBase, ConstructGivesTheDefaultsAndAHandle) {
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  EXPECT_EQ(object.GetType(), ObjectBase::TYPE_IMAGE);
  EXPECT_TRUE(object.IsVisible());
  EXPECT_TRUE(object.IsRecorded());
  EXPECT_TRUE(object.IsMovable());
  EXPECT_TRUE(object.IsChanged());
  EXPECT_FALSE(object.GetTemplateProperty());
  EXPECT_TRUE(object.impl()->rotatable);
  EXPECT_TRUE(object.impl()->selectable);
  EXPECT_TRUE(object.impl()->outOfCanvas);
  EXPECT_EQ(object.GetRotation(), 0.0f);
  ExpectRect(object.GetRect(), 0, 0, 0, 0);
  EXPECT_EQ(object.GetMinWidth(), ObjectBase::OBJECT_MINIMUM_SIZE);
  EXPECT_EQ(object.GetMinHeight(), 10.0f);
  // Zero means that no maximum is set. It is read back as stored here because the object is
  // detached; once attached, an unset maximum is replaced by a limit taken from the page.
  EXPECT_EQ(object.GetMaxWidth(), 0.0f);
  EXPECT_EQ(object.GetUserId(), 0);
  EXPECT_EQ(object.GetCreateTimeStamp(), 0);
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);
  EXPECT_EQ(object.GetMinFormatVersion(), 18);
  EXPECT_FALSE(object.HasDrawableProperty());
  // -1 stands for no media file. It has to lie outside the valid ids, which start at 0.
  EXPECT_EQ(object.impl()->mediaId, -1);
  // The registry maps the positive handle back to this very address, so an object can be looked up
  // without holding a pointer to it.
  int handle = object.GetRuntimeHandle();
  EXPECT_GT(handle, 0);
  EXPECT_EQ(Zent::ObjectInstanceManager::FindObjectBase(handle), &object);

  // The optional second argument of Construct sets the template flag. With both objects alive,
  // their handles must differ.
  Probe templated;
  ASSERT_TRUE(templated.Construct(ObjectBase::TYPE_STROKE, true));
  EXPECT_TRUE(templated.GetTemplateProperty());
  EXPECT_NE(templated.GetRuntimeHandle(), handle);
  // Neither limit is a real infinity: one is the largest 32-bit signed integer, the other the
  // largest finite float, so both still compare and convert like ordinary numbers.
  EXPECT_EQ(ObjectBase::ZENT_INFINITY_INT, 0x7FFFFFFF);
  EXPECT_EQ(ObjectBase::ZENT_INFINITY_FLOAT, 3.4028235e38f);
}

// The handle is read before the release, since the pointer must not be used after it. The lookup
// by handle then shows that destruction also took the object out of the registry.
TEST(ObjectBase, DestructionUnregistersAndTheRegistryDeletesReleasedObjects) {
  auto* object = new ObjectBase();
  ASSERT_TRUE(object->Construct(ObjectBase::TYPE_STROKE));
  int handle = object->GetRuntimeHandle();
  // Takes the one hold that the following Release gives up, which makes that release the last.
  Zent::ObjectInstanceManager::Bind(object);
  // The last release deletes the object through the callback its class installed.
  EXPECT_TRUE(Zent::ObjectInstanceManager::Release(object, true));
  EXPECT_EQ(Zent::ObjectInstanceManager::FindObjectBase(handle), nullptr);
}

// The box lives in an inner block so that its destructor has run, and logged, before the checks.
// The handle is declared outside to outlive it.
TEST(ObjectBase, TextBoxesLogTheirConstructionAndDestruction) {
  zent_test::LogCapture log;
  int handle = 0;
  {
    ObjectBase box;
    ASSERT_TRUE(box.Construct(ObjectBase::TYPE_TEXT_BOX));
    handle = box.GetRuntimeHandle();
  }
  EXPECT_TRUE(log.Contains("Construct(TYPE_TEXT_BOX) - instance("));
  // The number is built from this box's handle, so a line logged for another object would not
  // match.
  EXPECT_TRUE(log.Contains("), handle(" + std::to_string(handle) + ")"));
  EXPECT_TRUE(log.Contains("~ObjectBase(TYPE_TEXT_BOX) - instance("));
  // Walks all captured lines, so an extra message with another tag or priority fails the test too.
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.tag, "Model_ObjectBase");
    EXPECT_EQ(line.prio, 3);  // debug
  }
}

// Each table entry turns one call into a bool that is false when the call gives its failure
// answer. That lets setters, getters and the binary calls share a single loop.
TEST(ObjectBase, UnconstructedObjectFailsWithStateError) {
  zent_test::LogCapture log;
  ObjectBase object;
  Text key("k");
  unsigned char buffer[64] = {};
  // The lambdas capture nothing, so they convert to plain function pointers. Object, key and
  // buffer therefore come in as arguments, whether or not an entry uses them.
  struct Case {
    const char* name;
    bool (*call)(ObjectBase&, const String*, unsigned char*);
  } cases[] = {
      {"SetRect",
       [](ObjectBase& o, const String*, unsigned char*) {
         return o.SetRect(RectF{0, 0, 1, 1}, false);
       }},
      {"t_SetRect",
       [](ObjectBase& o, const String*, unsigned char*) {
         return o.t_SetRect(RectF{0, 0, 1, 1});
       }},
      {"SetRotation",
       [](ObjectBase& o, const String*, unsigned char*) { return o.SetRotation(4); }},
      {"SetVisibility",
       [](ObjectBase& o, const String*, unsigned char*) { return o.SetVisibility(false); }},
      {"SetRecorded",
       [](ObjectBase& o, const String*, unsigned char*) { return o.SetRecorded(false); }},
      {"SetResizeOption",
       [](ObjectBase& o, const String*, unsigned char*) {
         return o.SetResizeOption(ObjectBase::RESIZE_OPTION_1);
       }},
      {"SetKelInfo",
       [](ObjectBase& o, const String* k, unsigned char*) { return o.SetKelInfo(k); }},
      {"SetKelDataInt",
       [](ObjectBase& o, const String* k, unsigned char*) { return o.SetKelDataInt(k, 1); }},
      {"SetExtraDataInt",
       [](ObjectBase& o, const String* k, unsigned char*) { return o.SetExtraDataInt(k, 1); }},
      {"GetExtraDataString", [](ObjectBase& o, const String* k,
                                unsigned char*) { return o.GetExtraDataString(k) != nullptr; }},
      {"Copy", [](ObjectBase& o, const String*, unsigned char*) { return o.Copy(&o); }},
      {"IsMovable", [](ObjectBase& o, const String*, unsigned char*) { return o.IsMovable(); }},
      {"IsChanged", [](ObjectBase& o, const String*, unsigned char*) { return o.IsChanged(); }},
      {"GetType", [](ObjectBase& o, const String*, unsigned char*) { return o.GetType() != 0; }},
      {"GetAttachedHandle", [](ObjectBase& o, const String*,
                               unsigned char*) { return o.GetAttachedHandle() != nullptr; }},
      {"GetMaxWidth",
       [](ObjectBase& o, const String*, unsigned char*) { return o.GetMaxWidth() != 0.0f; }},
      {"GetRect",
       [](ObjectBase& o, const String*, unsigned char*) { return o.GetRect().right != 0.0f; }},
      {"GetDrawnRect",
       [](ObjectBase& o, const String*, unsigned char*) { return o.GetDrawnRect().right != 0.0f; }},
      {"GetBinarySize",
       [](ObjectBase& o, const String*, unsigned char*) { return o.GetBinarySize() != -1; }},
      {"GetBinary",
       [](ObjectBase& o, const String*, unsigned char* b) { return o.GetBinary(b) != 0; }},
      {"ApplyBinary", [](ObjectBase& o, const String*,
                         unsigned char* b) { return o.ApplyBinary(b, 18, 64, 1.0f, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    // Cleared for each entry, otherwise the code left by the previous call would satisfy the check
    // below.
    Error::SetError(0);
    // False here means the call's own failure value: 0 for GetType and GetBinary, null for
    // pointers, a zero right edge for rectangles and -1 for GetBinarySize.
    EXPECT_FALSE(c.call(object, &key, buffer)) << c.name;
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE) << c.name;
  }
  EXPECT_TRUE(log.Contains("@ Native Error 8 : "));
  // These answer their own values, still recording 8.
  Error::SetError(0);
  // The answers equal the defaults of a constructed object, so the value alone cannot tell a
  // caller that the object has no state; the recorded error does.
  EXPECT_TRUE(object.IsVisible());
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  EXPECT_TRUE(object.IsRecorded());
  EXPECT_EQ(object.GetMinWidth(), 10.0f);
  EXPECT_EQ(object.GetMinHeight(), 10.0f);
  // These do nothing and record nothing.
  Error::SetError(0);
  // These return void and leave the error at 0, so a caller gets no sign that nothing happened.
  object.ClearChangedFlag();
  PageContext context;
  // The address is a real context, so it is the object's missing state and not an absent page that
  // makes the call do nothing.
  object.OnAttach(context.address());
  object.OnDetach();
  object.ChangeInternalDirectory(nullptr, nullptr);
  EXPECT_EQ(Error::GetError(), 0u);
}

// The second call asks for another type, so a refusal that came too late, after writing the new
// values, would show in GetType. The handle must stay too, as others may have kept it.
TEST(ObjectBase, ConstructTwiceFails) {
  zent_test::LogCapture log;
  ObjectBase object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_STROKE));
  int handle = object.GetRuntimeHandle();
  EXPECT_FALSE(object.Construct(ObjectBase::TYPE_IMAGE, true));
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  EXPECT_TRUE(log.Contains("@ Native Error 4 : "));
  EXPECT_EQ(object.GetType(), ObjectBase::TYPE_STROKE);
  EXPECT_EQ(object.GetRuntimeHandle(), handle);
}

// Edges given in reverse are swapped per axis: left 30 and right 10 become 10 and 30, top 40 and
// bottom 20 become 20 and 40.
TEST(ObjectBase, SetRectNormalisesAndIgnoresTheStoredRectangle) {
  ObjectBase object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  EXPECT_TRUE(object.SetRect(RectF{30, 40, 10, 20}, false));
  ExpectRect(object.GetRect(), 10, 20, 30, 40);
  object.ClearChangedFlag();
  // Equal to the stored rectangle, so the call succeeds without marking the object changed.
  EXPECT_TRUE(object.SetRect(RectF{10, 20, 30, 40}, false));
  EXPECT_FALSE(object.IsChanged());
  EXPECT_TRUE(object.t_SetRect(RectF{5, 6, 1, 2}));
  ExpectRect(object.GetRect(), 1, 2, 5, 6);
  EXPECT_TRUE(object.IsChanged());
}

// The 100 x 50 rectangle turns about its centre (50, 25). A quarter turn exchanges the half sides
// 50 and 25, which gives x from 50 - 25 to 50 + 25 and y from 25 - 50 to 25 + 50.
TEST(ObjectBase, DrawnRectBoundsTheRotatedRectangle) {
  ObjectBase object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(object.SetRect(RectF{0, 0, 100, 50}, false));
  ExpectRect(object.GetDrawnRect(), 0, 0, 100, 50);
  ASSERT_TRUE(object.SetRotation(90.0f));
  RectF drawn = object.GetDrawnRect();
  // A tolerance is needed because sine and cosine of a quarter turn are not exact in floating
  // point.
  EXPECT_NEAR(drawn.left, 25.0f, 1e-3);
  EXPECT_NEAR(drawn.top, -25.0f, 1e-3);
  EXPECT_NEAR(drawn.right, 75.0f, 1e-3);
  EXPECT_NEAR(drawn.bottom, 75.0f, 1e-3);
  // The rotation is kept as given.
  ASSERT_TRUE(object.SetRotation(450.0f));
  // 450 is not folded to 90, so code that reads the rotation must cope with angles beyond a full
  // turn.
  EXPECT_EQ(object.GetRotation(), 450.0f);
  // Rotation is kept beside the rectangle and does not alter it; the turned bounds come from
  // GetDrawnRect alone.
  ExpectRect(object.GetRect(), 0, 0, 100, 50);
}

// Each entry pairs a setter called with the value a new object already has and the same setter
// with a different one. Both calls must return true; what tells them apart is the changed flag.
TEST(ObjectBase, SettersMarkChangedOnlyForANewValue) {
  struct Case {
    const char* name;
    bool (*same)(ObjectBase&);
    bool (*other)(ObjectBase&);
  } cases[] = {
      {"Recorded", [](ObjectBase& o) { return o.SetRecorded(true); },
       [](ObjectBase& o) { return o.SetRecorded(false); }},
      {"Rotable", [](ObjectBase& o) { return o.SetRotable(true); },
       [](ObjectBase& o) { return o.SetRotable(false); }},
      {"OutOfCanvas", [](ObjectBase& o) { return o.SetOutOfCanvasEnabled(true); },
       [](ObjectBase& o) { return o.SetOutOfCanvasEnabled(false); }},
      {"Selectable", [](ObjectBase& o) { return o.SetSelectable(true); },
       [](ObjectBase& o) { return o.SetSelectable(false); }},
      {"TimeStamp", [](ObjectBase& o) { return o.SetCreateTimeStamp(0); },
       [](ObjectBase& o) { return o.SetCreateTimeStamp(77); }},
      {"ResizeOption", [](ObjectBase& o) { return o.SetResizeOption(ObjectBase::RESIZE_OPTION_0); },
       [](ObjectBase& o) { return o.SetResizeOption(ObjectBase::RESIZE_OPTION_2); }},
      {"Visibility", [](ObjectBase& o) { return o.SetVisibility(true); },
       [](ObjectBase& o) { return o.SetVisibility(false); }},
      {"Rotation", [](ObjectBase& o) { return o.SetRotation(0.0f); },
       [](ObjectBase& o) { return o.SetRotation(30.0f); }},
  };
  for (const Case& c : cases) {
    // A new object per entry, since the first call of each pair depends on the default still being
    // in place.
    Probe object;
    ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
    // Construct leaves the flag set, so without this the check after the unchanged value would
    // fail.
    object.ClearChangedFlag();
    EXPECT_TRUE(c.same(object)) << c.name;
    EXPECT_FALSE(object.IsChanged()) << c.name;
    EXPECT_TRUE(c.other(object)) << c.name;
    EXPECT_TRUE(object.IsChanged()) << c.name;
  }
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(object.SetVisibility(false));
  EXPECT_FALSE(object.IsVisible());
  ASSERT_TRUE(object.SetCreateTimeStamp(99));
  EXPECT_EQ(object.GetCreateTimeStamp(), 99);
}

TEST(ObjectBase, ResizeOptionAboveTwoIsRefused) {
  zent_test::LogCapture log;
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  // A value other than the default is stored first, so that a refusal which reset the option to 0
  // would be noticed at the end.
  ASSERT_TRUE(object.SetResizeOption(ObjectBase::RESIZE_OPTION_1));
  // The cast makes a value just past the last option, 2. It is refused with an argument error and
  // the stored option stays.
  EXPECT_FALSE(object.SetResizeOption(static_cast<ObjectBase::ResizeOption>(3)));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Contains("@ Native Error 7 : "));
  EXPECT_EQ(object.impl()->resizeOption, ObjectBase::RESIZE_OPTION_1);
}

// A text setter has three outcomes: a new text is copied in, an equal text leaves the object
// unchanged, and null deletes the stored one.
TEST(ObjectBase, KelTextsAreCopiedReplacedAndDeleted) {
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  Text info("info");
  ASSERT_TRUE(object.SetKelInfo(&info));
  ASSERT_NE(object.impl()->kelInfo, nullptr);
  // The object holds a String of its own, so the caller's text may change or go away after the
  // call.
  EXPECT_NE(object.impl()->kelInfo, &info.s);
  EXPECT_EQ(object.impl()->kelInfo->CompareTo("info"), 0);
  object.ClearChangedFlag();
  // Equality goes by content: this is a different String with the same characters, and it does not
  // count as a change.
  Text same("info");
  EXPECT_TRUE(object.SetKelInfo(&same));
  EXPECT_FALSE(object.IsChanged());
  EXPECT_TRUE(object.SetKelInfo(nullptr));
  EXPECT_EQ(object.impl()->kelInfo, nullptr);
  EXPECT_TRUE(object.IsChanged());
  object.ClearChangedFlag();
  // Nothing is stored any more, so clearing again succeeds and is not a change.
  EXPECT_TRUE(object.SetKelInfo(nullptr));
  EXPECT_FALSE(object.IsChanged());

  Text link("link");
  ASSERT_TRUE(object.SetKelPackageLink(&link));
  EXPECT_EQ(object.impl()->kelPackageLink->CompareTo("link"), 0);
  // A text longer than a record's 16-bit count is refused.
  String longText;
  // 65536 is one more than a 16-bit count can hold, whose largest value is 65535. The accepted
  // text further down has exactly that length.
  ASSERT_TRUE(longText.Construct(std::string(65536, 'x').c_str()));
  zent_test::LogCapture log;
  object.ClearChangedFlag();
  EXPECT_FALSE(object.SetKelPackageLink(&longText));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  // The length is checked before the stored text is given up, so a refused call leaves both the
  // old text and the changed flag alone.
  EXPECT_EQ(object.impl()->kelPackageLink->CompareTo("link"), 0);
  EXPECT_FALSE(object.IsChanged());
  String longest;
  ASSERT_TRUE(longest.Construct(std::string(65535, 'y').c_str()));
  EXPECT_TRUE(object.SetKelPackageLink(&longest));
}

TEST(ObjectBase, BundlePutsMarkChangedOnlyWhenTheyWork) {
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  Text key("key");
  Text value("value");
  object.ClearChangedFlag();
  // A null key makes the put fail, and the flag must stay clear because nothing was stored.
  EXPECT_FALSE(object.SetExtraDataInt(nullptr, 3));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(object.SetKelDataInt(nullptr, 3));
  EXPECT_FALSE(object.IsChanged());

  EXPECT_TRUE(object.SetExtraDataInt(&key, 3));
  EXPECT_TRUE(object.IsChanged());
  EXPECT_EQ(object.GetExtraDataInt(&key), 3);
  EXPECT_TRUE(object.SetExtraDataString(&key, &value));
  EXPECT_EQ(object.GetExtraDataString(&key)->CompareTo("value"), 0);
  String array[2];
  ASSERT_TRUE(array[0].Construct("a"));
  ASSERT_TRUE(array[1].Construct("b"));
  EXPECT_TRUE(object.SetExtraDataStringArray(&key, array, 2));
  int count = 0;
  // The returned pointer leads to the first of count strings. The count comes back through the
  // second argument and has to be read before indexing.
  const String* strings = object.GetExtraDataStringArray(&key, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(strings[1].CompareTo("b"), 0);
  const unsigned char bytes[] = {1, 2, 3};
  EXPECT_TRUE(object.SetExtraDataByteArray(&key, bytes, 3));
  EXPECT_EQ(object.GetExtraDataByteArray(&key, &count)[2], 3);
  EXPECT_EQ(count, 3);
  Text absent("absent");
  // An absent key gives null with a not-found error, which differs from the argument error for a
  // null key.
  EXPECT_EQ(object.GetExtraDataString(&absent), nullptr);
  EXPECT_EQ(Error::GetError(), Zent::E_NOT_FOUND);

  object.ClearChangedFlag();
  EXPECT_TRUE(object.SetKelDataString(&key, &value));
  EXPECT_TRUE(object.IsChanged());
  // Read through the object's state, since this bundle is written here with setters but checked
  // without a public getter.
  EXPECT_EQ(object.impl()->kelData.GetString(&key)->CompareTo("value"), 0);
  EXPECT_TRUE(object.SetKelDataInt(&key, 5));
  EXPECT_EQ(object.impl()->kelData.GetInt(&key), 5);
}

// The limit is the context's own maximum when that is set, otherwise the note's side. A stored
// maximum above zero and up to the limit is returned as it is; anything else gives twice the
// limit.
TEST(ObjectBase, MaximumSizeFollowsTheContextLimit) {
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  object.impl()->maxWidth = 500.0f;
  object.impl()->maxHeight = 0.0f;
  EXPECT_EQ(object.GetMaxWidth(), 500.0f);  // detached: as stored
  EXPECT_EQ(object.GetMaxHeight(), 0.0f);
  PageContext context;
  object.OnAttach(context.address());
  // Two rows to trace: 801 with no page limit exceeds the note width 800 and gives 2 x 800 = 1600,
  // while 500 with a page limit of 400 exceeds that and gives 2 x 400 = 800.
  struct Case {
    float stored;
    int contextWidth;
    float expected;
  } cases[] = {
      {0.0f, 0, 1600.0f},                            // unset: twice the note width
      {500.0f, 0, 500.0f},                           // within the note width
      {800.0f, 0, 800.0f},                           // at the limit
      {801.0f, 0, 1600.0f},                          // beyond it
      {-4.0f, 0, 1600.0f},   {500.0f, 400, 800.0f},  // the page's own limit
      {300.0f, 400, 300.0f},
  };
  for (const Case& c : cases) {
    object.impl()->maxWidth = c.stored;
    // Set on the object's own copy, because the context it was attached with is no longer
    // consulted after the copy is made.
    object.GetAttachedHandle()->maxObjectWidth = c.contextWidth;
    EXPECT_EQ(object.GetMaxWidth(), c.expected) << c.stored << " " << c.contextWidth;
  }
  // The stored height is still 0, so the answer is twice the note height: 2 x 1200.
  EXPECT_EQ(object.GetMaxHeight(), 2400.0f);
  object.GetAttachedHandle()->maxObjectHeight = 1000.0f;
  object.impl()->maxHeight = 999.5f;
  EXPECT_EQ(object.GetMaxHeight(), 999.5f);
  // The minimum size reads at least 10.
  object.impl()->minWidth = 4.0f;
  object.impl()->minHeight = 25.0f;
  // The larger of the stored value and 10 is returned: 4 reads as 10, while 25 stays 25.
  EXPECT_EQ(object.GetMinWidth(), 10.0f);
  EXPECT_EQ(object.GetMinHeight(), 25.0f);
}

TEST(ObjectBase, CopyRefusesNullAndOtherTypes) {
  zent_test::LogCapture log;
  ObjectBase stroke;
  ObjectBase image;
  ASSERT_TRUE(stroke.Construct(ObjectBase::TYPE_STROKE));
  ASSERT_TRUE(image.Construct(ObjectBase::TYPE_IMAGE));
  // Gives the image a rectangle unlike the stroke's, so that a partial copy before the type check
  // would show.
  ASSERT_TRUE(image.SetRect(RectF{1, 2, 3, 4}, false));
  stroke.ClearChangedFlag();
  EXPECT_FALSE(stroke.Copy(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  // Both refusals record the same error code, so the log text is what shows which check stopped
  // the call.
  EXPECT_TRUE(log.Has("[Copy] : (base == NULL)", "Model_ObjectBase"));
  EXPECT_FALSE(stroke.Copy(&image));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("[Copy] : (M->type != base_m->type)", "Model_ObjectBase"));
  ExpectRect(stroke.GetRect(), 0, 0, 0, 0);
  EXPECT_FALSE(stroke.IsChanged());
}

// A source with every common value away from its default.
void Decorate(Probe& source) {
  // An ASSERT that fails in here returns from this helper alone; the test that called it carries
  // on.
  ASSERT_TRUE(source.SetRect(RectF{10, 20, 110, 70}, false));
  ASSERT_TRUE(source.SetRotation(45.0f));
  ASSERT_TRUE(source.SetResizeOption(ObjectBase::RESIZE_OPTION_2));
  ASSERT_TRUE(source.SetRecorded(false));
  ASSERT_TRUE(source.SetVisibility(false));
  ASSERT_TRUE(source.SetOutOfCanvasEnabled(false));
  ASSERT_TRUE(source.SetRotable(false));
  ASSERT_TRUE(source.SetSelectable(false));
  ASSERT_TRUE(source.SetCreateTimeStamp(1234));
  Text info("info");
  Text link("link");
  Text key("key");
  ASSERT_TRUE(source.SetKelInfo(&info));
  ASSERT_TRUE(source.SetKelPackageLink(&link));
  ASSERT_TRUE(source.SetKelDataInt(&key, 9));
  ASSERT_TRUE(source.SetExtraDataString(&key, &link));
  // The remaining values are written straight into the state, past the setters and their checks.
  Zent::ObjectBaseImpl* m = source.impl();
  m->movable = false;
  m->spareFlag = false;
  m->isTemplate = true;
  m->minWidth = 11;
  m->minHeight = 12;
  m->maxWidth = 300;
  m->maxHeight = 400;
  // This count and the media id below are set so that ExpectCopied can show that Copy leaves them
  // behind.
  m->partialRectCount = 3;
  m->mediaId = 5;
}

// The handle is the one the target had before the copy. The numbers and texts are those written by
// Decorate, so the two helpers must be changed together.
void ExpectCopied(Probe& copy, const Probe& sourceProbe, int handle) {
  // Probe::impl is not const, hence the cast; the source is only read.
  Probe& source = const_cast<Probe&>(sourceProbe);
  ExpectRect(copy.GetRect(), 10, 20, 110, 70);
  EXPECT_EQ(copy.GetRotation(), 45.0f);
  Zent::ObjectBaseImpl* m = copy.impl();
  EXPECT_EQ(m->resizeOption, ObjectBase::RESIZE_OPTION_2);
  EXPECT_FALSE(m->recorded);
  EXPECT_FALSE(m->visible);
  EXPECT_FALSE(m->outOfCanvas);
  EXPECT_FALSE(m->rotatable);
  EXPECT_FALSE(m->selectable);
  EXPECT_FALSE(m->movable);
  EXPECT_FALSE(m->spareFlag);
  EXPECT_TRUE(m->isTemplate);
  EXPECT_EQ(m->createTimeStamp, 1234);
  EXPECT_EQ(m->minWidth, 11);
  EXPECT_EQ(m->maxHeight, 400);
  EXPECT_EQ(m->kelInfo->CompareTo("info"), 0);
  // Equal text in another String: had the pointer been shared, the two objects would depend on one
  // String.
  EXPECT_NE(m->kelInfo, source.impl()->kelInfo);
  EXPECT_EQ(m->kelPackageLink->CompareTo("link"), 0);
  Text key("key");
  EXPECT_EQ(m->kelData.GetInt(&key), 9);
  EXPECT_EQ(m->extraData.GetString(&key)->CompareTo("link"), 0);
  EXPECT_TRUE(m->changed);
  // Not taken over.
  EXPECT_EQ(copy.GetRuntimeHandle(), handle);
  // The source had 3 here and media id 5. The target keeps the values it was constructed with.
  EXPECT_EQ(m->partialRectCount, 0);
  EXPECT_EQ(m->mediaId, -1);
}

TEST(ObjectBase, CopyTakesTheCommonValuesButNotIdentityOrMedia) {
  Probe source;
  Probe copy;
  ASSERT_TRUE(source.Construct(ObjectBase::TYPE_IMAGE));
  ASSERT_TRUE(copy.Construct(ObjectBase::TYPE_IMAGE));
  Decorate(source);
  // A key that the source lacks. It must be gone afterwards, which shows that Copy replaces the
  // extra data and does not merge it.
  Text stale("stale");
  ASSERT_TRUE(copy.SetExtraDataInt(&stale, 1));
  copy.ClearChangedFlag();
  int handle = copy.GetRuntimeHandle();
  ASSERT_TRUE(copy.Copy(&source));
  ExpectCopied(copy, source, handle);
  EXPECT_FALSE(copy.impl()->extraData.HasExtraDataInt(&stale));
  EXPECT_EQ(copy.GetAttachedHandle(), nullptr);
}

TEST(ObjectBase, AttachedSettersWithHistoryStillApplyTheirChanges) {
  // Declared first and therefore destroyed last, so the manager outlives the context and the
  // object that point to it.
  Zent::HistoryManager history;
  ASSERT_TRUE(history.Construct());
  PageContext context(&history);
  Probe source;
  ASSERT_TRUE(source.Construct(ObjectBase::TYPE_IMAGE));
  Decorate(source);
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  object.OnAttach(context.address());
  ASSERT_NE(object.GetAttachedHandle(), nullptr);
  // The attached copy carries the page's manager pointer itself, not a second manager.
  EXPECT_EQ(object.GetAttachedHandle()->historyManager, &history);

  EXPECT_TRUE(object.SetRect(RectF{50, 60, 10, 20}, true));
  ExpectRect(object.GetRect(), 10, 20, 50, 60);
  EXPECT_TRUE(object.SetRotation(90.0f));
  EXPECT_EQ(object.GetRotation(), 90.0f);
  EXPECT_TRUE(object.SetVisibility(false));
  EXPECT_FALSE(object.IsVisible());
  Text key("key");
  Text value("v");
  EXPECT_TRUE(object.SetKelDataInt(&key, 4));
  EXPECT_EQ(object.impl()->kelData.GetInt(&key), 4);
  EXPECT_TRUE(object.SetKelDataString(&key, &value));
  EXPECT_EQ(object.impl()->kelData.GetString(&key)->CompareTo("v"), 0);
  // The null key is refused with a history present as well.
  EXPECT_FALSE(object.SetKelDataInt(nullptr, 4));
  int handle = object.GetRuntimeHandle();
  ASSERT_TRUE(object.Copy(&source));
  ExpectCopied(object, source, handle);
  // The source was detached, yet the target stays attached: attachment is not among the values
  // copied.
  EXPECT_NE(object.GetAttachedHandle(), nullptr);
}

TEST(ObjectBase, CommandAppliersPutValuesBackAndTellTheListener) {
  struct Heard {
    void* owner = nullptr;
    void* object = nullptr;
    int flag = -1;
    int calls = 0;
  } heard;
  PageContext context;
  context.objectListener->owner = &heard;
  // The lambda captures nothing, so that it can be stored as a plain callback; the owner pointer
  // brings back the test's own record.
  context.objectListener->changed = [](void* owner, void* object, int flag) {
    Heard* h = static_cast<Heard*>(owner);
    h->owner = owner;
    h->object = object;
    h->flag = flag;
    ++h->calls;
  };
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  object.OnAttach(context.address());
  object.ClearChangedFlag();
  // An applier needs both the object, which it reports to the listener, and the state part, into
  // which it writes the value.
  Zent::CommandData command;
  command.object = &object;
  command.objectImpl = object.impl();

  Zent::RectCommandValue rect{RectF{1, 2, 3, 4}, RectF{1, 2, 3, 4}, true};
  // Flag 0 informs the listener without writing the rectangle; the flags 1 and 2 used below write
  // the value as well.
  Zent::ApplyRectCommand(&command, &rect, 0);  // only tells
  ExpectRect(object.GetRect(), 0, 0, 0, 0);
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.flag, 0);
  EXPECT_EQ(heard.object, &object);
  Zent::ApplyRectCommand(&command, &rect, 1);
  ExpectRect(object.GetRect(), 1, 2, 3, 4);
  EXPECT_TRUE(object.IsChanged());
  EXPECT_EQ(heard.flag, 1);

  Zent::RotationCommandValue rotation{33.0f, RectF{}};
  Zent::ApplyRotationCommand(&command, &rotation, 1);
  EXPECT_EQ(object.GetRotation(), 33.0f);
  Zent::VisibilityCommandValue visibility{false};
  Zent::ApplyVisibilityCommand(&command, &visibility, 2);
  EXPECT_FALSE(object.IsVisible());
  // Two rectangle calls, one rotation and one visibility call, each reported once.
  EXPECT_EQ(heard.calls, 4);
}

TEST(ObjectBase, AttachKeepsAnOwnCopyOfTheContext) {
  PageContext context;
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_STROKE));
  object.OnAttach(context.address());
  ReservedData* copy = object.GetAttachedHandle();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &context);
  EXPECT_EQ(copy->layerId, 3);
  EXPECT_EQ(copy->layerHistoryId, 7);
  EXPECT_EQ(copy->noteWidth, 800);
  // The directory text is duplicated, so the object does not depend on the page's String.
  EXPECT_NE(copy->internalDirectory, context.internalDirectory);
  // A second attach refreshes the same copy.
  context.layerId = 9;
  object.OnAttach(context.address());
  // Refreshing in place keeps the address, so a pointer taken from GetAttachedHandle survives a
  // second attach.
  EXPECT_EQ(object.GetAttachedHandle(), copy);
  EXPECT_EQ(copy->layerId, 9);
  Text directory("/cache/b");
  // Both texts are replaced in the object's copy, the null one becoming no cache name. The page's
  // context keeps its own directory.
  object.ChangeInternalDirectory(&directory, nullptr);
  EXPECT_EQ(copy->internalDirectory->CompareTo("/cache/b"), 0);
  EXPECT_EQ(copy->cacheName, nullptr);
  EXPECT_EQ(context.internalDirectory->CompareTo("/cache/a"), 0);
  // Address 0 detaches a plain object. A container treats the same call differently and stays
  // attached.
  object.OnAttach(0);
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);
  object.OnAttach(context.address());
  EXPECT_NE(object.GetAttachedHandle(), nullptr);
  object.OnDetach();
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);
}

TEST(ObjectBase, ListsLeaveTheirObjectsAliveAndAttached) {
  PageContext context;
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_STROKE));
  object.OnAttach(context.address());
  {
    Zent::ObjectList list;
    ASSERT_TRUE(list.Construct());
    // Added, removed and added again, so that both ways of letting go are covered: RemoveAll and
    // the destruction of a list that still holds the object.
    ASSERT_TRUE(list.Add(&object));
    ASSERT_TRUE(list.RemoveAll());
    ASSERT_TRUE(list.Add(&object));
  }
  EXPECT_NE(object.GetAttachedHandle(), nullptr);
  EXPECT_EQ(object.GetType(), ObjectBase::TYPE_STROKE);
  EXPECT_EQ(Zent::ObjectInstanceManager::FindObjectBase(object.GetRuntimeHandle()), &object);
}

// A note's media folder and one picture file outside it.
struct MediaFixture {
  MediaFixture() {
    picture = dir.WriteFile("in/picture.png", std::string("not really a png but bytes", 26));
    other = dir.WriteFile("in/other.png", std::string("other bytes", 11));
    // Writing a file into it is what brings the media directory into being, before the manager is
    // constructed over the cache folder.
    dir.WriteFile("cache/media/.keep", "");  // the note makes its media folder
    String folder;
    EXPECT_TRUE(folder.Construct(dir.Sub("cache").c_str()));
    EXPECT_TRUE(media.Construct(&folder));
    context.mediaFileManager = &media;
  }
  // Members are destroyed in reverse order: the context, then the manager, then the directory, so
  // the files are still there while the manager shuts down.
  zent_test::TempDir dir;
  std::string picture;
  std::string other;
  Zent::MediaFileManager media;
  PageContext context;
};

// Covers the way from path to id: attaching binds the file, takes the id and replaces the path
// with the one the manager keeps for it.
TEST(ObjectBase, AttachBindsAKeptMediaPathAndDetachReleasesIt) {
  MediaFixture f;
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  object.impl()->mediaPath = new String();
  ASSERT_TRUE(object.impl()->mediaPath->Construct(f.picture.c_str()));
  object.OnAttach(f.context.address());
  int id = object.impl()->mediaId;
  ASSERT_GE(id, 0);
  String stored;
  ASSERT_TRUE(stored.Construct());
  ASSERT_TRUE(f.media.GetFilePathById(id, &stored));
  EXPECT_EQ(object.impl()->mediaPath->CompareTo(&stored), 0);

  object.OnDetach();
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);
  // Detaching gives the id back but keeps the path, which is what the next attach starts from.
  EXPECT_EQ(object.impl()->mediaId, -1);
  // The path stays and is bound again on the next attach.
  ASSERT_NE(object.impl()->mediaPath, nullptr);
  object.OnAttach(f.context.address());
  EXPECT_EQ(object.impl()->mediaId, id);
}

// Covers the other way, from id to path: the object knows just the number, and the attach fills in
// the path the manager has for it.
TEST(ObjectBase, AttachResolvesAMediaIdReadFromARecord) {
  MediaFixture f;
  String path;
  ASSERT_TRUE(path.Construct(f.other.c_str()));
  int id = f.media.Bind(&path);
  ASSERT_GE(id, 0);
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  object.impl()->mediaId = id;
  object.OnAttach(f.context.address());
  EXPECT_EQ(object.impl()->mediaId, id);
  String stored;
  ASSERT_TRUE(stored.Construct());
  ASSERT_TRUE(f.media.GetFilePathById(id, &stored));
  ASSERT_NE(object.impl()->mediaPath, nullptr);
  EXPECT_EQ(object.impl()->mediaPath->CompareTo(&stored), 0);
}

TEST(ObjectBase, MediaFailuresOnAttachLeaveNoMediaButKeepTheObjectAttached) {
  MediaFixture f;
  zent_test::LogCapture log;
  Probe unknownId;
  ASSERT_TRUE(unknownId.Construct(ObjectBase::TYPE_IMAGE));
  // No file is bound in this fixture, so the manager cannot know this id. The lookup fails and the
  // id falls back to -1.
  unknownId.impl()->mediaId = 42;
  unknownId.OnAttach(f.context.address());
  EXPECT_TRUE(
      log.Has("[OnAttach] MediaFileManager GetFilepathById() -> Failed", "Model_ObjectBase"));
  EXPECT_EQ(unknownId.impl()->mediaId, -1);
  EXPECT_EQ(unknownId.impl()->mediaPath, nullptr);
  EXPECT_NE(unknownId.GetAttachedHandle(), nullptr);

  Probe missingFile;
  ASSERT_TRUE(missingFile.Construct(ObjectBase::TYPE_IMAGE));
  // A path to a file that was not written, so the bind fails. The path is dropped as well, leaving
  // no media behind.
  missingFile.impl()->mediaPath = new String();
  ASSERT_TRUE(missingFile.impl()->mediaPath->Construct(f.dir.Sub("in/missing.png").c_str()));
  missingFile.OnAttach(f.context.address());
  EXPECT_TRUE(log.Has("[OnAttach] MediaFileManager Bind() -> Failed", "Model_ObjectBase"));
  EXPECT_EQ(missingFile.impl()->mediaId, -1);
  EXPECT_EQ(missingFile.impl()->mediaPath, nullptr);
  EXPECT_NE(missingFile.GetAttachedHandle(), nullptr);

  Probe noManager;
  ASSERT_TRUE(noManager.Construct(ObjectBase::TYPE_IMAGE));
  noManager.impl()->mediaId = 2;
  PageContext bare;
  noManager.OnAttach(bare.address());
  EXPECT_TRUE(log.Has("[OnAttach] mediaFileManager = NULL", "Model_ObjectBase"));
  // Without a manager nothing was looked up, so nothing is known to be wrong with the id. It is
  // kept, unlike the id that a manager rejected.
  EXPECT_EQ(noManager.impl()->mediaId, 2);
  EXPECT_NE(noManager.GetAttachedHandle(), nullptr);
}

TEST(ObjectBase, DetachFreesTheContextEvenWhenTheReleaseIsRefused) {
  zent_test::LogCapture log;
  Zent::MediaFileManager unconstructed;  // refuses every release
  PageContext bare;
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  // The id survives the attach because the bare page has no manager. The refusing one is then put
  // into the object's copy, so that it is first met during the detach.
  object.impl()->mediaId = 6;
  object.OnAttach(bare.address());
  object.GetAttachedHandle()->mediaFileManager = &unconstructed;
  object.OnDetach();
  EXPECT_TRUE(log.Has("Ondetach - mediaFileManager->Release(6) - failed", "Model_ObjectBase"));
  // The copy borrowed the page's managers and goes with the attachment.
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);
  // The id is dropped even though the release failed, so a later attach does not take up a
  // reference the object has already tried to give back.
  EXPECT_EQ(object.impl()->mediaId, -1);

  // Without a manager the detach keeps the id for the next attach.
  object.impl()->mediaId = 4;
  object.OnAttach(bare.address());
  object.OnDetach();
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);
  EXPECT_EQ(object.impl()->mediaId, 4);
}

TEST(ObjectBase, NoMemoryLeavesTheObjectAsItWas) {
  zent_test::LogCapture log;
  // Starts as true so that the failure has to come from the call. The result is stored and checked
  // after the block, because the checks may allocate memory themselves.
  bool constructed = true;
  Probe never;
  {
    zent_test::FailingAllocations noMemory;
    constructed = never.Construct(ObjectBase::TYPE_IMAGE);
  }
  EXPECT_FALSE(constructed);
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_MEMORY);
  EXPECT_EQ(never.impl(), nullptr);
  // A Construct that ran out of memory leaves no state behind, so a retry works and is not refused
  // as a second construction.
  EXPECT_TRUE(never.Construct(ObjectBase::TYPE_IMAGE));

  // No copy of the context: the object stays detached.
  PageContext context;
  Probe object;
  ASSERT_TRUE(object.Construct(ObjectBase::TYPE_IMAGE));
  {
    zent_test::FailingAllocations noMemory;
    // OnAttach returns nothing, so the error code is the way to see the failure and has to be
    // cleared first.
    Error::SetError(0);
    object.OnAttach(context.address());
  }
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_MEMORY);
  EXPECT_TRUE(log.Contains("@ Native Error 2 : "));
  EXPECT_EQ(object.GetAttachedHandle(), nullptr);

  // A refresh that cannot copy a new text keeps the copy and its former text.
  object.OnAttach(context.address());
  ReservedData* copy = object.GetAttachedHandle();
  ASSERT_NE(copy, nullptr);
  PageContext moved;
  // Longer than the stored directory. The cast is needed because Set takes 16-bit units as
  // uint16_t while the literal holds char16_t.
  moved.internalDirectory->Set(
      reinterpret_cast<const uint16_t*>(u"/cache/moved/far/away/from/here"));
  {
    zent_test::FailingAllocations noMemory;
    Error::SetError(0);
    object.OnAttach(moved.address());
  }
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_MEMORY);
  // A failed refresh is not a detach: the same copy stays in place with a directory that can still
  // be read.
  EXPECT_EQ(object.GetAttachedHandle(), copy);
  EXPECT_EQ(copy->internalDirectory->CompareTo("/cache/a"), 0);
}

}  // namespace
