// Undo commands of an object's common part: the values each setter hands the
// history manager, and the functions that put them back.
#pragma once

#include "ObjectBaseImpl.h"
#include "content/CommandData.h"

namespace Zent {

// Command 16.
struct RectCommandValue {
  RectF rect;
  RectF drawnRect;
  bool flag;
};

// Command 17.
struct RotationCommandValue {
  float rotation;
  RectF drawnRect;
};

// Command 20.
struct VisibilityCommandValue {
  bool visible;
};

// Command 19 carries Bundle copies of the KEL data; command 18 carries
// ObjectBaseImpl snapshots made by CopyCommonValues.

void ApplyRectCommand(CommandData* command, void* value, int flag);
void ApplyRotationCommand(CommandData* command, void* value, int flag);
void ApplyVisibilityCommand(CommandData* command, void* value, int flag);
void ApplyKelDataCommand(CommandData* command, void* value, int flag);
void ApplyCopyCommand(CommandData* command, void* value, int flag);

// Whether the object's context names a history manager.
bool HasHistory(const ObjectBaseImpl& impl);

// Fills a command for the object's impl and hands it to the context's history
// manager; the result of AddCommand.
bool SubmitCommand(ObjectBaseImpl* impl, int code, CommandApplyFunc apply, void* before,
                   void* after, const RectF& drawnBefore, const RectF& drawnAfter);

// Replaces *slot by a copy of text (null deletes). Equal texts change nothing.
// Returns 0, E_INVALID_ARG for a text a record cannot carry, or the copy's code;
// *changed tells whether the slot changed.
unsigned long SetOwnedText(String** slot, const String* text, bool* changed);

// Copies the common values that Copy takes over from one part to another (not
// type, handle, context, media file, partial-rect count, user id) and marks to
// changed. False when a text or a bundle could not be copied; the error code is
// recorded by the failing call.
bool CopyCommonValues(ObjectBaseImpl* to, const ObjectBaseImpl& from);

}  // namespace Zent
