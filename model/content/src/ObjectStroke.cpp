/*
 * Implements a pen stroke on top of ObjectBase: frame, rotation and context live in baseImpl_,
 * while samples, names and pen style live in strokeImpl_. Construct has to succeed before the
 * other calls work. Setters that record history take the old value and drawn area, change the
 * state, then submit a command with both values and both areas. Names are texts while no string
 * table can be reached; OnAttach turns them into counted table ids, and OnDetach turns them back.
 */
#include "content/ObjectStroke.h"

#include <android/log.h>

#include <new>

#include "ObjectBaseCommands.h"
#include "ObjectBaseImpl.h"
#include "ObjectStrokeImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"

#define LOG_TAG "Model_ObjectStoke"
#include "ContentLog.h"

namespace Zent {

namespace {

StringIDManager* TableOf(const ObjectBaseImpl* base) {
  if (base == nullptr || base->attachContext == nullptr) return nullptr;
  return base->attachContext->stringIdManager;
}

struct FloatCommandValue {
  float value;
};
struct ColorCommandValue {
  uint32_t value;
};
struct IdCommandValue {
  int id;
};
struct PointCommandValue {
  PointF point;
  float pressure;
  int timeStamp;
  float tilt;
  float orientation;
};

// Reports a command to the listener found through the object's attach context. Without a context,
// a listener or a callback it returns silently, so commands also run on a detached object.
void NotifyChanged(CommandData* command, int flag) {
  ObjectBaseImpl* impl = static_cast<ObjectBaseImpl*>(command->objectImpl);
  const ReservedData* context = impl ? impl->attachContext : nullptr;
  if (!context || !context->objectListener || !context->objectListener->changed) return;
  context->objectListener->changed(context->objectListener->owner, command->object, flag);
}

// The stroke's commands re-apply through the public setters of the stroke, which
// is what the command's object is.
void ApplyPenSizeCommand(CommandData* command, void* value, int flag) {
  // A zero flag leaves the stroke as it is and just notifies. Otherwise the value goes through
  // SetPenSize, which returns early when the stroke already has that size.
  if (flag) {
    static_cast<ObjectStroke*>(static_cast<ObjectBase*>(command->object))
        ->SetPenSize(static_cast<FloatCommandValue*>(value)->value);
  }
  NotifyChanged(command, flag);
}

void ApplyColorCommand(CommandData* command, void* value, int flag) {
  if (flag) {
    static_cast<ObjectStroke*>(static_cast<ObjectBase*>(command->object))
        ->SetColor(static_cast<ColorCommandValue*>(value)->value);
  }
  NotifyChanged(command, flag);
}

// Commands whose values the history manager never replays in this system only tell
// the listener.
void ApplyNotifyOnlyCommand(CommandData* command, void*, int flag) { NotifyChanged(command, flag); }

bool SameRect(const RectF& a, const RectF& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Starts from the first point, because starting from zeros would pull the box to the origin.
// Points (3,4) and (1,9) give left 1, top 4, right 3, bottom 9.
RectF BoundsOf(const PointF* points, int count) {
  if (count < 1 || points == nullptr) return RectF{0.0f, 0.0f, 0.0f, 0.0f};
  RectF r = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; i++) {
    if (points[i].x < r.left) r.left = points[i].x;
    if (points[i].x > r.right) r.right = points[i].x;
    if (points[i].y < r.top) r.top = points[i].y;
    if (points[i].y > r.bottom) r.bottom = points[i].y;
  }
  return r;
}

}  // namespace

// Grows an unrotated frame to take in a point given in rotated coordinates, so the point is first
// turned back around the frame's centre. With rotation 0, frame {0,0,10,10} and point (12,5) give
// {0,0,12,10}.
RectF MergeNoneRotatedPoint(PointF point, RectF rect, float rotation) {
  PointF centre = {(rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f};
  PointF p = GetRotatedPoint(point, centre, -rotation);
  // An all-zero rect stands for no frame yet. Merging with it would stretch the box to the origin,
  // so the point alone becomes a zero-size frame.
  if (rect.left == 0.0f && rect.top == 0.0f && rect.right == 0.0f && rect.bottom == 0.0f) {
    return RectF{p.x, p.y, p.x, p.y};
  }
  if (p.x < rect.left) rect.left = p.x;
  if (p.x > rect.right) rect.right = p.x;
  if (p.y < rect.top) rect.top = p.y;
  if (p.y > rect.bottom) rect.bottom = p.y;
  return rect;
}

ObjectStroke::ObjectStroke() : strokeImpl_(nullptr) {}

// Frees texts and samples through the implementation. Table ids are not released here, so an
// attached stroke has to go through OnDetach, or OnAttach with 0, beforehand.
ObjectStroke::~ObjectStroke() {
  delete strokeImpl_;
  strokeImpl_ = nullptr;
}

bool ObjectStroke::__CheckConstructed() const {
  if (baseImpl_ != nullptr && strokeImpl_ != nullptr) return true;
  NATIVE_ERROR(E_INVALID_STATE);
  return false;
}

// Builds the base, then the stroke data, then the frame from the points. A null pen name is
// accepted, and a count below 1 gives an empty stroke. Once the base is built, a second call is
// refused even if a later step failed, so such an object has to be discarded.
bool ObjectStroke::Construct(const String* penName, const PointF* points, const float* pressures,
                             const int* timeStamps, const float* tilts, const float* orientations,
                             int count, bool isTemplate) {
  if (baseImpl_ != nullptr || strokeImpl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (!ObjectBase::Construct(TYPE_STROKE, isTemplate)) return false;
  SetRotable(false);
  baseImpl_->changed = false;
  ObjectStrokeImpl* impl = new (std::nothrow) ObjectStrokeImpl(this);
  if (impl == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  strokeImpl_ = impl;
  if (penName != nullptr) {
    if (!impl->SetPenNameText(penName)) return false;
    impl->SetKindFrom(penName);
  }
  if (count < 1) return ObjectBase::SetRect(RectF{0.0f, 0.0f, 0.0f, 0.0f}, true);
  if (points == nullptr || pressures == nullptr || timeStamps == nullptr || count > 0xFFFF) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Tilt and orientation come as a pair: if one is missing, both are dropped.
  const float* withTilts = (tilts != nullptr && orientations != nullptr) ? tilts : nullptr;
  if (!impl->SetPoint(points, pressures, timeStamps, withTilts, withTilts ? orientations : nullptr,
                      count)) {
    return false;
  }
  // Calls the base version because the points already lie where they belong; the stroke's own
  // SetRect with a false flag would map them to the new frame.
  return ObjectBase::SetRect(BoundsOf(impl->points, impl->pointCount), true);
}

bool ObjectStroke::Construct() { return Construct(false); }

bool ObjectStroke::Construct(bool isTemplate) {
  return Construct(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, isTemplate);
}

bool ObjectStroke::SetPenName(const String* penName) {
  REQUIRE_CONSTRUCTED(false);
  ObjectStrokeImpl* s = strokeImpl_;
  StringIDManager* table = TableOf(baseImpl_);
  if (table == nullptr) {
    if (!s->SetPenNameText(penName)) return false;
    s->SetKindFrom(penName);
    return true;
  }
  IdCommandValue before{s->penNameId};
  // Read before SetKindFrom, because the pen kind selects the margins in GetDrawnRect and a new
  // name can change the drawn area while the points stay put.
  RectF drawn = GetDrawnRect();
  if (!s->SetPenNameId(table, penName)) return false;
  s->SetKindFrom(penName);
  if (!HasHistory(*baseImpl_)) return true;
  IdCommandValue after{s->penNameId};
  return SubmitCommand(baseImpl_, CMD_STROKE_SET_PEN_NAME, ApplyNotifyOnlyCommand, &before, &after,
                       drawn, GetDrawnRect());
}

namespace {

// With a table the id decides, and -1 yields null with E_NOT_FOUND. Without one the stroke's own
// text is returned, which may be null with no error set. The caller must not delete the result.
String* NameOf(const ObjectBaseImpl* base, int id, String* text) {
  StringIDManager* table = TableOf(base);
  if (table == nullptr) return text;
  if (id == -1) {
    Error::SetError(E_NOT_FOUND);
    return nullptr;
  }
  return table->GetString(static_cast<unsigned int>(id));
}

}  // namespace

String* ObjectStroke::GetPenName() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return NameOf(baseImpl_, strokeImpl_->penNameId, strokeImpl_->penNameText);
}

String* ObjectStroke::GetDefaultPenName() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return NameOf(baseImpl_, strokeImpl_->defaultPenNameId, strokeImpl_->defaultPenNameText);
}

String* ObjectStroke::GetAdvancedPenSetting() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return NameOf(baseImpl_, strokeImpl_->advancedSettingId, strokeImpl_->advancedSettingText);
}

// Hands out the live array, not a copy. AddPoint and Copy replace the arrays, so a pointer kept
// across such a call dangles; GetPointCount gives the valid length.
PointF* ObjectStroke::GetPoint() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return strokeImpl_->points;
}

