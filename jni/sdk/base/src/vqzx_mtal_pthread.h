// Worker pool handed to the screen codec through a vqzx_mtal_table: one POSIX
// thread per worker, driven by a state word under the worker's mutex and
// condition variable.
//
// A worker moves idle -> running (mtal_run) -> idle (the job returned) ... and
// finally quit (mtal_release). One condition variable serves both directions:
// only one side waits at a time (the worker while idle, the caller in mtal_wait
// while running). Every wait re-checks the state, since condition variables
// may wake without a signal.
//
// The table is meant to live for one read or write: mtal_fill_table fills a
// table of the caller's (on its stack), mtal_clear_table clears it again once
// the codec handle is deleted. Nothing here is process-wide.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "wexl.h"

// The path printed with the pool's assertion messages.
#define MTAL_PTHREAD_HEADER "jni/sdk/base/src/vqzx_mtal_pthread.h"

enum {
  MTAL_STATE_RUNNING = 0,
  MTAL_STATE_IDLE = 1,
  MTAL_STATE_QUIT = 2,
};

// One worker. Made by mtal_create, freed by mtal_release.
struct mtal_ctx {
  int32_t index;
  pthread_t thread;
  pthread_cond_t cond;
  pthread_mutex_t mutex;
  int32_t state;  // MTAL_STATE_*, guarded by mutex
  vqzx_mtal_job fn;
  void* arg;
  int32_t result;
};

// Makes a worker with the given index and starts its thread (the table is not
// used). Null when the record, the mutex, the condition variable, the thread
// attributes or the thread cannot be made: "[%s:%d] assert failed! ..." goes to
// the standard output and everything made so far is undone.
void* mtal_create(vqzx_mtal_table* table, int32_t index);

// Posts fn(arg) to an idle worker and returns 0 at once.
int32_t mtal_run(void* worker, vqzx_mtal_job fn, void* arg);

// Returns 0 once the posted job has finished (at once when none is running),
// storing its result through result when that is not null.
int32_t mtal_wait(void* worker, int32_t* result);

// Tells the worker to quit, joins its thread and frees it. Meant for an idle
// worker; a running job is finished first. Null is ignored.
void mtal_release(void* worker);

// Body of each worker thread: waits for a job, runs it, reports it done.
void* mtal_worker(void* worker);

// Fills table with the four callbacks above, the worker count (the calling
// thread included) and zeroed reserved words.
void mtal_fill_table(vqzx_mtal_table* table, int32_t count);

// Clears all 13 words of the table.
void mtal_clear_table(vqzx_mtal_table* table);
