// The attach context: deep copies of its strings and tables, borrowed pointers
// copied as they are, and the copies a holder makes and frees.
#include <gtest/gtest.h>

#include "base/Error.h"
#include "base/String.h"
#include "content/ReservedData.h"
#include "failing_alloc.h"

namespace {

using Zent::ReservedData;
using Zent::String;

// The three listener stubs do nothing, because the tests compare only their addresses. OnObject
// and OnOtherObject share a signature so that a table can hold both and show which slot was copied
// where.
void OnObject(void*, void*, int) {}
void OnOtherObject(void*, void*, int) {}
void OnSaved(void*, bool) {}

// The String is allocated on the heap and goes into a context field, which owns it from then on.
// No test deletes the result itself unless it first takes it out of that field.
String* NewText(const char* text) {
  String* s = new String();
  EXPECT_TRUE(s->Construct(text));
  return s;
}

// A null string answers false instead of being followed, so a field that was dropped by mistake
// fails the expectation rather than the whole run.
bool Holds(const String* s, const char* text) { return s && s->CompareTo(text) == 0; }

// A context as a note builds it: borrowed services, owned strings and tables.
struct NoteContext : ReservedData {
  NoteContext() {
    // The services are made-up addresses that are only compared, never followed. Each differs from
    // the others, so two swapped fields would show.
    historyManager = reinterpret_cast<Zent::HistoryManager*>(0x10);
    mediaFileManager = reinterpret_cast<Zent::MediaFileManager*>(0x20);
    stringIdManager = reinterpret_cast<Zent::StringIDManager*>(0x30);
    internalDirectory = NewText("/cache/note");
    cacheName = NewText("note");
    callbackOwner = this;
    noteWidth = 800;
    // The heights have fractions that a float holds exactly, so EXPECT_EQ can compare them
    // directly, and a copy that passed through an integer would show up as 1280 or 900.
    noteHeight = 1280.5f;
    maxObjectWidth = 700;
    maxObjectHeight = 900.25f;
    orientation = 1;
    rotation = 90;
    layerId = 4;
    layerHistoryId = 5;
    // Of the object callbacks only the changed slot gets OnOtherObject, which lets a copy that
    // mixes it up with the added or removed slot be noticed.
    objectListener = new Zent::ObjectListenerTable{this, OnObject, OnObject, OnOtherObject};
    indexListener = new Zent::IndexListenerTable{this, OnOtherObject};
    pageSaved = OnSaved;
    ownerThreadId = 1234;
    readOnly = true;
  }
};

// A null source still yields a complete record: both tables are allocated with null members, and
// the two layer ids start at -1 rather than 0.
TEST(ReservedData, NewCopyStartsEmptyWithZeroedTablesAndNoLayer) {
  ReservedData* copy = ReservedData::NewCopy(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->layerId, -1);
  EXPECT_EQ(copy->layerHistoryId, -1);
  EXPECT_EQ(copy->historyManager, nullptr);
  EXPECT_EQ(copy->internalDirectory, nullptr);
  ASSERT_NE(copy->objectListener, nullptr);
  ASSERT_NE(copy->indexListener, nullptr);
  EXPECT_EQ(copy->objectListener->owner, nullptr);
  EXPECT_EQ(copy->objectListener->changed, nullptr);
  EXPECT_EQ(copy->indexListener->indexChanged, nullptr);
  ReservedData::Delete(copy);
  ReservedData::Delete(nullptr);
}

TEST(ReservedData, NewCopyTakesEveryFieldAndOwnsItsStringsAndTables) {
  NoteContext note;
  // The NoteContext constructor leaves pageId null, so it is set here to have all three strings
  // copied.
  note.pageId = NewText("page-1");
  ReservedData* copy = ReservedData::NewCopy(&note);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->historyManager, note.historyManager);
  EXPECT_EQ(copy->mediaFileManager, note.mediaFileManager);
  EXPECT_EQ(copy->stringIdManager, note.stringIdManager);
  // The owner is a borrowed pointer and still names the note; it is not redirected to the copy.
  EXPECT_EQ(copy->callbackOwner, &note);
  EXPECT_EQ(copy->noteWidth, 800);
  EXPECT_EQ(copy->noteHeight, 1280.5f);
  EXPECT_EQ(copy->maxObjectWidth, 700);
  EXPECT_EQ(copy->maxObjectHeight, 900.25f);
  EXPECT_EQ(copy->orientation, 1);
  EXPECT_EQ(copy->rotation, 90);
  EXPECT_EQ(copy->layerId, 4);
  EXPECT_EQ(copy->layerHistoryId, 5);
  EXPECT_EQ(copy->pageSaved, &OnSaved);
  EXPECT_EQ(copy->ownerThreadId, 1234);
  EXPECT_TRUE(copy->readOnly);
  // Own strings and tables with the same contents.
  EXPECT_NE(copy->internalDirectory, note.internalDirectory);
  EXPECT_TRUE(Holds(copy->internalDirectory, "/cache/note"));
  EXPECT_TRUE(Holds(copy->cacheName, "note"));
  EXPECT_TRUE(Holds(copy->pageId, "page-1"));
  // The table itself must be a new one, while the owner and callbacks inside it are the same
  // pointers as in the note.
  ASSERT_NE(copy->objectListener, note.objectListener);
  EXPECT_EQ(copy->objectListener->owner, &note);
  EXPECT_EQ(copy->objectListener->added, &OnObject);
  EXPECT_EQ(copy->objectListener->changed, &OnOtherObject);
  ASSERT_NE(copy->indexListener, note.indexListener);
  EXPECT_EQ(copy->indexListener->indexChanged, &OnOtherObject);
  // The source going away leaves the copy whole.
  note.ReleaseOwned();
  // A string shared with the note would be gone by now. The owner is merely compared as an
  // address.
  EXPECT_TRUE(Holds(copy->internalDirectory, "/cache/note"));
  EXPECT_EQ(copy->objectListener->owner, &note);
  ReservedData::Delete(copy);
}

