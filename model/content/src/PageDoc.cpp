/*
 * Runs one page of a note: its layers and objects, background, thumbnail, tags and times. The
 * state sits in a PageDocImpl that Construct creates, and most object calls first load the page's
 * objects if needed, then pass to the current layer. OnAttach gives the page its own copy of a
 * ReservedData context, through which it reaches the undo history and the media files, and
 * OnDetach gives these back. Background changes are recorded as undo commands while that context
 * has a history manager. Thumbnail and background files are kept by media id when attached, and by
 * plain path otherwise.
 */
#include "content/PageDoc.h"

#include <android/log.h>
#include <math.h>
#include <unistd.h>

#include <mutex>
#include <new>

#include "PageDocImpl.h"
#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Bundle.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/Image.h"
#include "base/Mutex.h"
#include "base/String.h"
#include "base/System.h"
#include "base/Uuid.h"
#include "content/CommandData.h"
#include "content/LayerDoc.h"
#include "content/LayerInstanceManager.h"
#include "content/MediaFileManager.h"
#include "content/ModelText.h"
#include "content/ObjectContainer.h"
#include "content/ObjectImage.h"
#include "content/ObjectList.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"
#include "content/PageInstanceManager.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"

#define LOG_TAG "Model_PageDoc"
#define CONSTRUCTED_IMPL impl_
#include "ContentLog.h"

// Loads the objects on first use and makes the calling function return result if that fails. It
// reads impl_, so it must come after REQUIRE_CONSTRUCTED.
#define REQUIRE_LOADED(name, result)              \
  do {                                            \
    if (!impl_->objectsLoaded && !LoadObject()) { \
      LOGE("%s - Failed to LoadObject()", name);  \
      return result;                              \
    }                                             \
  } while (0)