int ObjectStroke::GetPointCount() const {
  REQUIRE_CONSTRUCTED(0);
  return strokeImpl_->pointCount;
}

int* ObjectStroke::GetTimeStamp() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return strokeImpl_->timeStamps;
}

float* ObjectStroke::GetPressure() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return strokeImpl_->pressures;
}

float* ObjectStroke::GetTilt() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return strokeImpl_->tilts;
}

float* ObjectStroke::GetOrientation() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return strokeImpl_->orientations;
}

float ObjectStroke::GetPenSize() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return strokeImpl_->penSize;
}

bool ObjectStroke::SetPenSize(float size) {
  REQUIRE_CONSTRUCTED(false);
  if (size < 0.0f) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (size == strokeImpl_->penSize) return true;
  FloatCommandValue before{strokeImpl_->penSize};
  // The margins depend on penSize, so the old area has to be taken before the assignment, or both
  // submitted areas would be the new one.
  RectF drawnBefore = GetDrawnRect();
  strokeImpl_->penSize = size;
  strokeImpl_->strokeChanged = true;
  if (!HasHistory(*baseImpl_)) return true;
  FloatCommandValue after{size};
  return SubmitCommand(baseImpl_, CMD_STROKE_SET_PEN_SIZE, ApplyPenSizeCommand, &before, &after,
                       drawnBefore, GetDrawnRect());
}