TEST(ReservedData, SetAgainReusesStringsAndTablesAndDropsNullStrings) {
  NoteContext note;
  ReservedData* copy = ReservedData::NewCopy(&note);
  ASSERT_NE(copy, nullptr);
  // The note has no page id, so the copy gets one by hand to give the later Set something to drop.
  copy->pageId = NewText("page-1");
  String* directory = copy->internalDirectory;
  Zent::ObjectListenerTable* objects = copy->objectListener;
  Zent::IndexListenerTable* indexes = copy->indexListener;
  // This owner differs from the note, which makes an untouched table (owner is the copy)
  // distinguishable from a refilled one (owner is the note).
  copy->objectListener->owner = copy;

  // A second attach: new directory text, no cache name, no page id, no tables.
  ReservedData second;
  second.internalDirectory = NewText("/cache/moved");
  second.noteWidth = 600;
  copy->Set(&second);
  // Where both sides have a string, the holder's String object is kept and only its text changes,
  // so pointers to it stay good.
  EXPECT_EQ(copy->internalDirectory, directory);
  EXPECT_TRUE(Holds(copy->internalDirectory, "/cache/moved"));
  EXPECT_EQ(copy->cacheName, nullptr);
  EXPECT_EQ(copy->pageId, nullptr);
  EXPECT_EQ(copy->noteWidth, 600);
  // Borrowed pointers follow the source even when it holds null, unlike the tables below.
  EXPECT_EQ(copy->historyManager, nullptr);
  // Without tables in the source the holder's tables stay as they were.
  EXPECT_EQ(copy->objectListener, objects);
  EXPECT_EQ(copy->indexListener, indexes);
  EXPECT_EQ(copy->objectListener->owner, copy);
  // With tables they are filled again in place.
  copy->Set(&note);
  EXPECT_EQ(copy->objectListener, objects);
  EXPECT_EQ(copy->objectListener->owner, &note);
  // The cache name was dropped by the second attach, so this one had to be created anew.
  EXPECT_TRUE(Holds(copy->cacheName, "note"));
  ReservedData::Delete(copy);
}

TEST(ReservedData, SetGivesARecordWithoutTablesItsOwn) {
  NoteContext note;
  ReservedData bare;
  bare.Set(&note);
  ASSERT_NE(bare.objectListener, nullptr);
  EXPECT_NE(bare.objectListener, note.objectListener);
  EXPECT_EQ(bare.objectListener->removed, &OnObject);
  ASSERT_NE(bare.indexListener, nullptr);
  // The new table belongs to the bare record, but its owner member still names the note.
  EXPECT_EQ(bare.indexListener->owner, &note);
}

TEST(ReservedData, SetFromNullOrItselfChangesNothing) {
  NoteContext note;
  // The pointer is remembered to show that copying a record onto itself neither replaces nor
  // empties its strings.
  String* directory = note.internalDirectory;
  note.Set(nullptr);
  note.Set(&note);
  EXPECT_EQ(note.internalDirectory, directory);
  EXPECT_TRUE(Holds(note.internalDirectory, "/cache/note"));
  EXPECT_EQ(note.noteWidth, 800);
}

