/*
 * Holds a group's children as runtime handles and does the work behind ObjectContainer: adding and
 * removing them with their references and attachment, turning them, and finding how far they draw
 * outside their rectangles. Adding or removing ends in UpdateStoredRect, which passes the result
 * of CalcRect back to the owner's SetRect. The Apply functions replay history commands through the
 * same add and remove methods and then tell the page's listener.
 */
#include "ObjectContainerImpl.h"

#include <android/log.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "ObjectBaseImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/CommandData.h"
#include "content/ObjectImage.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/ReservedData.h"

#define LOG_TAG "Model_ObjectContainer"
#include "ContentLog.h"

namespace Zent {

// Rounds an angle to 0, 90, 180 or 270, with a half-way angle going to the next quarter; -1 means
// the angle is not finite. 495 degrees is reduced to 135 and gives 180, while -30 becomes 330 and
// gives 0.
int GetQuarterTurn(float degrees) {
  if (!std::isfinite(degrees)) return -1;
  double a = degrees;
  double r = a - 360.0 * std::trunc(a / 360.0);
  if (r < 0.0) r += 360.0;
  if (r < 45.0) return 0;
  if (r < 135.0) return 90;
  if (r < 225.0) return 180;
  if (r < 315.0) return 270;
  return 0;
}

ObjectContainerImpl::ObjectContainerImpl(ObjectContainer* owner) : owner(owner) {}

ObjectContainerImpl* ObjectContainerImpl::Of(const ObjectContainer* container) {
  return container != nullptr ? container->containerImpl_ : nullptr;
}

bool ObjectContainerImpl::Construct() { return childList.Construct(); }

bool ObjectContainerImpl::Holds(int handle) const {
  return std::find(children.begin(), children.end(), handle) != children.end();
}

std::vector<ObjectBase*> ObjectContainerImpl::LiveChildren() {
  std::vector<ObjectBase*> live;
  live.reserve(children.size());
  ForEachLive([&](ObjectBase* child) { live.push_back(child); });
  return live;
}

namespace {

// The context a child is attached with: the container's own copy.
long ContextOf(const ObjectContainer* container) {
  return reinterpret_cast<long>(container->GetAttachedHandle());
}

void BindAndAttach(ObjectContainer* container, ObjectBase* object) {
  // The reference is taken before OnAttach runs, so the group already holds the object by then.
  ObjectInstanceManager::Bind(object);
  long context = ContextOf(container);
  // An unattached container has no context to hand on; its children are attached
  // when it is.
  if (context != 0) object->OnAttach(context);
}

void DetachAndRelease(ObjectBase* object) {
  // Detaching has to come first, since Release may drop the last reference and with it the object.
  object->OnDetach();
  ObjectInstanceManager::Release(object, true);
}

}  // namespace

void ObjectContainerImpl::UpdateStoredRect() {
  // SetRect with true does nothing unless this mark is set, and clears it on use. Clearing it
  // again after the call covers a SetRect that returned before reaching that point.
  rectUpdatePending = true;
  owner->SetRect(CalcRect(), true);
  rectUpdatePending = false;
}

bool ObjectContainerImpl::AppendObject(ObjectBase* object) {
  if (object == nullptr) {
    LOGE("[Impl::AppendObject1] : (_object == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int handle = object->GetRuntimeHandle();
  if (Holds(handle)) {
    LOGE("[Impl::AppendObject1] : (containerHandleList.GetIndex(_object) >= 0)");
    NATIVE_ERROR(E_ALREADY_ATTACHED);
    return false;
  }
  try {
    children.push_back(handle);
  } catch (const std::bad_alloc&) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  changed = true;
  BindAndAttach(owner, object);
  UpdateStoredRect();
  return true;
}

bool ObjectContainerImpl::AppendObject(const ObjectList* objects) {
  if (objects == nullptr) {
    LOGE("[Impl::AppendObject2] : (objectList == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int count = objects->GetCount();
  // The new children are gathered first, and the group changes only after the last allocation. One
  // object already held refuses the whole list. With handles 1 and 2 held, a list of 5, 6, 5 leads
  // to 1, 2, 5, 6.
  std::vector<ObjectBase*> adding;
  std::vector<int> handles;
  try {
    for (int i = 0; i < count; i++) {
      ObjectBase* object = objects->Get(i);
      if (object == nullptr) continue;
      int handle = object->GetRuntimeHandle();
      if (Holds(handle)) {
        NATIVE_ERROR(E_ALREADY_ATTACHED);
        return false;
      }
      // A list naming an object twice appends it once: a handle held twice would
      // be walked, bound and released twice.
      if (std::find(handles.begin(), handles.end(), handle) != handles.end()) continue;
      adding.push_back(object);
      handles.push_back(handle);
    }
    // With the room reserved, the insert below does not allocate and cannot fail halfway.
    children.reserve(children.size() + handles.size());
  } catch (const std::bad_alloc&) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  children.insert(children.end(), handles.begin(), handles.end());
  changed = true;
  for (ObjectBase* object : adding) BindAndAttach(owner, object);
  UpdateStoredRect();
  return true;
}

// Objects that the instance manager does not know or the group does not hold are passed over, and
// the call still succeeds.
bool ObjectContainerImpl::RemoveObject(const ObjectList* objects) {
  if (objects == nullptr) {
    LOGE("[Impl::RemoveObject] : (objectList == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int count = objects->GetCount();
  for (int i = 0; i < count; i++) {
    ObjectBase* object = objects->Get(i);
    int handle = ObjectInstanceManager::FindObjectHandle(object);
    if (handle < 0) continue;
    auto at = std::find(children.begin(), children.end(), handle);
    if (at == children.end()) continue;
    // The handle leaves the list before the object is released, because the pointer may no longer
    // be valid afterwards.
    children.erase(at);
    changed = true;
    DetachAndRelease(object);
  }
  UpdateStoredRect();
  return true;
}

// The argument must not be children itself, because the loop erases from children while walking
// the argument. A handle without an object is simply dropped from the list.
bool ObjectContainerImpl::RemoveObject(const std::vector<int>& handles) {
  if (handles.empty()) {
    LOGE("[Impl::RemoveObject] : (objectList == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  for (int handle : handles) {
    auto at = std::find(children.begin(), children.end(), handle);
    if (at == children.end()) continue;
    children.erase(at);
    ObjectBase* object = ObjectInstanceManager::FindObjectBase(handle);
    if (object == nullptr) continue;
    changed = true;
    DetachAndRelease(object);
  }
  UpdateStoredRect();
  return true;
}

namespace {

// The quarter turn as an angle for the rotation helpers; -1 degree stands for
// "none of the four".
float QuarterDegrees(float degrees) { return static_cast<float>(GetQuarterTurn(degrees)); }

}  // namespace

// Unites the bounds of the visible children, with each child's own rotation snapped to a quarter
// turn. The group's rotation plays no part, unlike in GetRect of the container.
RectF ObjectContainerImpl::CalcRect() {
  RectF result = {0.0f, 0.0f, 0.0f, 0.0f};
  ForEachLive([&](ObjectBase* child) {
    if (!child->IsVisible()) return;
    RectF bound = GetRotatedRectBound(child->GetRect(), QuarterDegrees(child->GetRotation()));
    RectF merged;
    UnionF(&merged, &result, &bound);
    result = merged;
  });
  return result;
}

bool ObjectContainerImpl::SetRotation(float angle, RectF rect) {
  if (children.empty()) return true;
  PointF pivot = {(rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f};
  // The children get the difference, not the angle itself: going from 30 to 75 degrees adds 45, so
  // a child at 10 ends at 55. The owner's stored rotation must therefore still be the old one.
  float turn = angle - owner->ObjectBase::GetRotation();
  ForEachLive([&](ObjectBase* child) {
    RectF r = child->GetRect();
    // A child whose rectangle is all zeros keeps it, and only its rotation changes.
    if (r.left != 0.0f || r.top != 0.0f || r.right != 0.0f || r.bottom != 0.0f) {
      child->SetRect(GetRotatedRect(r, pivot, turn), false);
    }
    child->SetRotation(child->GetRotation() + turn);
  });
  return true;
}

namespace {

// Each side keeps the largest value seen, so the order of the children does not matter.
void Raise(float* side, float value) {
  if (value > *side) *side = value;
}

void RaiseAll(RectF* margin, float value) {
  Raise(&margin->left, value);
  Raise(&margin->top, value);
  Raise(&margin->right, value);
  Raise(&margin->bottom, value);
}

// A missing name, or one without a buffer, matches no pen, so such a stroke gets the default
// margin.
bool NameIs(const String* name, const char* expected) {
  return name != nullptr && name->GetPointer() != nullptr && name->CompareTo(expected) == 0;
}

// For a pen size of 10 the margin is 14 on each side with the marker pen, 25 with the beautify pen
// but 85 on its right, and 9 with other pens.
void StrokeMargin(const ObjectStroke* stroke, RectF* margin) {
  float s = stroke->GetPenSize();
  const String* name = stroke->GetPenName();
  if (NameIs(name, kStrokeMarkerPenName)) {
    RaiseAll(margin, s + 4.0f);
  } else if (NameIs(name, kStrokeBeautifyPenName)) {
    Raise(&margin->left, s / 2.0f + 20.0f);
    Raise(&margin->top, s / 2.0f + 20.0f);
    Raise(&margin->bottom, s / 2.0f + 20.0f);
    Raise(&margin->right, s / 2.0f + 80.0f);
  } else {
    RaiseAll(margin, s / 2.0f + 4.0f);
  }
}

void ImageMargin(const ObjectImage* image, RectF* margin) {
  switch (image->GetBorderType()) {
    case ObjectImage::BORDER_TYPE_NONE:
      break;
    case ObjectImage::BORDER_TYPE_IMAGE:
      Raise(&margin->left, image->GetImageBorderLeftWidth());
      Raise(&margin->top, image->GetImageBorderTopWidth());
      Raise(&margin->right, image->GetImageBorderRightWidth());
      Raise(&margin->bottom, image->GetImageBorderBottomWidth());
      break;
    default:
      RaiseAll(margin, image->GetLineBorderWidth());
      break;
  }
}

}  // namespace

RectF ObjectContainerImpl::GetMaxMargin(const ObjectContainer* container, RectF margin) {
  ObjectContainerImpl* impl = Of(container);
  if (impl == nullptr) return margin;
  // The walk goes over the handles rather than the container's handed-out child
  // list, which a caller may be walking at the same time.
  impl->ForEachLive([&](ObjectBase* child) {
    if (!child->IsVisible()) return;
    switch (child->GetType()) {
      case ObjectBase::TYPE_STROKE:
        if (auto* stroke = dynamic_cast<const ObjectStroke*>(child)) StrokeMargin(stroke, &margin);
        break;
      case ObjectBase::TYPE_TEXT_BOX:
        if (auto* box = dynamic_cast<const ObjectTextBox*>(child)) {
          RaiseAll(&margin, box->GetLineBorderWidth());
        }
        break;
      case ObjectBase::TYPE_IMAGE:
        if (auto* image = dynamic_cast<const ObjectImage*>(child)) ImageMargin(image, &margin);
        break;
      case ObjectBase::TYPE_CONTAINER:
        // The margin so far goes into the nested group and comes back raised or unchanged, so
        // assigning it loses nothing. A failed cast passes null, which returns the margin as it
        // was.
        margin = GetMaxMargin(dynamic_cast<const ObjectContainer*>(child), margin);
        break;
      default:
        break;
    }
  });
  return margin;
}

namespace {

// Tells the page's listener which objects came or went.
void NotifyListener(CommandData* command, ObjectList* objects, bool removed, int flag) {
  const ObjectBaseImpl* base = static_cast<const ObjectBaseImpl*>(command->objectImpl);
  const ReservedData* context = base ? base->attachContext : nullptr;
  if (!context || !context->objectListener) return;
  ObjectEventFunc notify =
      removed ? context->objectListener->removed : context->objectListener->added;
  if (notify) notify(context->objectListener->owner, objects, flag);
}

ObjectContainerImpl* CommandTarget(CommandData* command) {
  // SubmitCommand stored an ObjectBase pointer, so the cast goes back to that type before the
  // checked cast to a container.
  return ObjectContainerImpl::Of(
      dynamic_cast<ObjectContainer*>(static_cast<ObjectBase*>(command->object)));
}

}  // namespace

// Flag 1 takes the listed objects out, 0 leaves the children alone, and other values put the
// objects in. The listener's removed callback is used for flag 1 and its added callback otherwise.
void ObjectContainerImpl::ApplyAppendCommand(CommandData* command, void* value, int flag) {
  ObjectContainerImpl* impl = CommandTarget(command);
  ObjectList* objects = static_cast<ObjectList*>(value);
  if (impl == nullptr) return;
  if (flag == 1) {
    impl->RemoveObject(objects);
  } else if (flag != 0) {
    impl->AppendObject(objects);
  }
  NotifyListener(command, objects, flag == 1, flag);
}

void ObjectContainerImpl::ApplyCopyCommand(CommandData* command, void* value, int flag) {
  ObjectContainerImpl* impl = CommandTarget(command);
  ContainerCopySide* side = static_cast<ContainerCopySide*>(value);
  if (impl == nullptr || side == nullptr) return;
  if (flag != 0) {
    // The handles are copied because RemoveObject erases from children, and an empty group skips
    // the call, which would otherwise record an error.
    std::vector<int> held = impl->children;
    if (!held.empty()) impl->RemoveObject(held);
    impl->AppendObject(side->children);
    impl->ungroupable = side->ungroupable;
    impl->changed = true;
  }
  NotifyListener(command, side->children, false, flag);
}

}  // namespace Zent
