// PageInstanceManager: the process-wide registry of pages: reference counts with
// deferred release (as NoteInstanceManager.h describes) and integer handles. Static
// operations only, each under the registry's recursive mutex, callbacks included.
// Log tag "Model_PageInstanceManager".
//
// Handles are independent of counts: Register and Unregister touch only the
// handles. Handles are issued from 1 upward and never issued twice in a process.
//
// Lock order: a page's release deletes its layers, and a layer's its objects, inside
// the callbacks, so the registries' mutexes are taken page, layer, object - never
// the other way round.
#pragma once

namespace Zent {

class PageDoc;

class PageInstanceManager {
 public:
  typedef void (*Callback)(PageDoc* page);

  static void SetCallback(Callback callback);
  // Run just before the release callback, at Release, Remove, Unlock and Clear.
  static void SetPageFinalizeCallback(Callback callback);
  static void Bind(PageDoc* page);
  // One reference less. Unknown page or handle: false with 9 (no log line).
  static bool Release(PageDoc* page);
  static bool Release(int handle);
  // Drops the page whatever its count. Unknown: false, error line and 9.
  static bool Remove(PageDoc* page);
  static bool IsExist(PageDoc* page);
  static void Lock();
  static void Unlock();
  static void Clear();

  // The page's handle, issued now when it has none; -1 (with 2) when the handles of
  // the process are exhausted.
  static int Register(PageDoc* page);
  // Forgets the handle; an unknown handle is ignored.
  static void Unregister(int handle);
  // The page, or null ("FindPageDoc - Can't find the handle[%d]" at debug level).
  static PageDoc* FindPageDoc(int handle);

  PageInstanceManager() = delete;
};

}  // namespace Zent
