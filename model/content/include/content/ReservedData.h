// ReservedData: the attach context. A note hands one to each page it attaches; the
// page, each of its layers and each of their objects keep their own deep copy of
// it. Holding a copy is how a page, layer or object knows it is attached.
//
// Ownership inside one record: the three strings (internalDirectory, cacheName,
// pageId) and the two listener tables belong to the record; the history manager,
// media file manager, pen-name table, callback owner and callback are borrowed.
//
// A plain record used on the note's owner thread only; it never logs. A copy that
// cannot allocate a string or table records E_OUT_OF_MEMORY (2) and answers false.
#pragma once

#include "content/MediaFileManager.h"
#include "content/StringIDManager.h"

namespace Zent {

class String;
class HistoryManager;

// f(owner, argument, action): reports an object (the argument) added to, removed
// from or changed on a page, or an object's index change.
typedef void (*ObjectEventFunc)(void* owner, void* argument, int action);

// {owner, added, removed, changed}.
struct ObjectListenerTable {
  void* owner = nullptr;
  ObjectEventFunc added = nullptr;
  ObjectEventFunc removed = nullptr;
  ObjectEventFunc changed = nullptr;
};

// {owner, index changed}.
struct IndexListenerTable {
  void* owner = nullptr;
  ObjectEventFunc indexChanged = nullptr;
};

// Called by a page after each saved page file with callbackOwner and whether the
// page had unsaved changes when the save began.
typedef void (*PageSavedFunc)(void* owner, bool changed);

struct ReservedData {
  // Undo interface of the page; null in the note's context. Setters build undo
  // commands only when it is set.
  HistoryManager* historyManager = nullptr;
  // The note's media files.
  MediaFileManager* mediaFileManager = nullptr;
  // The note's cache folder path and the folder's name.
  String* internalDirectory = nullptr;
  String* cacheName = nullptr;
  // First argument of pageSaved.
  void* callbackOwner = nullptr;
  int noteWidth = 0;
  float noteHeight = 0.0f;
  // Size limits for objects; 0 means the note width or height.
  int maxObjectWidth = 0;
  float maxObjectHeight = 0.0f;
  // Passed on unchanged.
  int orientation = 0;
  // The note's rotation in degrees: 0, 90, 180 or 270.
  int rotation = 0;
  // Id of the page holding the copy; null in the note's context.
  String* pageId = nullptr;
  // Id and history id of the layer holding the copy; -1 above layers.
  int layerId = -1;
  int layerHistoryId = -1;
  ObjectListenerTable* objectListener = nullptr;
  IndexListenerTable* indexListener = nullptr;
  // The page's pen-name table; null in the note's context.
  StringIDManager* stringIdManager = nullptr;
  PageSavedFunc pageSaved = nullptr;
  // The thread that owns the note; every thread check compares with it.
  long ownerThreadId = 0;
  // The note was opened read-only: pages refuse to save.
  bool readOnly = false;

  ReservedData() = default;
  // Frees the owned strings and tables.
  ~ReservedData();
  ReservedData(const ReservedData&) = delete;
  ReservedData& operator=(const ReservedData&) = delete;

  // Copies source into this record. Borrowed pointers and values are copied as
  // they are. Each owned string takes the source's text (a new copy when this
  // record has none); a null string in the source deletes this record's string.
  // Each listener table takes the source's contents when the source has one (this
  // record's table is created when it has none); otherwise it stays as it is.
  // A string or table that cannot be allocated: false with 2 (the other words are
  // still copied; that string keeps what it held). A null source or the record
  // itself changes nothing: true.
  bool Set(const ReservedData* source);

  // Replaces internalDirectory and cacheName by copies of the arguments, as Set
  // does for one string; a null argument deletes the string. False with 2 as Set.
  bool ChangeInternalDirectory(const String* directory, const String* name);

  // Deletes the owned strings and tables and nulls their words.
  void ReleaseOwned();

  // A holder's own copy of source: a new record with both listener tables
  // allocated and zeroed, then Set(source) (source may be null for an empty
  // copy). Null (with 2) when the record, its tables or its strings cannot be
  // allocated.
  static ReservedData* NewCopy(const ReservedData* source);
  // Frees a copy made by NewCopy with everything it owns; null does nothing.
  static void Delete(ReservedData* data);
};

}  // namespace Zent
