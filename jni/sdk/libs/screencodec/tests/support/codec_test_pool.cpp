// The codec tests' pool: the image-file layer's own worker pool, wrapped so that a
// test can make one creation fail and count what the codec asked of it.
#include "tests/support/codec_test_pool.h"

#include <atomic>
#include <new>

#include "base/src/vqzx_mtal_pthread.h"

namespace codec_test {
namespace {

std::atomic<int32_t> g_fail_index{-1};
std::atomic<int32_t> g_created{0};
std::atomic<int32_t> g_released{0};
std::atomic<int32_t> g_runs{0};

// A worker of the wrapped pool and the job posted to it.
struct Counted {
  void* worker;
  vqzx_mtal_job job;
  void* arg;
};

// Runs on the worker thread: the posted job, then the count.
int32_t RunCounted(void* param) {
  Counted* c = static_cast<Counted*>(param);
  int32_t result = c->job(c->arg);
  g_runs.fetch_add(1, std::memory_order_relaxed);
  return result;
}

}  // namespace

void* mtal_create(vqzx_mtal_table* table, int32_t index) {
  if (index == g_fail_index.load()) return nullptr;
  Counted* c = new (std::nothrow) Counted{nullptr, nullptr, nullptr};
  if (c == nullptr) return nullptr;
  c->worker = ::mtal_create(table, index);
  if (c->worker == nullptr) {
    delete c;
    return nullptr;
  }
  g_created.fetch_add(1);
  return c;
}

int32_t mtal_run(void* worker, vqzx_mtal_job job, void* arg) {
  Counted* c = static_cast<Counted*>(worker);
  c->job = job;
  c->arg = arg;
  return ::mtal_run(c->worker, RunCounted, c);
}

int32_t mtal_wait(void* worker, int32_t* result) {
  return ::mtal_wait(static_cast<Counted*>(worker)->worker, result);
}

void mtal_release(void* worker) {
  Counted* c = static_cast<Counted*>(worker);
  ::mtal_release(c->worker);
  delete c;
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