unsigned long ObjectStroke::GetColor() const {
  REQUIRE_CONSTRUCTED(0);
  return strokeImpl_->color;
}

bool ObjectStroke::SetColor(unsigned long color) {
  REQUIRE_CONSTRUCTED(false);
  // Cuts the value to 32 bits where unsigned long is wider, so comparison and storage agree:
  // 0x1FF000000 becomes 0xFF000000.
  uint32_t argb = static_cast<uint32_t>(color);
  if (argb == strokeImpl_->color) return true;
  ColorCommandValue before{strokeImpl_->color};
  strokeImpl_->color = argb;
  strokeImpl_->strokeChanged = true;
  if (!HasHistory(*baseImpl_)) return true;
  ColorCommandValue after{argb};
  RectF drawn = GetDrawnRect();
  return SubmitCommand(baseImpl_, CMD_STROKE_SET_COLOR, ApplyColorCommand, &before, &after, drawn,
                       drawn);
}

bool ObjectStroke::IsCurveEnabled() const {
  REQUIRE_CONSTRUCTED(false);
  return strokeImpl_->curve;
}

bool ObjectStroke::SetCurveEnabled(bool enabled) {
  REQUIRE_CONSTRUCTED(false);
  if (strokeImpl_->curve != enabled) {
    strokeImpl_->curve = enabled;
    strokeImpl_->strokeChanged = true;
  }
  return true;
}

bool ObjectStroke::IsReplayOnlyEnabled() const {
  REQUIRE_CONSTRUCTED(false);
  return strokeImpl_->replayOnly;
}

// Keeps visibility the opposite of this setting: switching it off shows the object again, whatever
// visibility was set before.
bool ObjectStroke::SetReplayOnlyEnabled(bool enabled) {
  REQUIRE_CONSTRUCTED(false);
  strokeImpl_->replayOnly = enabled;
  ObjectBase::SetVisibility(!enabled);
  return true;
}

