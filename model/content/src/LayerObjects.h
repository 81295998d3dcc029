// LayerObjects: what a layer needs of the object kinds beyond ObjectBase: making
// an object of a record's type, and the children of containers.
#pragma once

namespace Zent {

class ObjectBase;
class ObjectList;

class LayerObjects {
 public:
  // A new constructed object of type 1 to 4; null when it cannot be made.
  static ObjectBase* Make(int type);
  // Hands child to container (type 4), which owns it from then on.
  static bool AppendChild(ObjectBase* container, ObjectBase* child);
  // A container's live children in order (owned by the container, valid until the
  // next call); null for other objects.
  static const ObjectList* Children(ObjectBase* container);
  // A text box, or a container that is empty or holds only text.
  static bool IsTextOnly(ObjectBase* object);

  LayerObjects() = delete;
};

}  // namespace Zent
