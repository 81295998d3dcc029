// Pages of a note. Until pages can be built, a note has none: every page operation
// refuses with 8.
#include <android/log.h>

#include "NoteDocImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/ReservedData.h"

#define LOG_TAG kNoteDocImplTag

namespace Zent {

void NoteDocImpl::ReleasePages() {}
bool NoteDocImpl::BuildContext(ReservedData*) { return false; }
bool NoteDocImpl::AppendPage(PageDoc*, void*) { return false; }
bool NoteDocImpl::InsertPage(PageDoc*, int, void*) { return false; }
bool NoteDocImpl::AttachTemplatePage(PageDoc*, void*) { return false; }
bool NoteDocImpl::RemovePage(int) { return false; }
bool NoteDocImpl::DetachTemplatePage(int) { return false; }
bool NoteDocImpl::MovePageIndex(PageDoc*, int) { return false; }
bool NoteDocImpl::LoadPage(bool) { return pageIds.GetCount() == 0; }
bool NoteDocImpl::LoadTemplatePage(bool) { return true; }
int NoteDocImpl::GetLastEditedPageIndex() const { return 0; }
const String* NoteDocImpl::PageId(PageDoc*) { return nullptr; }
bool NoteDocImpl::PageFilePath(PageDoc*, String*) const { return false; }
bool NoteDocImpl::PageMemberName(PageDoc*, String*) const { return false; }

PageDoc* NoteDoc::AppendPage(int, const String*, int) {
  ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
  return nullptr;
}
PageDoc* NoteDoc::AppendPage() { return AppendPage(-1, nullptr, 0); }
PageDoc* NoteDoc::GetPage(int) const {
  ZENT_NATIVE_ERROR(LOG_TAG, impl_ ? E_OUT_OF_RANGE : E_INVALID_STATE);
  return nullptr;
}
int NoteDoc::GetPageCount() const {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return 0;
  }
  return 0;
}
int NoteDoc::GetLastEditedPageIndex() const {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return -1;
  }
  return 0;
}

// Save steps over pages.
bool NoteDocImpl::SavePage(NoteZip*, const String*) { return true; }
bool NoteDocImpl::SaveTemplatePageImpl(NoteZip*, const String*) { return true; }
void NoteDocImpl::RecoverPageFiles(List*, int) {}
bool NoteDocImpl::RecoverCache() { return true; }

}  // namespace Zent
namespace Zent {
void NoteDocImpl::ComputePageFlags(bool* tags, bool* text) {
  *tags = false;
  *text = false;
}
}  // namespace Zent
namespace Zent {
void NoteDocImpl::NoteLastEditedPage() {}
}  // namespace Zent
