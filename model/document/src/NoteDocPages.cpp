// Pages of a note: appending, inserting, moving, removing, loading from the cache
// folder, the attach context the note gives each page, the page save step and the
// recovery of page files.
#include <android/log.h>
#include <errno.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "NoteDocImpl.h"
#include "base/Error.h"
#include "base/Mutex.h"
#include "base/String.h"
#include "content/CacheMutex.h"
#include "content/LogSafeText.h"
#include "content/MediaFileManager.h"
#include "content/PageDoc.h"
#include "content/PageInstanceManager.h"
#include "content/ReservedData.h"
#include "document/NoteZip.h"

// The tag is a macro argument because the functions here log under two tags, kNoteDocTag and
// kNoteDocImplTag.
#define LOGD(tag, ...) __android_log_print(ANDROID_LOG_DEBUG, tag, __VA_ARGS__)
#define LOGW(tag, ...) __android_log_print(ANDROID_LOG_WARN, tag, __VA_ARGS__)
#define LOGE(tag, ...) __android_log_print(ANDROID_LOG_ERROR, tag, __VA_ARGS__)

namespace Zent {

void CreateNoteMutexes() { CreateCacheMutexes(); }
// This and NotePageMutex hand out the very mutexes that NoteDoc::AppendPage and TakeOut lock, so
// code that locks through them excludes those paths.
Mutex* NoteCacheMutex() { return g_AccessCacheMutex; }
Mutex* NotePageMutex() { return g_pageMutex; }

// Null in gives null out. PageMemberName, PageFilePath and the id list writers depend on that
// instead of testing the page themselves.
const String* NoteDocImpl::PageId(PageDoc* page) { return page ? page->GetId() : nullptr; }

// Gives the name relative to the note's folder, as the archive wants it: id "ab12" gives
// "ab12.page". PageFilePath puts the internal directory in front for file access. Callers
// construct out first.
bool NoteDocImpl::PageMemberName(PageDoc* page, String* out) const {
  const String* id = PageId(page);
  return id && out->Set(id) && out->Append(".page");
}

// Must stay in step with the path LoadPages builds from a stored id; otherwise saved pages are not
// found at the next load.
bool NoteDocImpl::PageFilePath(PageDoc* page, String* out) const {
  const String* id = PageId(page);
  return id && GetInternalDirectory(out) && out->Append("/") && out->Append(id) && out->Append(".page");
}

// Fills the settings a page receives from its note at attach time. False means an allocation or
// the directory lookup failed, and the context must then not be passed to a page.
bool NoteDocImpl::BuildContext(ReservedData* context) {
  context->mediaFileManager = mediaFiles;
  context->internalDirectory = NewStringFromUtf8("");
  if (!context->internalDirectory || !GetInternalDirectory(context->internalDirectory)) return false;
  if (cacheName) {
    context->cacheName = NewStringCopy(cacheName);
    if (!context->cacheName) return false;
  }
  // The owner pointer goes along with the pageSaved callback below, which ties a page's save back
  // to this note.
  context->callbackOwner = this;
  context->noteWidth = EffectiveWidth();
  context->noteHeight = height;
  context->orientation = orientation;
  context->rotation = rotation;
  context->pageSaved = &NoteDocImpl::__PageSaveCallback;
  context->ownerThreadId = static_cast<long>(ownerThread);
  context->readOnly = readOnly;
  context->objectListener = new (std::nothrow) ObjectListenerTable();
  context->indexListener = new (std::nothrow) IndexListenerTable();
  return context->objectListener && context->indexListener;
}

namespace {

// OnAttach takes the context as a long, so the pointer is cast here. Binding comes last, once the
// page has its context.
void Attach(PageDoc* page, void* context) {
  page->OnAttach(reinterpret_cast<long>(context));
  PageInstanceManager::Bind(page);
}

}  // namespace

bool NoteDocImpl::AppendPage(PageDoc* page, void* context) {
  // The list comes first: if it cannot take the page, the page was neither attached nor bound and
  // the caller can simply delete it. InsertPage and AttachTemplatePage keep the same order.
  if (!pages.Add(page)) return false;
  Attach(page, context);
  return true;
}

bool NoteDocImpl::InsertPage(PageDoc* page, int index, void* context) {
  if (!pages.Insert(page, index)) return false;
  Attach(page, context);
  return true;
}

bool NoteDocImpl::AttachTemplatePage(PageDoc* page, void* context) {
  if (!templatePages.Add(page)) return false;
  Attach(page, context);
  return true;
}

namespace {

bool TakeOut(List* list, int index) {
  // The page is fetched before the removal, since afterwards the index names its successor or
  // nothing.
  PageDoc* page = static_cast<PageDoc*>(list->Get(index));
  const bool removed = list->Remove(index);
  // Detach and release happen only when the page really left the list, and under one hold of the
  // page mutex so that other holders don't see a page between the two.
  if (page && removed) {
    MutexLocker lock(g_pageMutex);
    page->OnDetach();
    PageInstanceManager::Release(page);
  }
  return removed;
}

}  // namespace

bool NoteDocImpl::RemovePage(int index) {
  // The raw pointer leaves the set while the index still finds the page. A stale entry could later
  // match a different page allocated at the same address and mark it as unsaved.
  unsavedPages.erase(static_cast<PageDoc*>(pages.Get(index)));
  return TakeOut(&pages, index);
}

bool NoteDocImpl::DetachTemplatePage(int index) {
  unsavedPages.erase(static_cast<PageDoc*>(templatePages.Get(index)));
  return TakeOut(&templatePages, index);
}

// Inserts a second entry for the page at its target and then removes the old one, so a failed
// insert leaves the order untouched. Step counts positions, negative towards the front.
bool NoteDocImpl::MovePageIndex(PageDoc* page, int step) {
  const int at = pages.GetIndex(page);
  if (at < 0) return false;
  if (step == 0) return true;
  if (step < 0) {
    // The new entry in front pushes the old one up by one, hence the removal at at + 1. Moving C
    // in A B C D by -1 gives A C B C D, then A C B D.
    if (!pages.Insert(page, at + step)) return false;
    return pages.Remove(at + 1);
  }
  // The target is one further because the old entry still occupies a place before it. Moving B in
  // A B C D by 2 inserts at 4, giving A B C D B; removing index 1 leaves A C D B.
  if (!pages.Insert(page, at + step + 1)) return false;
  return pages.Remove(at);
}

// Closes the pages of both lists and empties the lists last. OnClose runs outside the page mutex;
// the lock covers only the removal from PageInstanceManager, page by page.
void NoteDocImpl::ReleasePages() {
  List* lists[2] = {&pages, &templatePages};
  for (List* list : lists) {
    for (int i = 0; i < list->GetCount(); ++i) {
      PageDoc* page = static_cast<PageDoc*>(list->Get(i));
      if (!page) continue;
      page->OnClose();
      MutexLocker lock(g_pageMutex);
      PageInstanceManager::Remove(page);
    }
    list->RemoveAll();
  }
}

namespace {

// Loads the pages of ids into target; withLastEdited applies the note's last edited
// page image to the page at that position.
bool LoadPages(NoteDocImpl* m, List* ids, List* target, bool renewIds, bool isTemplate) {
  const char* name = isTemplate ? "LoadTemplatePage" : "LoadPage";
  // A note without stored ids counts as loaded. That differs from a page list whose ids all fail,
  // which is an error further down.
  if (ids->GetCount() == 0) {
    LOGD(kNoteDocImplTag, isTemplate ? "LoadTemplatePage - This note has no template page"
                                     : "LoadPage - This note has no page");
    return true;
  }
  // Ids that fail are collected and removed after the loop, because removing them at once would
  // shift the positions that n walks through.
  std::vector<String*> failed;
  for (int n = 0; n < ids->GetCount(); ++n) {
    String* id = static_cast<String*>(ids->Get(n));
    String path;
    if (!path.Construct() || !m->GetInternalDirectory(&path) || !path.Append("/") || !path.Append(id) ||
        !path.Append(".page")) {
      ZENT_NATIVE_ERROR(kNoteDocImplTag, E_OUT_OF_MEMORY);
      return false;
    }
    PageDoc* page = new (std::nothrow) PageDoc();
    if (!page) {
      ZENT_NATIVE_ERROR(kNoteDocImplTag, E_OUT_OF_MEMORY);
      return false;
    }
    if (!page->Construct()) {
      delete page;
      return false;
    }
    // Each page gets a context of its own, which lives for this one turn of the loop.
    ReservedData context;
    if (!m->BuildContext(&context)) {
      delete page;
      ZENT_NATIVE_ERROR(kNoteDocImplTag, E_OUT_OF_MEMORY);
      return false;
    }
    page->OnAttach(reinterpret_cast<long>(&context));
    // Attaching precedes LoadHeader, but binding waits until the page is in the list, so a page
    // failing here is deleted without an unbind. The loop goes on: one bad page doesn't lose the
    // note.
    if (!page->LoadHeader(&path, m->constructionWidth, m->formatVersion, renewIds, m->backupLoad) ||
        !target->Add(page)) {
      delete page;
      failed.push_back(id);
      continue;
    }
    PageInstanceManager::Bind(page);
    // The test uses n, the position among the stored ids, not the position in target. With ids A B
    // C, B failing and last edited index 2, C still gets the image although it is now second.
    if (!isTemplate && n == m->lastEditedPageIndex) {
      if (m->lastEditedPageImageId == -1) {
        LOGD(kNoteDocImplTag, "LoadPage - lastEditedPageImage is not set");
      } else {
        String image;
        if (image.Construct() && m->mediaFiles->GetFilePathById(m->lastEditedPageImageId, &image)) {
          page->SetLastEditedPageImage(&image);
        }
      }
      page->SetLastEditedPageImageTime(m->lastEditedPageTime);
    }
  }
  // Drops the failed ids so that ids and target match again, as A C and A C in that case. The
  // strings belong to the list's user, so each is deleted after its removal.
  for (String* id : failed) {
    if (!ids->Remove(static_cast<void*>(id))) {
      LOGE(kNoteDocImplTag, "%s - Fail to remove a unloaded page in the PageIdList.", name);
      return false;
    }
    delete id;
  }
  // Losing every page fails the load, while losing every template page is tolerated.
  if (!isTemplate && ids->GetCount() == 0) {
    LOGE(kNoteDocImplTag, "LoadPage - Fail to load all pages.");
    return false;
  }
  return true;
}

}  // namespace

bool NoteDocImpl::LoadPage(bool renewIds) { return LoadPages(this, &pageIds, &pages, renewIds, false); }

bool NoteDocImpl::LoadTemplatePage(bool renewIds) {
  return LoadPages(this, &templatePageIds, &templatePages, renewIds, true);
}

// Finds the page with the newest edited time. Times 5, 9, 9 give index 1, because only a strictly
// later time replaces the best. A note without pages gives 0.
int NoteDocImpl::GetLastEditedPageIndex() const {
  LOGD(kNoteDocTag, "GetLastEditedPageIndex");
  PageDoc* first = static_cast<PageDoc*>(pages.Get(0));
  if (!first) return 0;
  long long best = first->GetLastEditedPageImageTime();
  int bestIndex = 0;
  LOGD(kNoteDocTag, "GetLastEditedPageIndex- 1st edited time [%llu]", static_cast<unsigned long long>(best));
  for (int i = 0; i < pages.GetCount(); ++i) {
    PageDoc* page = static_cast<PageDoc*>(pages.Get(i));
    const long long time = page->GetLastEditedPageImageTime();
    LOGD(kNoteDocTag, "GetLastEditedPageIndex- [%d]th edited time [%llu]", i, static_cast<unsigned long long>(time));
    if (time > best) {
      best = time;
      bestIndex = i;
    }
  }
  LOGD(kNoteDocTag, "GetLastEditedPageIndex- index [%d]", bestIndex);
  return bestIndex;
}

// Takes over the time of the current last edited page and resets its image id to -1, which
// LoadPages reads as "not set". An index outside the list changes nothing.
void NoteDocImpl::NoteLastEditedPage() {
  PageDoc* page = lastEditedPageIndex >= 0 && lastEditedPageIndex < pages.GetCount()
                      ? static_cast<PageDoc*>(pages.Get(lastEditedPageIndex))
                      : nullptr;
  if (!page) return;
  lastEditedPageImageId = -1;
  lastEditedPageTime = page->GetLastEditedPageImageTime();
}

void NoteDocImpl::ComputePageFlags(bool* tags, bool* text) {
  *tags = false;
  *text = pages.GetCount() > 0;
  // One page with tags sets tags, whereas text stays true only if no page has other content. An
  // empty note starts with text false and so is not text only.
  for (int i = 0; i < pages.GetCount(); ++i) {
    PageDoc* page = static_cast<PageDoc*>(pages.Get(i));
    if (page->GetTagCount() > 0) *tags = true;
    if (!page->IsTextOnly()) *text = false;
  }
}

// Save step --------------------------------------------------------------------

namespace {

// Writes the changed pages of one list and adds every page to the archive. When a page fails, it
// puts back the files already written and returns the error of that failure.
bool SavePageList(NoteDocImpl* m, List* list, NoteZip* zip, const String* newDir, bool isTemplate) {
  if (isTemplate) {
    LOGD(kNoteDocImplTag, "=== Start to Template Pages ===");
    LOGD(kNoteDocImplTag, ">> TemplatePageList Count = %d", list->GetCount());
  } else {
    LOGD(kNoteDocImplTag, "=== Start to Save PageDoc ===");
    LOGD(kNoteDocImplTag, ">> PageList Count = %d", list->GetCount());
  }
  for (int i = 0; i < list->GetCount(); ++i) {
    PageDoc* page = static_cast<PageDoc*>(list->Get(i));
    // Has to come before Save, so that the page is written under the new folder.
    if (newDir) page->ChangeInternalDirectory(newDir, m->cacheName);
    // A page also counts as changed when an earlier write of it failed or was undone, since its
    // own flag may no longer say so.
    const bool changed = page->IsChanged() || m->unsavedPages.count(page) != 0;
    LOGD(kNoteDocImplTag, ">> PageDoc(%d) isChanged = %d", page->GetRuntimeHandle(), changed ? 1 : 0);
    if (!isTemplate) {
      // Raises the note's minimum version to the highest one its pages need. SaveNoteImpl writes
      // that value into the header, so pages must be saved before it. Template pages are left out.
      const int version = page->GetMinFormatVersion();
      if (version > 0 && static_cast<unsigned int>(version) > m->minFormatVersion) {
        m->minFormatVersion = static_cast<unsigned int>(version);
      }
    }
    bool ok = true;
    if (changed) {
      ok = page->Save();
      if (ok) {
        // The page kept its old file as ".bak": this save may move it back.
        String file;
        if (file.Construct() && m->PageFilePath(page, &file)) m->saveBackups.insert(Utf8Of(&file));
        m->savedPages.insert(page);
        m->unsavedPages.erase(page);
      }
    }
    String member;
    // Unchanged pages skip Save but are still added, because the archive needs all of them.
    if (ok) ok = member.Construct() && m->PageMemberName(page, &member) && zip->Add(&member, true);
    if (!ok) {
      // Recovery does file work that can set its own error, so the first one is kept and restored
      // before returning.
      const unsigned long code = Error::GetError();
      LOGD(kNoteDocImplTag, isTemplate ? "=== Start to recover template page backup file ==="
                                       : "=== Start to recover page backup file ===");
      // Starts at the failing page and goes down to the first. If this is the page list, the
      // template pages are recovered as well, from their last one.
      m->RecoverPageFiles(list, i);
      if (!isTemplate) {
        if (m->templatePages.GetCount() > 0) {
          m->RecoverPageFiles(&m->templatePages, -1);
        } else {
          LOGD(kNoteDocImplTag, "RecoverPage - This note has no template page");
        }
      }
      Error::SetError(code);
      return false;
    }
  }
  LOGD(kNoteDocImplTag, isTemplate ? "=== End to Save Template pages ===" : "=== End to Save PageDoc ===");
  return true;
}

}  // namespace

bool NoteDocImpl::SavePage(NoteZip* zip, const String* newDir) {
  return SavePageList(this, &pages, zip, newDir, false);
}

bool NoteDocImpl::SaveTemplatePageImpl(NoteZip* zip, const String* newDir) {
  return SavePageList(this, &templatePages, zip, newDir, true);
}

// Walks from fromIndex down to 0; a negative value means from the end, so -1 with five pages
// covers 4 to 0. With an empty list the loop doesn't run. Outside a save every page is handled,
// not just those in savedPages.
void NoteDocImpl::RecoverPageFiles(List* list, int fromIndex) {
  const int from = fromIndex < 0 ? list->GetCount() - 1 : fromIndex;
  for (int i = from; i >= 0; --i) {
    PageDoc* page = static_cast<PageDoc*>(list->Get(i));
    if (!page) continue;
    // During a save only the pages this save wrote have a ".bak" of its making.
    if (saving && savedPages.count(page) == 0) continue;
    String file;
    if (file.Construct() && PageFilePath(page, &file)) __RecoverBackupFile(&file);
    // The page's own changed flag went with the write that is now undone: the
    // next save must write it again or its changes never reach the note file.
    if (saving) unsavedPages.insert(page);
  }
}

// Recovery of a kept cache folder --------------------------------------------------

bool NoteDocImpl::RecoverCache() {
  // Remembers whether a page file was dropped, because the page list and media records then no
  // longer fit the folder.
  bool dropped = false;
  // A file that doesn't exist counts as success. Only a failing unlink stops the recovery, and
  // earlier deletions stay done.
  auto unlinkIfThere = [](const String* path) {
    const std::string file = Utf8Of(path);
    if (!PathExists(file)) return true;
    if (unlink(file.c_str()) != 0) {
      ZENT_NATIVE_ERROR(kNoteDocImplTag, E_IO);
      return false;
    }
    LOGD(kNoteDocImplTag, "RecoverCache - [%s] is deleted.", _UTF8_FILE(path));
    return true;
  };
  for (int i = 0; i < pages.GetCount(); ++i) {
    PageDoc* page = static_cast<PageDoc*>(pages.Get(i));
    // A page saved after the note's own last save isn't covered by that note record. With
    // modifiedTime 1000, a page saved at 1200 loses its files and one saved at 1000 keeps them.
    if (page->GetLastSavedTime() <= modifiedTime) continue;
    String file;
    if (!file.Construct() || !PageFilePath(page, &file) || !unlinkIfThere(&file)) return false;
    const String* thumbnail = page->GetThumbnailPath();
    if (thumbnail && !unlinkIfThere(thumbnail)) return false;
    dropped = true;
  }
  // Also runs when just the note itself is marked changed. The same String serves both paths, as
  // MakeCachePath fills it anew.
  if (dropped || changed) {
    String file;
    if (!file.Construct() || !MakeCachePath(kPageIdInfoFile, &file) || !unlinkIfThere(&file)) return false;
    if (!MakeCachePath("media/mediaInfo.dat", &file) || !unlinkIfThere(&file)) return false;
  }
  return true;
}

// Public page operations --------------------------------------------------------------

PageDoc* NoteDoc::AppendPage() { return AppendPage(-1, nullptr, PageDoc::BACKGROUND_IMAGE_MODE_CENTER); }

PageDoc* NoteDoc::AppendPage(int backgroundColor, const String* backgroundImagePath,
                             PageDoc::BackgroundImageMode backgroundImageMode) {
  LOGD(kNoteDocTag, ">>> AppendPage Start : %p", static_cast<void*>(this));
  if (!impl_) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_STATE);
    return nullptr;
  }
  impl_->CheckThread(14);
  PageDoc* page = new (std::nothrow) PageDoc();
  if (!page) {
    LOGE(kNoteDocTag, "AppendPage - (page == NULL)");
    ZENT_NATIVE_ERROR(kNoteDocTag, E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!page->Construct(backgroundColor, backgroundImagePath, backgroundImageMode)) {
    LOGE(kNoteDocTag, "AppendPage - page->Construct() failed");
    // Deleting the page could set another error, so the code from Construct is saved across it.
    const unsigned long code = Error::GetError();
    delete page;
    Error::SetError(code);
    return nullptr;
  }
  // Taken once the page is constructed and held to the end, so that attaching the page and writing
  // its file form one step for others using the cache mutex.
  MutexLocker lock(g_AccessCacheMutex);
  {
    // The inner block ends the context's life as soon as the page is attached, before the page
    // file is written.
    ReservedData context;
    if (!impl_->BuildContext(&context)) {
      delete page;
      ZENT_NATIVE_ERROR(kNoteDocTag, E_OUT_OF_MEMORY);
      return nullptr;
    }
    if (!impl_->AppendPage(page, &context)) {
      delete page;
      return nullptr;
    }
  }
  if (!page->Save()) {
    // The page is kept; the next save writes its file.
    LOGW(kNoteDocTag, "AppendPage - the page file is not written yet; the next save writes it.");
    impl_->unsavedPages.insert(page);
  }
  // Set even when the page file couldn't be written, because the page list itself has changed.
  impl_->changed = true;
  LOGD(kNoteDocTag, "<<< AppendPage End : %p", static_cast<void*>(this));
  return page;
}

