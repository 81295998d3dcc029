// The undo interface records nothing: every query answers its constant, also after
// commands were handed over.
#include <gtest/gtest.h>

#include "content/CommandData.h"
#include "content/HistoryManager.h"

namespace {

// The commands handed over carry an apply function that counts its calls through object, so one
// counter shows both that handing over runs nothing and that a later undo or redo runs nothing.
TEST(HistoryManager, KeepsNoCommandAndAnswersConstants) {
  Zent::HistoryManager history;
  ASSERT_TRUE(history.Construct());
  history.SetUndoLimit(30);
  int applied = 0;
  for (int code :
       {Zent::CMD_OBJECT_SET_RECT, Zent::CMD_STROKE_ADD_POINT, Zent::CMD_CONTAINER_COPY}) {
    Zent::CommandData command;
    command.code = code;
    command.object = &applied;
    // The lambda captures nothing and reaches the counter through the command itself, so a single
    // replay of one of the three commands would leave applied at 1.
    command.apply = [](Zent::CommandData* c, void*, int) { ++*static_cast<int*>(c->object); };
    EXPECT_TRUE(history.AddCommand(&command));
  }
  EXPECT_EQ(applied, 0);  // nothing is ever re-applied
  EXPECT_FALSE(history.IsUndoable());
  EXPECT_FALSE(history.IsRedoable());
  EXPECT_FALSE(history.IsUndoable(1));
  EXPECT_FALSE(history.IsRedoable(1));
  EXPECT_FALSE(history.Undo());
  EXPECT_FALSE(history.Redo());
  EXPECT_FALSE(history.Undo(1));
  EXPECT_FALSE(history.Redo(1));
  EXPECT_FALSE(history.UndoAll());
  EXPECT_FALSE(history.RedoAll());
  EXPECT_FALSE(history.UndoAll(1));
  EXPECT_FALSE(history.RedoAll(1));
  EXPECT_FALSE(history.UndoToTag());
  EXPECT_EQ(applied, 0);
  // The limit of 30 set above is not kept: the query still answers 0.
  EXPECT_EQ(history.GetUndoLimit(), 0);
  EXPECT_EQ(history.GetLastUpdateTime(), 0);
  EXPECT_EQ(history.GetHistoryManagerMode(), 0);
  EXPECT_EQ(history.GetCommitmentEventListener(), nullptr);
  EXPECT_EQ(history.GetHistoryManagerImpl(0), nullptr);
  // Starts as true and goes in by address, so a write of false by the query would show in the
  // check after it.
  bool untouched = true;
  EXPECT_EQ(history.GetUpdateStartObject(&untouched), nullptr);
  EXPECT_TRUE(untouched);
  Zent::RectF rect = history.GetUpdateRect();
  EXPECT_EQ(rect.left, 0.0f);
  EXPECT_EQ(rect.bottom, 0.0f);
  EXPECT_TRUE(history.CommitHistory(nullptr));
  EXPECT_TRUE(history.SetTag());
  EXPECT_TRUE(history.ClearTag());
  EXPECT_TRUE(history.StartHistoryGroup());
  EXPECT_TRUE(history.StopHistoryGroup());
  EXPECT_TRUE(history.SetHistoryManagerMode(2));
  EXPECT_TRUE(history.SetUserIdForHistoryListener(3));
  EXPECT_TRUE(history.SetInternalDirectory(nullptr));
  EXPECT_TRUE(history.AddNewHistoryManagerImpl(4));
  EXPECT_TRUE(history.RemoveObjectHistory(&applied, Zent::RectF{1, 2, 3, 4}));
  history.ResetLastUpdateTime();
  history.Clear();
  history.ClearAll();
  // Asked again after the reset and both clears, which must not bring in a clock value.
  EXPECT_EQ(history.GetLastUpdateTime(), 0);
}

}  // namespace
