// The machinery shared by the four instance managers: reference counts, deferred
// release, callbacks and (for pages and objects) handles, for one class of
// instances. Each manager keeps one registry for the life of the process and adds
// its own failure reporting around it.
//
// Every operation holds the registry's mutex from start to end, callbacks
// included. The mutex is the engine's recursive Mutex, so a callback may call back
// into the same registry on the same thread (a destructor unregistering its handle,
// a container releasing its children). No iterator is held across a callback.
#pragma once

#include <limits.h>

#include <deque>
#include <map>
#include <mutex>
#include <new>

#include "base/Mutex.h"

namespace Zent {

template <typename T>
class InstanceRegistry {
 public:
  typedef void (*Callback)(T*);

  void SetCallback(Callback callback) {
    MutexLocker lock(GetMutex());
    release_ = callback;
  }
  void SetFinalizeCallback(Callback callback) {
    MutexLocker lock(GetMutex());
    finalize_ = callback;
  }

  void Bind(T* instance) {
    MutexLocker lock(GetMutex());
    auto found = counts_.find(instance);
    if (found != counts_.end()) {
      found->second++;
      return;
    }
    // A bind rescues an instance queued for deferred release.
    for (auto it = pending_.begin(); it != pending_.end();) {
      it = (*it == instance) ? pending_.erase(it) : it + 1;
    }
    counts_[instance] = 1;
  }

  // One reference less; at 0 the instance is released (or queued while locked)
  // unless releaseAtZero is false, which only counts down. False when unknown.
  bool Release(T* instance, bool releaseAtZero) {
    MutexLocker lock(GetMutex());
    auto found = counts_.find(instance);
    if (found == counts_.end()) return false;
    found->second--;
    if (!releaseAtZero || found->second != 0) return true;
    counts_.erase(found);
    __Drop(instance);
    return true;
  }

  // Drops the instance whatever its count. False when unknown.
  bool Remove(T* instance) {
    MutexLocker lock(GetMutex());
    auto found = counts_.find(instance);
    if (found == counts_.end()) return false;
    counts_.erase(found);
    __Drop(instance);
    return true;
  }

  bool IsExist(T* instance) {
    MutexLocker lock(GetMutex());
    return counts_.find(instance) != counts_.end();
  }

  // The reference count, -1 when the instance is not registered.
  int GetCount(T* instance) {
    MutexLocker lock(GetMutex());
    auto found = counts_.find(instance);
    return found == counts_.end() ? -1 : found->second;
  }

  void Lock() {
    MutexLocker lock(GetMutex());
    locked_ = true;
  }

  // Releases the queued instances in the order queued. Releases that the callbacks
  // cause meanwhile are queued behind them and released in the same pass.
  void Unlock() {
    MutexLocker lock(GetMutex());
    while (!pending_.empty()) {
      T* instance = pending_.front();
      pending_.pop_front();
      __RunCallbacks(instance);
    }
    locked_ = false;
  }

  // Releases every registered instance, whatever its count and the locked flag.
  // Entries are taken out one at a time, so callbacks may release others.
  void Clear() {
    MutexLocker lock(GetMutex());
    while (!counts_.empty()) {
      T* instance = counts_.begin()->first;
      counts_.erase(counts_.begin());
      __RunCallbacks(instance);
    }
  }

  // The instance's handle, issued now (counter + 1) when it has none; -1 when the
  // counter is exhausted (handles are never reused).
  int Register(T* instance) {
    MutexLocker lock(GetMutex());
    auto found = byInstance_.find(instance);
    if (found != byInstance_.end()) return found->second;
    if (counter_ == INT_MAX) return -1;
    int handle = ++counter_;
    byHandle_[handle] = instance;
    byInstance_[instance] = handle;
    return handle;
  }

  void Unregister(int handle) {
    MutexLocker lock(GetMutex());
    auto found = byHandle_.find(handle);
    if (found == byHandle_.end()) return;
    byInstance_.erase(found->second);
    byHandle_.erase(found);
  }

  T* Find(int handle) {
    MutexLocker lock(GetMutex());
    auto found = byHandle_.find(handle);
    return found == byHandle_.end() ? nullptr : found->second;
  }

  int FindHandle(T* instance) {
    MutexLocker lock(GetMutex());
    auto found = byInstance_.find(instance);
    return found == byInstance_.end() ? -1 : found->second;
  }

  // Release of the instance with that handle; false when the handle or the
  // instance is unknown.
  bool ReleaseHandle(int handle) {
    MutexLocker lock(GetMutex());
    auto found = byHandle_.find(handle);
    if (found == byHandle_.end()) return false;
    return Release(found->second, true);
  }

  int Count() {
    MutexLocker lock(GetMutex());
    return static_cast<int>(counts_.size());
  }

  int PendingCount() {
    MutexLocker lock(GetMutex());
    return static_cast<int>(pending_.size());
  }

 private:
  // The mutex is made once, by whichever thread comes first; when it cannot be
  // made the registry runs without it.
  Mutex* GetMutex() {
    std::call_once(mutexOnce_, [this]() {
      Mutex* mutex = new (std::nothrow) Mutex();
      if (mutex != nullptr && !mutex->Construct()) {
        delete mutex;
        mutex = nullptr;
      }
      mutex_ = mutex;
    });
    return mutex_;
  }

  void __Drop(T* instance) {
    if (locked_) {
      pending_.push_back(instance);
    } else {
      __RunCallbacks(instance);
    }
  }

  void __RunCallbacks(T* instance) {
    if (finalize_ != nullptr) finalize_(instance);
    if (release_ != nullptr) release_(instance);
  }

  std::once_flag mutexOnce_;
  Mutex* mutex_ = nullptr;
  Callback release_ = nullptr;
  Callback finalize_ = nullptr;
  std::map<T*, int> counts_;
  bool locked_ = false;
  std::deque<T*> pending_;
  int counter_ = 0;
  std::map<int, T*> byHandle_;
  std::map<T*, int> byInstance_;
};

}  // namespace Zent
