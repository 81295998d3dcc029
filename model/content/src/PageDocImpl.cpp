/*
 * Keeps the working state of one page: its ordered layers, background image, thumbnail, tags,
 * extra data, and the history and string ID managers. Construct has to succeed before other calls,
 * because it allocates the id, extra data and mutexes that they dereference. The context pointer
 * decides whether the page is attached: layers being added are attached to it when it is set and
 * detached otherwise, and both managers are published through it. Layers entering the list are
 * bound in LayerInstanceManager and handed back when they leave. Edits such as adding a layer or
 * replacing the background raise the changed flag.
 */
#include "PageDocImpl.h"

#include <android/log.h>

#include <new>

#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Bundle.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/Mutex.h"
#include "base/String.h"
#include "base/System.h"
#include "base/Uuid.h"
#include "content/LayerDoc.h"
#include "content/LayerInstanceManager.h"
#include "content/MediaFileManager.h"
#include "content/ModelText.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"

#define LOG_TAG "Model_PageDocImpl"
#include "ContentLog.h"

namespace Zent {

namespace {

// Folds allocation and the second-stage Construct into one result, so a caller gets either a
// usable mutex or null and has just one thing to check.
Mutex* NewMutex() {
  Mutex* mutex = new (std::nothrow) Mutex();
  if (mutex == nullptr) return nullptr;
  if (!mutex->Construct()) {
    delete mutex;
    return nullptr;
  }
  return mutex;
}

}  // namespace

PageDocImpl::PageDocImpl(PageDoc* page) : owner(page) {}

// On failure nothing is freed here: whatever was allocated stays in the members, and the
// destructor deletes it.
bool PageDocImpl::Construct() {
  id = new (std::nothrow) String();
  extraData = new (std::nothrow) Bundle();
  backgroundMutex = NewMutex();
  layerMutex = NewMutex();
  // A mutex that was allocated but failed its Construct also arrives here as null, so it is
  // reported as out of memory too.
  if (id == nullptr || extraData == nullptr || backgroundMutex == nullptr || layerMutex == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // The string must be constructed before Generate can write the new identifier into it; the short
  // circuit keeps that order.
  if (!id->Construct() || !Uuid::Generate(id)) return false;
  if (!extraData->Construct() || !tagList.Construct() || !layerList.Construct()) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  lastRecordStamp = GetTimeStamp();
  lastEditedTime = lastRecordStamp;
  return true;
}

// Frees what the page owns. The closing flag, read in the layer loop, selects between the two ways
// of giving layers back.
PageDocImpl::~PageDocImpl() {
  delete templateUri;
  delete id;
  delete thumbnailUri;
  delete lastEditedPageImage;
  ReservedData::Delete(context);
  context = nullptr;
  if (thumbnailBitmap != nullptr) BitmapFactory::DestroyBitmap(thumbnailBitmap);
  {
    // The inner scope makes the locker let go of the mutex before the mutex itself is deleted at
    // the end of the destructor.
    MutexLocker lock(backgroundMutex);
    if (backgroundBitmap != nullptr) BitmapFactory::DestroyBitmap(backgroundBitmap);
    backgroundBitmap = nullptr;
    delete bgImageUri;
    bgImageUri = nullptr;
  }
  delete extraData;
  // The list stores plain pointers, so the strings are deleted through a copied vector first and
  // the stale entries are dropped afterwards.
  for (String* tag : TagEntries()) delete tag;
  tagList.RemoveAll();
  // The manager goes before the forwarder because it was given the forwarder as its event
  // listener.
  delete historyManager;
  delete historyForwarder;
  {
    MutexLocker lock(layerMutex);
    for (int i = 0, n = layerList.GetCount(); i < n; ++i) {
      LayerDoc* layer = static_cast<LayerDoc*>(layerList.Get(i));
      if (layer == nullptr) continue;
      // A closing page closes its layers and removes them from the instance manager outright;
      // otherwise they are detached and just this page's hold on them is released.
      if (closing) {
        layer->OnClose();
        LayerInstanceManager::Remove(layer);
      } else {
        layer->OnDetach();
        LayerInstanceManager::Release(layer);
      }
    }
    layerList.RemoveAll();
  }
  delete stringIdManager;
  delete backgroundMutex;
  delete layerMutex;
}

// Reports use from a thread other than the one recorded in the context. It logs and sets the error
// state but does not stop the caller, and a page without a context has no owner thread to compare
// with. The line argument serves the log message alone.
void PageDocImpl::CheckThread(int line) const {
  if (context == nullptr) return;
  long now = static_cast<long>(GetThreadSelfId());
  if (context->ownerThreadId != now) {
    LOGW("@ Thread Violation (Original %ld, Now %ld). [%d]", context->ownerThreadId, now, line);
    Error::SetError(E_INVALID_STATE);
  }
}

bool PageDocImpl::MakePageFilePath(String* out) const {
  if (context == nullptr || context->internalDirectory == nullptr || id == nullptr) return false;
  // With directory "/data/doc" and id "abc" the result is "/data/doc/abc.page". The chain stops at
  // the first failing step, so on false the output may hold part of a path.
  return out->Set(context->internalDirectory) && out->Append("/") && out->Append(id) &&
         out->Append(".page");
}

// Copies the tag pointers into a vector; the strings still belong to the page, and callers must
// not keep them beyond the tags' lifetime.
std::vector<String*> PageDocImpl::TagEntries() const {
  std::vector<String*> tags;
  const int count = tagList.GetCount();
  if (count <= 0) return tags;
  tags.reserve(static_cast<size_t>(count));
  long walk = tagList.BeginTraversal();
  // A handle of -1 means no traversal was started, so the entries are fetched by index and there
  // is no traversal to end.
  if (walk == -1) {
    for (int i = 0; i < count; ++i) tags.push_back(static_cast<String*>(tagList.Get(i)));
    return tags;
  }
  // The count taken earlier bounds the walk, which is why the result of NextData is not consulted.
  for (int i = 0; i < count; ++i) {
    tags.push_back(static_cast<String*>(const_cast<void*>(tagList.GetData(walk))));
    tagList.NextData(walk);
  }
  tagList.EndTraversal(walk);
  return tags;
}

LayerDoc* PageDocImpl::LayerAt(int index) const {
  return static_cast<LayerDoc*>(layerList.Get(index));
}

int PageDocImpl::LayerCount() const { return layerList.GetCount(); }

LayerDoc* PageDocImpl::FindLayer(int layerId) const {
  int index = FindLayerIndex(layerId);
  return index < 0 ? nullptr : LayerAt(index);
}

// Returns the position of the first layer with this id, or -1 when none matches. Null entries are
// skipped, and FindLayer turns the -1 into a null pointer.
int PageDocImpl::FindLayerIndex(int layerId) const {
  for (int i = 0, n = layerList.GetCount(); i < n; ++i) {
    LayerDoc* layer = LayerAt(i);
    if (layer != nullptr && layer->GetId() == layerId) return i;
  }
  return -1;
}

// Adds the layer at the end of the list. When this returns false the layer has not been taken
// over, and ResetToOneLayer relies on that to delete it.
bool PageDocImpl::AppendLayer(LayerDoc* layer) {
  if (layer == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (!layerList.Add(layer)) {
    LOGE("AppendLayer - layerList.Add(%p) - failed", static_cast<void*>(layer));
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  changed = true;
  if (context != nullptr) {
    // The page size goes into the context before OnAttach, so the layer is attached to a context
    // that already carries the current limits.
    context->maxObjectWidth = width;
    context->maxObjectHeight = static_cast<float>(height);
    layer->OnAttach(context);
  } else {
    layer->OnDetach();
  }
  // Pairs with the Release in RemoveLayer and ReleaseAllLayers.
  LayerInstanceManager::Bind(layer);
  return true;
}

bool PageDocImpl::InsertLayer(LayerDoc* layer, int index) {
  if (layer == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Any failure of Insert is reported as an out-of-range index, and the layer and the changed flag
  // are untouched in that case.
  if (!layerList.Insert(layer, index)) {
    LOGE("InsertLayer - layerList.Insert(%p, %d) - failed", static_cast<void*>(layer), index);
    NATIVE_ERROR(E_OUT_OF_RANGE);
    return false;
  }
  changed = true;
  if (context != nullptr) {
    layer->OnAttach(context);
  } else {
    layer->OnDetach();
  }
  LayerInstanceManager::Bind(layer);
  return true;
}

bool PageDocImpl::RemoveLayer(LayerDoc* layer) {
  int index = layerList.GetIndex(layer);
  if (layer == nullptr || index < 0) {
    LOGE("[%s] : Can't find the layer", "RemoveLayer");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The selection moves to the following layer, or to the preceding one if the last was removed.
  // With three layers, removing index 0 selects index 1 and removing index 2 selects index 1. This
  // has to run before the removal, since the neighbours are looked up by their old positions. If
  // no layer remains, the selection becomes null with id 0.
  if (layer == currentLayer) {
    int count = layerList.GetCount();
    LayerDoc* next = nullptr;
    if (index + 1 < count) {
      next = LayerAt(index + 1);
    } else if (index > 0) {
      next = LayerAt(index - 1);
    }
    currentLayer = next;
    currentLayerId = next != nullptr ? next->GetId() : 0;
  }
  layerList.Remove(index);
  changed = true;
  // Detaching comes before Release because the page gives up its hold there and must not call into
  // the layer afterwards.
  layer->OnDetach();
  if (!LayerInstanceManager::Release(layer)) {
    LOGE("RemoveLayer - LayerInstanceManager::Release - failed");
    NATIVE_ERROR(E_NOT_FOUND);
    return false;
  }
  return true;
}

// Moves a layer by a relative number of places. The step is both input and output: it is clamped
// to the list and written back as the distance really moved. With four layers, index 1 and a step
// of 5, the target 6 becomes 3 and the step returns as 2.
bool PageDocImpl::MoveLayerIndex(LayerDoc* layer, int* step) {
  int index = layer != nullptr ? layerList.GetIndex(layer) : -1;
  if (index < 0 || step == nullptr) {
    LOGE("MoveLayerIndex - Can't find the layer");
    NATIVE_ERROR(E_NOT_FOUND);
    return false;
  }
  int count = layerList.GetCount();
  int target = index + *step;
  if (target < 0) target = 0;
  if (target > count - 1) target = count - 1;
  *step = target - index;
  // A move clamped to nothing succeeds without marking the page as changed.
  if (*step == 0) return true;
  if (!layerList.Remove(index)) {
    LOGE("MoveLayerIndex - layerList.Remove() - failed");
    return false;
  }
  // The target is the final position, so it needs no correction for the removal: moving A by 2 in
  // A, B, C, D leaves B, C, D, and inserting at 2 gives B, C, A, D.
  if (!layerList.Insert(layer, target)) {
    LOGE("MoveLayerIndex - layerList.Insert(?,%d) - failed", target);
    // Puts the layer back in its old place so that a failed move does not drop it from the page.
    layerList.Insert(layer, index);
    return false;
  }
  changed = true;
  return true;
}

// Empties the page of layers and clears the selection, which would otherwise point at a released
// layer. The operation name is used just as a log prefix.
bool PageDocImpl::ReleaseAllLayers(const char* operation) {
  for (int i = 0, n = layerList.GetCount(); i < n; ++i) {
    LayerDoc* layer = LayerAt(i);
    if (layer == nullptr) {
      LOGE("%s - M->layerList.Get(%d)", operation, i);
      NATIVE_ERROR(E_NOT_FOUND);
      return false;
    }
    layer->OnDetach();
    // A failed release is logged and the loop continues, so one layer cannot keep the rest from
    // being released.
    if (!LayerInstanceManager::Release(layer)) {
      LOGE("%s - LayerInstanceManager::Release(%p)", operation, static_cast<void*>(layer));
    }
  }
  if (!layerList.RemoveAll()) {
    LOGE("%s - layerList.RemoveAll()", operation);
    return false;
  }
  currentLayer = nullptr;
  currentLayerId = 0;
  return true;
}

// Replaces all layers with a single new one, which becomes the current layer.
bool PageDocImpl::ResetToOneLayer(const char* operation) {
  LayerDoc* layer = new (std::nothrow) LayerDoc();
  if (layer == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // The replacement is built before the old layers are released, so failing to create it leaves
  // the page as it was.
  if (!layer->Construct(0)) {
    LOGE("%s - layer->Construct(0)", operation);
    delete layer;
    return false;
  }
  if (!ReleaseAllLayers(operation)) {
    delete layer;
    return false;
  }
  if (!AppendLayer(layer)) {
    LOGE("%s - AppendLayer(%p)", operation, static_cast<void*>(layer));
    delete layer;
    return false;
  }
  currentLayer = layer;
  currentLayerId = 0;
  return true;
}

bool PageDocImpl::SetBackgroundColor(uint32_t color) {
  bgColor = color;
  changed = true;
  return true;
}

bool PageDocImpl::SetBackgroundImageMode(int mode) {
  bgImageMode = mode;
  changed = true;
  return true;
}

// Frees the in-memory bitmap and the path but leaves the media id alone; SetImage and
// SetVolatileImage release that id themselves before calling this.
void PageDocImpl::DropBackgroundImage() {
  if (backgroundBitmap != nullptr) BitmapFactory::DestroyBitmap(backgroundBitmap);
  backgroundBitmap = nullptr;
  volatileBackground = false;
  delete bgImageUri;
  bgImageUri = nullptr;
}

void PageDocImpl::DropThumbnailFile() {
  // Only a temporary thumbnail is removed from disk; any other file stays and just the reference
  // to it is dropped. The unlink needs the path, so it precedes the delete.
  if (thumbnailIsTemporary && thumbnailUri != nullptr) File::Unlink(thumbnailUri);
  thumbnailIsTemporary = false;
  delete thumbnailUri;
  thumbnailUri = nullptr;
  if (thumbnailBitmap != nullptr) BitmapFactory::DestroyBitmap(thumbnailBitmap);
  thumbnailBitmap = nullptr;
}

// Sets a file-backed background, or clears it when the path is null. With a media manager the page
// stores the path the manager reports for the bound file; without one it stores the given path.
bool PageDocImpl::SetImage(MediaFileManager* mediaFileManager, const String* path, int imageWidth,
                           int rotation) {
  // The path may be the page's own (a re-bind): work from a copy.
  String source;
  if (path != nullptr && !source.Construct(path)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  changed = true;
  // An id of -1 means no media file is bound. The old binding is released first, and if that fails
  // the current background stays in place.
  if (mediaFileManager != nullptr && bgImageMediaId != -1) {
    if (!mediaFileManager->Release(bgImageMediaId)) {
      LOGE("SetImage - mediaFileManager->Release(%d) == false", bgImageMediaId);
      return false;
    }
  }
  bgImageMediaId = -1;
  // This may free the very string that path points to, so from here on path is only compared with
  // null and the text is read from the copy.
  DropBackgroundImage();
  if (path != nullptr) {
    String* uri = new (std::nothrow) String();
    if (uri == nullptr) {
      LOGE("SetImage -- bgImageUri -- out of memory");
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    if (!uri->Construct()) {
      LOGE("SetImage -- bgImageUri->Construct() failed");
      delete uri;
      return false;
    }
    if (mediaFileManager != nullptr) {
      int mediaId = mediaFileManager->Bind(&source);
      if (mediaId < 0) {
        LOGE("SetImage - mediaFileManager->Bind(%s) failed", "[path]");
        delete uri;
        return false;
      }
      if (!mediaFileManager->GetFilePathById(mediaId, uri)) {
        LOGE("SetImage - GetTempFilepathById() failed");
        // The new binding is not yet recorded in the page, so it has to be undone here or nothing
        // would release it later.
        mediaFileManager->Release(mediaId);
        delete uri;
        return false;
      }
      bgImageMediaId = mediaId;
    } else if (!uri->Set(&source)) {
      LOGE("SetImage - bgImageUri->Set() failed");
      delete uri;
      return false;
    }
    bgImageUri = uri;
  }
  bgImageWidth = imageWidth;
  bgImageRotation = rotation;
  volatileBackground = false;
  return true;
}

// Sets a background that exists just as a bitmap in memory, with no path or media id behind it.
bool PageDocImpl::SetVolatileImage(MediaFileManager* mediaFileManager, const Bitmap* bitmap,
                                   int imageWidth, int rotation) {
  Bitmap* clone = nullptr;
  if (bitmap != nullptr) {
    // Cloning comes first because the source could be the page's own background, which is
    // destroyed below, and because a failed clone then leaves the page untouched.
    clone = BitmapFactory::CreateClone(bitmap);
    if (clone == nullptr) {
      LOGE("SetVolatileBackgroundImage - bgImage is NULL.");
      NATIVE_ERROR(E_INVALID_STATE);
      return false;
    }
  }
  changed = true;
  if (mediaFileManager != nullptr && bgImageMediaId != -1) {
    if (!mediaFileManager->Release(bgImageMediaId)) {
      LOGE("SetVolatileBackgroundImage - mediaFileManager->Release(%d) == false", bgImageMediaId);
      if (clone != nullptr) BitmapFactory::DestroyBitmap(clone);
      return false;
    }
  }
  bgImageMediaId = -1;
  DropBackgroundImage();
  // A null bitmap only clears the background; the stored width and rotation keep their earlier
  // values.
  if (clone == nullptr) return true;
  backgroundBitmap = clone;
  volatileBackground = true;
  bgImageWidth = imageWidth;
  bgImageRotation = rotation;
  return true;
}

// Returns from the enclosing method on both paths and raises the changed flag only when the bundle
// call succeeded.
#define EXTRA_DATA_OP(call)  \
  do {                       \
    if (!(call)) return false; \
    changed = true;          \
    return true;             \
  } while (0)

bool PageDocImpl::SetExtraDataString(const String* key, const String* value) {
  EXTRA_DATA_OP(extraData->PutString(key, value));
}
bool PageDocImpl::SetExtraDataInt(const String* key, int value) {
  EXTRA_DATA_OP(extraData->PutInt(key, value));
}
bool PageDocImpl::SetExtraDataStringArray(const String* key, const String* strings, int count) {
  EXTRA_DATA_OP(extraData->PutStringArray(key, strings, count));
}
bool PageDocImpl::SetExtraDataByteArray(const String* key, const unsigned char* bytes, int count) {
  EXTRA_DATA_OP(extraData->PutByteArray(key, bytes, count));
}
bool PageDocImpl::RemoveExtraDataString(const String* key) {
  EXTRA_DATA_OP(extraData->RemoveString(key));
}
bool PageDocImpl::RemoveExtraDataInt(const String* key) { EXTRA_DATA_OP(extraData->RemoveInt(key)); }
bool PageDocImpl::RemoveExtraDataStringArray(const String* key) {
  EXTRA_DATA_OP(extraData->RemoveStringArray(key));
}
bool PageDocImpl::RemoveExtraDataByteArray(const String* key) {
  EXTRA_DATA_OP(extraData->RemoveByteArray(key));
}

#undef EXTRA_DATA_OP

void PageDocImpl::SetHistroyManager() {
  // Each attach makes its own; the one of an earlier attach is freed so that
  // re-attaching does not leak it.
  delete historyManager;
  historyManager = nullptr;
  // The context holds the same raw pointer, so it is cleared along with the member; if creating
  // the new manager fails, both read null instead of a deleted object.
  if (context != nullptr) context->historyManager = nullptr;
  HistoryManager* manager = new (std::nothrow) HistoryManager();
  if (manager == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return;
  }
  if (!manager->Construct()) {
    LOGE("SetHistroyManager - historyManager->Construct() - failed");
    delete manager;
    return;
  }
  // The undo limit and listener are set before the manager is published, so users of the context
  // find it fully configured.
  manager->SetUndoLimit(kUndoLimit);
  manager->SetCommitmentEventListener(historyForwarder);
  historyManager = manager;
  if (context != nullptr) context->historyManager = manager;
}

// Replaces the string ID table in the same order as the history manager: free, clear both
// pointers, build, publish. There is no return value, so failure shows as a null member.
void PageDocImpl::SetStringIDManager() {
  delete stringIdManager;
  stringIdManager = nullptr;
  if (context != nullptr) context->stringIdManager = nullptr;
  StringIDManager* table = new (std::nothrow) StringIDManager();
  if (table == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return;
  }
  if (!table->Construct()) {
    LOGE("SetStringIDManager - stringIDManager->Construct() - failed");
    delete table;
    return;
  }
  stringIdManager = table;
  if (context != nullptr) context->stringIdManager = table;
}

}  // namespace Zent
