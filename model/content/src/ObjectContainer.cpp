/*
 * Implements a group object that keeps its children as runtime handles in containerImpl_ and works
 * out its rectangle, minimum size, drawn area and changed state by walking them with ForEachLive.
 * A new rectangle or rotation is passed down to the children before the group's own stored value
 * is set. Appending and copying change the children first and then, when the context has a history
 * manager, submit a command that the Apply functions of ObjectContainerImpl replay. Attaching,
 * detaching and directory changes go down to the children too. Construct must succeed before the
 * other methods do their work.
 */
#include "content/ObjectContainer.h"

#include <android/log.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "ObjectBaseCommands.h"
#include "ObjectBaseImpl.h"
#include "ObjectContainerImpl.h"
#include "base/Error.h"
#include "content/ObjectFactory.h"
#include "content/ObjectInstanceManager.h"
#include "content/ObjectList.h"
#include "content/ReservedData.h"

#define LOG_TAG "Model_ObjectContainer"
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

// Leaves the calling method with the given result when the object is not constructed;
// __CheckConstructed has recorded the error by then. The do/while form makes the macro a single
// statement.
#define REQUIRE_CONSTRUCTED(result)           \
  do {                                        \
    if (!__CheckConstructed()) return result; \
  } while (0)

namespace Zent {

namespace {

constexpr RectF kZeroRect = {0.0f, 0.0f, 0.0f, 0.0f};

PointF CentreOf(const RectF& r) {
  return PointF{(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f};
}

// Compares the edges in order, so a rectangle with left and right swapped counts as different and
// SetRect still carries out the mirroring.
bool SameRect(const RectF& a, const RectF& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

float QuarterDegrees(float degrees) { return static_cast<float>(GetQuarterTurn(degrees)); }

}  // namespace

ObjectContainer::ObjectContainer() : containerImpl_(nullptr) {}

ObjectContainer::~ObjectContainer() {
  if (containerImpl_ != nullptr) {
    // Each child goes with its last reference; one that something else holds (a
    // layer dissolving the group) stays, still attached as it was.
    std::vector<int> held;
    held.swap(containerImpl_->children);
    for (int handle : held) {
      if (ObjectInstanceManager::FindObjectBase(handle) != nullptr) {
        ObjectInstanceManager::Release(handle);
      }
    }
    delete containerImpl_;
    containerImpl_ = nullptr;
  }
}

bool ObjectContainer::__CheckConstructed() const {
  if (baseImpl_ != nullptr && containerImpl_ != nullptr) return true;
  NATIVE_ERROR(E_INVALID_STATE);
  return false;
}

// The listed objects are checked before anything is built, so a deleted or attached one leaves the
// container unconstructed and the others untouched.
bool ObjectContainer::Construct(const ObjectList* objects, bool isTemplate) {
  if (baseImpl_ != nullptr || containerImpl_ != nullptr) {
    LOGD("Already initialized");
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (objects != nullptr) {
    int count = objects->GetCount();
    for (int i = 0; i < count; i++) {
      ObjectBase* object = objects->Get(i);
      if (ObjectInstanceManager::FindObjectHandle(object) < 0) {
        LOGE("An object has been already deleted !");
        NATIVE_ERROR(E_INVALID_ARG);
        return false;
      }
      if (object->GetAttachedHandle() != nullptr) {
        LOGE(
            "An object is already attached to pagedoc. After you call detachObject(), can append "
            "the object.");
        NATIVE_ERROR(E_ALREADY_ATTACHED);
        return false;
      }
    }
  }
  if (!ObjectBase::Construct(TYPE_CONTAINER, isTemplate)) return false;
  std::unique_ptr<ObjectContainerImpl> impl(new (std::nothrow) ObjectContainerImpl(this));
  if (!impl || !impl->Construct()) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // containerImpl_ has to be set before children are appended: AppendObject ends in
  // UpdateStoredRect, which calls back into SetRect of this object, and that refuses to work while
  // containerImpl_ is null.
  containerImpl_ = impl.release();
  if (objects != nullptr) containerImpl_->AppendObject(objects);
  return true;
}

bool ObjectContainer::Construct() { return Construct(nullptr, false); }

bool ObjectContainer::Construct(bool isTemplate) { return Construct(nullptr, isTemplate); }

bool ObjectContainer::AppendObject(ObjectBase* object) {
  REQUIRE_CONSTRUCTED(false);
  if (object == nullptr || ObjectInstanceManager::FindObjectHandle(object) < 0) {
    LOGE("[AppendObject1] : (object is NULL or deleted)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (object->GetAttachedHandle() != nullptr) {
    LOGE(
        "This object is already attached to pagedoc. After you call detachObject(), can append "
        "the object.");
    NATIVE_ERROR(E_ALREADY_ATTACHED);
    return false;
  }
  // An unattached container passes the check above, so adding it to itself has to be caught by
  // handle.
  if (object->GetRuntimeHandle() == baseImpl_->runtimeHandle) {
    LOGE("Can not append container itself");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (!HasHistory(*baseImpl_)) return containerImpl_->AppendObject(object);
  RectF drawnBefore = GetDrawnRect();
  bool appended = containerImpl_->AppendObject(object);
  RectF drawnAfter = GetDrawnRect();
  if (!appended) return false;
  // One list serves as both the before and the after value, since ApplyAppendCommand tells by its
  // flag whether to remove or append the object.
  ObjectList payload;
  if (!payload.Construct() || !payload.Add(object)) return false;
  return SubmitCommand(baseImpl_, CMD_CONTAINER_APPEND_OBJECT,
                       ObjectContainerImpl::ApplyAppendCommand, &payload, &payload, drawnBefore,
                       drawnAfter);
}

// With all set, the stored handles are counted as they are; otherwise only visible children that
// ForEachLive reaches count.
int ObjectContainer::GetObjectCount(bool all) const {
  REQUIRE_CONSTRUCTED(0);
  if (all) return static_cast<int>(containerImpl_->children.size());
  int visible = 0;
  containerImpl_->ForEachLive([&](ObjectBase* child) {
    if (child->IsVisible()) visible++;
  });
  return visible;
}

// Returns the container's own list, refilled on each call, so the caller must not delete it, and a
// list obtained earlier changes with the next call. Null means unconstructed or incomplete.
ObjectList* ObjectContainer::GetObjectList() const {
  REQUIRE_CONSTRUCTED(nullptr);
  ObjectList* list = &containerImpl_->childList;
  list->RemoveAll();
  bool filled = true;
  containerImpl_->ForEachLive([&](ObjectBase* child) { filled = list->Add(child) && filled; });
  // A list missing children would let a layer dissolve the group with a loss.
  return filled ? list : nullptr;
}

// An empty group is not text-only, but an empty group nested in this one does not spoil the
// result: a text box beside an empty group gives true.
bool ObjectContainer::IsTextOnly() const {
  REQUIRE_CONSTRUCTED(false);
  if (containerImpl_->children.empty()) return false;
  bool textOnly = true;
  containerImpl_->ForEachLive([&](ObjectBase* child) {
    if (!textOnly) return;
    if (child->GetType() == TYPE_TEXT_BOX) return;
    if (child->GetType() == TYPE_CONTAINER) {
      auto* nested = dynamic_cast<ObjectContainer*>(child);
      if (nested != nullptr && (nested->GetObjectCount(true) == 0 || nested->IsTextOnly())) return;
    }
    textOnly = false;
  });
  return textOnly;
}

bool ObjectContainer::EnableUngrouping(bool enabled) {
  REQUIRE_CONSTRUCTED(false);
  containerImpl_->ungroupable = enabled;
  return true;
}

bool ObjectContainer::IsUngroupable() const {
  REQUIRE_CONSTRUCTED(false);
  return containerImpl_->ungroupable;
}

bool ObjectContainer::SetInvisibleChildResizingEnabled(bool enabled) {
  REQUIRE_CONSTRUCTED(false);
  if (containerImpl_->invisibleChildResizing != enabled) {
    containerImpl_->invisibleChildResizing = enabled;
    containerImpl_->changed = true;
  }
  return true;
}

bool ObjectContainer::IsInvisibleChildResizingEnabled() const {
  REQUIRE_CONSTRUCTED(false);
  return containerImpl_->invisibleChildResizing;
}

// Takes the largest minimum among the visible children: 10 and 24 give 24. None visible gives 0,
// while an unconstructed group gives OBJECT_MINIMUM_SIZE.
float ObjectContainer::GetMinWidth() const {
  REQUIRE_CONSTRUCTED(OBJECT_MINIMUM_SIZE);
  float largest = 0.0f;
  containerImpl_->ForEachLive([&](ObjectBase* child) {
    if (child->IsVisible()) largest = std::max(largest, child->GetMinWidth());
  });
  return largest;
}

float ObjectContainer::GetMinHeight() const {
  REQUIRE_CONSTRUCTED(OBJECT_MINIMUM_SIZE);
  float largest = 0.0f;
  containerImpl_->ForEachLive([&](ObjectBase* child) {
    if (child->IsVisible()) largest = std::max(largest, child->GetMinHeight());
  });
  return largest;
}

// Computed from the visible children on each call, not read from the stored rectangle. Each child
// is boxed in a frame turned back by the group's rotation, the boxes are united there, and the
// union is turned forward again. With no visible child the result is all zeros.
RectF ObjectContainer::GetRect() const {
  REQUIRE_CONSTRUCTED(kZeroRect);
  const float turn = baseImpl_->rotation;
  const PointF origin = {0.0f, 0.0f};
  bool any = false;
  RectF united = kZeroRect;
  containerImpl_->ForEachLive([&](ObjectBase* child) {
    if (!child->IsVisible()) return;
    RectF r = child->GetRect();
    PointF c = CentreOf(r);
    // The child's angle relative to the group is snapped to a quarter turn: a child at 100 degrees
    // in a group at 15 differs by 85 and is treated as 90.
    RectF b = GetRotatedRectBound(r, QuarterDegrees(child->GetRotation() - turn));
    PointF corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    RectF box = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; i++) {
      // Into the container's unturned frame: the child's corner turned as the page
      // shows it, then the page turned back.
      PointF p = GetRotatedPoint(GetRotatedPoint(corners[i], c, turn), origin, -turn);
      if (i == 0) {
        box = RectF{p.x, p.y, p.x, p.y};
        continue;
      }
      box.left = std::min(box.left, p.x);
      box.top = std::min(box.top, p.y);
      box.right = std::max(box.right, p.x);
      box.bottom = std::max(box.bottom, p.y);
    }
    if (!any) {
      // The first box is taken as it is, so the zero start value never enters the union.
      united = box;
      any = true;
      return;
    }
    RectF merged;
    UnionF(&merged, &united, &box);
    united = merged;
  });
  if (!any) return kZeroRect;
  return GetRotatedRect(united, origin, turn);
}

// Widens the rectangle by the largest margins found among the visible children, then takes the
// bound of the turned result. In an unturned group at (10, 10, 50, 50), margins of 8 give (2, 2,
// 58, 58).
RectF ObjectContainer::GetDrawnRect() const {
  REQUIRE_CONSTRUCTED(kZeroRect);
  RectF r = GetRect();
  RectF m = ObjectContainerImpl::GetMaxMargin(this, kZeroRect);
  RectF drawn = {r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom};
  if (baseImpl_->rotation != 0.0f) drawn = GetRotatedRectBound(drawn, baseImpl_->rotation);
  return drawn;
}

bool ObjectContainer::SetRect(RectF rect, bool flag) {
  REQUIRE_CONSTRUCTED(false);
  // With flag true the call has an effect only when UpdateStoredRect has just raised
  // rectUpdatePending; the rectangle then goes to t_SetRect without the scaling below. The mark is
  // cleared first, so it serves one call.
  if (flag) {
    if (!containerImpl_->rectUpdatePending) {
      LOGD("SetRect(true) / when the para is true, just do nothing");
      return true;
    }
    containerImpl_->rectUpdatePending = false;
    return t_SetRect(rect);
  }
  // Only a missing extent is refused. Swapped edges are accepted and mean mirroring.
  if (rect.right == rect.left || rect.bottom == rect.top) {
    LOGE("Width or height is 0. (Input Rect : %f %f %f %f)", rect.left, rect.top, rect.right,
         rect.bottom);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  RectF cur = GetRect();
  if (SameRect(rect, cur)) return true;
  const float nl = std::min(rect.left, rect.right);
  const float nr = std::max(rect.left, rect.right);
  const float nt = std::min(rect.top, rect.bottom);
  const float nb = std::max(rect.top, rect.bottom);
  const bool flipH = rect.right < rect.left;
  const bool flipV = rect.bottom < rect.top;
  // A group without extent on an axis keeps its children's size on that axis
  // rather than collapsing them to nothing.
  const float curWidth = cur.right - cur.left;
  const float curHeight = cur.bottom - cur.top;
  const float sx = curWidth != 0.0f ? (nr - nl) / curWidth : 1.0f;
  const float sy = curHeight != 0.0f ? (nb - nt) / curHeight : 1.0f;
  const float turn = baseImpl_->rotation;
  const PointF oldCentre = CentreOf(cur);
  const PointF newCentre = PointF{(nl + nr) / 2.0f, (nt + nb) / 2.0f};
  const bool keepInvisible = !containerImpl_->invisibleChildResizing;
  // Scales each child's place and size. From (0, 0, 100, 50) to (10, 10, 210, 60), sx is 2 and sy
  // is 1, so in an unturned group an unturned child at (20, 10, 40, 30) has its centre moved from
  // (30, 20) to (70, 30) and its width doubled, giving (50, 20, 90, 40).
  containerImpl_->ForEachLive([&](ObjectBase* child) {
    RectF r = child->GetRect();
    float w = r.right - r.left;
    float h = r.bottom - r.top;
    float d = child->GetRotation() - turn;
    // In a turned group the child is first taken back to its place in the unturned group, because
    // the old and new edges are compared in that frame.
    if (turn != 0.0f) r = GetRotatedRect(r, oldCentre, -turn);
    PointF c = CentreOf(r);
    float cx;
    float cy;
    // With resizing of invisible children off, a hidden child keeps its size and its distance from
    // the edge: a centre 30 from the old left edge ends 30 from the new one, or from the new right
    // edge when mirrored.
    if (keepInvisible && !child->IsVisible()) {
      cx = flipH ? nr - (c.x - cur.left) : nl + (c.x - cur.left);
      cy = flipV ? nb - (c.y - cur.top) : nt + (c.y - cur.top);
    } else {
      switch (GetQuarterTurn(d)) {
        case 0:
        case 180:
          w *= sx;
          h *= sy;
          break;
        // A child lying across the group has its width along the group's vertical axis, so the two
        // scales change places.
        case 90:
        case 270:
          w *= sy;
          h *= sx;
          break;
        // GetQuarterTurn gives -1 for an angle that is not finite; the size is then left alone.
        default:
          break;
      }
      // Mirroring measures the scaled offset from the opposite edge: with new edges 10 and 210, an
      // offset of 60 gives 150 instead of 70.
      cx = flipH ? nr - (c.x - cur.left) * sx : nl + (c.x - cur.left) * sx;
      cy = flipV ? nb - (c.y - cur.top) * sy : nt + (c.y - cur.top) * sy;
    }
    RectF moved = {cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f};
    if (turn != 0.0f) moved = GetRotatedRect(moved, newCentre, turn);
    // A mirrored rectangle makes each child mirror its own content.
    if (flipH) std::swap(moved.left, moved.right);
    if (flipV) std::swap(moved.top, moved.bottom);
    child->SetRect(moved, false);
  });
  // The base class is named explicitly: the override would return at once here, since the flag is
  // true and no update is pending.
  ObjectBase::SetRect(rect, true);
  return true;
}

bool ObjectContainer::SetRotation(float degrees) {
  REQUIRE_CONSTRUCTED(false);
  // The children must turn first, because the impl derives the angle to add from the rotation
  // still stored in the base. The pivot is the centre of the stored rectangle, not of the one
  // GetRect computes.
  containerImpl_->SetRotation(degrees, ObjectBase::GetRect());
  return ObjectBase::SetRotation(degrees);
}

// Copies the source's children first, then exchanges them for the old ones and records both lists
// in a single command. Copying a container onto itself changes nothing and succeeds.
bool ObjectContainer::Copy(const ObjectBase* source) {
  REQUIRE_CONSTRUCTED(false);
  if (source == nullptr ||
      ObjectInstanceManager::FindObjectHandle(const_cast<ObjectBase*>(source)) < 0) {
    LOGE("[Copy] : (base is NULL or deleted)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  const ObjectContainer* from = dynamic_cast<const ObjectContainer*>(source);
  ObjectContainerImpl* fromImpl = ObjectContainerImpl::Of(from);
  if (source->GetType() != TYPE_CONTAINER || fromImpl == nullptr) {
    LOGE("[Copy] : (base->GetType() != TYPE_CONTAINER)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (from == this) return true;
  ObjectContainerImpl* impl = containerImpl_;

  // Everything that can fail is done before the children change. The source may
  // be one of this container's children, which the swap below releases.
  ObjectList copies;
  if (!copies.Construct()) return false;
  // Until AppendObject binds them, the copies belong to this method alone, so a failure deletes
  // them directly.
  auto freeCopies = [&copies]() {
    for (int i = copies.GetCount() - 1; i >= 0; i--) delete copies.Get(i);
    copies.RemoveAll();
  };
  bool made = true;
  fromImpl->ForEachLive([&](ObjectBase* child) {
    if (!made) return;
    // A child that cannot be copied fails the whole copy: skipping it would
    // report a group that lost a member as copied.
    ObjectBase* copy = ObjectFactory(child->GetType());
    if (copy == nullptr) {
      made = false;
      return;
    }
    if (!copy->Copy(child) || !copies.Add(copy)) {
      delete copy;
      made = false;
    }
  });
  const bool ungroupable = fromImpl->ungroupable;
  const bool resizing = fromImpl->invisibleChildResizing;
  const bool oldUngroupable = impl->ungroupable;
  const bool oldResizing = impl->invisibleChildResizing;
  const bool history = HasHistory(*baseImpl_);
  const RectF sourceDrawn = history ? source->GetDrawnRect() : kZeroRect;
  std::vector<ObjectBase*> oldChildren;
  ObjectList oldList;
  if (made) {
    try {
      // Room is reserved now so that appending the copies later does not have to enlarge the
      // handle list.
      impl->children.reserve(std::max(impl->children.size(),
                                       static_cast<size_t>(copies.GetCount())));
      if (history) oldChildren = impl->LiveChildren();
    } catch (const std::bad_alloc&) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      made = false;
    }
  }
  if (made && history) {
    made = oldList.Construct();
    for (size_t i = 0; made && i < oldChildren.size(); i++) made = oldList.Add(oldChildren[i]);
  }
  // The base copy comes last among these steps, so the children are still untouched if it fails.
  if (!made || !ObjectBase::Copy(source)) {
    freeCopies();
    return false;
  }

  // The old children are kept alive until the command that names them is handed
  // over.
  for (ObjectBase* child : oldChildren) ObjectInstanceManager::Bind(child);
  // RemoveObject erases from children while it walks its argument, so it is given a copy. It also
  // reports an empty argument as an error, hence the test.
  std::vector<int> held = impl->children;
  if (!held.empty()) impl->RemoveObject(held);
  impl->AppendObject(&copies);
  impl->ungroupable = ungroupable;
  impl->invisibleChildResizing = resizing;
  impl->changed = true;
  bool result = true;
  if (history) {
    ContainerCopySide before = {&oldList, oldUngroupable, oldResizing};
    ContainerCopySide after = {&copies, ungroupable, resizing};
    result = SubmitCommand(baseImpl_, CMD_CONTAINER_COPY, ObjectContainerImpl::ApplyCopyCommand,
                           &before, &after, GetDrawnRect(), sourceDrawn);
  }
  for (ObjectBase* child : oldChildren) ObjectInstanceManager::Release(child, true);
  return result;
}

void ObjectContainer::ClearChangedFlag() {
  if (baseImpl_ == nullptr || containerImpl_ == nullptr) return;
  containerImpl_->changed = false;
  ObjectBase::ClearChangedFlag();
  containerImpl_->ForEachLive([](ObjectBase* child) { child->ClearChangedFlag(); });
}

// A change in a child counts as a change of the group, and a nested group answers for its own
// children in turn.
bool ObjectContainer::IsChanged() const {
  REQUIRE_CONSTRUCTED(false);
  if (containerImpl_->changed || ObjectBase::IsChanged()) return true;
  bool changed = false;
  containerImpl_->ForEachLive([&](ObjectBase* child) { changed = changed || child->IsChanged(); });
  return changed;
}

// The group is attached before its children and OnDetach runs the other way round, so the group
// has its context while the children are given or lose theirs.
void ObjectContainer::OnAttach(long context) {
  if (baseImpl_ == nullptr || containerImpl_ == nullptr || context == 0) return;
  ObjectBase::OnAttach(context);
  containerImpl_->ForEachLive([context](ObjectBase* child) { child->OnAttach(context); });
}

void ObjectContainer::OnDetach() {
  if (baseImpl_ == nullptr || containerImpl_ == nullptr || baseImpl_->attachContext == nullptr) {
    return;
  }
  containerImpl_->ForEachLive([](ObjectBase* child) { child->OnDetach(); });
  ObjectBase::OnDetach();
}

void ObjectContainer::ChangeInternalDirectory(const String* directory, const String* cacheName) {
  if (baseImpl_ == nullptr || containerImpl_ == nullptr || baseImpl_->attachContext == nullptr) {
    return;
  }
  ObjectBase::ChangeInternalDirectory(directory, cacheName);
  containerImpl_->ForEachLive(
      [&](ObjectBase* child) { child->ChangeInternalDirectory(directory, cacheName); });
}

bool ObjectContainer::HasDrawableProperty() const {
  REQUIRE_CONSTRUCTED(false);
  return true;
}

int ObjectContainer::GetMinFormatVersion() const {
  REQUIRE_CONSTRUCTED(0);
  return ObjectBase::GetMinFormatVersion();
}

}  // namespace Zent
