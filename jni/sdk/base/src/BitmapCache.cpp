/*
 * Keeps one map from path text to decoded picture record, plus the mutex that guards it. A lookup
 * and the insert that follows a miss belong under one hold of that mutex, while ReleaseCallback
 * takes the mutex itself before it removes the entry.
 */
#include "BitmapCache.h"

#include <map>
#include <new>

#include "base/Mutex.h"

namespace Zent {

namespace {

// Never destroyed: bitmaps may be released while the process exits.
std::map<std::string, BitmapImpl*>& Entries() {
  static auto* entries = new std::map<std::string, BitmapImpl*>();
  return *entries;
}

}  // namespace

Mutex* BitmapCache::GetMutex() {
  static Mutex* mutex = [] {
    Mutex* m = new (std::nothrow) Mutex();
    // This runs once, so a failed construction leaves null for the rest of the process.
    if (m && !m->Construct()) {
      delete m;
      m = nullptr;
    }
    return m;
  }();
  return mutex;
}

BitmapImpl* BitmapCache::Find(const std::string& key) {
  auto& entries = Entries();
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : it->second;
}

bool BitmapCache::Insert(const std::string& key, BitmapImpl* impl) {
  try {
    Entries()[key] = impl;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void BitmapCache::Remove(const BitmapImpl* impl) {
  auto& entries = Entries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->second == impl) {
      // erase invalidates the iterator, so the loop must end here.
      entries.erase(it);
      return;
    }
  }
}

bool BitmapCache::Contains(const BitmapImpl* impl) {
  for (const auto& entry : Entries()) {
    if (entry.second == impl) return true;
  }
  return false;
}

void BitmapCache::ReleaseCallback(void* impl) {
  MutexLocker lock(GetMutex());
  Remove(static_cast<BitmapImpl*>(impl));
}

}  // namespace Zent
