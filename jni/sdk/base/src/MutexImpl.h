// Implementation record of Mutex.
#pragma once

#include <pthread.h>

#include <atomic>

#include "base/Mutex.h"

namespace Zent {

class MutexImpl {
 public:
  pthread_mutex_t mutex;
  int count = 0;
  // Read by other threads without holding the mutex, so it is atomic; 0 when unowned.
  std::atomic<pthread_t> owner{0};
};

class MutexAccess {
 public:
  static MutexImpl* Of(Mutex* m) { return m->impl_; }
};

}  // namespace Zent
