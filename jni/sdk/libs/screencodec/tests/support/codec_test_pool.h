// The worker pool of the codec's tests and benches: the image-file layer's own
// pool (jni/sdk/base/src/vqzx_mtal_pthread.h), wrapped, never re-implemented: one
// thread per worker, a posted call runs exactly once, wait returns after it has
// returned, release stops an idle worker and joins it.
//
// Test hooks: creation can be made to fail at one index, and every create and
// release is counted, so tests can show that a failed handle creation gives
// back every worker it started.
#ifndef CODEC_TEST_POOL_H_
#define CODEC_TEST_POOL_H_

#include <stdint.h>

#include "wexl.h"

namespace codec_test {

// Pool callbacks (their addresses go into a vqzx_mtal_table).
void* mtal_create(vqzx_mtal_table* table, int32_t index);
int32_t mtal_run(void* worker, vqzx_mtal_job job, void* arg);
int32_t mtal_wait(void* worker, int32_t* result);
void mtal_release(void* worker);

// A table with the four callbacks above, the given count and zero reserved words.
vqzx_mtal_table MakePoolTable(int32_t count);

// Makes mtal_create return null (as a failed thread start) for this index;
// -1 (the default) never fails.
void SetCreateFailIndex(int32_t index);

// Counters since the last ResetPoolCounters: workers created (successfully),
// released, and calls that ran on a worker thread.
struct PoolCounters {
  int32_t created;
  int32_t released;
  int32_t runs;
};
PoolCounters GetPoolCounters();
// Clears the counters and the failure index.
void ResetPoolCounters();

}  // namespace codec_test

#endif  // CODEC_TEST_POOL_H_
