/*
 * Lets layer code work on containers through plain ObjectBase pointers, checking the kind before
 * each cast.
 */
#include "LayerObjects.h"

#include "content/ObjectBase.h"
#include "content/ObjectContainer.h"
#include "content/ObjectFactory.h"
#include "content/ObjectList.h"

namespace Zent {

namespace {

// The static_cast checks nothing itself, so the type test must come first; null covers both a null
// object and another kind.
ObjectContainer* AsContainer(ObjectBase* object) {
  if (object == nullptr || object->GetType() != ObjectBase::TYPE_CONTAINER) return nullptr;
  return static_cast<ObjectContainer*>(object);
}

}  // namespace

ObjectBase* LayerObjects::Make(int type) { return ObjectFactory(type); }

bool LayerObjects::AppendChild(ObjectBase* container, ObjectBase* child) {
  ObjectContainer* group = AsContainer(container);
  return group != nullptr && group->AppendObject(child);
}

const ObjectList* LayerObjects::Children(ObjectBase* container) {
  ObjectContainer* group = AsContainer(container);
  return group != nullptr ? group->GetObjectList() : nullptr;
}

bool LayerObjects::IsTextOnly(ObjectBase* object) {
  if (object == nullptr) return false;
  if (object->GetType() == ObjectBase::TYPE_TEXT_BOX) return true;
  ObjectContainer* group = AsContainer(object);
  if (group == nullptr) return false;
  // The count is tested first, so an empty container gives true whatever its own IsTextOnly would
  // answer.
  return group->GetObjectCount(true) == 0 || group->IsTextOnly();
}

}  // namespace Zent
