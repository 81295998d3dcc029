/*
 * Keeps a stroke's data and replaces its samples so that a failed allocation leaves the former
 * ones in place. Samples sit in parallel arrays that share pointCount, with tilts and orientations
 * either both present or both null. Names are held as owned texts or as counted ids of a
 * StringIDManager, and the caller picks the setter that suits its context. The name setters do not
 * update penKind, so SetKindFrom has to follow a change of pen name.
 */
#include "ObjectStrokeImpl.h"

#include <android/log.h>
#include <string.h>

#include <new>

#include "base/Error.h"
#include "base/String.h"
#include "content/StringIDManager.h"

#define LOG_TAG "Model_ObjectStokeImpl"
#include "ContentLog.h"

namespace Zent {

const char* const kStrokePenPackage = "com.zent.note";
const char* const kStrokeMarkerPenName = "com.zent.note.pen.preload.Marker";
const char* const kStrokeBeautifyPenName = "com.zent.note.pen.preload.Beautify";

namespace {

// A copy of name in *slot; null deletes. False with 2 when the copy cannot be made
// (the slot then keeps its former text).
bool CopyText(String** slot, const String* name) {
  // The stroke's own text handed back to it: deleting the slot would free the name.
  if (name != nullptr && name == *slot) return true;
  if (name == nullptr) {
    delete *slot;
    *slot = nullptr;
    return true;
  }
  String* copy = new (std::nothrow) String();
  if (copy == nullptr || !copy->Construct(name)) {
    delete copy;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  delete *slot;
  *slot = copy;
  return true;
}

// Copies raw bytes, so T has to be trivially copyable; callers pass a count of at least 1. Null
// means the allocation failed, and the caller frees the result with delete[].
template <typename T>
T* CopyArray(const T* from, int count) {
  T* to = new (std::nothrow) T[count];
  if (to != nullptr) memcpy(to, from, sizeof(T) * static_cast<size_t>(count));
  return to;
}

}  // namespace

ObjectStrokeImpl::ObjectStrokeImpl(ObjectStroke* owner) : owner(owner) {}

ObjectStrokeImpl::~ObjectStrokeImpl() {
  delete penNameText;
  delete defaultPenNameText;
  delete advancedSettingText;
  FreeSamples();
}

// Compares the whole name with the two known pens. A null name, a different one or a temporary
// String that cannot be built ends in STROKE_PEN_OTHER.
void ObjectStrokeImpl::SetKindFrom(const String* name) {
  if (name != nullptr && name->GetPointer() != nullptr) {
    String marker;
    String beautify;
    if (marker.Construct(kStrokeMarkerPenName) && name->CompareTo(&marker) == 0) {
      penKind = STROKE_PEN_MARKER;
      return;
    }
    if (beautify.Construct(kStrokeBeautifyPenName) && name->CompareTo(&beautify) == 0) {
      penKind = STROKE_PEN_BEAUTIFY;
      return;
    }
  }
  penKind = STROKE_PEN_OTHER;
}

// The first name given also becomes the default, and later names leave that default alone. Null
// clears the pen name but not the default.
bool ObjectStrokeImpl::SetPenNameText(const String* name) {
  if (!CopyText(&penNameText, name)) return false;
  if (name != nullptr && defaultPenNameText == nullptr && !CopyText(&defaultPenNameText, name)) {
    return false;
  }
  strokeChanged = true;
  return true;
}

bool ObjectStrokeImpl::SetDefaultPenNameText(const String* name) {
  if (!CopyText(&defaultPenNameText, name)) return false;
  if (name != nullptr && penNameText == nullptr && !CopyText(&penNameText, name)) return false;
  strokeChanged = true;
  return true;
}

bool ObjectStrokeImpl::SetAdvancedPenSettingText(const String* name) {
  if (!CopyText(&advancedSettingText, name)) {
    // Unlike a pen name, a setting that cannot be copied is cleared instead of keeping its old
    // text.
    LOGD("SetAdvancedPenSetting penStyle->Set(_penStyle) == false");
    delete advancedSettingText;
    advancedSettingText = nullptr;
    return false;
  }
  strokeChanged = true;
  return true;
}

namespace {

// The pen name and the default pen name are set by one rule with their roles
// swapped: the first id given to either also fills the other when it is empty.
bool SetTableId(StringIDManager* table, const String* name, int* own, int* other, bool* changed) {
  if (name == nullptr) {
    if (*own != -1) table->Release(*own);
    *own = -1;
    *changed = true;
    return true;
  }
  // Bound before the old id is released, so a failed bind changes nothing. With both slots at -1
  // and a name bound as 7, both end up holding 7 with one reference for each slot.
  int id = table->Bind(name);
  if (id < 0) return false;
  if (*other == -1) {
    *other = id;
    table->Bind(id);
  }
  // The slot already owns a reference to this id, so the one just taken is given back; otherwise
  // the count would grow with repeated calls.
  if (id == *own) {
    table->Release(id);
    return true;
  }
  if (*own != -1) table->Release(*own);
  *own = id;
  *changed = true;
  return true;
}

}  // namespace

bool ObjectStrokeImpl::SetPenNameId(StringIDManager* table, const String* name) {
  return SetTableId(table, name, &penNameId, &defaultPenNameId, &strokeChanged);
}

bool ObjectStrokeImpl::SetDefaultPenNameId(StringIDManager* table, const String* name) {
  return SetTableId(table, name, &defaultPenNameId, &penNameId, &strokeChanged);
}

bool ObjectStrokeImpl::SetAdvancedPenSettingId(StringIDManager* table, const String* name) {
  int id = -1;
  if (name != nullptr) {
    // Bound before the old id is released, so a failed bind leaves the former setting in place.
    id = table->Bind(name);
    if (id < 0) return false;
  }
  // The id held before is given back like a pen name's, so a replaced setting
  // does not stay counted in the page's table (the same id taken again nets out).
  if (advancedSettingId != -1) table->Release(advancedSettingId);
  advancedSettingId = id;
  strokeChanged = true;
  return true;
}

void ObjectStrokeImpl::FreeSamples() {
  delete[] points;
  delete[] pressures;
  delete[] timeStamps;
  delete[] tilts;
  delete[] orientations;
  points = nullptr;
  pressures = nullptr;
  timeStamps = nullptr;
  tilts = nullptr;
  orientations = nullptr;
  pointCount = 0;
}

// Takes ownership of arrays made with new[]. They must not be the current ones, since FreeSamples
// deletes those first.
void ObjectStrokeImpl::AdoptSamples(PointF* newPoints, float* newPressures, int* newTimes,
                                    float* newTilts, float* newOrientations, int count) {
  FreeSamples();
  points = newPoints;
  pressures = newPressures;
  timeStamps = newTimes;
  tilts = newTilts;
  orientations = newOrientations;
  pointCount = count;
}

bool ObjectStrokeImpl::SetPoint(const PointF* newPoints, const float* newPressures,
                                const int* newTimes, const float* newTilts,
                                const float* newOrientations, int count) {
  // Missing samples are a valid request that empties the stroke and returns true;
  // ObjectStroke::Copy relies on this for a source without points.
  if (count < 1 || newPoints == nullptr || newPressures == nullptr || newTimes == nullptr) {
    if (pointCount != 0) strokeChanged = true;
    FreeSamples();
    return true;
  }
  bool withTilt = newTilts != nullptr && newOrientations != nullptr;
  PointF* p = CopyArray(newPoints, count);
  float* pr = CopyArray(newPressures, count);
  int* t = CopyArray(newTimes, count);
  float* ti = withTilt ? CopyArray(newTilts, count) : nullptr;
  float* o = withTilt ? CopyArray(newOrientations, count) : nullptr;
  // Nothing has been replaced yet, so after a partly failed allocation the new arrays are freed
  // and the old samples survive.
  if (!p || !pr || !t || (withTilt && (!ti || !o))) {
    delete[] p;
    delete[] pr;
    delete[] t;
    delete[] ti;
    delete[] o;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  AdoptSamples(p, pr, t, ti, o, count);
  strokeChanged = true;
  return true;
}

bool ObjectStrokeImpl::AddPoint(PointF point, float pressure, int timeStamp, float tilt,
                                float orientation) {
  // A stroke holds at most what a record can carry.
  if (pointCount >= 0xFFFF) {
    NATIVE_ERROR(E_OUT_OF_RANGE);
    return false;
  }
  int count = pointCount + 1;
  // Adding a sample without tilt to a tilted stroke drops tilt and orientation for the whole
  // stroke, as the arrays cannot have gaps.
  bool withTilt = tilt != kStrokeNoTilt && (pointCount == 0 || tilts != nullptr);
  PointF* p = new (std::nothrow) PointF[count];
  float* pr = new (std::nothrow) float[count];
  int* t = new (std::nothrow) int[count];
  float* ti = withTilt ? new (std::nothrow) float[count] : nullptr;
  float* o = withTilt ? new (std::nothrow) float[count] : nullptr;
  if (!p || !pr || !t || (withTilt && (!ti || !o))) {
    delete[] p;
    delete[] pr;
    delete[] t;
    delete[] ti;
    delete[] o;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  size_t n = static_cast<size_t>(pointCount);
  // An empty stroke has null arrays, which must not be passed to memcpy.
  if (n > 0) {
    memcpy(p, points, n * sizeof(PointF));
    memcpy(pr, pressures, n * sizeof(float));
    memcpy(t, timeStamps, n * sizeof(int));
    if (withTilt) {
      memcpy(ti, tilts, n * sizeof(float));
      memcpy(o, orientations, n * sizeof(float));
    }
  }
  p[n] = point;
  pr[n] = pressure;
  t[n] = timeStamp;
  if (withTilt) {
    ti[n] = tilt;
    o[n] = orientation;
  }
  AdoptSamples(p, pr, t, ti, o, count);
  strokeChanged = true;
  return true;
}

void ObjectStrokeImpl::DeleteLastPoint() {
  if (pointCount <= 0) return;
  // The arrays keep their size and just the count shrinks; AddPoint copies pointCount entries, so
  // the dropped sample is left behind.
  pointCount--;
  if (pointCount == 0) FreeSamples();
  strokeChanged = true;
}

// Undoes the rotation around the old centre, scales, mirrors if edges are swapped, shifts, then
// rotates around the new centre. With r 0, going from {0,0,10,10} to {30,0,10,10} gives n
// {10,0,30,10} and sx 2, so x 2 becomes 4, mirrored 16, shifted 26.
void ObjectStrokeImpl::ApplyRect(RectF oldRect, RectF newRect, float r) {
  bool flipH = newRect.left > newRect.right;
  bool flipV = newRect.top > newRect.bottom;
  RectF n = {flipH ? newRect.right : newRect.left, flipV ? newRect.bottom : newRect.top,
             flipH ? newRect.left : newRect.right, flipV ? newRect.top : newRect.bottom};
  if (!flipH && !flipV && n.left == oldRect.left && n.top == oldRect.top &&
      n.right == oldRect.right && n.bottom == oldRect.bottom) {
    return;
  }
  float oldW = oldRect.right - oldRect.left;
  float oldH = oldRect.bottom - oldRect.top;
  float newW = n.right - n.left;
  float newH = n.bottom - n.top;
  // A frame without width would divide by zero; scale 0 gathers its points on one edge of the new
  // frame instead.
  float sx = oldW == 0.0f ? 0.0f : newW / oldW;
  float sy = oldH == 0.0f ? 0.0f : newH / oldH;
  PointF oldCentre = {(oldRect.left + oldRect.right) / 2.0f, (oldRect.top + oldRect.bottom) / 2.0f};
  PointF newCentre = {(n.left + n.right) / 2.0f, (n.top + n.bottom) / 2.0f};
  for (int i = 0; i < pointCount; i++) {
    PointF p = points[i];
    if (r != 0.0f) p = GetRotatedPoint(p, oldCentre, -r);
    p.x = (p.x - oldRect.left) * sx;
    p.y = (p.y - oldRect.top) * sy;
    if (flipH) p.x = newW - p.x;
    if (flipV) p.y = newH - p.y;
    p.x += n.left;
    p.y += n.top;
    if (r != 0.0f) p = GetRotatedPoint(p, newCentre, r);
    points[i] = p;
  }
}

}  // namespace Zent
