/*
 * Turns changes of a layer's object list into commands for the history manager and replays them on
 * undo and redo. A submit function gathers the values, MakeCommand wraps them with the layer's
 * ids, and AddCommand takes the result; later an apply function gets the command back with a flag
 * giving the direction. Replays call LayerDocImpl directly, so they record no new commands. The
 * submit functions need a context with a history manager, which callers check through HasHistory.
 */
#include "LayerDocCommands.h"

#include <new>

#include "LayerDocImpl.h"
#include "content/HistoryManager.h"
#include "content/ObjectBase.h"
#include "content/ObjectList.h"
#include "content/ReservedData.h"

namespace Zent {

namespace {

enum Action { kUndo = 1, kRedo = 2 };

// The cast holds because MakeCommand stores the layer's implementation in objectImpl.
LayerDocImpl* ImplOf(CommandData* command) {
  return static_cast<LayerDocImpl*>(command->objectImpl);
}

// The argument is an ObjectBase for single-object commands but an ObjectList for the remove-all
// command, so listeners must tell them apart. Without a context, listener or matching function
// nothing is called.
void Notify(LayerDocImpl* impl, bool added, void* argument, int flag) {
  const ReservedData* context = impl->context;
  if (context == nullptr || context->objectListener == nullptr) return;
  ObjectEventFunc function = added ? context->objectListener->added : context->objectListener->removed;
  if (function != nullptr) function(context->objectListener->owner, argument, flag);
}

// Puts the object back at its index (true) or takes it out again, keeping it alive
// for the other direction (false).
void PutObject(LayerDocImpl* impl, const LayerObjectCommandValue* value, bool in, int flag) {
  if (in) {
    // The check keeps an object already in the layer from being listed and bound a second time.
    if (!impl->objects.IsContained(value->object)) impl->InsertObject(value->object, value->index);
  } else {
    impl->DetachObject(value->object);
  }
  Notify(impl, in, value->object, flag);
}

// Serves both append and insert, as each command carries the index where the object belongs.
void ApplyInsertCommand(CommandData* command, void* value, int flag) {
  if (flag != kUndo && flag != kRedo) return;
  PutObject(ImplOf(command), static_cast<LayerObjectCommandValue*>(value), flag == kRedo, flag);
}

void ApplyRemoveCommand(CommandData* command, void* value, int flag) {
  if (flag != kUndo && flag != kRedo) return;
  PutObject(ImplOf(command), static_cast<LayerObjectCommandValue*>(value), flag == kUndo, flag);
}

void ApplyRemoveAllCommand(CommandData* command, void* value, int flag) {
  if (flag != kUndo && flag != kRedo) return;
  LayerDocImpl* impl = ImplOf(command);
  ObjectList* list = static_cast<LayerRemoveAllCommandValue*>(value)->objects;
  for (ObjectBase* object : ListEntries(list)) {
    if (flag == kUndo) {
      // Appending in list order to the emptied layer restores the old order: A, B, C come back at
      // 0, 1, 2.
      if (!impl->objects.IsContained(object)) impl->AppendObject(object);
    } else {
      impl->DetachObject(object);
    }
  }
  Notify(impl, flag == kUndo, list, flag);
}

CommandData MakeCommand(LayerDocImpl* impl, int code, CommandApplyFunc apply, void* value,
                        const RectF& rect) {
  // Used without a null check, so the layer must be attached.
  const ReservedData* context = impl->context;
  CommandData command;
  command.apply = apply;
  command.code = code;
  command.object = impl->owner;
  command.objectImpl = impl;
  command.pageId = context->pageId;
  command.layerId = impl->id;
  command.layerHistoryId = impl->historyId;
  // Both directions share one value; the flag passed to the apply function decides what is done
  // with it.
  command.before = value;
  command.after = value;
  command.updateRect = rect;
  command.flag = 1;
  return command;
}

}  // namespace

// The object must still be alive here, as its rectangle, handle and user id are read from it even
// after a removal.
bool SubmitObjectCommand(LayerDocImpl* impl, int code, ObjectBase* object, int index) {
  LayerObjectCommandValue value{object, index, object->GetDrawnRect(),
                                object->HasDrawableProperty()};
  CommandApplyFunc apply =
      code == CMD_LAYER_REMOVE_OBJECT ? ApplyRemoveCommand : ApplyInsertCommand;
  CommandData command = MakeCommand(impl, code, apply, &value, value.drawnRect);
  command.runtimeHandle = object->GetRuntimeHandle();
  command.userId = object->GetUserId();
  return impl->context->historyManager->AddCommand(&command);
}

bool SubmitRemoveAllCommand(LayerDocImpl* impl) {
  ObjectList removed;
  // Copied first, because RemoveAllObject empties the layer's own list.
  if (!removed.Construct(&impl->objects)) return false;
  RectF rect = {0.0f, 0.0f, 0.0f, 0.0f};
  bool first = true;
  for (ObjectBase* object : ListEntries(&removed)) {
    if (object == nullptr) continue;
    RectF drawn = object->GetDrawnRect();
    // The first rectangle is taken as it is, so the zero start value never joins the union: spans
    // 10 to 20 and 30 to 40 give 10 to 40, not 0 to 40.
    if (first) {
      first = false;
      rect = drawn;
    } else {
      RectF joined;
      UnionF(&joined, &rect, &drawn);
      rect = joined;
    }
  }
  // A failed removal records no command.
  if (!impl->RemoveAllObject()) return false;
  // The value and the list it points to are locals, so they are valid only until this function
  // returns.
  LayerRemoveAllCommandValue value{&removed, rect};
  CommandData command = MakeCommand(impl, CMD_LAYER_REMOVE_ALL_OBJECT, ApplyRemoveAllCommand,
                                    &value, rect);
  return impl->context->historyManager->AddCommand(&command);
}

}  // namespace Zent
