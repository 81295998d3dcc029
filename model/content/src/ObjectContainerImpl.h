// ObjectContainerImpl: the state of a container's own part and the operations the
// container and its undo commands share.
#pragma once

#include <cstddef>
#include <vector>

#include "content/ModelGeometry.h"
#include "content/ObjectContainer.h"
#include "content/ObjectInstanceManager.h"
#include "content/ObjectList.h"

namespace Zent {

class ObjectBase;
struct CommandData;

// One side of command 69.
struct ContainerCopySide {
  ObjectList* children;
  bool ungroupable;
  bool invisibleChildResizing;
};

// An angle reduced to a quarter turn: 0, 90, 180 or 270 (0 for [315, 360) after
// normalising into [0, 360)); -1 for an angle that is not a finite number.
int GetQuarterTurn(float degrees);

class ObjectContainerImpl {
 public:
  explicit ObjectContainerImpl(ObjectContainer* owner);
  ObjectContainerImpl(const ObjectContainerImpl&) = delete;
  ObjectContainerImpl& operator=(const ObjectContainerImpl&) = delete;

  // The child list; false when it cannot be made.
  bool Construct();

  // Appends one object (null: 7; already a child: 5) or every object of a list
  // (null: 7; any of them already a child: 5, nothing appended; an object named
  // twice is appended once). Appended objects are bound, attached with the
  // container's context and the stored rectangle recomputed.
  bool AppendObject(ObjectBase* object);
  bool AppendObject(const ObjectList* objects);
  // Takes the listed children out, detaches and releases them, and recomputes the
  // stored rectangle. Objects (handles) that are not children are skipped. A null
  // list or an empty array: 7.
  bool RemoveObject(const ObjectList* objects);
  bool RemoveObject(const std::vector<int>& handles);

  // The union of the bounds of the visible live children, each turned by the
  // quarter turn of its own rotation.
  RectF CalcRect();
  // Turns every live child about the centre of rect by the change from the
  // container's rotation to angle.
  bool SetRotation(float angle, RectF rect);
  // margin raised, side by side, by what the visible children of container draw
  // outside their rectangles.
  static RectF GetMaxMargin(const ObjectContainer* container, RectF margin);

  // The container's part; null for null or an unconstructed container.
  static ObjectContainerImpl* Of(const ObjectContainer* container);
  // The apply functions of commands 67 (value: the ObjectList appended) and 69
  // (value: a ContainerCopySide).
  static void ApplyAppendCommand(CommandData* command, void* value, int flag);
  static void ApplyCopyCommand(CommandData* command, void* value, int flag);

  // Calls visit(child) for each live child in order; handles whose object is gone
  // are dropped on the way.
  template <typename Visit>
  void ForEachLive(Visit visit);
  // The live children, in order.
  std::vector<ObjectBase*> LiveChildren();
  bool Holds(int handle) const;
  // Stores CalcRect() as the container's rectangle (no undo command).
  void UpdateStoredRect();

  ObjectContainer* owner;
  std::vector<int> children;
  ObjectList childList;
  bool changed = true;
  bool ungroupable = true;
  bool invisibleChildResizing = true;
  bool rectUpdatePending = false;
};

template <typename Visit>
void ObjectContainerImpl::ForEachLive(Visit visit) {
  for (size_t i = 0; i < children.size();) {
    int handle = children[i];
    ObjectBase* child = ObjectInstanceManager::FindObjectBase(handle);
    if (child == nullptr) {
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    visit(child);
    // The visit may have dropped handles before this one; go on after it.
    if (i < children.size() && children[i] == handle) {
      i++;
    } else {
      size_t at = 0;
      while (at < children.size() && children[at] != handle) at++;
      i = at < children.size() ? at + 1 : i;
    }
  }
}

}  // namespace Zent