TEST(ReservedData, CopiesOfOneContextAreIndependent) {
  NoteContext note;
  ReservedData* first = ReservedData::NewCopy(&note);
  ReservedData* second = ReservedData::NewCopy(&note);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  String directory;
  ASSERT_TRUE(directory.Construct("/cache/other"));
  // Both arguments are applied: the directory gets the new text, and the null name drops the cache
  // name.
  first->ChangeInternalDirectory(&directory, nullptr);
  EXPECT_TRUE(Holds(first->internalDirectory, "/cache/other"));
  EXPECT_EQ(first->cacheName, nullptr);
  EXPECT_TRUE(Holds(second->internalDirectory, "/cache/note"));
  EXPECT_TRUE(Holds(second->cacheName, "note"));
  EXPECT_TRUE(Holds(note.internalDirectory, "/cache/note"));
  first->objectListener->owner = nullptr;
  EXPECT_EQ(second->objectListener->owner, &note);
  // A string the holder lacks is created on change.
  String name;
  ASSERT_TRUE(name.Construct("renamed"));
  first->ChangeInternalDirectory(nullptr, &name);
  EXPECT_EQ(first->internalDirectory, nullptr);
  EXPECT_TRUE(Holds(first->cacheName, "renamed"));
  ReservedData::Delete(first);
  ReservedData::Delete(second);
}

TEST(ReservedData, SetWithoutMemoryAnswersFalseWithErrorTwo) {
  NoteContext note;
  note.pageId = NewText("page-1");

  // A record without strings or tables: the first allocation already fails.
  ReservedData bare;
  bool copied = true;
  {
    // Allocations fail while this object lives. The block ends before the expectations, so they
    // run with memory again.
    zent_test::FailingAllocations noMemory;
    // The code is cleared first so that the one found afterwards must come from this call.
    Zent::Error::SetError(0);
    copied = bare.Set(&note);
  }
  EXPECT_FALSE(copied);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_OUT_OF_MEMORY);
  // The plain words are taken all the same.
  EXPECT_EQ(bare.noteWidth, 800);
  EXPECT_EQ(bare.mediaFileManager, note.mediaFileManager);
  EXPECT_EQ(bare.objectListener, nullptr);

  // A record that holds its strings keeps their former texts when they cannot be
  // replaced.
  ReservedData held;
  ASSERT_TRUE(held.Set(&note));
  NoteContext moved;
  // The constructor's text is deleted before the pointer is overwritten, since nothing else would
  // free it.
  delete moved.internalDirectory;
  moved.internalDirectory = NewText("/cache/moved/elsewhere/with/a/longer/path");
  {
    zent_test::FailingAllocations noMemory;
    Zent::Error::SetError(0);
    copied = held.Set(&moved);
  }
  EXPECT_FALSE(copied);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_OUT_OF_MEMORY);
  EXPECT_TRUE(Holds(held.internalDirectory, "/cache/note"));
  // The page id is null in moved because its constructor sets none, and dropping a string needs no
  // memory.
  EXPECT_EQ(held.pageId, nullptr);  // a null source string still deletes
  // The failed call left the record usable: the same Set succeeds once memory is back.
  EXPECT_TRUE(held.Set(&moved));
  EXPECT_TRUE(Holds(held.internalDirectory, "/cache/moved/elsewhere/with/a/longer/path"));

  // A copy is whole or none, whichever allocation fails.
  ReservedData* copy = nullptr;
  int successes = 0;
  // Each pass lets one more allocation through until the copy succeeds. The increment also runs
  // after the successful pass, so a copy that needs n allocations ends with successes at n + 1.
  // The limit of 64 stops the loop if no copy is ever made.
  for (; copy == nullptr && successes < 64; ++successes) {
    zent_test::FailingAllocations failLater(successes);
    Zent::Error::SetError(0);
    copy = ReservedData::NewCopy(&note);
    if (copy == nullptr) {
      EXPECT_EQ(Zent::Error::GetError(), Zent::E_OUT_OF_MEMORY) << successes;
    }
  }
  ASSERT_NE(copy, nullptr);
  EXPECT_GT(successes, 3);  // the record, two tables, then the strings
  EXPECT_TRUE(Holds(copy->pageId, "page-1"));
  ReservedData::Delete(copy);

  String directory;
  ASSERT_TRUE(directory.Construct("/cache/other/and/longer/than/before"));
  {
    zent_test::FailingAllocations noMemory;
    copied = held.ChangeInternalDirectory(&directory, nullptr);
  }
  EXPECT_FALSE(copied);
  EXPECT_TRUE(Holds(held.internalDirectory, "/cache/moved/elsewhere/with/a/longer/path"));
  // The null name drops the cache name even though the call answers false for the directory.
  EXPECT_EQ(held.cacheName, nullptr);
}

}  // namespace
