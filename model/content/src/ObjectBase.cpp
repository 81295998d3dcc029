/*
 * Implements the common part of a document object: geometry, flags, texts, key-value data,
 * attachment and binary form, all kept in an ObjectBaseImpl. Construct must succeed first; it
 * creates that state and registers a runtime handle, and the destructor undoes both. Setters mark
 * the object changed, and when it has a history some of them also submit a command holding the
 * values before and after. OnAttach gives the object its own copy of the context, which size
 * limits and media binding rely on until OnDetach.
 */
#include "content/ObjectBase.h"

#include <android/log.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "ObjectBaseCommands.h"
#include "ObjectBaseImpl.h"
#include "ObjectMediaBinding.h"
#include "base/Error.h"
#include "content/ObjectInstanceManager.h"
#include "content/ObjectRecord.h"
#include "content/ReservedData.h"

#define LOG_TAG "Model_ObjectBase"
#define CONSTRUCTED_IMPL baseImpl_
#include "ContentLog.h"

namespace Zent {

namespace {

void ReleaseObject(ObjectBase* object) { delete object; }

std::atomic<bool> g_callbackInstalled{false};

}  // namespace

ObjectBaseImpl::ObjectBaseImpl(ObjectBase* owner, ObjectBase::Type type, bool isTemplate)
    : owner(owner), type(type), isTemplate(isTemplate) {}

// The impl owns its three strings and its copy of the attach context, so none of them may be
// shared with another impl.
ObjectBaseImpl::~ObjectBaseImpl() {
  delete kelInfo;
  delete kelPackageLink;
  delete mediaPath;
  ReservedData::Delete(attachContext);
}

bool ObjectBaseImpl::Construct() {
  if (!extraData.Construct() || !kelData.Construct()) return false;
  return true;
}

ObjectBase::ObjectBase() : baseImpl_(nullptr) {
  // exchange returns the previous value, so only one constructor sees false and installs the
  // callback, even when several threads create objects at once.
  if (!g_callbackInstalled.exchange(true)) ObjectInstanceManager::SetCallback(ReleaseObject);
}

ObjectBase::~ObjectBase() {
  // An object whose Construct never succeeded has neither a handle nor state to give back.
  if (baseImpl_ == nullptr) return;
  if (baseImpl_->type == TYPE_TEXT_BOX) {
    LOGD("~ObjectBase(TYPE_TEXT_BOX) - instance(%p), handle(%d)", static_cast<void*>(this),
         baseImpl_->runtimeHandle);
  }
  // The handle is stored in the impl, so it has to be unregistered before the impl is deleted.
  ObjectInstanceManager::Unregister(baseImpl_->runtimeHandle);
  delete baseImpl_;
  baseImpl_ = nullptr;
}

// The new state stays in a local unique_ptr until registration succeeds. A failure on the way
// frees it and leaves baseImpl_ null, so Construct can be called again; a second call after
// success is refused.
bool ObjectBase::Construct(Type type, bool isTemplate) {
  if (baseImpl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  std::unique_ptr<ObjectBaseImpl> impl(new (std::nothrow) ObjectBaseImpl(this, type, isTemplate));
  if (!impl || !impl->Construct()) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // An object without a handle could not be found again by its owners.
  int handle = ObjectInstanceManager::Register(this);
  if (handle < 0) return false;
  impl->runtimeHandle = handle;
  baseImpl_ = impl.release();
  if (type == TYPE_TEXT_BOX) {
    LOGD("Construct(TYPE_TEXT_BOX) - instance(%p), handle(%d)", static_cast<void*>(this), handle);
  }
  return true;
}

bool ObjectBase::Construct(Type type) { return Construct(type, false); }

ObjectBase::Type ObjectBase::GetType() const {
  REQUIRE_CONSTRUCTED(static_cast<Type>(0));
  return baseImpl_->type;
}

int ObjectBase::GetRuntimeHandle() const {
  REQUIRE_CONSTRUCTED(0);
  return baseImpl_->runtimeHandle;
}

ReservedData* ObjectBase::GetAttachedHandle() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return baseImpl_->attachContext;
}

int ObjectBase::GetUserId() const {
  REQUIRE_CONSTRUCTED(0);
  return baseImpl_->userId;
}

int ObjectBase::GetPartialRectCount() const {
  REQUIRE_CONSTRUCTED(0);
  return baseImpl_->partialRectCount;
}

bool ObjectBase::GetTemplateProperty() const {
  REQUIRE_CONSTRUCTED(false);
  return baseImpl_->isTemplate;
}

// The value passed to REQUIRE_CONSTRUCTED is the answer for an object without state, so 0 here can
// also mean not constructed.
int ObjectBase::GetCreateTimeStamp() const {
  REQUIRE_CONSTRUCTED(0);
  return baseImpl_->createTimeStamp;
}

bool ObjectBase::IsVisible() const {
  // Unlike the other flags, visibility and recording fall back to true before Construct.
  REQUIRE_CONSTRUCTED(true);
  return baseImpl_->visible;
}

bool ObjectBase::IsRecorded() const {
  REQUIRE_CONSTRUCTED(true);
  return baseImpl_->recorded;
}

bool ObjectBase::IsMovable() const {
  REQUIRE_CONSTRUCTED(false);
  return baseImpl_->movable;
}

bool ObjectBase::IsChanged() const {
  REQUIRE_CONSTRUCTED(false);
  return baseImpl_->changed;
}

void ObjectBase::ClearChangedFlag() {
  if (baseImpl_ != nullptr) baseImpl_->changed = false;
}

// The stored rectangle, without the rotation; GetDrawnRect takes that into account.
RectF ObjectBase::GetRect() const {
  REQUIRE_CONSTRUCTED((RectF{0.0f, 0.0f, 0.0f, 0.0f}));
  return baseImpl_->rect;
}

float ObjectBase::GetRotation() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return baseImpl_->rotation;
}

