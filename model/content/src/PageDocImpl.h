// PageDocImpl: the state of a page, shared by PageDoc, its page-file code and the
// undo appliers, and the layer, background and extra-data operations the page
// builds on. Log tag "Model_PageDocImpl".
#pragma once

#include <stdint.h>

#include <vector>

#include "base/List.h"
#include "content/HistoryManager.h"
#include "content/ModelGeometry.h"
#include "content/PageDoc.h"

namespace Zent {

class Bitmap;
class Bundle;
class LayerDoc;
class MediaFileManager;
class Mutex;
class String;
class StringIDManager;
struct ReservedData;

// Hands the history manager's commit events on to the page's listener.
class PageHistoryForwarder : public HistoryManager::CommitEventListener {
 public:
  PageHistoryForwarder(PageDoc::HistoryEventListener* l, PageDoc* p) : listener(l), page(p) {}
  PageDoc::HistoryEventListener* listener;
  PageDoc* page;
};

class PageDocImpl {
 public:
  // Longest id, tag and template URI a page file may hold, in UTF-16 units.
  static constexpr int kMaxStringUnits = 1024;
  // Most tags a page file can count (a u16).
  static constexpr int kMaxTags = 0xFFFF;
  static constexpr int kUndoLimit = 50;
  static constexpr int kFormatVersion = 25;
  static constexpr int kBaseMinFormatVersion = 18;
  static constexpr uint32_t kDefaultBackgroundColor = 0xFFFFFFFFu;

  explicit PageDocImpl(PageDoc* owner);
  // Frees what the page holds and lets go of its layers (see PageDoc::~PageDoc).
  ~PageDocImpl();
  PageDocImpl(const PageDocImpl&) = delete;
  PageDocImpl& operator=(const PageDocImpl&) = delete;

  // The id, the lists, the mutexes and the extra data; false (2, or the
  // failing part's code) when they cannot be made.
  bool Construct();

  // Layers. AppendLayer adds at the end, marks the page changed and attaches the
  // layer with the page's copy (sizing the copy's object limits to the page first)
  // or detaches it, and binds it in LayerInstanceManager. InsertLayer does the same
  // at index without touching the limits. RemoveLayer moves the current layer on,
  // then removes, detaches and releases the layer (unknown: 7). MoveLayerIndex
  // clamps the step, writes it back and moves the layer (unknown: 9).
  bool AppendLayer(LayerDoc* layer);
  bool InsertLayer(LayerDoc* layer, int index);
  bool RemoveLayer(LayerDoc* layer);
  bool MoveLayerIndex(LayerDoc* layer, int* step);
  // Detaches and releases every layer and empties the list; the current layer
  // becomes null.
  bool ReleaseAllLayers(const char* operation);
  // Makes one empty layer with id 0 the only and current layer.
  bool ResetToOneLayer(const char* operation);

  // Background. SetBackgroundColor and SetBackgroundImageMode only store the value
  // and mark the page changed (the appliers' bodies). SetImage releases the old
  // media id, drops a bitmap, then binds path in mediaFileManager (keeping the
  // media file's path) or, without one, keeps a copy of path; null path clears.
  // SetVolatileImage does the same with a clone of a bitmap.
  bool SetBackgroundColor(uint32_t color);
  bool SetBackgroundImageMode(int mode);
  bool SetImage(MediaFileManager* mediaFileManager, const String* path, int width, int rotation);
  bool SetVolatileImage(MediaFileManager* mediaFileManager, const Bitmap* bitmap, int width,
                        int rotation);

  // Extra data: the bundle's result and code; the page is marked changed on
  // success.
  bool SetExtraDataString(const String* key, const String* value);
  bool SetExtraDataInt(const String* key, int value);
  bool SetExtraDataStringArray(const String* key, const String* strings, int count);
  bool SetExtraDataByteArray(const String* key, const unsigned char* bytes, int count);
  bool RemoveExtraDataString(const String* key);
  bool RemoveExtraDataInt(const String* key);
  bool RemoveExtraDataStringArray(const String* key);
  bool RemoveExtraDataByteArray(const String* key);

  // A new history manager (undo limit 50, the page's listener) and a new pen-name
  // table in the page's copy, freeing those made before. A part that cannot be
  // made leaves its word null.
  void SetHistroyManager();
  void SetStringIDManager();

  // Drops the thumbnail: deletes its temporary file, forgets the path and the
  // bitmap it was made from. The media id is left to the caller.
  void DropThumbnailFile();
  // Drops the background image path and bitmap; the media id is left to the caller.
  void DropBackgroundImage();

  // The tags in order, taken in one walk (indexed access walks from the head each
  // time, and a page may hold tens of thousands).
  std::vector<String*> TagEntries() const;

  // The layer with that id, or null; its index, or -1.
  LayerDoc* FindLayer(int layerId) const;
  int FindLayerIndex(int layerId) const;
  LayerDoc* LayerAt(int index) const;
  int LayerCount() const;

  // Warns and records 8 when the page is attached and called from a thread that
  // does not own its note; the call goes on.
  void CheckThread(int line) const;

  // The page file of the page's id in the copy's internal directory; false when
  // the page has no directory or memory runs out.
  bool MakePageFilePath(String* out) const;

  PageDoc* owner;

  String* templateUri = nullptr;
  String* id = nullptr;
  LayerDoc* currentLayer = nullptr;
  int currentLayerId = 0;
  int width = 0;
  int height = 0;
  float scale = 1.0f;
  uint32_t recordTime = 1;
  int64_t lastRecordStamp = 0;
  int64_t lastEditedTime = 0;
  int64_t lastSavedTime = 0;
  Mutex* backgroundMutex = nullptr;
  Mutex* layerMutex = nullptr;
  List tagList;
  List layerList;
  String* thumbnailUri = nullptr;
  int thumbnailMediaId = -1;
  bool thumbnailIsTemporary = false;
  // The immutable bitmap the thumbnail was last made from (a shared clone), so that
  // setting the same picture again writes nothing.
  Bitmap* thumbnailBitmap = nullptr;
  bool volatileBackground = false;
  Bitmap* backgroundBitmap = nullptr;
  String* bgImageUri = nullptr;
  int bgImageMediaId = -1;
  int bgImageWidth = 0;
  int bgImageRotation = -1;
  int bgImageMode = 0;
  uint32_t bgColor = kDefaultBackgroundColor;
  String* lastEditedPageImage = nullptr;
  int64_t lastEditedPageImageTime = 0;
  int runtimeHandle = -1;
  double latitude = 0.0;
  double longitude = 0.0;
  int geoTagState = 0;
  int minFormatVersion = kBaseMinFormatVersion;
  int storedRotation = 0;
  bool changed = false;
  bool headerLoaded = false;
  bool objectsLoaded = true;
  bool closing = false;
  bool textOnly = false;
  bool hasRecordedObject = false;
  RectF drawnRect = {0.0f, 0.0f, 0.0f, 0.0f};
  Bundle* extraData = nullptr;
  int formatVersion = kFormatVersion;
  PageDoc::HistoryEventListener* historyEventListener = nullptr;
  PageHistoryForwarder* historyForwarder = nullptr;
  HistoryManager* historyManager = nullptr;
  StringIDManager* stringIdManager = nullptr;
  ReservedData* context = nullptr;
};

}  // namespace Zent
