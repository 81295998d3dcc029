/*
 * Builds, submits and replays the undo commands for the values that the object kinds share. A
 * caller checks HasHistory, then passes its before and after values to SubmitCommand, which fills
 * a CommandData from the impl and its context and gives it to the history manager. The Apply
 * functions later write such a value straight into ObjectBaseImpl and tell the page's listener;
 * with a zero flag they only tell the listener. SetOwnedText and CopyCommonValues do the copying
 * of owned values.
 */
#include "ObjectBaseCommands.h"

#include <new>

#include "base/Error.h"
#include "content/HistoryManager.h"
#include "content/ReservedData.h"

namespace Zent {

namespace {

ObjectBaseImpl* ImplOf(CommandData* command) {
  return static_cast<ObjectBaseImpl*>(command->objectImpl);
}

// Tells the page's listener that the object changed.
void NotifyChanged(CommandData* command, int flag) {
  ObjectBaseImpl* impl = ImplOf(command);
  const ReservedData* context = impl ? impl->attachContext : nullptr;
  if (!context || !context->objectListener || !context->objectListener->changed) return;
  context->objectListener->changed(context->objectListener->owner, command->object, flag);
}

// Two nulls are equal, a null and a text are not. A text without a buffer equals nothing, not even
// itself, so SetOwnedText copies it afresh.
bool TextsEqual(const String* a, const String* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->GetPointer() == nullptr || b->GetPointer() == nullptr) return false;
  return a->GetLength() == b->GetLength() && a->CompareTo(b) == 0;
}

}  // namespace

// Writes the rectangle directly rather than through SetRect, so replaying a command does not
// submit another one. Whether this undoes or redoes depends on which value the caller passes.
void ApplyRectCommand(CommandData* command, void* value, int flag) {
  if (flag) {
    ImplOf(command)->rect = static_cast<RectCommandValue*>(value)->rect;
    ImplOf(command)->changed = true;
  }
  NotifyChanged(command, flag);
}

void ApplyRotationCommand(CommandData* command, void* value, int flag) {
  if (flag) {
    ImplOf(command)->rotation = static_cast<RotationCommandValue*>(value)->rotation;
    ImplOf(command)->changed = true;
  }
  NotifyChanged(command, flag);
}

void ApplyVisibilityCommand(CommandData* command, void* value, int flag) {
  if (flag) {
    ImplOf(command)->visible = static_cast<VisibilityCommandValue*>(value)->visible;
    ImplOf(command)->changed = true;
  }
  NotifyChanged(command, flag);
}

void ApplyKelDataCommand(CommandData* command, void* value, int flag) {
  if (flag) {
    static_cast<Bundle*>(value)->Copy(&ImplOf(command)->kelData);
    ImplOf(command)->changed = true;
  }
  NotifyChanged(command, flag);
}

void ApplyCopyCommand(CommandData* command, void* value, int flag) {
  if (flag) CopyCommonValues(ImplOf(command), *static_cast<ObjectBaseImpl*>(value));
  NotifyChanged(command, flag);
}

bool HasHistory(const ObjectBaseImpl& impl) {
  return impl.attachContext != nullptr && impl.attachContext->historyManager != nullptr;
}

bool SubmitCommand(ObjectBaseImpl* impl, int code, CommandApplyFunc apply, void* before,
                   void* after, const RectF& drawnBefore, const RectF& drawnAfter) {
  // The context is used without a null check, so callers must have had true from HasHistory.
  const ReservedData* context = impl->attachContext;
  CommandData command;
  command.apply = apply;
  command.code = code;
  command.object = impl->owner;
  command.objectImpl = impl;
  command.pageId = context->pageId;
  command.layerId = context->layerId;
  command.layerHistoryId = context->layerHistoryId;
  command.runtimeHandle = impl->runtimeHandle;
  command.userId = impl->userId;
  command.before = before;
  command.after = after;
  // Covers both places: a move from (0, 0, 10, 10) to (20, 0, 30, 10) gives (0, 0, 30, 10).
  UnionF(&command.updateRect, &drawnBefore, &drawnAfter);
  command.flag = 1;
  // The command lives on this stack frame, so AddCommand must take over what it needs before it
  // returns.
  return context->historyManager->AddCommand(&command);
}

unsigned long SetOwnedText(String** slot, const String* text, bool* changed) {
  *changed = false;
  if (TextsEqual(*slot, text)) return 0;
  if (text == nullptr) {
    delete *slot;
    *slot = nullptr;
    *changed = true;
    return 0;
  }
  // A record stores a text with a 16-bit unit count.
  if (text->GetLength() > 0xFFFF) return E_INVALID_ARG;
  // The copy is finished before the old text is deleted, so a failure leaves the slot as it was.
  String* copy = new (std::nothrow) String();
  if (copy == nullptr) return E_OUT_OF_MEMORY;
  if (!copy->Construct(text)) {
    delete copy;
    unsigned long code = Error::GetError();
    // Zero would read as success, so a failure without a recorded code is reported as out of
    // memory.
    return code != 0 ? code : E_OUT_OF_MEMORY;
  }
  delete *slot;
  *slot = copy;
  *changed = true;
  return 0;
}

bool CopyCommonValues(ObjectBaseImpl* to, const ObjectBaseImpl& from) {
  to->rect = from.rect;
  to->rotation = from.rotation;
  to->isTemplate = from.isTemplate;
  to->recorded = from.recorded;
  to->visible = from.visible;
  to->outOfCanvas = from.outOfCanvas;
  to->resizeOption = from.resizeOption;
  to->rotatable = from.rotatable;
  to->selectable = from.selectable;
  to->movable = from.movable;
  to->spareFlag = from.spareFlag;
  to->minWidth = from.minWidth;
  to->minHeight = from.minHeight;
  to->maxWidth = from.maxWidth;
  to->maxHeight = from.maxHeight;
  to->createTimeStamp = from.createTimeStamp;
  bool ok = true;
  bool changed = false;
  auto copyText = [&](String** slot, const String* text) {
    unsigned long code = SetOwnedText(slot, text, &changed);
    if (code == 0) return;
    ZENT_NATIVE_ERROR("Model_ObjectBase", code);
    ok = false;
  };
  copyText(&to->kelPackageLink, from.kelPackageLink);
  copyText(&to->kelInfo, from.kelInfo);
  // Copy stands left of && so that it runs even after an earlier failure; one failed part does not
  // stop the rest.
  ok = from.extraData.Copy(&to->extraData) && ok;
  ok = from.kelData.Copy(&to->kelData) && ok;
  to->changed = true;
  return ok;
}

}  // namespace Zent