StrokePenKind ObjectStroke::GetPenKind() const {
  REQUIRE_CONSTRUCTED(STROKE_PEN_OTHER);
  return static_cast<StrokePenKind>(strokeImpl_->penKind);
}

bool ObjectStroke::AddPoint(PointF point, float pressure, int timeStamp, float tilt,
                            float orientation) {
  REQUIRE_CONSTRUCTED(false);
  ObjectStrokeImpl* s = strokeImpl_;
  // Earlier samples without tilt leave nothing to put in the tilt arrays, which must match the
  // points in length, so a tilted sample is refused.
  if (s->pointCount > 0 && s->tilts == nullptr && tilt != kStrokeNoTilt) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  RectF drawnBefore = GetDrawnRect();
  if (!s->AddPoint(point, pressure, timeStamp, tilt, orientation)) return false;
  // Uses the base's raw rect, because the stroke's GetRect widens zero sides. After a first point
  // at (5,5) the raw rect is {5,5,5,5}; merging with {5,5,6,6} instead would store a frame that is
  // too large.
  RectF grown = MergeNoneRotatedPoint(point, ObjectBase::GetRect(), baseImpl_->rotation);
  if (!ObjectBase::SetRect(grown, true)) return false;
  if (!HasHistory(*baseImpl_)) return true;
  PointCommandValue sample{point, pressure, timeStamp, tilt, orientation};
  return SubmitCommand(baseImpl_, CMD_STROKE_ADD_POINT, ApplyNotifyOnlyCommand, &sample, &sample,
                       drawnBefore, GetDrawnRect());
}

bool ObjectStroke::AddPoint(PointF point, float pressure, int timeStamp) {
  return AddPoint(point, pressure, timeStamp, kStrokeNoTilt, kStrokeNoTilt);
}

// A true flag stores the frame and leaves the points alone. A false flag also maps the points from
// the old frame to the new one, mirroring them when the given edges are swapped.
bool ObjectStroke::SetRect(RectF rect, bool flag) {
  REQUIRE_CONSTRUCTED(false);
  if (flag) return ObjectBase::SetRect(rect, true);
  if (SameRect(rect, baseImpl_->rect)) return true;
  // Both old rects must be read before the base takes the new one. GetRect widens zero sides,
  // which gives ApplyRect a width and height to divide by.
  RectF oldRect = GetRect();
  RectF oldDrawn = GetDrawnRect();
  if (!ObjectBase::SetRect(rect, false)) return false;
  strokeImpl_->ApplyRect(oldRect, rect, baseImpl_->rotation);
  if (!HasHistory(*baseImpl_)) return true;
  RectF newDrawn = GetDrawnRect();
  RectF values[2] = {oldRect, oldDrawn};
  RectF after[2] = {rect, newDrawn};
  return SubmitCommand(baseImpl_, CMD_STROKE_SET_RECT, ApplyNotifyOnlyCommand, values, after,
                       oldDrawn, newDrawn);
}

// Points are stored already rotated, while the frame stays unrotated. The points are therefore
// turned by the difference alone: going from 30 to 50 degrees rotates them by 20 around the
// frame's centre.
bool ObjectStroke::SetRotation(float degrees) {
  REQUIRE_CONSTRUCTED(false);
  float current = baseImpl_->rotation;
  if (degrees == current) return true;
  RectF drawnBefore = GetDrawnRect();
  RectF frame = GetRect();
  PointF centre = {(frame.left + frame.right) / 2.0f, (frame.top + frame.bottom) / 2.0f};
  for (int i = 0; i < strokeImpl_->pointCount; i++) {
    strokeImpl_->points[i] = GetRotatedPoint(strokeImpl_->points[i], centre, degrees - current);
  }
  if (!ObjectBase::SetRotation(degrees)) return false;
  if (!HasHistory(*baseImpl_)) return true;
  FloatCommandValue before{current};
  FloatCommandValue after{degrees};
  return SubmitCommand(baseImpl_, CMD_STROKE_SET_ROTATION, ApplyNotifyOnlyCommand, &before, &after,
                       drawnBefore, GetDrawnRect());
}

