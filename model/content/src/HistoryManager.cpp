/*
 * Answers the whole history interface without keeping any history: nothing is stored and impl_
 * stays null. Queries and undo or redo calls report that there is nothing to do, while calls that
 * record, group or tag report success, so editing code that checks their results carries on.
 * Arguments are ignored throughout.
 */
#include "content/HistoryManager.h"

namespace Zent {

HistoryManager::HistoryManager() : impl_(nullptr) {}
HistoryManager::~HistoryManager() {}

bool HistoryManager::Construct() { return true; }

bool HistoryManager::IsUndoable() const { return false; }
bool HistoryManager::IsRedoable() const { return false; }
bool HistoryManager::IsUndoable(int) const { return false; }
bool HistoryManager::IsRedoable(int) const { return false; }
bool HistoryManager::Undo() { return false; }
bool HistoryManager::Redo() { return false; }
bool HistoryManager::Undo(int) { return false; }
bool HistoryManager::Redo(int) { return false; }
bool HistoryManager::UndoAll() { return false; }
bool HistoryManager::RedoAll() { return false; }
bool HistoryManager::UndoAll(int) { return false; }
bool HistoryManager::RedoAll(int) { return false; }

void HistoryManager::SetUndoLimit(int) {}
// Stays 0 whatever limit was set.
int HistoryManager::GetUndoLimit() const { return 0; }
void HistoryManager::Clear() {}
void HistoryManager::Clear(int) {}
void HistoryManager::ClearRedoStack() {}
void HistoryManager::ClearAll() {}

// The command is neither kept nor deleted here, so this call does not take it over.
bool HistoryManager::AddCommand(CommandData*) const { return true; }
bool HistoryManager::CommitHistory(const HistoryUpdateInfo*) { return true; }
void HistoryManager::SetCommitmentEventListener(CommitEventListener*) {}
// Null even after a listener was set; a commit notifies nobody.
HistoryManager::CommitEventListener* HistoryManager::GetCommitmentEventListener() {
  return nullptr;
}
RectF HistoryManager::GetUpdateRect() const { return RectF{0.0f, 0.0f, 0.0f, 0.0f}; }
// The bool is not written, so a caller must give it a value beforehand.
void* HistoryManager::GetUpdateStartObject(bool*) const { return nullptr; }
// Null even after AddNewHistoryManagerImpl returned true, so check the result before use.
HistoryManagerImpl* HistoryManager::GetHistoryManagerImpl(int) const { return nullptr; }
bool HistoryManager::AddNewHistoryManagerImpl(int) { return true; }
int64_t HistoryManager::GetLastUpdateTime() { return 0; }
void HistoryManager::ResetLastUpdateTime() {}
bool HistoryManager::SetTag() { return true; }
bool HistoryManager::ClearTag() { return true; }
// False even after SetTag returned true, as no tag is kept.
bool HistoryManager::UndoToTag() { return false; }
bool HistoryManager::StartHistoryGroup() { return true; }
bool HistoryManager::StopHistoryGroup() { return true; }
bool HistoryManager::SetHistoryManagerMode(int) { return true; }
int HistoryManager::GetHistoryManagerMode() const { return 0; }
bool HistoryManager::SetUserIdForHistoryListener(int) { return true; }
bool HistoryManager::SetInternalDirectory(String*) { return true; }
bool HistoryManager::RemoveObjectHistory(void*, RectF) { return true; }

}  // namespace Zent