RectF ObjectBase::GetDrawnRect() const {
  REQUIRE_CONSTRUCTED((RectF{0.0f, 0.0f, 0.0f, 0.0f}));
  RectF rect = GetRect();
  // Skipping the trigonometry returns the stored edges exactly, with no rounding.
  if (baseImpl_->rotation == 0.0f) return rect;
  return GetRotatedRectBound(rect, baseImpl_->rotation);
}

// The floor is applied on reading, so a smaller stored minimum stays as it is but is never seen
// through this getter.
float ObjectBase::GetMinWidth() const {
  REQUIRE_CONSTRUCTED(OBJECT_MINIMUM_SIZE);
  return baseImpl_->minWidth < OBJECT_MINIMUM_SIZE ? OBJECT_MINIMUM_SIZE : baseImpl_->minWidth;
}

float ObjectBase::GetMinHeight() const {
  REQUIRE_CONSTRUCTED(OBJECT_MINIMUM_SIZE);
  return baseImpl_->minHeight < OBJECT_MINIMUM_SIZE ? OBJECT_MINIMUM_SIZE : baseImpl_->minHeight;
}

namespace {

// The stored maximum when it lies in (0, limit], else twice the limit.
float MaxWithin(float stored, float limit) {
  // With a limit of 100, a stored 80 stays 80, while 0 or 150 both give 200.
  return (stored <= 0.0f || stored > limit) ? 2.0f * limit : stored;
}

}  // namespace

float ObjectBase::GetMaxWidth() const {
  REQUIRE_CONSTRUCTED(0.0f);
  const ReservedData* context = baseImpl_->attachContext;
  // Without a context there is no limit to compare against, so the stored value goes out
  // unchecked, even if it is zero or negative.
  if (context == nullptr) return baseImpl_->maxWidth;
  // A zero maximum in the context means none was set, and the note's width takes over.
  int limit = context->maxObjectWidth != 0 ? context->maxObjectWidth : context->noteWidth;
  return MaxWithin(baseImpl_->maxWidth, static_cast<float>(limit));
}

