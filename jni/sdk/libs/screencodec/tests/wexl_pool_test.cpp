// The codec's start/stop flag, handle recognition and the worker-pool protocol
// over a real thread pool.
#include "common/wexl_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <set>
#include <vector>

#include "common/wexl_platform.h"
#include "tests/support/codec_test_pool.h"
#include "wexl.h"

namespace {

using codec_test::GetPoolCounters;
using codec_test::MakePoolTable;

class WexlPool : public ::testing::Test {
 protected:
  // The counters are shared by all tests in the process, so each test starts them from zero before
  // comparing exact values.
  void SetUp() override { codec_test::ResetPoolCounters(); }
};

// One record per thread share. The caller sets result before the round, and the thread that runs
// the share fills in the rest. calls is atomic so that a share wrongly run on two threads at once
// is still counted as 2; thread can be read once wexl_pool_run has returned.
struct JobArg {
  int32_t result = 0;
  std::atomic<int32_t> calls{0};
  pthread_t thread{};
};

int32_t RecordJob(void* p) {
  JobArg* a = static_cast<JobArg*>(p);
  a->calls.fetch_add(1);
  a->thread = pthread_self();
  return a->result;
}

// Runs one round on every thread of the pool and checks that each share ran
// exactly once, thread 0 on the caller, the others on distinct threads.
void ExpectOneRound(wexl_pool* pool) {
  // Sized once and never grown: the atomic member makes JobArg impossible to move, and the
  // pointers collected below must stay valid through the round.
  std::vector<JobArg> args(pool->count);
  std::vector<void*> ptrs;
  for (auto& a : args) ptrs.push_back(&a);
  EXPECT_EQ(wexl_pool_run(pool, pool->count, RecordJob, ptrs.data(), nullptr), 0);
  std::set<pthread_t> threads;
  for (auto& a : args) {
    EXPECT_EQ(a.calls.load(), 1);
    threads.insert(a.thread);
  }
  // The set drops duplicates, so it reaches the pool's count only if no thread ran two shares.
  EXPECT_EQ(threads.size(), static_cast<size_t>(pool->count));
  EXPECT_TRUE(pthread_equal(args[0].thread, pthread_self()));
}

TEST_F(WexlPool, CountsBecomeEffectiveThreadCounts) {
  struct Case {
    int32_t table_count;
    int32_t threads;
  } cases[] = {{1, 1}, {0, 1}, {-5, 1}, {2, 2}, {4, 4}, {8, 8}, {20, 8}};
  // Counts are brought into the range 1 to 8: 0 and -5 become 1, and 20 becomes 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table_count);
    codec_test::ResetPoolCounters();
    vqzx_mtal_table table = MakePoolTable(c.table_count);
    wexl_pool pool;
    ASSERT_EQ(wexl_pool_create(&pool, &table), 0);
    EXPECT_EQ(pool.count, c.threads);
    // Thread 0 is the caller, so its worker slot stays empty and a pool of 8 threads creates 7
    // workers.
    EXPECT_EQ(pool.worker[0], nullptr);
    EXPECT_EQ(GetPoolCounters().created, c.threads - 1);
    ExpectOneRound(&pool);
    ExpectOneRound(&pool);  // workers take a second call after their wait
    // Each round hands one job to each worker and none to the caller's slot: 4 threads and two
    // rounds give 6 runs.
    EXPECT_EQ(GetPoolCounters().runs, 2 * (c.threads - 1));
    wexl_pool_release(&pool);
    EXPECT_EQ(GetPoolCounters().released, c.threads - 1);
  }
}

TEST_F(WexlPool, WithoutTableEverythingRunsOnTheCaller) {
  wexl_pool pool;
  // A missing table is a valid request for single-threaded work, not an error.
  ASSERT_EQ(wexl_pool_create(&pool, nullptr), 0);
  EXPECT_EQ(pool.count, 1);
  ExpectOneRound(&pool);
  wexl_pool_release(&pool);
  EXPECT_EQ(GetPoolCounters().released, 0);
}

TEST_F(WexlPool, HandleGetsItsOwnCopyOfTheTable) {
  vqzx_mtal_table table = MakePoolTable(3);
  wexl_pool pool;
  ASSERT_EQ(wexl_pool_create(&pool, &table), 0);
  table.run = nullptr;  // the caller's table may change or go away
  ExpectOneRound(&pool);
  wexl_pool_release(&pool);
}

TEST_F(WexlPool, FailedWorkerStartReleasesTheOthers) {
  // Workers 1 and 2 start and worker 3 fails. Create must then release the two it has and leave a
  // pool that counts just the caller, so that a later release finds nothing to do.
  codec_test::SetCreateFailIndex(3);
  vqzx_mtal_table table = MakePoolTable(4);
  wexl_pool pool;
  EXPECT_EQ(wexl_pool_create(&pool, &table), WEXL_ERR_THREAD);
  EXPECT_EQ(GetPoolCounters().created, 2);
  EXPECT_EQ(GetPoolCounters().released, 2);
  EXPECT_EQ(pool.count, 1);
  for (void* w : pool.worker) EXPECT_EQ(w, nullptr);
  wexl_pool_release(&pool);  // nothing left to release twice
  EXPECT_EQ(GetPoolCounters().released, 2);
}

