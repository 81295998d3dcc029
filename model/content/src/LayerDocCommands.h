// Undo commands of a layer: the values its list operations hand the history
// manager, and the functions that put them back.
#pragma once

#include "content/CommandData.h"
#include "content/ModelGeometry.h"

namespace Zent {

class LayerDocImpl;
class ObjectBase;
class ObjectList;

// Commands 10, 11 and 13: the object, its index in the layer and what the page
// needs to redraw it.
struct LayerObjectCommandValue {
  ObjectBase* object;
  int index;
  RectF drawnRect;
  bool hasDrawableProperty;
};

// Command 15: the removed objects in their order and the union of their drawn
// rectangles.
struct LayerRemoveAllCommandValue {
  ObjectList* objects;
  RectF drawnRect;
};

// Hands the layer's history manager command code (10, 11 or 13) for the object at
// index; the result of AddCommand.
bool SubmitObjectCommand(LayerDocImpl* impl, int code, ObjectBase* object, int index);
// Takes a copy of the object list and the union of the drawn rectangles, removes
// every object through the implementation and, when that succeeds, hands the
// history manager command 15; the removal's false or AddCommand's result.
bool SubmitRemoveAllCommand(LayerDocImpl* impl);

}  // namespace Zent
