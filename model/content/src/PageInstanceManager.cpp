/*
 * Passes page-instance calls on to one InstanceRegistry of PageDoc that the whole process shares,
 * so handles and bindings made by one caller are seen by the others. Release and Remove turn a
 * refusal by the registry into false with E_NOT_FOUND recorded, and Register records
 * E_OUT_OF_MEMORY when it gets no handle. The remaining calls go straight through.
 */
#include "content/PageInstanceManager.h"

#include <android/log.h>

#include "InstanceRegistry.h"
#include "base/Error.h"

#define LOG_TAG "Model_PageInstanceManager"

namespace Zent {
namespace {

// The function-local static is built on the first call, and C++11 runs that construction once even
// when several threads arrive together.
InstanceRegistry<PageDoc>& Registry() {
  // Never destroyed: pages may still be released while the process exits.
  static InstanceRegistry<PageDoc>* registry = new InstanceRegistry<PageDoc>();
  return *registry;
}

}  // namespace

void PageInstanceManager::SetCallback(Callback callback) { Registry().SetCallback(callback); }

void PageInstanceManager::SetPageFinalizeCallback(Callback callback) {
  Registry().SetFinalizeCallback(callback);
}

void PageInstanceManager::Bind(PageDoc* page) { Registry().Bind(page); }

bool PageInstanceManager::Release(PageDoc* page) {
  if (Registry().Release(page, true)) return true;
  Error::SetError(E_NOT_FOUND);
  return false;
}

bool PageInstanceManager::Release(int handle) {
  if (Registry().ReleaseHandle(handle)) return true;
  Error::SetError(E_NOT_FOUND);
  return false;
}

bool PageInstanceManager::Remove(PageDoc* page) {
  if (Registry().Remove(page)) return true;
  ZENT_NATIVE_ERROR(LOG_TAG, E_NOT_FOUND);
  return false;
}

bool PageInstanceManager::IsExist(PageDoc* page) { return Registry().IsExist(page); }

void PageInstanceManager::Lock() { Registry().Lock(); }

void PageInstanceManager::Unlock() { Registry().Unlock(); }

void PageInstanceManager::Clear() { Registry().Clear(); }

int PageInstanceManager::Register(PageDoc* page) {
  int handle = Registry().Register(page);
  // The negative handle is still returned, so callers have to test its sign.
  if (handle < 0) ZENT_NATIVE_ERROR(LOG_TAG, E_OUT_OF_MEMORY);
  return handle;
}

void PageInstanceManager::Unregister(int handle) { Registry().Unregister(handle); }

PageDoc* PageInstanceManager::FindPageDoc(int handle) {
  PageDoc* page = Registry().Find(handle);
  // A miss is logged at debug level and returned as null, with no error code recorded here.
  if (page == nullptr) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "FindPageDoc - Can't find the handle[%d]",
                        handle);
  }
  return page;
}

}  // namespace Zent
