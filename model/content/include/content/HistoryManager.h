// HistoryManager: the model's undo and redo interface. In this system it is a null
// object: it keeps no command, undoes and redoes nothing and answers every query
// with a constant, so setters that hand it their commands apply their changes
// themselves. It neither logs nor records error codes, holds no state and may be
// used from any thread.
#pragma once

#include <stdint.h>

#include "content/CommandData.h"
#include "content/ModelGeometry.h"

namespace Zent {

class String;
class HistoryManagerImpl;
// Describes a change committed to the history; accepted and ignored.
struct HistoryUpdateInfo;

class HistoryManager {
 public:
  // Told when commands are committed; installed by a page, never called here.
  class CommitEventListener {
   public:
    virtual ~CommitEventListener() {}
  };

  HistoryManager();
  ~HistoryManager();
  HistoryManager(const HistoryManager&) = delete;
  HistoryManager& operator=(const HistoryManager&) = delete;

  // true.
  bool Construct();

  // false: there is never anything to undo or redo.
  bool IsUndoable() const;
  bool IsRedoable() const;
  bool IsUndoable(int userId) const;
  bool IsRedoable(int userId) const;
  // false; nothing happens.
  bool Undo();
  bool Redo();
  bool Undo(int userId);
  bool Redo(int userId);
  bool UndoAll();
  bool RedoAll();
  bool UndoAll(int userId);
  bool RedoAll(int userId);

  void SetUndoLimit(int limit);
  // 0.
  int GetUndoLimit() const;
  void Clear();
  void Clear(int userId);
  void ClearRedoStack();
  void ClearAll();

  // true; the command is not kept.
  bool AddCommand(CommandData* command) const;
  // true.
  bool CommitHistory(const HistoryUpdateInfo* info);
  void SetCommitmentEventListener(CommitEventListener* listener);
  // null.
  CommitEventListener* GetCommitmentEventListener();
  // An empty rectangle (all zeros).
  RectF GetUpdateRect() const;
  // null; *isRedo is not written.
  void* GetUpdateStartObject(bool* isRedo) const;
  // null.
  HistoryManagerImpl* GetHistoryManagerImpl(int userId) const;
  // true.
  bool AddNewHistoryManagerImpl(int userId);
  // 0.
  int64_t GetLastUpdateTime();
  void ResetLastUpdateTime();
  // true; UndoToTag false.
  bool SetTag();
  bool ClearTag();
  bool UndoToTag();
  bool StartHistoryGroup();
  bool StopHistoryGroup();
  bool SetHistoryManagerMode(int mode);
  // 0.
  int GetHistoryManagerMode() const;
  bool SetUserIdForHistoryListener(int userId);
  bool SetInternalDirectory(String* directory);
  bool RemoveObjectHistory(void* object, RectF rect);

 private:
  HistoryManagerImpl* impl_;
};

}  // namespace Zent