TEST_F(WexlPool, IdleWorkerIsReleasedWithoutEverRunning) {
  vqzx_mtal_table table = MakePoolTable(3);
  // Calls the table directly, without a pool, to get a worker that is never handed a job. Its
  // release must still end the waiting thread.
  void* worker = table.create(&table, 1);
  ASSERT_NE(worker, nullptr);
  table.release(worker);
  EXPECT_EQ(GetPoolCounters().created, 1);
  EXPECT_EQ(GetPoolCounters().released, 1);
  EXPECT_EQ(GetPoolCounters().runs, 0);
}

TEST_F(WexlPool, TableWithoutCallbacksIsRefused) {
  vqzx_mtal_table table = MakePoolTable(4);
  // One missing callback is enough for a refusal, and it must come before any worker is created,
  // as the zero count below shows.
  table.wait = nullptr;
  wexl_pool pool;
  EXPECT_EQ(wexl_pool_create(&pool, &table), WEXL_ERR_BAD_ARG);
  EXPECT_EQ(GetPoolCounters().created, 0);
}

// The merged result starts as the caller's own and is replaced by each negative worker result in
// index order. For {0, -202, 0, -102} it goes from 0 to -202 to -102. In the last case worker 1
// replaces the caller's -1999, while the 7 is ignored.
TEST_F(WexlPool, LastNegativeWorkerResultWins) {
  struct Case {
    std::vector<int32_t> results;
    int32_t merged;
  } cases[] = {
      {{0, 0, 0, 0}, 0},
      {{203, 0, 5, 0}, 203},       // non-negative worker results are dropped
      {{-202, 0, 0, 0}, -202},     // the caller's own failure stands
      {{0, -202, 0, -102}, -102},  // later worker wins
      {{-1999, -202, 7, 0}, -202},
  };
  vqzx_mtal_table table = MakePoolTable(4);
  wexl_pool pool;
  ASSERT_EQ(wexl_pool_create(&pool, &table), 0);
  for (const Case& c : cases) {
    std::vector<JobArg> args(4);
    std::vector<void*> ptrs;
    for (int i = 0; i < 4; ++i) {
      args[i].result = c.results[i];
      ptrs.push_back(&args[i]);
    }
    // The array receives each thread's own result, including those that the merge drops.
    int32_t results[4] = {};
    EXPECT_EQ(wexl_pool_run(&pool, 4, RecordJob, ptrs.data(), results), c.merged);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i], c.results[i]);
  }
  wexl_pool_release(&pool);
}

TEST_F(WexlPool, RoundOnFewerThreadsLeavesOtherWorkersIdle) {
  vqzx_mtal_table table = MakePoolTable(4);
  wexl_pool pool;
  ASSERT_EQ(wexl_pool_create(&pool, &table), 0);
  std::vector<JobArg> args(4);
  void* ptrs[4] = {&args[0], &args[1], &args[2], &args[3]};
  // The round may use fewer threads than the pool has. Shares 2 and 3 must stay untouched even
  // though their workers exist and valid arguments are passed.
  EXPECT_EQ(wexl_pool_run(&pool, 2, RecordJob, ptrs, nullptr), 0);
  EXPECT_EQ(args[0].calls.load() + args[1].calls.load(), 2);
  EXPECT_EQ(args[2].calls.load() + args[3].calls.load(), 0);
  wexl_pool_release(&pool);
}

TEST(WexlStart, InitAndDeinitAreIdempotent) {
  // Relies on no earlier test in the process leaving the codec started.
  EXPECT_EQ(wexl_inited, 0);
  EXPECT_EQ(wexl_init(), 0);
  EXPECT_EQ(wexl_inited, 1);
  EXPECT_EQ(wexl_init(), 0);
  EXPECT_EQ(wexl_inited, 1);
  // Two calls to init are undone by a single deinit: this is a flag, not a reference count.
  wexl_deinit();
  EXPECT_EQ(wexl_inited, 0);
  wexl_deinit();
  EXPECT_EQ(wexl_inited, 0);
}

TEST(WexlHandle, OnlyTheRightMagicIsAHandle) {
  wexl_handle_head head = {};
  EXPECT_EQ(wexl_handle_check(nullptr, WEXLD_MAGIC), WEXL_ERR_BAD_ARG);
  // A zeroed head carries no magic and is refused until it is sealed. Sealing also stores the
  // head's own address in self.
  EXPECT_EQ(wexl_handle_check(&head, WEXLD_MAGIC), WEXL_ERR_BAD_ARG);
  wexl_handle_seal(&head, WEXLD_MAGIC);
  EXPECT_EQ(head.self, &head);
  EXPECT_EQ(wexl_handle_check(&head, WEXLD_MAGIC), 0);
  // A sealed decoder handle must not pass as an encoder handle.
  EXPECT_EQ(wexl_handle_check(&head, WEXLE_MAGIC), WEXL_ERR_BAD_ARG);
  wexl_handle_unseal(&head);
  EXPECT_EQ(wexl_handle_check(&head, WEXLD_MAGIC), WEXL_ERR_BAD_ARG);
}

TEST(WexlHandle, DecoderMagicIsDlxwInMemoryAndOnlyFourBytesAreRead) {
  // A record of exactly four bytes: the check must not read past it (ASan).
  uint32_t* word = new uint32_t;
  // Copies the four letters without the terminating zero, which would not fit. Comparing with the
  // bytes in memory order pins down the byte order of the magic.
  memcpy(word, "DLXW", 4);
  // The word has no self field behind it, so the magic alone decides the check.
  EXPECT_EQ(wexl_handle_check(word, WEXLD_MAGIC), 0);
  EXPECT_EQ(wexl_handle_check(word, WEXLE_MAGIC), WEXL_ERR_BAD_ARG);
  delete word;
}

}  // namespace
