// Driving the caller's worker pool for one codec handle.
#include "common/wexl_pool.h"

#include <string.h>

int32_t wexl_pool_create(wexl_pool* pool, const vqzx_mtal_table* table) {
  memset(pool, 0, sizeof(*pool));
  pool->count = 1;
  if (table == nullptr) return WEXL_OK;
  pool->table = *table;
  int32_t count = table->count;
  if (count > WEXL_MAX_THREADS) count = WEXL_MAX_THREADS;
  if (count < 1) count = 1;
  if (count == 1) return WEXL_OK;
  if (table->create == nullptr || table->run == nullptr || table->wait == nullptr ||
      table->release == nullptr) {
    return WEXL_ERR_BAD_ARG;
  }
  pool->count = count;
  for (int32_t i = 1; i < count; ++i) {
    pool->worker[i] = pool->table.create(&pool->table, i);
    if (pool->worker[i] == nullptr) {
      wexl_pool_release(pool);
      return WEXL_ERR_THREAD;
    }
  }
  return WEXL_OK;
}

void wexl_pool_release(wexl_pool* pool) {
  for (int32_t i = 0; i < WEXL_MAX_THREADS; ++i) {
    if (pool->worker[i] != nullptr) {
      pool->table.release(pool->worker[i]);
      pool->worker[i] = nullptr;
    }
  }
  pool->count = 1;
}

int32_t wexl_pool_run(wexl_pool* pool, int32_t threads, vqzx_mtal_job job, void* const* args,
                      int32_t* results) {
  if (threads > pool->count) threads = pool->count;
  if (threads < 1) threads = 1;
  for (int32_t i = 1; i < threads; ++i) pool->table.run(pool->worker[i], job, args[i]);
  int32_t merged = job(args[0]);
  if (results != nullptr) results[0] = merged;
  for (int32_t i = 1; i < threads; ++i) {
    int32_t r = 0;
    pool->table.wait(pool->worker[i], &r);
    if (results != nullptr) results[i] = r;
    if (r < 0) merged = r;
  }
  return merged;
}
