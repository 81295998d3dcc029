#include "tests/support/codec_test_pool.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

namespace codec_test {
namespace {

enum WorkerState : int32_t { kBusy = 0, kIdle = 1, kQuit = 2 };

struct Worker {
  int32_t index;
  pthread_t thread;
  pthread_cond_t cond;
  pthread_mutex_t mutex;
  int32_t state;
  vqzx_mtal_job job;
  void* arg;
  int32_t result;
};

std::atomic<int32_t> g_fail_index{-1};
std::atomic<int32_t> g_created{0};
std::atomic<int32_t> g_released{0};
std::atomic<int32_t> g_runs{0};

#define POOL_CHECK(cond) printf("[%s:%d] assert failed! (" #cond ")\n", __FILE__, __LINE__)

void* WorkerMain(void* param) {
  Worker* w = static_cast<Worker*>(param);
  for (;;) {
    pthread_mutex_lock(&w->mutex);
    while (w->state == kIdle) pthread_cond_wait(&w->cond, &w->mutex);
    if (w->state == kQuit) {
      pthread_mutex_unlock(&w->mutex);
      return nullptr;
    }
    pthread_mutex_unlock(&w->mutex);
    int32_t result = w->job(w->arg);
    g_runs.fetch_add(1, std::memory_order_relaxed);
    pthread_mutex_lock(&w->mutex);
    w->result = result;
    w->state = kIdle;
    pthread_cond_signal(&w->cond);
    pthread_mutex_unlock(&w->mutex);
  }
}

}  // namespace

void* mtal_create(vqzx_mtal_table* /*table*/, int32_t index) {
  if (index == g_fail_index.load()) return nullptr;
  Worker* ctx = static_cast<Worker*>(calloc(1, sizeof(Worker)));
  if (ctx == nullptr) {
    POOL_CHECK(ctx != 0);
    return nullptr;
  }
  int ret = pthread_cond_init(&ctx->cond, nullptr);
  if (ret != 0) {
    POOL_CHECK(ret == 0);
    free(ctx);
    return nullptr;
  }
  ret = pthread_mutex_init(&ctx->mutex, nullptr);
  if (ret != 0) {
    POOL_CHECK(ret == 0);
    pthread_cond_destroy(&ctx->cond);
    free(ctx);
    return nullptr;
  }
  ctx->index = index;
  ctx->state = kIdle;
  pthread_attr_t attr;
  ret = pthread_attr_init(&attr);
  if (ret == 0) {
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    ret = pthread_create(&ctx->thread, &attr, WorkerMain, ctx);
    pthread_attr_destroy(&attr);
  }
  if (ret != 0) {
    POOL_CHECK(ret == 0);
    pthread_mutex_destroy(&ctx->mutex);
    pthread_cond_destroy(&ctx->cond);
    free(ctx);
    return nullptr;
  }
  g_created.fetch_add(1);
  return ctx;
}

int32_t mtal_run(void* worker, vqzx_mtal_job job, void* arg) {
  Worker* w = static_cast<Worker*>(worker);
  pthread_mutex_lock(&w->mutex);
  w->job = job;
  w->arg = arg;
  w->result = 0;
  w->state = kBusy;
  pthread_cond_signal(&w->cond);
  pthread_mutex_unlock(&w->mutex);
  return 0;
}

int32_t mtal_wait(void* worker, int32_t* result) {
  Worker* w = static_cast<Worker*>(worker);
  pthread_mutex_lock(&w->mutex);
  while (w->state == kBusy) pthread_cond_wait(&w->cond, &w->mutex);
  int32_t r = w->result;
  pthread_mutex_unlock(&w->mutex);
  if (result != nullptr) *result = r;
  return 0;
}

void mtal_release(void* worker) {
  Worker* w = static_cast<Worker*>(worker);
  pthread_mutex_lock(&w->mutex);
  w->state = kQuit;
  pthread_cond_signal(&w->cond);
  pthread_mutex_unlock(&w->mutex);
  pthread_join(w->thread, nullptr);
  pthread_cond_destroy(&w->cond);
  pthread_mutex_destroy(&w->mutex);
  free(w);
  g_released.fetch_add(1);
}

vqzx_mtal_table MakePoolTable(int32_t count) {
  vqzx_mtal_table table = {};
  table.create = mtal_create;
  table.run = mtal_run;
  table.wait = mtal_wait;
  table.release = mtal_release;
  table.count = count;
  return table;
}

void SetCreateFailIndex(int32_t index) { g_fail_index.store(index); }

PoolCounters GetPoolCounters() {
  return PoolCounters{g_created.load(), g_released.load(), g_runs.load()};
}

void ResetPoolCounters() {
  g_fail_index.store(-1);
  g_created.store(0);
  g_released.store(0);
  g_runs.store(0);
}

}  // namespace codec_test
