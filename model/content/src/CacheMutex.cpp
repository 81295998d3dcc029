#include "content/CacheMutex.h"

#include <mutex>
#include <new>

#include "base/Error.h"
#include "base/Mutex.h"

namespace Zent {

Mutex* g_AccessCacheMutex = nullptr;
Mutex* g_pageMutex = nullptr;

namespace {

Mutex* NewConstructedMutex() {
  Mutex* mutex = new (std::nothrow) Mutex();
  if (mutex == nullptr) {
    Error::SetError(E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!mutex->Construct()) {
    delete mutex;
    return nullptr;
  }
  return mutex;
}

}  // namespace

bool CreateCacheMutexes() {
  // call_once rather than a flag: two notes constructed on two threads at once must
  // not both make (and one leak, or half-publish) the mutexes.
  static std::once_flag once;
  std::call_once(once, [] {
    Mutex* access = NewConstructedMutex();
    Mutex* page = access ? NewConstructedMutex() : nullptr;
    if (access == nullptr || page == nullptr) {
      delete access;
      return;
    }
    g_AccessCacheMutex = access;
    g_pageMutex = page;
  });
  return g_AccessCacheMutex != nullptr && g_pageMutex != nullptr;
}

}  // namespace Zent
