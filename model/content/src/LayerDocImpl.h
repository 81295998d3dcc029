// LayerDocImpl: the state of a layer and the list operations LayerDoc and the undo
// appliers work through. Log tag "Model_LayerDocImpl".
//
// None of these operations records undo commands; LayerDoc does that after them.
// They assume a constructed implementation (the three lists made by Construct).
#pragma once

#include <stdint.h>

#include <vector>

#include "content/LayerDoc.h"
#include "content/ObjectList.h"

namespace Zent {

class ObjectBase;
class ObjectContainer;
class String;
struct ReservedData;

// The entries of list in order, taken in one walk (indexed access walks from the
// head each time). Empty for a null list.
std::vector<ObjectBase*> ListEntries(const ObjectList* list);

class LayerDocImpl {
 public:
  LayerDocImpl(LayerDoc* owner, int id);
  // Frees the name and the context copy. The objects are let go by ~LayerDoc.
  ~LayerDocImpl();
  LayerDocImpl(const LayerDocImpl&) = delete;
  LayerDocImpl& operator=(const LayerDocImpl&) = delete;

  // The three lists; false when one cannot be made.
  bool Construct();

  // Adds the object at the end: into objects ("AppendObject - Failed to
  // objectList.Add()"), attached with the copy (detached when there is none),
  // bound in ObjectInstanceManager, the layer marked changed, and listed among the
  // template objects when its template property is set ("AppendObject - Failed to
  // templateObjectList.Add()"). Null: "AppendObject - object is NULL", 7.
  bool AppendObject(ObjectBase* object);
  // AppendObject for each listed object in order, stopping at the first failure.
  // Null list: "AppendObjectList - list is NULL", empty list: "AppendObjectList -
  // list is empty", both 7.
  bool AppendObjectList(const ObjectList* list);
  // As AppendObject, before index (the caller checks the range). Null:
  // "InsertObject - object is NULL", 7.
  bool InsertObject(ObjectBase* object, int index);
  // Not contained: true. Otherwise out of objects, selection and template
  // objects, detached when the layer is attached, the layer marked changed, and
  // released from ObjectInstanceManager ("RemoveObject - ObjectInstanceManager::
  // Release(%p) - Failed"). Null: "LayerDocImpl::RemoveObject - object is NULL",
  // false without a code.
  bool RemoveObject(ObjectBase* object);
  // RemoveObject for each listed object; false as soon as one is not in the layer
  // or cannot be released.
  bool RemoveObjectList(const ObjectList* list);
  // Marks the layer changed; detaches and releases each object (a failed release
  // stops it), then empties template objects, selection and objects.
  bool RemoveAllObject();
  // Out of objects, selection and template objects, detached when the layer is
  // attached, the layer marked changed; the registry forgets the layer's reference
  // without deleting the object, which then belongs to the caller. Null:
  // "DetachObject - object is NULL", 7. Not in the layer: 7.
  bool DetachObject(ObjectBase* object);

  // Moves the object by *step places (positive: towards the top). A step of 0
  // gives true. Without skipInvisible the step is clamped to the list and written
  // back; with it, invisible neighbours passed on the way do not use up the step,
  // and the step written back counts them too. Null: "MoveObjectIndex - object is
  // NULL", not in the layer: "MoveObjectIndex - The object is not existed in this
  // layer", both 7 (the layer is marked changed first).
  bool MoveObjectIndex(ObjectBase* object, int* step, bool skipInvisible);
  // Replaces the listed objects by a new container holding them: indices[i] is
  // the layer index of list's i-th object. The objects go into the container in
  // ascending order of their indices; the container takes the place (largest
  // index - count + 1), attached and bound. The container, or null when anything
  // fails (it is deleted then; an object not in the layer or an index that does
  // not match: 7).
  ObjectContainer* GroupObject(const ObjectList* list, const std::vector<int>& indices);
  // Replaces a container of the layer by its children, at its former index, each
  // attached with the layer's copy and bound. False when it is not a container of
  // this layer (7) or a child cannot be inserted.
  bool UngroupObject(ObjectContainer* container);

  // Whether the layer's context names a history manager.
  bool HasHistory() const;

  LayerDoc* owner;
  String* name = nullptr;
  int id;
  int historyId = 0;
  uint8_t transparency = LayerDoc::kDefaultTransparency;
  uint32_t backgroundColor = LayerDoc::kDefaultBackgroundColor;
  bool changed = false;
  bool layerFlag = true;
  bool closing = false;
  ObjectList objects;
  ObjectList templateObjects;
  ObjectList selection;
  ReservedData* context = nullptr;

 private:
  // Shared by AppendObject and InsertObject; index -1 appends.
  bool AddAt(ObjectBase* object, int index, const char* nullMessage, const char* addMessage);
  // Takes the object out of the three lists; the removed index, or -1.
  int TakeOut(ObjectBase* object);
};

}  // namespace Zent