namespace Zent {

namespace {

// Deleting the page also takes its handle out of the instance manager, because ~PageDoc calls
// Unregister.
void ReleasePageCallback(PageDoc* page) { delete page; }

void InstallReleaseCallback() {
  // Pages may be constructed on several threads; call_once makes the callback get installed a
  // single time for the process.
  static std::once_flag once;
  std::call_once(once, [] { PageInstanceManager::SetCallback(ReleasePageCallback); });
}

// Values the background undo commands carry.
struct BackgroundImageCommandValue {
  // If bitmap is set it is the image and path is ignored. If both are null, the command stands for
  // having no background image.
  String* path;
  Bitmap* bitmap;
  int width;
  int rotation;
};

// Sets what the page commands have in common. The caller still has to point before and after at
// values of the type that its apply function casts to.
void FillPageCommand(CommandData* command, PageDocImpl* impl, int code, CommandApplyFunc apply) {
  command->apply = apply;
  command->code = code;
  command->object = impl->owner;
  command->objectImpl = impl;
  command->pageId = impl->id;
  command->runtimeHandle = impl->runtimeHandle;
}

// Calls the setter of PageDocImpl rather than the one of PageDoc, which would record applying a
// command as yet another command. A zero flag changes nothing; the same holds for the two
// functions below.
void ApplyColorCommand(CommandData* command, void* value, int flag) {
  if (flag)
    static_cast<PageDocImpl*>(command->objectImpl)
        ->SetBackgroundColor(*static_cast<uint32_t*>(value));
}

void ApplyModeCommand(CommandData* command, void* value, int flag) {
  if (flag)
    static_cast<PageDocImpl*>(command->objectImpl)
        ->SetBackgroundImageMode(*static_cast<int*>(value));
}

void ApplyImageCommand(CommandData* command, void* value, int flag) {
  if (!flag) return;
  PageDocImpl* impl = static_cast<PageDocImpl*>(command->objectImpl);
  const BackgroundImageCommandValue* saved = static_cast<const BackgroundImageCommandValue*>(value);
  MediaFileManager* media = impl->context != nullptr ? impl->context->mediaFileManager : nullptr;
  // PageDoc::SetBackgroundImage takes this lock itself, but undo and redo come in past it, so the
  // lock is needed here too.
  MutexLocker lock(impl->backgroundMutex);
  if (saved->bitmap != nullptr) {
    impl->SetVolatileImage(media, saved->bitmap, saved->width, saved->rotation);
  } else {
    impl->SetImage(media, saved->path, saved->width, saved->rotation);
  }
}

// Background setters record a command only if this is true; a page that is not attached has no
// context and so no history.
bool HasHistory(const PageDocImpl* impl) {
  return impl->context != nullptr && impl->context->historyManager != nullptr;
}

// Whether the container, or a container inside it, holds an attached object.
bool ContainerHoldsAttachedObject(const ObjectContainer* container, int depth) {
  // Bounds the recursion. The outermost container has depth 0, and levels beyond the limit are not
  // searched.
  if (depth > LayerDoc::kMaxContainerDepth) return false;
  ObjectList* children = container->GetObjectList();
  if (children == nullptr) return false;
  for (int i = 0, n = children->GetCount(); i < n; ++i) {
    ObjectBase* child = children->Get(i);
    if (child == nullptr) continue;
    if (child->GetAttachedHandle() != nullptr) return true;
    if (child->GetType() == ObjectBase::TYPE_CONTAINER &&
        ContainerHoldsAttachedObject(static_cast<const ObjectContainer*>(child), depth + 1)) {
      return true;
    }
  }
  return false;
}

// Advances the record clock for one appended object and gives the object's create
// time stamp.
int NextCreateTimeStamp(PageDocImpl* impl, ObjectBase* object) {
  // Turns the time since the last stamp into ticks of 10000 units: a gap of 250000 advances
  // recordTime by 25. The result is the page's running record clock, not a time of day.
  int64_t now = GetTimeStamp();
  int64_t ticks = (now - impl->lastRecordStamp) / 10000;
  impl->lastRecordStamp = now;
  // Covers two objects added within one tick and a clock that was set back. The record time still
  // moves on by 1, so the second object gets a later clock value than the first.
  if (ticks < 1) {
    impl->lastRecordStamp = now + 10;
    // With recordTime at 40 and a gap of 9999, ticks is 0 and the clock becomes 41.
    impl->recordTime += 1;
  } else if (ticks >= (int64_t(1) << 32)) {
    LOGE("AppendObject - diffTime[%lld] is over MAX_INT. Initilize record time",
         static_cast<long long>(ticks));
    // Such a gap no longer fits the 32-bit clock, so counting starts again at 1.
    impl->recordTime = 1;
  } else {
    impl->recordTime += static_cast<uint32_t>(ticks);
  }
  int stamp = static_cast<int>(impl->recordTime);
  if (object->GetType() == ObjectBase::TYPE_STROKE) {
    const ObjectStroke* stroke = static_cast<const ObjectStroke*>(object);
    const int* times = stroke->GetTimeStamp();
    int count = stroke->GetPointCount();
    if (times != nullptr && count > 0) {
      // A stroke is appended when it is finished, so its stamp is moved back to where it began.
      // Points timed from 1000 to 3000 give 2000 / 10 = 200, and a clock of 500 becomes stamp 300.
      // The subtraction is done in 64 bits so that it can't overflow an int.
      int64_t duration = (static_cast<int64_t>(times[count - 1]) - times[0]) / 10;
      stamp = static_cast<int>(static_cast<int64_t>(stamp) - duration);
    }
  }
  return stamp;
}

// The checks an object passes before it joins the page, then its create time
// stamp; op names the caller in the messages.
bool PrepareNewObject(PageDocImpl* impl, ObjectBase* object, const char* op) {
  // The refusals come before the clock is touched, so a null or already attached object doesn't
  // move the record time.
  if (object == nullptr) {
    LOGE("%s - object is NULL.", op);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (object->GetAttachedHandle() != nullptr) {
    LOGE("%s - This object is attached already.", op);
    NATIVE_ERROR(E_ALREADY_ATTACHED);
    return false;
  }
  // A container can be unattached itself and still hold an object that belongs to a page; taking
  // it in would put that object in two places.
  if (object->GetType() == ObjectBase::TYPE_CONTAINER &&
      ContainerHoldsAttachedObject(static_cast<ObjectContainer*>(object), 0)) {
    LOGE("%s - The objectContainer includes the object that attached already.", op);
    NATIVE_ERROR(E_ALREADY_ATTACHED);
    return false;
  }
  int stamp = NextCreateTimeStamp(impl, object);
  if (!object->SetCreateTimeStamp(stamp)) {
    LOGE("%s - object->SetCreateTimeStamp(%d)", op, stamp);
    return false;
  }
  return true;
}

bool IsZeroRect(const RectF& r) {
  return r.left == 0.0f && r.top == 0.0f && r.right == 0.0f && r.bottom == 0.0f;
}

// Whether an image file named by path can become a background image: non-empty,
// present and of a supported kind. name is the operation for the messages.
bool CheckImagePath(const String* path, const char* name) {
  // path must not be null; both callers deal with null before they call.
  if (path->GetLength() <= 0) {
    // The first letter tells Construct2 from SetBackgroundImage and only picks the text of the
    // message.
    LOGE("%s - %s", name,
         name[0] == 'C' ? "backgrondImagePath->GetLength()" : "sourceUri->GetLength()");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (File::IsAccessible(path, F_OK) != 0) {
    LOGE("%s - the path[%s] is invalid.", name, "[path]");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (!Image::IsSupportedImage(path)) {
    LOGE("%s - Image::IsSupportedImage()", name);
    return false;
  }
  return true;
}

}  // namespace

// The listener-table forwarders: this system fills no object or index listener
// slot, so they only log.
static void __OnAddObject(void*, void*, int) { LOGD("__OnAddObject"); }
static void __OnRemoveObject(void*, void*, int) { LOGD("__OnRemoveObject"); }
static void __OnChangeObject(void*, void*, int) { LOGD("__OnChangeObject"); }
static void __OnIndexChangedObject(void*, void*, int) { LOGD("__OnIndexChangedObject"); }

PageDoc::PageDoc() : impl_(nullptr) {}

PageDoc::~PageDoc() {
  LOGD("~PageDoc - %p", static_cast<void*>(this));
  if (impl_ == nullptr) return;
  // A temporary thumbnail is a file of the page's own in the cache directory, and nothing else
  // here would delete it. One bound to the media manager is not marked temporary and stays.
  if (impl_->thumbnailIsTemporary && impl_->thumbnailUri != nullptr)
    File::Unlink(impl_->thumbnailUri);
  impl_->thumbnailIsTemporary = false;
  // Must come before the delete, since the handle is read from impl_.
  PageInstanceManager::Unregister(impl_->runtimeHandle);
  delete impl_;
  impl_ = nullptr;
}

bool PageDoc::Construct() { return Construct(0, 0); }

// Builds everything in a local impl and stores it in impl_ as the last step. After a failure the
// page is still unconstructed and Construct can be called again.
bool PageDoc::Construct(int width, int height) {
  LOGD("Construct1 - %p", static_cast<void*>(this));
  if (impl_ != nullptr) {
    LOGE("Construct1 - This is already initialized");
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  InstallReleaseCallback();
  PageDocImpl* impl = new (std::nothrow) PageDocImpl(this);
  if (impl == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!impl->Construct()) {
    delete impl;
    return false;
  }
  impl->width = width;
  impl->height = height;
  LayerDoc* layer = new (std::nothrow) LayerDoc();
  if (layer == nullptr) {
    delete impl;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // Until AppendLayer succeeds the layer belongs to this function and is deleted by hand. After
  // that it goes with the impl, which is why the failure path of Register deletes the impl alone.
  if (!layer->Construct(0) || !impl->AppendLayer(layer)) {
    LOGE("Construct1 - Failed - M->AppendLayer(%p)", static_cast<void*>(layer));
    delete layer;
    delete impl;
    return false;
  }
  impl->currentLayer = layer;
  impl->currentLayerId = 0;
  // Getting its first layer is no edit, so a new page starts as unchanged.
  impl->changed = false;
  int handle = PageInstanceManager::Register(this);
  if (handle < 0) {
    delete impl;
    return false;
  }
  impl->runtimeHandle = handle;
  impl_ = impl;
  return true;
}

bool PageDoc::Construct(int backgroundColor, const String* backgroundImagePath,
                        BackgroundImageMode mode) {
  LOGD("Construct2 - %p", static_cast<void*>(this));
  // Mode and path are checked before anything is built, so a bad argument leaves the page
  // unconstructed. These checks also come before the test for a second Construct, so a bad
  // argument is reported first.
  if (static_cast<int>(mode) < 0 || static_cast<int>(mode) > 3) {
    LOGE("Construct2 - invalid background mode - %d", static_cast<int>(mode));
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (backgroundImagePath != nullptr && !CheckImagePath(backgroundImagePath, "Construct2"))
    return false;
  if (impl_ != nullptr) {
    LOGE("Construct2 - This is already initialized");
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  // Size 0 by 0 means not known yet; OnAttach fills in the note's width and height.
  if (!Construct(0, 0)) return false;
  impl_->bgColor = static_cast<uint32_t>(backgroundColor);
  impl_->bgImageMode = static_cast<int>(mode);
  // Width 0 and rotation -1 also stand for not known yet. OnAttach replaces them with the page's
  // width and the context's rotation.
  if (backgroundImagePath != nullptr && !impl_->SetImage(nullptr, backgroundImagePath, 0, -1)) {
    // Undoes the Construct above, in the order of the destructor: the handle is unregistered while
    // impl_ can still be read.
    PageInstanceManager::Unregister(impl_->runtimeHandle);
    delete impl_;
    impl_ = nullptr;
    return false;
  }
  // The colour and image given at creation are the starting state, not a change to be saved.
  impl_->changed = false;
  return true;
}

int PageDoc::GetWidth() const {
  REQUIRE_CONSTRUCTED(-1);
  return impl_->width;
}

int PageDoc::GetHeight() const {
  REQUIRE_CONSTRUCTED(-1);
  return impl_->height;
}

const String* PageDoc::GetId() const {
  REQUIRE_CONSTRUCTED(nullptr);
  return impl_->id;
}

namespace {

// A new object of one kind, constructed; failure names the kind's message.
template <typename Kind>
ObjectBase* MakeObject(bool isTemplate, const char* failure) {
  // The caller owns the result. On failure the half-built object is deleted and null is returned.
  Kind* object = new (std::nothrow) Kind();
  if (object == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!object->Construct(isTemplate)) {
    LOGE("%s", failure);
    delete object;
    return nullptr;
  }
  return object;
}

}  // namespace

// Only makes the object; it joins a page through AppendObject or InsertObject. It doesn't use
// impl_, so it needs no constructed page.
ObjectBase* PageDoc::CreateObject(ObjectBase::Type type, bool isTemplate) {
  switch (type) {
    case ObjectBase::TYPE_STROKE:
      return MakeObject<ObjectStroke>(isTemplate,
                                      "CreateObject - Failed to ObjectStroke->Construct()");
    case ObjectBase::TYPE_TEXT_BOX:
      return MakeObject<ObjectTextBox>(isTemplate,
                                       "CreateObject - Failed - ObjectTextBox->Construct()");
    case ObjectBase::TYPE_IMAGE:
      return MakeObject<ObjectImage>(isTemplate,
                                     "CreateObject - Failed - ObjectImage->Construct()");
    case ObjectBase::TYPE_CONTAINER:
      return MakeObject<ObjectContainer>(isTemplate,
                                         "CreateObject - Failed - ObjectContainer->Construct()");
    default:
      LOGE("CreateObject - type[%d] is invalid", static_cast<int>(type));
      NATIVE_ERROR(E_INVALID_ARG);
      return nullptr;
  }
}

bool PageDoc::AppendObject(ObjectBase* object) {
  LOGD("AppendObject - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  if (!impl_->objectsLoaded && !LoadObject()) {
    LOGE("AppendObject - this->LoadObject()");
    return false;
  }
  // The create time is set before the layer gets the object, so the object never sits in the layer
  // without its stamp from this page.
  if (!PrepareNewObject(impl_, object, "AppendObject")) return false;
  if (impl_->currentLayer == nullptr || !impl_->currentLayer->AppendObject(object)) {
    LOGE("AppendObject - currentLayer->AppendObject(%p)", static_cast<void*>(object));
    return false;
  }
  return true;
}

bool PageDoc::InsertObject(ObjectBase* object, int index) {
  LOGD("InsertObject - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  REQUIRE_LOADED("InsertObject", false);
  if (!PrepareNewObject(impl_, object, "InsertObject")) return false;
  if (impl_->currentLayer == nullptr || !impl_->currentLayer->InsertObject(object, index)) {
    LOGE("InsertObject - currentLayer->InsertObject(%p,%d)", static_cast<void*>(object), index);
    return false;
  }
  return true;
}

bool PageDoc::RemoveObject(ObjectBase* object) {
  LOGD("RemoveObject - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  // Unlike RemoveAllObject, this doesn't load the objects on demand; on an unloaded page it fails
  // with E_PAGE_UNLOADED.
  if (!impl_->objectsLoaded) {
    LOGE("Error - This page was unloaded!");
    NATIVE_ERROR(E_PAGE_UNLOADED);
    return false;
  }
  if (impl_->currentLayer == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  return impl_->currentLayer->RemoveObject(object);
}

bool PageDoc::RemoveAllObject() {
  LOGD("RemoveAllObject - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  REQUIRE_LOADED("RemoveAllObject", false);
  if (impl_->currentLayer == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  return impl_->currentLayer->RemoveAllObject();
}

ObjectBase* PageDoc::GetObject(int index) {
  REQUIRE_CONSTRUCTED(nullptr);
  impl_->CheckThread(__LINE__);
  REQUIRE_LOADED("GetObject", nullptr);
  if (impl_->currentLayer == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return nullptr;
  }
  return impl_->currentLayer->GetObject(index);
}

ObjectList* PageDoc::GetObjectList() {
  REQUIRE_CONSTRUCTED(nullptr);
  impl_->CheckThread(__LINE__);
  REQUIRE_LOADED("GetObjectList", nullptr);
  if (impl_->currentLayer == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return nullptr;
  }
  return impl_->currentLayer->GetObjectList();
}

// Counts in the current layer, not over the whole page. With 5 objects of which 2 are hidden, true
// gives 5 and false gives 3. Failures also return 0, so a caller can tell them from an empty layer
// by the error alone.
int PageDoc::GetObjectCount(bool includeInvisible) {
  REQUIRE_CONSTRUCTED(0);
  impl_->CheckThread(__LINE__);
  REQUIRE_LOADED("GetObjectCount", 0);
  if (impl_->currentLayer == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return 0;
  }
  if (includeInvisible) return impl_->currentLayer->GetObjectCount();
  ObjectList* objects = impl_->currentLayer->GetObjectList();
  if (objects == nullptr) return 0;
  int visible = 0;
  for (int i = 0, n = objects->GetCount(); i < n; ++i) {
    ObjectBase* object = objects->Get(i);
    if (object != nullptr && object->IsVisible()) ++visible;
  }
  return visible;
}

bool PageDoc::SetCurrentLayer(int layerId) {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  REQUIRE_LOADED("SetCurrentLayer", false);
  LayerDoc* layer = impl_->FindLayer(layerId);
  if (layer == nullptr) {
    LOGE("SetCurrentLayer - Can't find the layer(%d)", layerId);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The selection belongs to the layer being left. It is cleared even if the same layer is set
  // again, but an unknown id returns above and keeps both layer and selection.
  if (impl_->currentLayer != nullptr) impl_->currentLayer->SelectObject(nullptr);
  impl_->currentLayer = layer;
  impl_->currentLayerId = layerId;
  return true;
}

int PageDoc::GetLayerIndex(int layerId) {
  REQUIRE_CONSTRUCTED(-1);
  impl_->CheckThread(__LINE__);
  REQUIRE_LOADED("GetLayerIndex", -1);
  // A negative result is passed on to the caller along with the error.
  int index = impl_->FindLayerIndex(layerId);
  if (index < 0) {
    LOGE("GetLayerIndex - Can't find the layer(%d)", layerId);
    NATIVE_ERROR(E_INVALID_ARG);
  }
  return index;
}

bool PageDoc::AddTag(const String* tag) {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  if (tag == nullptr) {
    LOGE("AddTag - tag is null.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The page file's reader refuses longer texts: such a tag would save but never
  // load again.
  if (tag->GetLength() > PageDocImpl::kMaxStringUnits) {
    LOGE("AddTag - invalid length(%d)", tag->GetLength());
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Nor could it count more tags: the count would wrap and the page file misread.
  if (impl_->tagList.GetCount() >= PageDocImpl::kMaxTags) {
    LOGE("AddTag - too many tags(%d)", impl_->tagList.GetCount());
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The page keeps its own copy, so the caller may free tag afterwards. Equal tags are not looked
  // for: adding the same text twice gives two entries.
  String* copy = new (std::nothrow) String();
  if (copy == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!copy->Construct(tag)) {
    LOGE("AddTag - newtag->Construct(%p)", static_cast<const void*>(tag));
    delete copy;
    return false;
  }
  // Once added, the copy belongs to the list; if the list refuses it, it has to be deleted here.
  if (!impl_->tagList.Add(copy)) {
    LOGE("AddTag - M->tagList.Add(%p)", static_cast<void*>(copy));
    delete copy;
    return false;
  }
  impl_->changed = true;
  return true;
}

int PageDoc::GetTagCount() const {
  REQUIRE_CONSTRUCTED(0);
  impl_->CheckThread(__LINE__);
  return impl_->tagList.GetCount();
}

bool PageDoc::SetTemplateUri(const String* uri) {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  if (uri == nullptr) {
    // Null removes the template.
    delete impl_->templateUri;
    impl_->templateUri = nullptr;
    return true;
  }
  if (uri->GetLength() > PageDocImpl::kMaxStringUnits) {
    LOGE("SetTemplateUri - invalid length(%d)", uri->GetLength());
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  String* copy = new (std::nothrow) String();
  if (copy == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!copy->Construct(uri)) {
    delete copy;
    return false;
  }
  // The old string goes only after the new copy is complete, so a failure keeps the old value, and
  // uri may even be the page's own string.
  delete impl_->templateUri;
  impl_->templateUri = copy;
  return true;
}

bool PageDoc::SetBackgroundColor(unsigned long color) {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  // Where unsigned long has 64 bits, the upper 32 are dropped before the comparison, so that it
  // compares what would really be stored.
  uint32_t value = static_cast<uint32_t>(color);
  // Setting the present colour succeeds without leaving an empty step in the undo history.
  if (value == impl_->bgColor) return true;
  if (HasHistory(impl_)) {
    uint32_t before = impl_->bgColor;
    CommandData command;
    FillPageCommand(&command, impl_, CMD_PAGE_SET_BACKGROUND_COLOR, ApplyColorCommand);
    // Both pointers lead to locals, so they are good only until this function returns.
    command.before = &before;
    command.after = &value;
    if (!impl_->context->historyManager->AddCommand(&command)) {
      LOGE("SetBackgroundColor - historyManager->AddCommand()");
      // The colour is applied even though recording failed. False then means that the change can't
      // be undone, not that it didn't happen. SetBackgroundImageMode does the same.
      impl_->SetBackgroundColor(value);
      return false;
    }
  }
  return impl_->SetBackgroundColor(value);
}

bool PageDoc::SetBackgroundImageMode(BackgroundImageMode mode) {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  int value = static_cast<int>(mode);
  // Checked before the comparison and the history, so no command ever carries a mode outside 0 to
  // 3.
  if (value < 0 || value > 3) {
    LOGE("SetBackgroundImageMode - invalid mode - %d", value);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (value == impl_->bgImageMode) return true;
  if (HasHistory(impl_)) {
    int before = impl_->bgImageMode;
    CommandData command;
    FillPageCommand(&command, impl_, CMD_PAGE_SET_BACKGROUND_IMAGE_MODE, ApplyModeCommand);
    command.before = &before;
    command.after = &value;
    if (!impl_->context->historyManager->AddCommand(&command)) {
      LOGE("SetBackgroundImageMode - historyManager->AddCommand()");
      impl_->SetBackgroundImageMode(value);
      return false;
    }
  }
  return impl_->SetBackgroundImageMode(value);
}

bool PageDoc::SetBackgroundImage(const String* path) {
  LOGD("SetBackgroundImage - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  // Held to the end of the function, so that the old image can't change between being saved for
  // undo and being replaced.
  MutexLocker lock(impl_->backgroundMutex);
  if (path == nullptr) {
    // There is nothing to remove, so neither a change nor a command is made.
    if (impl_->bgImageUri == nullptr && impl_->backgroundBitmap == nullptr) return true;
  } else if (!CheckImagePath(path, "SetBackgroundImage")) {
    return false;
  }
  // Without history there is no need to keep the old image; rotation -1 leaves it to OnAttach to
  // fill in the context's.
  if (!HasHistory(impl_)) return impl_->SetImage(nullptr, path, impl_->width, -1);

  // Width and rotation are read before SetImage, which is given new ones.
  BackgroundImageCommandValue before = {nullptr, nullptr, impl_->bgImageWidth,
                                        impl_->bgImageRotation};
  String previousPath;
  if (impl_->volatileBackground && impl_->backgroundBitmap != nullptr) {
    // A volatile background is held as a bitmap, so undo needs a clone of its pixels. For any
    // other background the path is enough, and it is copied because SetImage replaces the page's
    // string.
    before.bitmap = BitmapFactory::CreateClone(impl_->backgroundBitmap);
  } else if (impl_->bgImageUri != nullptr && previousPath.Construct(impl_->bgImageUri)) {
    before.path = &previousPath;
  }
  ReservedData* context = impl_->context;
  // Here the change comes first and the command second, the other way round from the colour: an
  // image that could not be set must leave no undo step.
  bool ok = impl_->SetImage(context->mediaFileManager, path, impl_->width, context->rotation);
  if (ok) {
    // The cast only fits the path into the shared struct; ApplyImageCommand reads the value as
    // const.
    BackgroundImageCommandValue after = {const_cast<String*>(path), nullptr, impl_->width,
                                         context->rotation};
    CommandData command;
    FillPageCommand(&command, impl_, CMD_PAGE_SET_BACKGROUND_IMAGE, ApplyImageCommand);
    command.before = &before;
    command.after = &after;
    // If recording fails, the new image stays in place and the caller gets false.
    ok = context->historyManager->AddCommand(&command);
  }
  // The clone is freed on success and failure alike, and only after AddCommand has had the chance
  // to read it.
  if (before.bitmap != nullptr) BitmapFactory::DestroyBitmap(before.bitmap);
  return ok;
}

bool PageDoc::SetThumbnail(const Bitmap* bitmap) {
  LOGD("SetThumbnail - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  PageDocImpl* m = impl_;
  // All three together mean that there is no thumbnail to remove, so the page isn't marked as
  // changed.
  if (bitmap == nullptr && m->thumbnailUri == nullptr && m->thumbnailMediaId == -1) {
    LOGD("SetThumbnail - Thumbnail is already null");
    return true;
  }
  // An equal bitmap would just write the same PNG again under a new name.
  if (bitmap != nullptr && m->thumbnailBitmap != nullptr &&
      Bitmap::IsSame(bitmap, m->thumbnailBitmap)) {
    LOGD("SetThumbnail - Thumbnail is same");
    return true;
  }
  MediaFileManager* media = m->context != nullptr ? m->context->mediaFileManager : nullptr;
  m->changed = true;
  // The old thumbnail goes before the new one is saved. The URI and bitmap pointers are
  // overwritten further down without a delete, so they must have been let go by then. A failure
  // after this point leaves the page without the new thumbnail.
  m->DropThumbnailFile();
  if (m->thumbnailMediaId != -1 && media != nullptr) {
    if (!media->Release(m->thumbnailMediaId)) {
      LOGE("SetThumbnail - mediaFileManager->Release(%d) failed", m->thumbnailMediaId);
      return false;
    }
  }
  m->thumbnailMediaId = -1;
  // For null the work ends here, with the old thumbnail dropped and its media id released.
  if (bitmap == nullptr) return true;

  const char* cacheDir = System::GetSDKCacheDirectoryPath();
  String file;
  String uuid;
  if (cacheDir == nullptr || cacheDir[0] == '\0') {
    // No cache directory recorded yet: there is no place for the file.
    LOGE("SetThumbnail - SaveBitmap - failed");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  // Builds a path such as cacheDir/uuid.png; the new UUID keeps two thumbnails from writing to the
  // same file.
  if (!file.Construct(cacheDir) || !file.Append("/") || !uuid.Construct() ||
      !Uuid::Generate(&uuid) || !file.Append(&uuid) || !file.Append(".png")) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!BitmapFactory::SaveBitmap(bitmap, &file, 100)) {
    LOGE("SetThumbnail - SaveBitmap - failed");
    // A failed save can leave part of a file behind.
    File::Unlink(&file);
    return false;
  }
  String* uri = new (std::nothrow) String();
  if (uri == nullptr || !uri->Construct()) {
    LOGE("SetThumbnail - M->thumbnailUri Construct() failed");
    delete uri;
    File::Unlink(&file);
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // Without a media manager the page keeps the PNG in the cache and must delete it itself. The
  // temporary mark tells ~PageDoc and OnAttach to do that.
  if (media == nullptr) {
    if (!uri->Set(&file)) {
      LOGE("SetThumbnail - M->thumbnailUri Construct(&newImageFile) failed");
      delete uri;
      File::Unlink(&file);
      return false;
    }
    m->thumbnailUri = uri;
    m->thumbnailIsTemporary = true;
  } else {
    // With a manager the file is bound first, the manager's path is then read into uri, and the
    // cache file is deleted last. From there on the page refers to the manager's file.
    int mediaId = media->Bind(&file);
    if (mediaId < 0) {
      LOGE("SetThumbnail - mediaFileManager->Bind() failed");
      delete uri;
      File::Unlink(&file);
      return false;
    }
    if (!media->GetFilePathById(mediaId, uri)) {
      LOGE("SetThumbnail - GetTempFilepathById(%d,thumbanilUri) failed", mediaId);
      // Gives back the binding just made, since its id is not stored and nothing could release it
      // later.
      media->Release(mediaId);
      delete uri;
      File::Unlink(&file);
      return false;
    }
    File::Unlink(&file);
    m->thumbnailUri = uri;
    m->thumbnailMediaId = mediaId;
    m->thumbnailIsTemporary = false;
  }
  // The clone is what the sameness test at the top compares with, so it is kept only for a bitmap
  // that passes this test against itself.
  if (Bitmap::IsSame(bitmap, bitmap)) m->thumbnailBitmap = BitmapFactory::CreateClone(bitmap);
  return true;
}

const String* PageDoc::GetThumbnailPath() const {
  REQUIRE_CONSTRUCTED(nullptr);
  impl_->CheckThread(__LINE__);
  // The string stays the page's; a later SetThumbnail can replace it, so the pointer shouldn't be
  // kept.
  return impl_->thumbnailUri;
}

bool PageDoc::SetLastEditedPageImage(const String* path) {
  REQUIRE_CONSTRUCTED(false);
  // Null and empty both remove the path but differ in the time: null records now as the time,
  // while an empty path sets it to 0.
  if (path == nullptr) {
    LOGD("SetLastEditedPageImage - sourceUri is NULL");
    delete impl_->lastEditedPageImage;
    impl_->lastEditedPageImage = nullptr;
    impl_->lastEditedPageImageTime = GetTimeStamp();
    return true;
  }
  if (path->GetLength() <= 0) {
    delete impl_->lastEditedPageImage;
    impl_->lastEditedPageImage = nullptr;
    impl_->lastEditedPageImageTime = 0;
    return true;
  }
  // Copied before the old string is deleted, so running out of memory keeps the old path and time.
  String* copy = new (std::nothrow) String();
  if (copy == nullptr || !copy->Construct(path)) {
    delete copy;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  delete impl_->lastEditedPageImage;
  impl_->lastEditedPageImage = copy;
  impl_->lastEditedPageImageTime = GetTimeStamp();
  LOGD("SetLastEditedPageImage - lastEditedImageTime [%llu]",
       static_cast<unsigned long long>(impl_->lastEditedPageImageTime));
  return true;
}

bool PageDoc::SetLastEditedPageImageTime(long long time) {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  // Replaces the time alone. SetLastEditedPageImage writes this field too, so a caller who wants a
  // time of its own must set it after the path.
  impl_->lastEditedPageImageTime = time;
  return true;
}

long long PageDoc::GetLastEditedPageImageTime() const {
  REQUIRE_CONSTRUCTED(0);
  impl_->CheckThread(__LINE__);
  return impl_->lastEditedPageImageTime;
}

bool PageDoc::SetExtraDataString(const String* key, const String* value) {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  return impl_->SetExtraDataString(key, value);
}

bool PageDoc::SetExtraDataByteArray(const String* key, const unsigned char* bytes, int count) {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  return impl_->SetExtraDataByteArray(key, bytes, count);
}

// The page's own flag covers things such as tags and the thumbnail; edits inside a layer show up
// in that layer's flag, so both are asked.
bool PageDoc::IsChanged() const {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  if (impl_->changed) return true;
  for (int i = 0, n = impl_->LayerCount(); i < n; ++i) {
    LayerDoc* layer = impl_->LayerAt(i);
    if (layer == nullptr) {
      LOGE("IsChanged - M->layerList.Get(%d)", i);
      NATIVE_ERROR(E_NOT_FOUND);
      return false;
    }
    if (layer->IsChanged()) return true;
  }
  return false;
}

bool PageDoc::IsTextOnly() const {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  // An unloaded page answers from the stored flag rather than load its objects for a question.
  if (!impl_->objectsLoaded) return impl_->textOnly;
  bool anyObjects = false;
  for (int i = 0, n = impl_->LayerCount(); i < n; ++i) {
    LayerDoc* layer = impl_->LayerAt(i);
    // Empty layers have no say: an empty layer beside one with three text boxes gives true. A page
    // with no objects at all gives false.
    if (layer == nullptr || layer->GetObjectCount() <= 0) continue;
    if (!layer->IsTextOnly()) return false;
    anyObjects = true;
  }
  return anyObjects;
}

bool PageDoc::HasRecordedObject() const {
  REQUIRE_CONSTRUCTED(false);
  impl_->CheckThread(__LINE__);
  if (!impl_->objectsLoaded) return impl_->hasRecordedObject;
  for (int i = 0, n = impl_->LayerCount(); i < n; ++i) {
    LayerDoc* layer = impl_->LayerAt(i);
    ObjectList* objects = layer != nullptr ? layer->GetObjectList() : nullptr;
    if (objects == nullptr) continue;
    for (int j = 0, count = objects->GetCount(); j < count; ++j) {
      ObjectBase* object = objects->Get(j);
      // A create time stamp of 0 counts as none, so such an object is passed over whatever
      // IsRecorded says.
      if (object != nullptr && object->GetCreateTimeStamp() != 0 && object->IsRecorded())
        return true;
    }
  }
  return false;
}

RectF PageDoc::GetDrawnRectOfAllObject() {
  REQUIRE_CONSTRUCTED(RectF());
  impl_->CheckThread(__LINE__);
  RectF& cache = impl_->drawnRect;
  // The cached rect is used if all four sides are non-zero and nothing has changed. A rect whose
  // left side is 0 is worked out again on each call for a loaded page.
  if (cache.left != 0.0f && cache.top != 0.0f && cache.right != 0.0f && cache.bottom != 0.0f &&
      (!impl_->objectsLoaded || !IsChanged())) {
    return cache;
  }
  // Unloaded pages have only the rect their header stored.
  if (!impl_->objectsLoaded) return cache;
  // Starts with left and top very large and right and bottom 0, so that the first rect replaces
  // them. The rects 10,20,50,60 and 30,5,90,40 join to 10,5,90,60.
  cache = RectF{268435456.0f, 268435456.0f, 0.0f, 0.0f};
  bool counted = false;
  for (int i = 0, n = impl_->LayerCount(); i < n; ++i) {
    LayerDoc* layer = impl_->LayerAt(i);
    ObjectList* objects = layer != nullptr ? layer->GetObjectList() : nullptr;
    if (objects == nullptr) continue;
    for (int j = 0, count = objects->GetCount(); j < count; ++j) {
      ObjectBase* object = objects->Get(j);
      // Hidden objects don't widen the area.
      if (object == nullptr || !object->IsVisible()) continue;
      RectF r = object->GetDrawnRect();
      // An all-zero rect means that nothing was drawn; counting it would pull left and top to 0.
      if (IsZeroRect(r)) continue;
      if (r.left < cache.left) cache.left = r.left;
      if (r.top < cache.top) cache.top = r.top;
      if (r.right > cache.right) cache.right = r.right;
      if (r.bottom > cache.bottom) cache.bottom = r.bottom;
      counted = true;
    }
  }
  if (!counted) {
    // Without this, an empty page would return the large starting values as its area.
    cache = RectF{0.0f, 0.0f, 0.0f, 0.0f};
  }
  return cache;
}

int PageDoc::GetMinFormatVersion() const {
  REQUIRE_CONSTRUCTED(-1);
  impl_->CheckThread(__LINE__);
  if (!impl_->objectsLoaded) return impl_->minFormatVersion;
  // Starts one above the base and falls back to the base only if the page is attached and exactly
  // as high as the note. OnAttach rounds the height up, so a note height of 1500.5 gives a page
  // height of 1501, which isn't equal and keeps the higher version.
  int version = PageDocImpl::kBaseMinFormatVersion + 1;
  if (impl_->context != nullptr &&
      static_cast<float>(impl_->height) == impl_->context->noteHeight) {
    version = PageDocImpl::kBaseMinFormatVersion;
  }
  for (int i = 0, n = impl_->LayerCount(); i < n; ++i) {
    LayerDoc* layer = impl_->LayerAt(i);
    ObjectList* objects = layer != nullptr ? layer->GetObjectList() : nullptr;
    if (objects == nullptr) continue;
    for (int j = 0, count = objects->GetCount(); j < count; ++j) {
      ObjectBase* object = objects->Get(j);
      if (object == nullptr) continue;
      int needed = object->GetMinFormatVersion();
      // The most demanding object decides for the whole page.
      if (needed > version) version = needed;
    }
  }
  return version;
}

long long PageDoc::GetLastSavedTime() const {
  REQUIRE_CONSTRUCTED(0);
  impl_->CheckThread(__LINE__);
  // Zero means never saved. Then the history's last update is used, and if that is zero too, the
  // last edited time.
  if (impl_->lastSavedTime != 0) return impl_->lastSavedTime;
  LOGD("Not saved yet. Get the last edited time.");
  if (impl_->historyManager != nullptr) {
    int64_t updated = impl_->historyManager->GetLastUpdateTime();
    if (updated != 0) return updated;
  }
  return impl_->lastEditedTime;
}

void PageDoc::OnAttach(long contextAddress) {
  LOGD("OnAttach - %p", static_cast<void*>(this));
  if (impl_ == nullptr) return;
  PageDocImpl* m = impl_;
  // The objects are loaded first, so that the layers attached further down already hold them.
  if (!m->objectsLoaded && !LoadObject()) {
    LOGE("OnAttach - Failed to LoadObject()");
    return;
  }
  // The address is that of a ReservedData, passed as a number. The page copies from it and doesn't
  // own it.
  const ReservedData* source = reinterpret_cast<const ReservedData*>(contextAddress);
  if (source == nullptr) {
    LOGE("OnAttach - reservedData == NULL");
    ReservedData::Delete(m->context);
    m->context = nullptr;
    return;
  }

  // Attached already: let the layers and the media files go first, so that the
  // strokes hand their pen names back to the table that is about to be freed and
  // the page's media ids are not counted twice.
  if (m->context != nullptr) {
    for (int i = 0, n = m->LayerCount(); i < n; ++i) {
      if (LayerDoc* layer = m->LayerAt(i)) layer->OnDetach();
    }
    MediaFileManager* oldMedia = m->context->mediaFileManager;
    if (oldMedia != nullptr) {
      if (m->thumbnailMediaId != -1) oldMedia->Release(m->thumbnailMediaId);
      if (m->bgImageMediaId != -1) oldMedia->Release(m->bgImageMediaId);
    }
    // Both files are bound again below and get new ids from the new context's manager.
    m->thumbnailMediaId = -1;
    m->bgImageMediaId = -1;
  }

  if (m->context == nullptr) {
    // The page needs its own copy, because it puts its own id and listener tables into it below.
    m->context = ReservedData::NewCopy(source);
    if (m->context == nullptr) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return;
    }
  } else {
    m->context->Set(source);
  }
  ReservedData* ctx = m->context;
  // The id copied from the source is replaced by this page's own. If memory runs out, the field
  // stays null and attaching goes on.
  delete ctx->pageId;
  ctx->pageId = nullptr;
  String* pageId = new (std::nothrow) String();
  if (pageId != nullptr && pageId->Construct(m->id)) {
    ctx->pageId = pageId;
  } else {
    delete pageId;
  }

  m->SetHistroyManager();
  if (ctx->objectListener == nullptr)
    ctx->objectListener = new (std::nothrow) ObjectListenerTable();
  if (ctx->indexListener == nullptr) ctx->indexListener = new (std::nothrow) IndexListenerTable();
  // The tables are written anew on each attach, with this page as their first field. A failed
  // allocation leaves the table null and doesn't stop the attach.
  if (ctx->objectListener != nullptr) {
    *ctx->objectListener =
        ObjectListenerTable{this, __OnAddObject, __OnRemoveObject, __OnChangeObject};
  }
  if (ctx->indexListener != nullptr)
    *ctx->indexListener = IndexListenerTable{this, __OnIndexChangedObject};
  // Comes before the layers are attached, because they are handed ctx and should find the string
  // table in it.
  m->SetStringIDManager();

  // Size 0 means none was given at construction. The height is rounded up, so a note height of
  // 1500.2 gives 1501 and nothing is cut off at the bottom.
  if (m->width == 0) m->width = ctx->noteWidth;
  if (m->height == 0) m->height = static_cast<int>(ceilf(ctx->noteHeight));

  for (int i = 0, n = m->LayerCount(); i < n; ++i) {
    LayerDoc* layer = m->LayerAt(i);
    if (layer == nullptr) {
      LOGE("OnAttach - M->layerList.Get(%d)", i);
      return;
    }
    layer->OnAttach(ctx);
  }
  if (m->historyManager != nullptr) m->historyManager->SetInternalDirectory(ctx->internalDirectory);

  MediaFileManager* media = ctx->mediaFileManager;
  // Without a media manager the files can't be bound, so the steps below are skipped; the layers
  // are attached by now.
  if (media == nullptr) {
    LOGE("OnAttach - mediaFileManager == NULL");
    return;
  }
  if (m->thumbnailUri != nullptr) {
    int mediaId = media->Bind(m->thumbnailUri);
    if (mediaId < 0) {
      LOGE("OnAttach - MediaFileManager Bind(thumbnailUri) -> Failed");
      // The temporary PNG would otherwise stay in the cache directory for good.
      m->DropThumbnailFile();
    } else {
      // Has to happen before GetFilePathById below writes the manager's path over thumbnailUri;
      // after that the name of the cache file would be lost.
      if (m->thumbnailIsTemporary) File::Unlink(m->thumbnailUri);
      m->thumbnailIsTemporary = false;
      m->thumbnailMediaId = mediaId;
      if (!media->GetFilePathById(mediaId, m->thumbnailUri)) {
        LOGE("OnAttach - MediaFileManager GetFilepathById() -> Failed");
        // A binding without a usable path is given back, and the page goes on without a thumbnail.
        // The background below is treated the same way.
        media->Release(mediaId);
        m->thumbnailMediaId = -1;
        m->DropThumbnailFile();
      }
    }
  }
  {
    MutexLocker lock(m->backgroundMutex);
    if (m->bgImageUri != nullptr) {
      int mediaId = media->Bind(m->bgImageUri);
      if (mediaId < 0) {
        LOGE("OnAttach - MediaFileManager Bind(bgImageUri) -> Failed");
        m->DropBackgroundImage();
      } else {
        m->bgImageMediaId = mediaId;
        if (!media->GetFilePathById(mediaId, m->bgImageUri)) {
          LOGE("OnAttach - MediaFileManager GetFilepathById() -> Failed");
          media->Release(mediaId);
          m->bgImageMediaId = -1;
          m->DropBackgroundImage();
        }
      }
    }
    // Fills in the values that Construct and SetBackgroundImage leave open: a width of 0 becomes
    // the page's width and a rotation below 0 the context's.
    if (m->bgImageWidth == 0) m->bgImageWidth = m->width;
    if (m->bgImageRotation < 0) m->bgImageRotation = ctx->rotation;
  }
  LOGD("OnAttach - Thread Id = %ld", ctx->ownerThreadId);
  m->CheckThread(__LINE__);
}

void PageDoc::OnDetach() {
  LOGD("OnDetach - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED();
  PageDocImpl* m = impl_;
  m->CheckThread(__LINE__);
  if (!m->objectsLoaded && !LoadObject()) {
    LOGE("OnDetach - Failed to LoadObject()");
    return;
  }
  // The layers go first, while the string table and the media files they may refer to still exist.
  for (int i = 0, n = m->LayerCount(); i < n; ++i) {
    LayerDoc* layer = m->LayerAt(i);
    if (layer == nullptr) {
      LOGE("OnDetach - M->layerList.Get(%d)", i);
      return;
    }
    layer->OnDetach();
  }
  MediaFileManager* media = m->context != nullptr ? m->context->mediaFileManager : nullptr;
  if (media == nullptr) {
    LOGE("OnDetach - mediaFileManager == NULL");
    return;
  }
  // The page and the context hold the same pointer. The context's is cleared too, so that deleting
  // the context below doesn't meet a freed table.
  delete m->stringIdManager;
  m->stringIdManager = nullptr;
  m->context->stringIdManager = nullptr;
  if (m->thumbnailMediaId != -1 && !media->Release(m->thumbnailMediaId)) {
    LOGE("OnDetach - 1.mediaFileManager->Release(%d) - failed", m->thumbnailMediaId);
    return;
  }
  // Set only after Release has succeeded; -1 means that nothing is bound, so the same id isn't
  // released twice.
  m->thumbnailMediaId = -1;
  if (m->bgImageMediaId != -1 && !media->Release(m->bgImageMediaId)) {
    LOGE("OnDetach - 2.mediaFileManager->Release(%d) - failed", m->bgImageMediaId);
    return;
  }
  m->bgImageMediaId = -1;
  // Comes last, because the media manager used above was reached through the context.
  ReservedData::Delete(m->context);
  m->context = nullptr;
}

void PageDoc::OnClose() {
  LOGD("OnClose - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED();
  impl_->closing = true;
}

ReservedData* PageDoc::GetAttachedHandle() const {
  REQUIRE_CONSTRUCTED(nullptr);
  // Null while the page is not attached, so this also tells whether it is. The context stays the
  // page's.
  return impl_->context;
}

int PageDoc::GetRuntimeHandle() const {
  REQUIRE_CONSTRUCTED(-1);
  return impl_->runtimeHandle;
}

void PageDoc::ChangeInternalDirectory(const String* directory, const String* cacheName) {
  LOGD("ChangeInternalDirectory - %p", static_cast<void*>(this));
  REQUIRE_CONSTRUCTED();
  PageDocImpl* m = impl_;
  m->CheckThread(__LINE__);
  if (m->context == nullptr) return;
  // The context changes first, since the paths asked for below and the history's directory are
  // read from it.
  m->context->ChangeInternalDirectory(directory, cacheName);
  MediaFileManager* media = m->context->mediaFileManager;
  if (media != nullptr) {
    // The media ids stay valid but the paths behind them may have moved, so each path is read
    // again by its id. If that fails, the page drops the image.
    if (m->thumbnailMediaId != -1 && m->thumbnailUri != nullptr &&
        !media->GetFilePathById(m->thumbnailMediaId, m->thumbnailUri)) {
      m->thumbnailMediaId = -1;
      m->DropThumbnailFile();
    }
    MutexLocker lock(m->backgroundMutex);
    if (m->bgImageMediaId != -1 && m->bgImageUri != nullptr &&
        !media->GetFilePathById(m->bgImageMediaId, m->bgImageUri)) {
      m->bgImageMediaId = -1;
      m->DropBackgroundImage();
    }
  }
  if (m->historyManager != nullptr)
    m->historyManager->SetInternalDirectory(m->context->internalDirectory);
  for (int i = 0, n = m->LayerCount(); i < n; ++i) {
    LayerDoc* layer = m->LayerAt(i);
    if (layer == nullptr) {
      LOGE("ChangeInternalDirectory - M->layerList.Get(%d)", i);
      return;
    }
    layer->ChangeInternalDirectory(directory, cacheName);
  }
}

void PageDoc::SetHistoryEventListener(HistoryEventListener* listener) {
  REQUIRE_CONSTRUCTED();
  impl_->CheckThread(__LINE__);
  impl_->historyEventListener = listener;
  PageHistoryForwarder* forwarder = nullptr;
  // The listener itself stays the caller's; the page owns just the forwarder. A null listener
  // leaves forwarder null, which takes the old one out of the history manager.
  if (listener != nullptr) forwarder = new (std::nothrow) PageHistoryForwarder(listener, this);
  if (impl_->historyManager != nullptr)
    impl_->historyManager->SetCommitmentEventListener(forwarder);
  // Deleted only after the history manager has been given the new one, so the manager never points
  // at a freed forwarder.
  delete impl_->historyForwarder;
  impl_->historyForwarder = forwarder;
}

PageDoc::ObjectEventListener* PageDoc::GetObjectEventListener() const { return nullptr; }

PageDoc::ObjectIndexMovedEventListener* PageDoc::GetObjectIndexMovedEventListener() const {
  return nullptr;
}

bool PageDoc::Save() { return Save(true); }

}  // namespace Zent