// Widens a zero side to 1 in the returned copy and leaves the stored rect flat: a vertical line at
// x 5 gives left 5 and right 6.
RectF ObjectStroke::GetRect() const {
  REQUIRE_CONSTRUCTED((RectF{0.0f, 0.0f, 0.0f, 0.0f}));
  RectF r = baseImpl_->rect;
  if (r.right - r.left == 0.0f) r.right = r.left + 1.0f;
  if (r.bottom - r.top == 0.0f) r.bottom = r.top + 1.0f;
  return r;
}

// Pads the frame by a margin that depends on pen kind and size, then takes the bound of the
// rotated box. Unrotated, frame {0,0,100,50} with size 10 gives {-9,-9,109,59} by default,
// {-14,-14,114,64} for a marker and {-25,-25,185,75} for the beautify pen, whose right margin is
// wider.
RectF ObjectStroke::GetDrawnRect() const {
  REQUIRE_CONSTRUCTED((RectF{0.0f, 0.0f, 0.0f, 0.0f}));
  RectF r = GetRect();
  float s = strokeImpl_->penSize;
  switch (strokeImpl_->penKind) {
    case STROKE_PEN_MARKER:
      r = RectF{r.left - (s + 4.0f), r.top - (s + 4.0f), r.right + s + 4.0f, r.bottom + s + 4.0f};
      break;
    case STROKE_PEN_BEAUTIFY:
      r = RectF{r.left - (s / 2.0f + 20.0f), r.top - (s / 2.0f + 20.0f), r.right + s / 2.0f + 80.0f,
                r.bottom + s / 2.0f + 20.0f};
      break;
    default:
      r = RectF{r.left - (s / 2.0f + 4.0f), r.top - (s / 2.0f + 4.0f), r.right + s / 2.0f + 4.0f,
                r.bottom + s / 2.0f + 4.0f};
      break;
  }
  if (baseImpl_->rotation != 0.0f) r = GetRotatedRectBound(r, baseImpl_->rotation);
  return r;
}

// Takes over the base part, pen name, advanced setting, samples and style of another stroke. Names
// travel as strings, because an id from the source's table means nothing in a different one, and
// are stored to suit this stroke's own context.
bool ObjectStroke::Copy(const ObjectBase* source) {
  REQUIRE_CONSTRUCTED(false);
  const ObjectStroke* from = dynamic_cast<const ObjectStroke*>(source);
  if (source == nullptr || from == nullptr || from->strokeImpl_ == nullptr ||
      source->GetType() != TYPE_STROKE) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  RectF drawnBefore = GetDrawnRect();
  bool result = ObjectBase::Copy(source);
  if (!result) return false;
  const ObjectStrokeImpl* f = from->strokeImpl_;
  ObjectStrokeImpl* s = strokeImpl_;
  if (s == f) {
    // A stroke copied onto itself keeps everything; its own texts must not be
    // replaced by themselves.
    s->strokeChanged = true;
    return result;
  }
  // Submitted before the fields below are overwritten, so that s still holds the old state when
  // the command is made.
  if (HasHistory(*baseImpl_)) {
    if (!SubmitCommand(baseImpl_, CMD_STROKE_COPY, ApplyNotifyOnlyCommand, s,
                       const_cast<ObjectStrokeImpl*>(f), drawnBefore, from->GetDrawnRect())) {
      return false;
    }
  }
  String* penName = from->GetPenName();
  String* advanced = from->GetAdvancedPenSetting();
  StringIDManager* table = TableOf(baseImpl_);
  if (table != nullptr) {
    if (!s->SetPenNameId(table, penName)) return false;
    if (!s->SetAdvancedPenSettingId(table, advanced)) return false;
  } else {
    if (!s->SetPenNameText(penName)) return false;
    if (!s->SetAdvancedPenSettingText(advanced)) return false;
  }
  s->SetKindFrom(penName);
  if (!s->SetPoint(f->points, f->pressures, f->timeStamps, f->tilts, f->orientations,
                   f->pointCount)) {
    return false;
  }
  s->color = f->color;
  s->penSize = f->penSize;
  s->curve = f->curve;
  s->replayOnly = f->replayOnly;
  s->extraWord = f->extraWord;
  s->strokeChanged = true;
  return result;
}

