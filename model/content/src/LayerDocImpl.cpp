/*
 * Keeps a layer's object, selection and template lists in step with the objects' attachment and
 * reference counts. Objects enter through AddAt, which lists, attaches and binds them, and leave
 * singly through TakeOut, after which the caller detaches them and gives up the layer's reference.
 * Grouping and ungrouping combine these two steps to move objects between the layer and a
 * container. Loops run over ListEntries snapshots, so the lists may change underneath them.
 * Nothing here records history; that is left to the callers.
 */
#include "LayerDocImpl.h"

#include <android/log.h>
#include <stdint.h>

#include <algorithm>
#include <new>

#include "base/Error.h"
#include "base/String.h"
#include "content/ObjectBase.h"
#include "content/ObjectContainer.h"
#include "content/ObjectInstanceManager.h"
#include "content/ReservedData.h"

#define LOG_TAG "Model_LayerDocImpl"
#include "ContentLog.h"

namespace Zent {

namespace {

// A layer without a context passes its objects 0.
long ContextWord(const ReservedData* context) {
  return static_cast<long>(reinterpret_cast<intptr_t>(context));
}

}  // namespace

// Returns a copy of the entries, so callers may add to or remove from the list while looping. A
// null or empty list gives an empty vector.
std::vector<ObjectBase*> ListEntries(const ObjectList* list) {
  std::vector<ObjectBase*> entries;
  if (list == nullptr) return entries;
  int count = list->GetCount();
  if (count <= 0) return entries;
  entries.reserve(static_cast<size_t>(count));
  long walk = list->BeginTraversal();
  // No traversal could be started, so the entries are fetched by index instead.
  if (walk == -1) {
    for (int i = 0; i < count; ++i) entries.push_back(list->Get(i));
    return entries;
  }
  for (int i = 0; i < count; ++i) {
    entries.push_back(list->GetData(walk));
    list->NextData(walk);
  }
  // Each traversal that was started has to be ended, which is why the loop has no early exit.
  list->EndTraversal(walk);
  return entries;
}

LayerDocImpl::LayerDocImpl(LayerDoc* owner, int id) : owner(owner), id(id) {}

// Does not release the listed objects; ~LayerDoc does that before deleting this.
LayerDocImpl::~LayerDocImpl() {
  delete name;
  ReservedData::Delete(context);
}

bool LayerDocImpl::Construct() {
  // Stops at the first list that fails; LayerDoc::Construct then discards the whole
  // implementation.
  return objects.Construct() && templateObjects.Construct() && selection.Construct();
}

bool LayerDocImpl::HasHistory() const {
  return context != nullptr && context->historyManager != nullptr;
}

// A negative index appends, any other inserts. False does not always mean the object stayed out:
// when only the template list fails, it is already listed, attached and bound.
bool LayerDocImpl::AddAt(ObjectBase* object, int index, const char* nullMessage,
                         const char* addMessage) {
  if (object == nullptr) {
    LOGE("%s", nullMessage);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Listing comes first, so a failure here leaves the object neither attached nor bound.
  bool added = index < 0 ? objects.Add(object) : objects.Insert(object, index);
  if (!added) {
    LOGE("%s", addMessage);
    return false;
  }
  object->OnAttach(ContextWord(context));
  ObjectInstanceManager::Bind(object);
  changed = true;
  if (object->GetTemplateProperty() && !templateObjects.Add(object)) {
    LOGE("%s - Failed to templateObjectList.Add()", index < 0 ? "AppendObject" : "InsertObject");
    return false;
  }
  return true;
}

bool LayerDocImpl::AppendObject(ObjectBase* object) {
  return AddAt(object, -1, "AppendObject - object is NULL",
               "AppendObject - Failed to objectList.Add()");
}

bool LayerDocImpl::AppendObjectList(const ObjectList* list) {
  if (list == nullptr) {
    LOGE("AppendObjectList - list is NULL");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (list->GetCount() <= 0) {
    LOGE("AppendObjectList - list is empty");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Stops at the first failure; objects appended before it stay in the layer.
  for (ObjectBase* object : ListEntries(list)) {
    if (!AppendObject(object)) return false;
  }
  return true;
}

bool LayerDocImpl::InsertObject(ObjectBase* object, int index) {
  // AddAt reads a negative index as append, so -3 is raised to 0 and inserts at the front.
  return AddAt(object, std::max(index, 0), "InsertObject - object is NULL",
               "InsertObject - Failed to objectList.Insert()");
}

// Touches only the three lists; detaching, the changed flag and the reference remain the caller's
// job. Returns the former index, or -1 with nothing changed.
int LayerDocImpl::TakeOut(ObjectBase* object) {
  int index = objects.GetIndex(object);
  if (index < 0) return -1;
  objects.Remove(object);
  if (selection.IsContained(object)) selection.Remove(object);
  if (templateObjects.IsContained(object)) templateObjects.Remove(object);
  return index;
}

bool LayerDocImpl::RemoveObject(ObjectBase* object) {
  if (object == nullptr) {
    LOGE("LayerDocImpl::RemoveObject - object is NULL");
    return false;
  }
  if (TakeOut(object) < 0) return true;
  // Must come before Release, which may delete the object when this was its last reference.
  if (context != nullptr) object->OnDetach();
  changed = true;
  if (!ObjectInstanceManager::Release(object, true)) {
    LOGE("RemoveObject - ObjectInstanceManager::Release(%p) - Failed", static_cast<void*>(object));
    return false;
  }
  return true;
}

bool LayerDocImpl::RemoveObjectList(const ObjectList* list) {
  if (list == nullptr) return false;
  for (ObjectBase* object : ListEntries(list)) {
    // Fails at the first entry not in the layer; those removed before it stay removed.
    if (object == nullptr || !objects.IsContained(object)) return false;
    if (!RemoveObject(object)) return false;
  }
  return true;
}

bool LayerDocImpl::RemoveAllObject() {
  changed = true;
  // The objects stay listed while they are released, and the lists are emptied together at the
  // end.
  std::vector<ObjectBase*> entries = ListEntries(&objects);
  for (size_t i = 0; i < entries.size(); ++i) {
    ObjectBase* object = entries[i];
    if (object == nullptr) continue;
    object->OnDetach();
    if (!ObjectInstanceManager::Release(object, true)) {
      LOGE("RemoveAllObject - ObjectInstanceManager::Release(%p) - Failed",
           static_cast<void*>(object));
      // The objects released so far must not stay listed.
      for (size_t j = 0; j < i; ++j) TakeOut(entries[j]);
      return false;
    }
  }
  if (!templateObjects.RemoveAll()) {
    LOGE("RemoveAllObject - templateObjectList.RemoveAll() - Failed");
    return false;
  }
  if (!selection.RemoveAll()) {
    LOGE("RemoveAllObject - selectObject.RemoveAll() - Failed");
    return false;
  }
  if (!objects.RemoveAll()) {
    LOGE("RemoveAllObject - objectList.RemoveAll() - Failed");
    return false;
  }
  return true;
}

// Unlike RemoveObject, this refuses an object that is not in the layer and never destroys one: the
// count may drop to 0 with the object still registered, and a later Bind raises it to 1 again.
// Undo and redo depend on that.
bool LayerDocImpl::DetachObject(ObjectBase* object) {
  if (object == nullptr) {
    LOGE("DetachObject - object is NULL");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (TakeOut(object) < 0) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (context != nullptr) object->OnDetach();
  changed = true;
  ObjectInstanceManager::Release(object, false);
  return true;
}

// On entry step holds the wanted distance, negative towards the front; after a valid call it holds
// the distance really moved.
bool LayerDocImpl::MoveObjectIndex(ObjectBase* object, int* step, bool skipInvisible) {
  if (step == nullptr || *step == 0) return true;
  changed = true;
  if (object == nullptr) {
    LOGE("MoveObjectIndex - object is NULL");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int index = objects.GetIndex(object);
  if (index < 0) {
    LOGE("MoveObjectIndex - The object is not existed in this layer");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int count = objects.GetCount();
  int moved = *step;
  if (!skipInvisible) {
    // Keeps the target inside the list: at index 3 of 5, a step of 4 becomes 1 and a step of -9
    // becomes -3.
    moved = std::clamp(moved, -index, count - 1 - index);
  } else {
    // Invisible neighbours do not count as places: only visible ones use up the
    // step, but every object passed adds to the distance actually moved.
    int left = moved < 0 ? -moved : moved;
    int direction = moved < 0 ? -1 : 1;
    int distance = 0;
    std::vector<ObjectBase*> entries = ListEntries(&objects);
    // With two invisible neighbours before a visible one, a step of 1 moves 3 places. If the list
    // ends first, the object stops at that end.
    for (int at = index + direction; left > 0 && at >= 0 && at < count; at += direction) {
      ObjectBase* neighbour = entries[static_cast<size_t>(at)];
      ++distance;
      if (neighbour != nullptr && neighbour->IsVisible()) --left;
    }
    moved = direction * distance;
  }
  *step = moved;
  if (moved == 0) return true;
  // The index is the one after the move, whichever the direction: moving B by 2 in A, B, C, D
  // leaves A, C, D, and inserting at 3 gives A, C, D, B. The reference and selection are
  // untouched.
  int target = std::max(index + moved, 0);
  if (!objects.Remove(object)) return false;
  return objects.Insert(object, target);
}

ObjectContainer* LayerDocImpl::GroupObject(const ObjectList* list, const std::vector<int>& indices) {
  if (list == nullptr || list->GetCount() == 0 ||
      indices.size() != static_cast<size_t>(list->GetCount())) {
    LOGE("GroupObject - the list and its indices do not match");
    NATIVE_ERROR(E_INVALID_ARG);
    return nullptr;
  }
  // Every object is checked before the layer changes.
  std::vector<std::pair<int, ObjectBase*>> members;
  for (size_t i = 0; i < indices.size(); ++i) {
    ObjectBase* object = list->Get(static_cast<int>(i));
    if (object == nullptr || objects.GetIndex(object) != indices[i]) {
      LOGE("GroupObject - the object is not in this layer at its index");
      NATIVE_ERROR(E_INVALID_ARG);
      return nullptr;
    }
    // A repeated object with the same index passes the check above, so duplicates are caught here.
    for (const auto& member : members) {
      if (member.second == object) {
        NATIVE_ERROR(E_INVALID_ARG);
        return nullptr;
      }
    }
    members.emplace_back(indices[i], object);
  }
  // The group keeps the layer's order, whatever order the caller listed the objects in.
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  ObjectContainer* container = new (std::nothrow) ObjectContainer();
  if (container == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!container->Construct()) {
    delete container;
    return nullptr;
  }
  for (const auto& member : members) {
    ObjectBase* object = member.second;
    TakeOut(object);
    if (context != nullptr) object->OnDetach();
    changed = true;
    // The container takes its own reference before the layer gives up its own.
    bool appended = container->AppendObject(object);
    ObjectInstanceManager::Release(object, true);
    if (!appended) {
      LOGE("GroupObject - Failed to append the object(%p)", static_cast<void*>(object));
      delete container;
      return nullptr;
    }
  }
  // The group takes the place of its last member, less the members removed before it. Grouping B,
  // D and E (1, 3, 4) out of A to F gives 4 - 3 + 1 = 2, so A, C, F becomes A, C, group, F.
  int at = members.back().first - static_cast<int>(members.size()) + 1;
  if (!AddAt(container, at, "GroupObject - container is NULL",
             "GroupObject - Failed to objectList.Insert()")) {
    // AddAt can fail after listing the container; it then belongs to the layer and must not be
    // deleted.
    if (!objects.IsContained(container)) delete container;
    return nullptr;
  }
  return container;
}

bool LayerDocImpl::UngroupObject(ObjectContainer* container) {
  if (container == nullptr || container->GetType() != ObjectBase::TYPE_CONTAINER) {
    LOGE("UngroupObject - container is NULL");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int index = objects.GetIndex(container);
  if (index < 0) {
    LOGE("UngroupObject - The container is not existed in this layer");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The container's list is its own and changes with it: the children are taken
  // first. Without the list the group would go with its members.
  const ObjectList* members = container->GetObjectList();
  if (members == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  std::vector<ObjectBase*> children = ListEntries(members);
  bool result = true;
  // The container goes at Unlock, after the layer holds its children.
  ObjectInstanceManager::Lock();
  TakeOut(container);
  container->OnDetach();
  changed = true;
  ObjectInstanceManager::Release(container, true);
  for (size_t i = 0; i < children.size(); ++i) {
    // The children fill the container's place in order: three children of a container at 2 land at
    // 2, 3 and 4, and the object that was at 3 moves to 5.
    if (!AddAt(children[i], index + static_cast<int>(i), "UngroupObject - object is NULL",
               "UngroupObject - Failed to objectList.Insert()")) {
      result = false;
      // Leaves the loop rather than the function, so that Unlock still runs.
      break;
    }
  }
  ObjectInstanceManager::Unlock();
  return result;
}

}  // namespace Zent
