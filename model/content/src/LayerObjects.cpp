#include "LayerObjects.h"

#include <new>

#include "content/ObjectBase.h"
#include "content/ObjectImage.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"

namespace Zent {

namespace {

template <typename Kind>
ObjectBase* MakeKind() {
  Kind* object = new (std::nothrow) Kind();
  if (object == nullptr) return nullptr;
  if (!object->Construct()) {
    delete object;
    return nullptr;
  }
  return object;
}

}  // namespace

ObjectBase* LayerObjects::Make(int type) {
  switch (type) {
    case ObjectBase::TYPE_STROKE:
      return MakeKind<ObjectStroke>();
    case ObjectBase::TYPE_TEXT_BOX:
      return MakeKind<ObjectTextBox>();
    case ObjectBase::TYPE_IMAGE:
      return MakeKind<ObjectImage>();
    default:
      return nullptr;
  }
}

bool LayerObjects::AppendChild(ObjectBase*, ObjectBase*) { return false; }

const ObjectList* LayerObjects::Children(ObjectBase*) { return nullptr; }

bool LayerObjects::IsTextOnly(ObjectBase* object) {
  return object != nullptr && object->GetType() == ObjectBase::TYPE_TEXT_BOX;
}

}  // namespace Zent
