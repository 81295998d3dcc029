#include "content/ReservedData.h"

#include <new>

#include "base/String.h"

namespace Zent {

namespace {

// Makes *target hold the text of source: the same String when there is one, a new
// copy otherwise; null source deletes it. A copy that fails leaves the word null
// rather than holding a stale or partial text.
void CopyOwnedString(String** target, const String* source) {
  if (source == nullptr) {
    delete *target;
    *target = nullptr;
    return;
  }
  if (*target != nullptr && (*target)->Set(source)) return;
  delete *target;
  *target = nullptr;
  String* copy = new (std::nothrow) String();
  if (copy == nullptr) return;
  if (!copy->Construct(source)) {
    delete copy;
    return;
  }
  *target = copy;
}

template <typename Table>
void CopyTable(Table** target, const Table* source) {
  if (source == nullptr) return;
  if (*target == nullptr) {
    *target = new (std::nothrow) Table();
    if (*target == nullptr) return;
  }
  **target = *source;
}

}  // namespace

ReservedData::~ReservedData() { ReleaseOwned(); }

void ReservedData::Set(const ReservedData* source) {
  if (source == nullptr || source == this) return;
  historyManager = source->historyManager;
  mediaFileManager = source->mediaFileManager;
  stringIdManager = source->stringIdManager;
  callbackOwner = source->callbackOwner;
  noteWidth = source->noteWidth;
  noteHeight = source->noteHeight;
  maxObjectWidth = source->maxObjectWidth;
  maxObjectHeight = source->maxObjectHeight;
  orientation = source->orientation;
  rotation = source->rotation;
  layerId = source->layerId;
  layerHistoryId = source->layerHistoryId;
  pageSaved = source->pageSaved;
  ownerThreadId = source->ownerThreadId;
  readOnly = source->readOnly;
  CopyOwnedString(&internalDirectory, source->internalDirectory);
  CopyOwnedString(&cacheName, source->cacheName);
  CopyOwnedString(&pageId, source->pageId);
  CopyTable(&objectListener, source->objectListener);
  CopyTable(&indexListener, source->indexListener);
}

void ReservedData::ChangeInternalDirectory(const String* directory, const String* name) {
  CopyOwnedString(&internalDirectory, directory);
  CopyOwnedString(&cacheName, name);
}

void ReservedData::ReleaseOwned() {
  delete internalDirectory;
  internalDirectory = nullptr;
  delete cacheName;
  cacheName = nullptr;
  delete pageId;
  pageId = nullptr;
  delete objectListener;
  objectListener = nullptr;
  delete indexListener;
  indexListener = nullptr;
}

ReservedData* ReservedData::NewCopy(const ReservedData* source) {
  ReservedData* data = new (std::nothrow) ReservedData();
  if (data == nullptr) return nullptr;
  data->objectListener = new (std::nothrow) ObjectListenerTable();
  data->indexListener = new (std::nothrow) IndexListenerTable();
  if (data->objectListener == nullptr || data->indexListener == nullptr) {
    delete data;
    return nullptr;
  }
  data->Set(source);
  return data;
}

void ReservedData::Delete(ReservedData* data) { delete data; }

}  // namespace Zent
