/*
 * Gives each Mutex a pthread mutex that its holder may lock again. Construct must succeed first;
 * until then Lock and Unlock return without doing anything. The pthread mutex is taken once per
 * owner, and nested calls just move count up and down.
 */
#include "base/Mutex.h"

#include <android/log.h>
#include <pthread.h>

#include <atomic>
#include <new>

#include "MutexImpl.h"
#include "base/Error.h"

namespace Zent {

namespace {
const char kTag[] = "ZentBase_Mutex";
}  // namespace

Mutex::Mutex() : impl_(nullptr) {}

Mutex::~Mutex() {
  if (!impl_) return;
  // A locked mutex cannot be destroyed; its owner letting it go releases it first.
  if (pthread_equal(impl_->owner.load(), pthread_self())) pthread_mutex_unlock(&impl_->mutex);
  pthread_mutex_destroy(&impl_->mutex);
  delete impl_;
}

bool Mutex::Construct() {
  if (impl_) {
    ZENT_NATIVE_ERROR(kTag, E_ALREADY_CONSTRUCTED);
    return false;
  }
  MutexImpl* impl = new (std::nothrow) MutexImpl();
  if (!impl) {
    ZENT_NATIVE_ERROR(kTag, E_OUT_OF_MEMORY);
    return false;
  }
  if (pthread_mutex_init(&impl->mutex, nullptr) != 0) {
    delete impl;
    ZENT_NATIVE_ERROR(kTag, E_FAILED);
    return false;
  }
  impl_ = impl;
  return true;
}

void Mutex::Lock() {
  if (!impl_) return;
  pthread_t self = pthread_self();
  if (pthread_equal(impl_->owner.load(), self)) {
    ++impl_->count;
    return;
  }
  pthread_mutex_lock(&impl_->mutex);
  impl_->owner.store(self);
  impl_->count = 1;
}

void Mutex::Unlock() {
  if (!impl_) return;
  if (!pthread_equal(impl_->owner.load(), pthread_self())) return;
  if (--impl_->count > 0) return;
  impl_->count = 0;
  // Owner is cleared while the mutex is still held. Done after the unlock, it could wipe out the
  // id that the next holder has just stored.
  impl_->owner.store(0);
  pthread_mutex_unlock(&impl_->mutex);
}

}  // namespace Zent
