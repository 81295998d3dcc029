#include "content/ReservedData.h"

#include <new>

#include "base/Error.h"
#include "base/String.h"

namespace Zent {

namespace {

// Makes *target hold the text of source: the same String when there is one, a new
// copy otherwise; null source deletes it. False with 2 when the text cannot be
// copied; *target then keeps what it held.
bool CopyOwnedString(String** target, const String* source) {
  if (source == nullptr) {
    delete *target;
    *target = nullptr;
    return true;
  }
  if (*target != nullptr) {
    if ((*target)->Set(source)) return true;
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  String* copy = new (std::nothrow) String();
  if (copy == nullptr || !copy->Construct(source)) {
    delete copy;
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  *target = copy;
  return true;
}

// The source's table contents in *target, which is made when missing. False with
// 2 when it cannot be made.
template <typename Table>
bool CopyTable(Table** target, const Table* source) {
  if (source == nullptr) return true;
  if (*target == nullptr) {
    *target = new (std::nothrow) Table();
    if (*target == nullptr) {
      Error::SetError(E_OUT_OF_MEMORY);
      return false;
    }
  }
  **target = *source;
  return true;
}

}  // namespace

ReservedData::~ReservedData() { ReleaseOwned(); }

bool ReservedData::Set(const ReservedData* source) {
  if (source == nullptr || source == this) return true;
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
  // Every word is tried, so one failed copy leaves the others current.
  bool ok = CopyOwnedString(&internalDirectory, source->internalDirectory);
  ok = CopyOwnedString(&cacheName, source->cacheName) && ok;
  ok = CopyOwnedString(&pageId, source->pageId) && ok;
  ok = CopyTable(&objectListener, source->objectListener) && ok;
  return CopyTable(&indexListener, source->indexListener) && ok;
}

bool ReservedData::ChangeInternalDirectory(const String* directory, const String* name) {
  bool ok = CopyOwnedString(&internalDirectory, directory);
  return CopyOwnedString(&cacheName, name) && ok;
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
  if (data == nullptr) {
    Error::SetError(E_OUT_OF_MEMORY);
    return nullptr;
  }
  data->objectListener = new (std::nothrow) ObjectListenerTable();
  data->indexListener = new (std::nothrow) IndexListenerTable();
  if (data->objectListener == nullptr || data->indexListener == nullptr) {
    delete data;
    Error::SetError(E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!data->Set(source)) {
    delete data;
    return nullptr;
  }
  return data;
}

void ReservedData::Delete(ReservedData* data) { delete data; }

}  // namespace Zent