float ObjectBase::GetMaxHeight() const {
  REQUIRE_CONSTRUCTED(0.0f);
  const ReservedData* context = baseImpl_->attachContext;
  if (context == nullptr) return baseImpl_->maxHeight;
  float limit = context->maxObjectHeight != 0.0f ? context->maxObjectHeight : context->noteHeight;
  return MaxWithin(baseImpl_->maxHeight, limit);
}

namespace {

bool SameRect(const RectF& a, const RectF& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Puts edges in order: {10,0,4,5} becomes {4,0,10,5}. Setters store rectangles through this, so
// GetRect does not return flipped edges from them.
RectF Normalised(RectF rect) {
  if (rect.right < rect.left) std::swap(rect.left, rect.right);
  if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
  return rect;
}

}  // namespace

// A flag value matters only with a history, where it travels in both command values; otherwise it
// is ignored.
bool ObjectBase::SetRect(RectF rect, bool flag) {
  REQUIRE_CONSTRUCTED(false);
  // The test uses the rectangle as passed, so a flipped form of the current one is not taken as
  // equal and still marks the object changed.
  if (SameRect(rect, baseImpl_->rect)) return true;
  if (!HasHistory(*baseImpl_)) {
    baseImpl_->rect = Normalised(rect);
    baseImpl_->changed = true;
    return true;
  }
  // GetDrawnRect reads the live state, so this value must be built before the new rectangle is
  // stored and the matching one after it.
  RectCommandValue before{baseImpl_->rect, GetDrawnRect(), flag};
  baseImpl_->rect = Normalised(rect);
  baseImpl_->changed = true;
  RectCommandValue after{rect, GetDrawnRect(), flag};
  return SubmitCommand(baseImpl_, CMD_OBJECT_SET_RECT, ApplyRectCommand, &before, &after,
                       before.drawnRect, after.drawnRect);
}

// Stores the rectangle as SetRect does without a history: no command is submitted even if the
// object has one.
bool ObjectBase::t_SetRect(RectF rect) {
  REQUIRE_CONSTRUCTED(false);
  if (SameRect(rect, baseImpl_->rect)) return true;
  baseImpl_->rect = Normalised(rect);
  baseImpl_->changed = true;
  return true;
}

bool ObjectBase::SetRotation(float degrees) {
  REQUIRE_CONSTRUCTED(false);
  // Angles are compared and stored as given, without wrapping, so going from 0 to 360 counts as a
  // change.
  if (degrees == baseImpl_->rotation) return true;
  if (!HasHistory(*baseImpl_)) {
    baseImpl_->rotation = degrees;
    baseImpl_->changed = true;
    return true;
  }
  // As in SetRect, the two drawn rectangles differ only because one is taken before the assignment
  // and the other after it.
  RotationCommandValue before{baseImpl_->rotation, GetDrawnRect()};
  baseImpl_->rotation = degrees;
  baseImpl_->changed = true;
  RotationCommandValue after{degrees, GetDrawnRect()};
  return SubmitCommand(baseImpl_, CMD_OBJECT_SET_ROTATION, ApplyRotationCommand, &before, &after,
                       before.drawnRect, after.drawnRect);
}

bool ObjectBase::SetVisibility(bool visible) {
  REQUIRE_CONSTRUCTED(false);
  if (visible == baseImpl_->visible) return true;
  // Here the command is submitted before the field is written, so a refusal leaves the visibility
  // and the changed flag alone. Visibility does not alter the bounds, hence one drawn rectangle
  // for both sides.
  if (HasHistory(*baseImpl_)) {
    VisibilityCommandValue before{baseImpl_->visible};
    VisibilityCommandValue after{visible};
    RectF drawn = GetDrawnRect();
    if (!SubmitCommand(baseImpl_, CMD_OBJECT_SET_VISIBILITY, ApplyVisibilityCommand, &before,
                       &after, drawn, drawn)) {
      return false;
    }
  }
  baseImpl_->visible = visible;
  baseImpl_->changed = true;
  return true;
}

namespace {

template <typename T>
bool StoreFlag(ObjectBaseImpl* impl, T* field, T value) {
  // Writing an equal value leaves the changed flag alone, so repeated calls do not make an object
  // look edited. No command is submitted for fields stored this way.
  if (*field != value) {
    *field = value;
    impl->changed = true;
  }
  return true;
}

}  // namespace

bool ObjectBase::SetRecorded(bool recorded) {
  REQUIRE_CONSTRUCTED(false);
  return StoreFlag(baseImpl_, &baseImpl_->recorded, recorded);
}

bool ObjectBase::SetRotable(bool rotatable) {
  REQUIRE_CONSTRUCTED(false);
  return StoreFlag(baseImpl_, &baseImpl_->rotatable, rotatable);
}

bool ObjectBase::SetOutOfCanvasEnabled(bool enabled) {
  REQUIRE_CONSTRUCTED(false);
  return StoreFlag(baseImpl_, &baseImpl_->outOfCanvas, enabled);
}

bool ObjectBase::SetSelectable(bool selectable) {
  REQUIRE_CONSTRUCTED(false);
  return StoreFlag(baseImpl_, &baseImpl_->selectable, selectable);
}

bool ObjectBase::SetCreateTimeStamp(int timeStamp) {
  REQUIRE_CONSTRUCTED(false);
  return StoreFlag(baseImpl_, &baseImpl_->createTimeStamp, timeStamp);
}

bool ObjectBase::SetResizeOption(ResizeOption option) {
  REQUIRE_CONSTRUCTED(false);
  // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, well above the
  // largest option.
  if (static_cast<unsigned int>(option) > RESIZE_OPTION_2) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return StoreFlag(baseImpl_, &baseImpl_->resizeOption, option);
}

namespace {

bool SetText(ObjectBaseImpl* impl, String** slot, const String* text) {
  bool changed = false;
  unsigned long code = SetOwnedText(slot, text, &changed);
  // The changed flag follows what SetOwnedText reports, independently of its code, so a change
  // that comes with an error is still recorded. Code 0 means success.
  if (changed) impl->changed = true;
  if (code == 0) return true;
  NATIVE_ERROR(code);
  return false;
}

}  // namespace

bool ObjectBase::SetKelInfo(const String* text) {
  REQUIRE_CONSTRUCTED(false);
  return SetText(baseImpl_, &baseImpl_->kelInfo, text);
}

bool ObjectBase::SetKelPackageLink(const String* text) {
  REQUIRE_CONSTRUCTED(false);
  return SetText(baseImpl_, &baseImpl_->kelPackageLink, text);
}

namespace {

// Runs put on the KEL data, with command 19 around it when the object has a
// history manager.
template <typename Put>
bool ChangeKelData(ObjectBase* object, ObjectBaseImpl* impl, Put put) {
  // Without a history the bundle copies are skipped, and a failed put leaves the changed flag
  // alone.
  if (!HasHistory(*impl)) {
    if (!put()) return false;
    impl->changed = true;
    return true;
  }
  Bundle before;
  Bundle after;
  // Both bundles and the first copy are ready before put runs, so running out of memory here
  // leaves the data untouched. The copy also has to precede put to hold the old contents.
  if (!before.Construct() || !after.Construct() || !impl->kelData.Copy(&before)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // A put that fails changed nothing and is reported as the failure it is.
  if (!put()) return false;
  impl->changed = true;
  if (!impl->kelData.Copy(&after)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // KEL data plays no part in the geometry, so a single drawn rectangle serves for before and
  // after.
  RectF drawn = object->GetDrawnRect();
  return SubmitCommand(impl, CMD_OBJECT_SET_KEL_DATA, ApplyKelDataCommand, &before, &after, drawn,
                       drawn);
}

}  // namespace

bool ObjectBase::SetKelDataString(const String* key, const String* value) {
  REQUIRE_CONSTRUCTED(false);
  // The lambda captures by reference, which works because ChangeKelData runs it before returning
  // and does not keep it.
  return ChangeKelData(this, baseImpl_, [&] { return baseImpl_->kelData.PutString(key, value); });
}

bool ObjectBase::SetKelDataInt(const String* key, int value) {
  REQUIRE_CONSTRUCTED(false);
  return ChangeKelData(this, baseImpl_, [&] { return baseImpl_->kelData.PutInt(key, value); });
}

namespace {

// Passes the result of a finished put through and marks the object changed only if it succeeded.
// Extra data goes this way, so unlike KEL data it submits no command.
bool MarkWhen(ObjectBaseImpl* impl, bool done) {
  if (done) impl->changed = true;
  return done;
}

}  // namespace

bool ObjectBase::SetExtraDataString(const String* key, const String* value) {
  REQUIRE_CONSTRUCTED(false);
  return MarkWhen(baseImpl_, baseImpl_->extraData.PutString(key, value));
}

bool ObjectBase::SetExtraDataInt(const String* key, int value) {
  REQUIRE_CONSTRUCTED(false);
  return MarkWhen(baseImpl_, baseImpl_->extraData.PutInt(key, value));
}

bool ObjectBase::SetExtraDataStringArray(const String* key, const String* strings, int count) {
  REQUIRE_CONSTRUCTED(false);
  return MarkWhen(baseImpl_, baseImpl_->extraData.PutStringArray(key, strings, count));
}

bool ObjectBase::SetExtraDataByteArray(const String* key, const unsigned char* bytes, int count) {
  REQUIRE_CONSTRUCTED(false);
  return MarkWhen(baseImpl_, baseImpl_->extraData.PutByteArray(key, bytes, count));
}

const String* ObjectBase::GetExtraDataString(const String* key) const {
  REQUIRE_CONSTRUCTED(nullptr);
  return baseImpl_->extraData.GetString(key);
}

int ObjectBase::GetExtraDataInt(const String* key) const {
  REQUIRE_CONSTRUCTED(0);
  return baseImpl_->extraData.GetInt(key);
}

const String* ObjectBase::GetExtraDataStringArray(const String* key, int* count) const {
  REQUIRE_CONSTRUCTED(nullptr);
  // The count is optional. It is not written when the object has no state, so callers should give
  // it a starting value.
  if (count) *count = baseImpl_->extraData.GetStringArrayCount(key);
  return baseImpl_->extraData.GetStringArray(key);
}

const unsigned char* ObjectBase::GetExtraDataByteArray(const String* key, int* count) const {
  REQUIRE_CONSTRUCTED(nullptr);
  if (count) *count = baseImpl_->extraData.GetByteArrayCount(key);
  return baseImpl_->extraData.GetByteArray(key);
}

bool ObjectBase::Copy(const ObjectBase* source) {
  REQUIRE_CONSTRUCTED(false);
  if (source == nullptr) {
    LOGE("[Copy] : (base == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  const ObjectBaseImpl* from = source->baseImpl_;
  // Both objects must be constructed and of the same type, because copying never changes the type
  // of the target.
  if (from == nullptr || from->type != baseImpl_->type) {
    LOGE("[Copy] : (M->type != base_m->type)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (HasHistory(*baseImpl_)) {
    // Two temporary impls hold the old and new common values for the command. They are never
    // registered, and their destructors free whatever strings they took.
    ObjectBaseImpl before(this, baseImpl_->type, baseImpl_->isTemplate);
    ObjectBaseImpl after(this, baseImpl_->type, baseImpl_->isTemplate);
    if (!before.Construct() || !after.Construct() || !CopyCommonValues(&before, *baseImpl_) ||
        !CopyCommonValues(&after, *from)) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    RectF drawnBefore = GetDrawnRect();
    // Rectangle and rotation are set ahead of the rest because GetDrawnRect needs them to work out
    // the new bounds. The full copy follows once the command is accepted.
    baseImpl_->rect = from->rect;
    baseImpl_->rotation = from->rotation;
    RectF drawnAfter = GetDrawnRect();
    if (!SubmitCommand(baseImpl_, CMD_OBJECT_COPY, ApplyCopyCommand, &before, &after, drawnBefore,
                       drawnAfter)) {
      return false;
    }
  }
  return CopyCommonValues(baseImpl_, *from);
}

// The context arrives as a pointer carried in a long, and zero means drop the current copy. The
// first attach creates the copy and later ones refresh it in place, so the object keeps no pointer
// to the caller's struct itself.
void ObjectBase::OnAttach(long context) {
  if (baseImpl_ == nullptr) return;
  ReservedData* source = reinterpret_cast<ReservedData*>(static_cast<intptr_t>(context));
  if (source == nullptr) {
    ReservedData::Delete(baseImpl_->attachContext);
    baseImpl_->attachContext = nullptr;
    return;
  }
  if (baseImpl_->attachContext == nullptr) {
    baseImpl_->attachContext = ReservedData::NewCopy(source);
    if (baseImpl_->attachContext == nullptr) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return;
    }
  } else if (!baseImpl_->attachContext->Set(source)) {
    // The copy keeps the words it could take; media binding waits for an attach
    // that succeeds.
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return;
  }
  // Reached only once attachContext holds a complete copy, since both failure branches return
  // earlier.
  BindMediaOnAttach(baseImpl_);
}

void ObjectBase::OnDetach() {
  // Detaching an object that is not attached does nothing, so repeated calls are harmless.
  if (baseImpl_ == nullptr || baseImpl_->attachContext == nullptr) return;
  // The copy borrows the page's managers: it must not outlive the attachment,
  // even when the media release is refused.
  ReleaseMediaOnDetach(baseImpl_);
  ReservedData::Delete(baseImpl_->attachContext);
  baseImpl_->attachContext = nullptr;
}

void ObjectBase::ChangeInternalDirectory(const String* directory, const String* cacheName) {
  if (baseImpl_ == nullptr || baseImpl_->attachContext == nullptr) return;
  // Changes only this object's own copy of the context, so an object that is not attached has
  // nothing to update.
  baseImpl_->attachContext->ChangeInternalDirectory(directory, cacheName);
}

// The same constant that GetBinary returns when it has written a record.
int ObjectBase::GetMinFormatVersion() const {
  REQUIRE_CONSTRUCTED(0);
  return ObjectRecord::kCommonFormatVersion;
}

bool ObjectBase::HasDrawableProperty() const {
  REQUIRE_CONSTRUCTED(false);
  return false;
}

int ObjectBase::GetBinarySize() const {
  REQUIRE_CONSTRUCTED(-1);
  int64_t size = ObjectRecord::CommonSize(*baseImpl_);
  // A negative size means the state cannot be written as a record. It becomes -1 here, while
  // GetBinary turns the same case into 0.
  if (size < 0) {
    NATIVE_ERROR(E_INVALID_DATA);
    return -1;
  }
  return static_cast<int>(size);
}

// Returns the format version rather than a byte count, with 0 for failure. The buffer needs at
// least GetBinarySize() bytes. The size is worked out again here, so the object must not change
// between the two calls.
int ObjectBase::GetBinary(unsigned char* buffer) const {
  REQUIRE_CONSTRUCTED(0);
  int64_t size = ObjectRecord::CommonSize(*baseImpl_);
  if (size < 0) {
    NATIVE_ERROR(E_INVALID_DATA);
    return 0;
  }
  if (buffer == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return 0;
  }
  if (!ObjectRecord::WriteCommon(*baseImpl_, buffer, static_cast<size_t>(size))) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return 0;
  }
  return ObjectRecord::kCommonFormatVersion;
}

bool ObjectBase::ApplyBinary(unsigned char* record, unsigned int version, int size, float scale,
                             int rotation, int width, int height) {
  REQUIRE_CONSTRUCTED(false);
  // Checked before the cast to size_t, where -1 would turn into a huge length.
  if (size < 0) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  // ReadCommon returns 0 on success; any other value is reported unchanged as the error code.
  unsigned long code =
      ObjectRecord::ReadCommon(baseImpl_, record, static_cast<size_t>(size), version, scale,
                               rotation, width, height);
  if (code != 0) {
    NATIVE_ERROR(code);
    return false;
  }
  return true;
}

}  // namespace Zent