// Changes are tracked in two flags, strokeChanged and the base's own; IsChanged reports either, so
// both have to be cleared together.
void ObjectStroke::ClearChangedFlag() {
  if (baseImpl_ == nullptr || strokeImpl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return;
  }
  strokeImpl_->strokeChanged = false;
  ObjectBase::ClearChangedFlag();
}

bool ObjectStroke::IsChanged() const {
  REQUIRE_CONSTRUCTED(false);
  return strokeImpl_->strokeChanged || ObjectBase::IsChanged();
}

bool ObjectStroke::HasDrawableProperty() const {
  REQUIRE_CONSTRUCTED(false);
  return true;
}

int ObjectStroke::GetMinFormatVersion() const {
  REQUIRE_CONSTRUCTED(0);
  return ObjectBase::GetMinFormatVersion();
}

namespace {

// Takes a name kept as text into the table, or takes its id once more.
void AttachName(StringIDManager* table, int* id, String** text, ObjectStrokeImpl* kindOf) {
  // The name is an id already, so it gets one more reference and there is no text to convert.
  if (*id != -1) {
    table->Bind(*id);
    if (kindOf) kindOf->SetKindFrom(table->GetString(static_cast<unsigned int>(*id)));
    return;
  }
  if (*text == nullptr) return;
  int bound = table->Bind(*text);
  if (bound < 0) return;
  *id = bound;
  // Comes before the delete, because the kind is read from the text itself.
  if (kindOf) kindOf->SetKindFrom(*text);
  delete *text;
  *text = nullptr;
}

// Turns an id back into the stroke's own text and gives the id back.
void DetachName(StringIDManager* table, int* id, String** text) {
  if (*id == -1) return;
  String* stored = table->GetString(static_cast<unsigned int>(*id));
  if (stored != nullptr) {
    // Copied before Release, since the table need not keep the string once this reference is gone.
    String* copy = new (std::nothrow) String();
    if (copy != nullptr && copy->Construct(stored)) {
      delete *text;
      *text = copy;
    } else {
      delete copy;
    }
  }
  table->Release(*id);
  *id = -1;
}

}  // namespace

void ObjectStroke::OnAttach(long context) {
  if (baseImpl_ == nullptr || strokeImpl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return;
  }
  if (context == 0) {
    // Dropping the context drops the table: the names go back to texts first, or
    // they would be ids of a table the stroke no longer reaches. The media id is
    // kept, as the common part keeps it.
    ReturnNamesToTexts();
    ObjectBase::OnAttach(0);
    return;
  }
  // The base goes first, because TableOf reads the context stored there.
  ObjectBase::OnAttach(context);
  StringIDManager* table = TableOf(baseImpl_);
  if (table == nullptr) return;
  ObjectStrokeImpl* s = strokeImpl_;
  AttachName(table, &s->penNameId, &s->penNameText, s);
  AttachName(table, &s->defaultPenNameId, &s->defaultPenNameText, nullptr);
  AttachName(table, &s->advancedSettingId, &s->advancedSettingText, nullptr);
}

void ObjectStroke::OnDetach() {
  if (baseImpl_ == nullptr || strokeImpl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return;
  }
  LOGD("OnDetach : RH %d", baseImpl_->runtimeHandle);
  // Runs ahead of the base's OnDetach, while the table can still be reached through the context.
  ReturnNamesToTexts();
  ObjectBase::OnDetach();
}

void ObjectStroke::ReturnNamesToTexts() {
  StringIDManager* table = TableOf(baseImpl_);
  if (table == nullptr) return;
  ObjectStrokeImpl* s = strokeImpl_;
  DetachName(table, &s->defaultPenNameId, &s->defaultPenNameText);
  DetachName(table, &s->penNameId, &s->penNameText);
  DetachName(table, &s->advancedSettingId, &s->advancedSettingText);
}

}  // namespace Zent
