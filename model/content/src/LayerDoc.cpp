/*
 * Carries a layer's public operations: arguments are checked here, the list change itself is left
 * to LayerDocImpl, and an undo command follows when the attached context has a history manager.
 * Construct has to succeed first, since until then impl_ is null and calls fail or do nothing.
 * OnAttach copies the caller's context into the layer and hands the copy's address on to the
 * objects. Removals run between Lock and Unlock of ObjectInstanceManager, because the command
 * still reads objects the layer has already released.
 */
#include "content/LayerDoc.h"

#include <android/log.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <new>

#include "LayerDocCommands.h"
#include "LayerDocImpl.h"
#include "LayerObjects.h"
#include "LayerRecord.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/LayerInstanceManager.h"
#include "content/ObjectBase.h"
#include "content/ObjectInstanceManager.h"
#include "content/ReservedData.h"

#define LOG_TAG "Model_LayerDoc"
#define CONSTRUCTED_IMPL impl_
#include "ContentLog.h"

namespace Zent {

namespace {

void ReleaseLayer(LayerDoc* layer) { delete layer; }

// Set by the first layer constructed in the process, so the delete callback is installed once for
// all layers.
std::atomic<bool> g_callbackInstalled{false};

}  // namespace

LayerDoc::LayerDoc() : impl_(nullptr) {}

// A closing layer drops its objects with Remove, whatever their count, and skips OnDetach.
// Otherwise it gives up only its own reference, and an object that is also bound elsewhere lives
// on.
LayerDoc::~LayerDoc() {
  if (impl_ == nullptr) return;
  ReservedData::Delete(impl_->context);
  // ~LayerDocImpl deletes the context too, so the pointer is cleared to keep it from being deleted
  // twice.
  impl_->context = nullptr;
  for (ObjectBase* object : ListEntries(&impl_->objects)) {
    if (object == nullptr) continue;
    if (impl_->closing) {
      ObjectInstanceManager::Remove(object);
    } else {
      object->OnDetach();
      ObjectInstanceManager::Release(object, true);
    }
  }
  delete impl_;
  impl_ = nullptr;
}

bool LayerDoc::Construct(int id) {
  if (impl_ != nullptr) {
    LOGE("Construct -  This is already initialized");
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  // Held by the unique_ptr until its lists are built; a failure leaves impl_ null, and Construct
  // may be tried again.
  std::unique_ptr<LayerDocImpl> impl(new (std::nothrow) LayerDocImpl(this, id));
  if (!impl || !impl->Construct()) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // exchange returns the previous value, so of several threads constructing layers at once just
  // one sees false and installs the callback.
  if (!g_callbackInstalled.exchange(true)) LayerInstanceManager::SetCallback(ReleaseLayer);
  impl_ = impl.release();
  return true;
}

int LayerDoc::GetId() const {
  REQUIRE_CONSTRUCTED(-1);
  return impl_->id;
}

int LayerDoc::GetHistoryId() const {
  REQUIRE_CONSTRUCTED(-1);
  return impl_->historyId;
}

LayerDocImpl* LayerDoc::GetLayerDocImpl() const { return impl_; }

bool LayerDoc::AppendObject(ObjectBase* object) {
  REQUIRE_CONSTRUCTED(false);
  // The count before the append is the index the object gets: with 3 objects listed it lands at 3,
  // and redo puts it back there.
  int index = impl_->objects.GetCount();
  // A null object is refused by the implementation, which logs it.
  if (!impl_->AppendObject(object)) return false;
  if (!impl_->HasHistory()) return true;
  return SubmitObjectCommand(impl_, CMD_LAYER_APPEND_OBJECT, object, index);
}

bool LayerDoc::InsertObject(ObjectBase* object, int index) {
  REQUIRE_CONSTRUCTED(false);
  int count = impl_->objects.GetCount();
  // An index equal to the count is valid and appends: with 3 objects, 0 to 3 pass.
  if (index < 0 || index > count) {
    LOGE("InsertObject() - The Index(%d) is out of range!", index);
    NATIVE_ERROR(E_OUT_OF_RANGE);
    return false;
  }
  if (!impl_->InsertObject(object, index)) return false;
  if (!impl_->HasHistory()) return true;
  int code = index < count ? CMD_LAYER_INSERT_OBJECT : CMD_LAYER_APPEND_OBJECT;
  return SubmitObjectCommand(impl_, code, object, index);
}

bool LayerDoc::RemoveObject(ObjectBase* object) {
  REQUIRE_CONSTRUCTED(false);
  if (object == nullptr) {
    LOGE("RemoveObject - object is NULL.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Read before the removal, since undo needs the old index and the list no longer knows it
  // afterwards. An object that is not in the layer counts as removed and records no command.
  int index = impl_->objects.GetIndex(object);
  if (index < 0) return true;
  // The released object stays alive until its command is recorded.
  ObjectInstanceManager::Lock();
  bool result = impl_->RemoveObject(object);
  if (result && impl_->HasHistory()) {
    result = SubmitObjectCommand(impl_, CMD_LAYER_REMOVE_OBJECT, object, index);
  }
  // Releases what is still queued. A Bind made since the removal has taken the object off the
  // queue again, so a new holder keeps it alive.
  ObjectInstanceManager::Unlock();
  return result;
}

bool LayerDoc::RemoveAllObject() {
  REQUIRE_CONSTRUCTED(false);
  if (impl_->objects.GetCount() == 0) return true;
  ObjectInstanceManager::Lock();
  bool result;
  if (impl_->HasHistory()) {
    // This call also does the removal, because the list must be copied and the objects measured
    // before they go.
    result = SubmitRemoveAllCommand(impl_);
  } else {
    result = impl_->RemoveAllObject();
  }
  ObjectInstanceManager::Unlock();
  return result;
}

bool LayerDoc::SelectObject(ObjectBase* object) {
  REQUIRE_CONSTRUCTED(false);
  // The old selection goes first, so null just clears it and a refused object leaves nothing
  // selected.
  impl_->selection.RemoveAll();
  if (object == nullptr) return true;
  if (impl_->objects.GetIndex(object) == -1) {
    LOGE("SelectObject1 - ( M->currentLayer->GetObjectIndex(%p) == -1 )",
         static_cast<void*>(object));
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return impl_->selection.Add(object);
}

ObjectBase* LayerDoc::GetObject(int index) const {
  REQUIRE_CONSTRUCTED(nullptr);
  if (index < 0 || index >= impl_->objects.GetCount()) {
    LOGE("GetObject() - The Index(%d) is out of range!", index);
    NATIVE_ERROR(E_OUT_OF_RANGE);
    return nullptr;
  }
  return impl_->objects.Get(index);
}

ObjectList* LayerDoc::GetObjectList() const {
  REQUIRE_CONSTRUCTED(nullptr);
  // This is the layer's live list, not a copy. Changes made directly through it skip attaching,
  // reference counting, the changed flag and history.
  return &impl_->objects;
}

int LayerDoc::GetObjectCount() const {
  REQUIRE_CONSTRUCTED(0);
  return impl_->objects.GetCount();
}

bool LayerDoc::IsTextOnly() const {
  REQUIRE_CONSTRUCTED(false);
  if (impl_->objects.GetCount() == 0) return false;
  for (ObjectBase* object : ListEntries(&impl_->objects)) {
    if (!LayerObjects::IsTextOnly(object)) return false;
  }
  return true;
}

bool LayerDoc::IsChanged() const {
  REQUIRE_CONSTRUCTED(false);
  if (impl_->changed) return true;
  for (ObjectBase* object : ListEntries(&impl_->objects)) {
    if (object != nullptr && object->IsChanged()) return true;
  }
  return false;
}

void LayerDoc::ClearChangedFlag() {
  if (impl_ == nullptr) return;
  impl_->changed = false;
  for (ObjectBase* object : ListEntries(&impl_->objects)) {
    if (object != nullptr) object->ClearChangedFlag();
  }
}

void LayerDoc::OnAttach(const ReservedData* context) {
  if (impl_ == nullptr) return;
  // A null context drops the layer's copy and returns without calling the objects.
  if (context == nullptr) {
    ReservedData::Delete(impl_->context);
    impl_->context = nullptr;
    return;
  }
  if (impl_->context == nullptr) {
    impl_->context = ReservedData::NewCopy(context);
    if (impl_->context == nullptr) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return;
    }
  } else if (!impl_->context->Set(context)) {
    // The copy keeps what it could take; the objects still follow the layer.
    NATIVE_ERROR(E_OUT_OF_MEMORY);
  }
  // The copy came with the caller's layer ids; the layer's own must be in place before the objects
  // receive the address.
  impl_->context->layerId = impl_->id;
  impl_->context->layerHistoryId = impl_->historyId;
  // A long is as wide as a pointer on Android's 32-bit and 64-bit ABIs, so the address survives
  // the cast.
  long word = static_cast<long>(reinterpret_cast<intptr_t>(impl_->context));
  for (ObjectBase* object : ListEntries(&impl_->objects)) {
    if (object != nullptr) object->OnAttach(word);
  }
}

void LayerDoc::OnDetach() {
  if (impl_ == nullptr) return;
  // The objects detach first, while the context whose address they were given still exists.
  for (ObjectBase* object : ListEntries(&impl_->objects)) {
    if (object != nullptr) object->OnDetach();
  }
  ReservedData::Delete(impl_->context);
  impl_->context = nullptr;
}

void LayerDoc::OnClose() {
  // Only marks the layer; the destructor reads the mark to choose between Remove and Release.
  if (impl_ != nullptr) impl_->closing = true;
}

ReservedData* LayerDoc::GetAttachedHandle() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return impl_->context;
}

void LayerDoc::ChangeInternalDirectory(const String* directory, const String* cacheName) {
  if (impl_ == nullptr || impl_->context == nullptr) return;
  impl_->context->ChangeInternalDirectory(directory, cacheName);
  for (ObjectBase* object : ListEntries(&impl_->objects)) {
    if (object != nullptr) object->ChangeInternalDirectory(directory, cacheName);
  }
}

bool LayerDoc::Save(File* file) {
  REQUIRE_CONSTRUCTED(false);
  LOGD(">>> Save Start : %p", static_cast<void*>(this));
  unsigned long code = LayerRecord::Write(file, *impl_);
  if (code != 0) {
    NATIVE_ERROR(code);
    return false;
  }
  // Resets the layer's own flag only; IsChanged goes on asking the objects for theirs.
  impl_->changed = false;
  LOGD("<<< Save End : %p", static_cast<void*>(this));
  return true;
}

bool LayerDoc::Load(File* file, unsigned int formatVersion, float scale, int rotation, int width,
                    int height) {
  REQUIRE_CONSTRUCTED(false);
  LOGD(">>> Load Start : %p", static_cast<void*>(this));
  unsigned long code =
      LayerRecord::Read(file, formatVersion, scale, rotation, width, height, impl_);
  if (code != 0) {
    // For this one code no error is set here, so the one recorded during the read is not
    // overwritten.
    if (code != LayerRecord::kFailedAndRecorded) NATIVE_ERROR(code);
    return false;
  }
  // Adding objects marks a layer as changed, so the flags are reset once the content is in.
  ClearChangedFlag();
  LOGD("<<< Load End : %p", static_cast<void*>(this));
  return true;
}

}  // namespace Zent
