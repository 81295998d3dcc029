// The worker pool as a codec handle drives it: a copy of the caller's
// vqzx_mtal_table, the effective thread count and the workers started for the
// handle. Thread 0 is always the thread that calls the codec; workers hold the
// indices 1 .. count-1. The pool never locks: a handle is used by one calling
// thread at a time and every posted call is joined before wexl_pool_run
// returns.
#ifndef WEXL_POOL_H_
#define WEXL_POOL_H_

#include <stdint.h>

#include "wexl.h"

typedef struct wexl_pool {
  vqzx_mtal_table table;           // the handle's copy of the caller's table
  int32_t count;                   // effective thread count, 1..WEXL_MAX_THREADS
  void* worker[WEXL_MAX_THREADS];  // slot 0 always empty
} wexl_pool;

// Sets up the pool on zeroed or fresh memory. Without a table the count is 1.
// With a table its 13 words are copied; the count is the table's count capped
// at WEXL_MAX_THREADS, and below 1 taken as 1; then create(&pool->table, i) is
// called for i = 1 .. count-1. Returns 0, or WEXL_ERR_THREAD (-1999) when a
// create returns null: the workers started so far are released first and the
// pool is left with count 1 and no workers. A table whose count asks for
// workers but lacks any of the four callbacks gives WEXL_ERR_BAD_ARG.
int32_t wexl_pool_create(wexl_pool* pool, const vqzx_mtal_table* table);

// Releases every worker the pool holds (each must be idle) and clears the
// slots. Safe on a pool without workers and on one already released.
void wexl_pool_release(wexl_pool* pool);

// Runs job once per thread for threads 0 .. threads-1, thread i with args[i]:
// posts the call to workers 1 .. threads-1, runs thread 0's share on the
// calling thread, then waits for the workers in index order. threads is
// clamped to 1 .. pool->count. When results is not null, results[i] receives
// thread i's result. Returns the merged result: thread 0's result, replaced by
// each negative worker result in worker order (the last negative one wins).
int32_t wexl_pool_run(wexl_pool* pool, int32_t threads, vqzx_mtal_job job, void* const* args,
                      int32_t* results);

#endif  // WEXL_POOL_H_
