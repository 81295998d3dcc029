#include "content/PageDoc.h"

#include <android/log.h>

#include "base/Error.h"

#define LOG_TAG "Model_PageDoc"
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

// The page's operations are being brought up; until then each one refuses with
// E_INVALID_STATE so that callers can be built and linked against the interface.
#define NOT_READY(result)          \
  do {                             \
    NATIVE_ERROR(E_INVALID_STATE); \
    return result;                 \
  } while (0)

namespace Zent {

PageDoc::PageDoc() : impl_(nullptr) {}
PageDoc::~PageDoc() {}

bool PageDoc::Construct() { return Construct(0, 0); }
bool PageDoc::Construct(int, int) { NOT_READY(false); }
bool PageDoc::Construct(int, const String*, BackgroundImageMode) { NOT_READY(false); }
int PageDoc::GetWidth() const { NOT_READY(-1); }
int PageDoc::GetHeight() const { NOT_READY(-1); }
const String* PageDoc::GetId() const { NOT_READY(nullptr); }
ObjectBase* PageDoc::CreateObject(ObjectBase::Type, bool) { NOT_READY(nullptr); }
bool PageDoc::AppendObject(ObjectBase*) { NOT_READY(false); }
bool PageDoc::InsertObject(ObjectBase*, int) { NOT_READY(false); }
bool PageDoc::RemoveObject(ObjectBase*) { NOT_READY(false); }
bool PageDoc::RemoveAllObject() { NOT_READY(false); }
ObjectBase* PageDoc::GetObject(int) { NOT_READY(nullptr); }
ObjectList* PageDoc::GetObjectList() { NOT_READY(nullptr); }
int PageDoc::GetObjectCount(bool) { NOT_READY(0); }
bool PageDoc::SetCurrentLayer(int) { NOT_READY(false); }
int PageDoc::GetLayerIndex(int) { NOT_READY(-1); }
bool PageDoc::AddTag(const String*) { NOT_READY(false); }
int PageDoc::GetTagCount() const { NOT_READY(0); }
bool PageDoc::SetTemplateUri(const String*) { NOT_READY(false); }
bool PageDoc::SetBackgroundColor(unsigned long) { NOT_READY(false); }
bool PageDoc::SetBackgroundImageMode(BackgroundImageMode) { NOT_READY(false); }
bool PageDoc::SetBackgroundImage(const String*) { NOT_READY(false); }
bool PageDoc::SetThumbnail(const Bitmap*) { NOT_READY(false); }
const String* PageDoc::GetThumbnailPath() const { NOT_READY(nullptr); }
bool PageDoc::SetLastEditedPageImage(const String*) { NOT_READY(false); }
bool PageDoc::SetLastEditedPageImageTime(long long) { NOT_READY(false); }
long long PageDoc::GetLastEditedPageImageTime() const { NOT_READY(0); }
bool PageDoc::SetExtraDataString(const String*, const String*) { NOT_READY(false); }
bool PageDoc::SetExtraDataByteArray(const String*, const unsigned char*, int) { NOT_READY(false); }
bool PageDoc::IsChanged() const { NOT_READY(false); }
bool PageDoc::IsTextOnly() const { NOT_READY(false); }
bool PageDoc::HasRecordedObject() const { NOT_READY(false); }
RectF PageDoc::GetDrawnRectOfAllObject() { NOT_READY(RectF()); }
int PageDoc::GetMinFormatVersion() const { NOT_READY(-1); }
long long PageDoc::GetLastSavedTime() const { NOT_READY(0); }
void PageDoc::OnAttach(long) { NOT_READY(); }
void PageDoc::OnDetach() { NOT_READY(); }
void PageDoc::OnClose() { NOT_READY(); }
ReservedData* PageDoc::GetAttachedHandle() const { NOT_READY(nullptr); }
int PageDoc::GetRuntimeHandle() const { NOT_READY(-1); }
void PageDoc::ChangeInternalDirectory(const String*, const String*) { NOT_READY(); }
void PageDoc::SetHistoryEventListener(HistoryEventListener*) { NOT_READY(); }
PageDoc::ObjectEventListener* PageDoc::GetObjectEventListener() const { return nullptr; }
PageDoc::ObjectIndexMovedEventListener* PageDoc::GetObjectIndexMovedEventListener() const {
  return nullptr;
}
bool PageDoc::Save(bool) { NOT_READY(false); }
bool PageDoc::Save() { return Save(true); }
bool PageDoc::LoadHeader(const String*, int, unsigned int, bool, bool) { NOT_READY(false); }
bool PageDoc::LoadObject() { NOT_READY(false); }

}  // namespace Zent
