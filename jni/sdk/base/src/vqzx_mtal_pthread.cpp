/*
 * Runs one job at a time on each worker thread. mtal_run stores the job and marks the worker
 * running, mtal_worker copies the job out and calls it unlocked, and mtal_wait sleeps until the
 * state changes and then reads the result. A worker must be idle when a job is posted, since
 * mtal_run overwrites the job fields without checking the state.
 */
#include "vqzx_mtal_pthread.h"

#include <stdio.h>
#include <string.h>

#include <new>

namespace {

void AssertFailed(const char* check, int line) {
  printf("[%s:%d] assert failed! (%s)\n", MTAL_PTHREAD_HEADER, line, check);
  fflush(stdout);
}

}  // namespace

void* mtal_create(vqzx_mtal_table* /*table*/, int32_t index) {
  mtal_ctx* ctx = new (std::nothrow) mtal_ctx();
  if (ctx == nullptr) {
    AssertFailed("ctx != 0", __LINE__);
    return nullptr;
  }
  int ret = pthread_cond_init(&ctx->cond, nullptr);
  if (ret != 0) {
    AssertFailed("ret == 0", __LINE__);
    delete ctx;
    return nullptr;
  }
  ret = pthread_mutex_init(&ctx->mutex, nullptr);
  if (ret != 0) {
    AssertFailed("ret == 0", __LINE__);
    pthread_cond_destroy(&ctx->cond);
    delete ctx;
    return nullptr;
  }
  pthread_attr_t attr;
  ret = pthread_attr_init(&attr);
  if (ret != 0) {
    AssertFailed("ret == 0", __LINE__);
    pthread_mutex_destroy(&ctx->mutex);
    pthread_cond_destroy(&ctx->cond);
    delete ctx;
    return nullptr;
  }
  ret = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  if (ret != 0) {
    AssertFailed("ret == 0", __LINE__);
  } else {
    // Set before the thread starts, because the worker reads the state at once. The record begins
    // zeroed and zero is MTAL_STATE_RUNNING, so without this the new thread would take a null job
    // instead of waiting.
    ctx->index = index;
    ctx->state = MTAL_STATE_IDLE;
    ret = pthread_create(&ctx->thread, &attr, mtal_worker, ctx);
    if (ret != 0) AssertFailed("ret == 0", __LINE__);
  }
  pthread_attr_destroy(&attr);
  // Reached with ret nonzero when either the detach state or the thread creation failed; no thread
  // exists then, so the record can be freed directly.
  if (ret != 0) {
    pthread_mutex_destroy(&ctx->mutex);
    pthread_cond_destroy(&ctx->cond);
    delete ctx;
    return nullptr;
  }
  return ctx;
}

int32_t mtal_run(void* worker, vqzx_mtal_job fn, void* arg) {
  mtal_ctx* ctx = static_cast<mtal_ctx*>(worker);
  pthread_mutex_lock(&ctx->mutex);
  ctx->fn = fn;
  ctx->arg = arg;
  ctx->result = 0;
  ctx->state = MTAL_STATE_RUNNING;
  pthread_cond_signal(&ctx->cond);
  pthread_mutex_unlock(&ctx->mutex);
  return 0;
}

void* mtal_worker(void* worker) {
  mtal_ctx* ctx = static_cast<mtal_ctx*>(worker);
  for (;;) {
    pthread_mutex_lock(&ctx->mutex);
    while (ctx->state == MTAL_STATE_IDLE) pthread_cond_wait(&ctx->cond, &ctx->mutex);
    if (ctx->state == MTAL_STATE_QUIT) {
      pthread_mutex_unlock(&ctx->mutex);
      return nullptr;
    }
    vqzx_mtal_job fn = ctx->fn;
    void* arg = ctx->arg;
    // The job runs without the mutex, so mtal_wait can block on the condition variable and
    // mtal_release can post its quit meanwhile.
    pthread_mutex_unlock(&ctx->mutex);

    int32_t result = fn != nullptr ? fn(arg) : 0;

    pthread_mutex_lock(&ctx->mutex);
    ctx->result = result;
    // A quit that arrived while the job ran must not be overwritten.
    if (ctx->state == MTAL_STATE_RUNNING) ctx->state = MTAL_STATE_IDLE;
    pthread_cond_signal(&ctx->cond);
    pthread_mutex_unlock(&ctx->mutex);
  }
}

int32_t mtal_wait(void* worker, int32_t* result) {
  mtal_ctx* ctx = static_cast<mtal_ctx*>(worker);
  pthread_mutex_lock(&ctx->mutex);
  while (ctx->state == MTAL_STATE_RUNNING) pthread_cond_wait(&ctx->cond, &ctx->mutex);
  int32_t value = ctx->result;
  pthread_mutex_unlock(&ctx->mutex);
  if (result != nullptr) *result = value;
  return 0;
}

void mtal_release(void* worker) {
  mtal_ctx* ctx = static_cast<mtal_ctx*>(worker);
  if (ctx == nullptr) return;
  pthread_mutex_lock(&ctx->mutex);
  ctx->state = MTAL_STATE_QUIT;
  pthread_cond_signal(&ctx->cond);
  pthread_mutex_unlock(&ctx->mutex);
  // The worker still uses the mutex and the record until it returns, so both must outlive the
  // join.
  pthread_join(ctx->thread, nullptr);
  pthread_cond_destroy(&ctx->cond);
  pthread_mutex_destroy(&ctx->mutex);
  delete ctx;
}

void mtal_fill_table(vqzx_mtal_table* table, int32_t count) {
  mtal_clear_table(table);
  table->create = mtal_create;
  table->run = mtal_run;
  table->wait = mtal_wait;
  table->release = mtal_release;
  table->count = count;
}

void mtal_clear_table(vqzx_mtal_table* table) { memset(table, 0, sizeof(*table)); }
