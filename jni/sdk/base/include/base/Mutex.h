// Mutex: a recursive mutex for its owner thread over a POSIX mutex.
//
// The owner may Lock again; it must Unlock as often as it locked. An Unlock from a
// thread that does not own the mutex is ignored. Lock and Unlock do nothing on a
// Mutex that was never constructed. Log tag "ZentBase_Mutex".
#pragma once

namespace Zent {

class MutexImpl;

class Mutex {
 public:
  Mutex();
  // Destroys the operating system's mutex and frees the record (released first when
  // the destroying thread still owns it).
  ~Mutex();

  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Makes the record and the mutex (default attributes). Constructed already: 4
  // (after the error log line); the mutex cannot be initialised: 1; memory: 2.
  bool Construct();
  // The owner only raises the count; another thread blocks, then owns with count 1.
  void Lock();
  // Ignored unless the caller owns the mutex; at count 0 the mutex is released.
  void Unlock();

 private:
  friend class MutexAccess;  // the base library's own code (and its tests) reach the record
  MutexImpl* impl_;
};

// Locks a constructed Mutex (or nothing, for null) for the life of the guard.
class MutexLocker {
 public:
  explicit MutexLocker(Mutex* mutex) : mutex_(mutex) {
    if (mutex_) mutex_->Lock();
  }
  ~MutexLocker() {
    if (mutex_) mutex_->Unlock();
  }
  MutexLocker(const MutexLocker&) = delete;
  MutexLocker& operator=(const MutexLocker&) = delete;

 private:
  Mutex* mutex_;
};

}  // namespace Zent