PageDoc* NoteDoc::GetPage(int index) const {
  LOGD(kNoteDocTag, "GetPage - index[%d]", index);
  if (!impl_) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_STATE);
    return nullptr;
  }
  if (index >= impl_->pages.GetCount()) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_OUT_OF_RANGE);
    return nullptr;
  }
  PageDoc* page = static_cast<PageDoc*>(impl_->pages.Get(index));
  // Catches any index for which the list has no page, beyond the upper bound tested above. The
  // page stays in the list, so the caller must not delete it.
  if (!page) ZENT_NATIVE_ERROR(kNoteDocTag, E_OUT_OF_RANGE);
  return page;
}

int NoteDoc::GetPageCount() const {
  if (!impl_) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_STATE);
    // Zero is also the count of an empty note; only the error tells the two apart.
    return 0;
  }
  LOGD(kNoteDocTag, "GetPageCount [%d]", impl_->pages.GetCount());
  return impl_->pages.GetCount();
}

int NoteDoc::GetLastEditedPageIndex() const {
  if (!impl_) {
    ZENT_NATIVE_ERROR(kNoteDocTag, E_INVALID_STATE);
    // Here -1 means there is no document, while an empty note gives 0.
    return -1;
  }
  return impl_->GetLastEditedPageIndex();
}

}  // namespace Zent
