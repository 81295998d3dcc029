// The codec's worker pool: every posted job runs once, on the worker's own
// thread, and mtal_wait returns only after it has finished.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "vqzx_mtal_pthread.h"

namespace {

// The worker gets a pointer to this, so a Job must stay alive until mtal_wait returns. thread is a
// plain field, and the test reads it only after that wait.
struct Job {
  std::atomic<int> runs{0};
  pthread_t thread{};
  int32_t value = 0;
  useconds_t sleepUs = 0;
  std::atomic<bool> finished{false};
};

int32_t RunJob(void* arg) {
  Job* job = static_cast<Job*>(arg);
  // Sleeping before anything is recorded lets a wait that returns too early be caught with
  // finished still false.
  if (job->sleepUs) usleep(job->sleepUs);
  job->thread = pthread_self();
  job->runs++;
  job->finished = true;
  return job->value;
}

TEST(MtalTest, JobRunsOnceOnTheWorkerThreadAndWaitGivesItsResult) {
  void* worker = mtal_create(nullptr, 1);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(static_cast<mtal_ctx*>(worker)->index, 1);
  Job job;
  job.value = -42;
  job.sleepUs = 20000;  // the wait must outlast the job, not return at once
  EXPECT_EQ(mtal_run(worker, RunJob, &job), 0);
  int32_t result = 0;
  EXPECT_EQ(mtal_wait(worker, &result), 0);
  EXPECT_TRUE(job.finished);
  EXPECT_EQ(result, -42);
  EXPECT_EQ(job.runs, 1);
  EXPECT_FALSE(pthread_equal(job.thread, pthread_self()));
  mtal_release(worker);
}

TEST(MtalTest, WorkerTakesJobAfterJobAndWaitWithoutResultPointer) {
  void* worker = mtal_create(nullptr, 2);
  ASSERT_NE(worker, nullptr);
  for (int i = 0; i < 200; ++i) {
    Job job;
    job.value = i;
    mtal_run(worker, RunJob, &job);
    int32_t result = -1;
    // Even rounds pass null for the result. The wait must still block then, because the Job dies
    // at the end of the iteration while the worker could be using it.
    mtal_wait(worker, i % 2 ? &result : nullptr);
    ASSERT_EQ(job.runs, 1);
    if (i % 2) {
      ASSERT_EQ(result, i);
    }
  }
  mtal_release(worker);
}

TEST(MtalTest, SeveralWorkersRunAtOnceAsTheCodecDrivesThem) {
  vqzx_mtal_table table;
  mtal_fill_table(&table, 4);
  EXPECT_EQ(table.create, &mtal_create);
  EXPECT_EQ(table.count, 4);
  // The table's count is 4, but three workers are created, with indexes 1 to 3.
  void* workers[3];
  for (int i = 0; i < 3; ++i) {
    workers[i] = table.create(&table, i + 1);
    ASSERT_NE(workers[i], nullptr);
  }
  for (int round = 0; round < 20; ++round) {
    // All three jobs are posted before the first wait. The values differ by worker and by round,
    // such as 21 for round 2 and i = 1, so a swapped or stale result shows.
    Job jobs[3];
    for (int i = 0; i < 3; ++i) {
      jobs[i].value = round * 10 + i;
      table.run(workers[i], RunJob, &jobs[i]);
    }
    for (int i = 0; i < 3; ++i) {
      int32_t result = -1;
      table.wait(workers[i], &result);
      ASSERT_EQ(result, round * 10 + i);
      ASSERT_EQ(jobs[i].runs, 1);
    }
  }
  for (void* w : workers) table.release(w);
  mtal_clear_table(&table);
  // Compared byte by byte, so any padding has to be zero as well as the members.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&table);
  for (size_t i = 0; i < sizeof(table); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(MtalTest, ReleaseRightAfterCreateStopsTheIdleWorker) {
  void* worker = mtal_create(nullptr, 3);
  ASSERT_NE(worker, nullptr);
  mtal_release(worker);  // joins: hangs if the idle worker missed the quit
  mtal_release(nullptr);
}

TEST(MtalTest, WaitOnAnIdleWorkerReturnsAtOnce) {
  void* worker = mtal_create(nullptr, 1);
  ASSERT_NE(worker, nullptr);
  // Starting from 7 shows that the wait writes 0 itself when no job was posted.
  int32_t result = 7;
  EXPECT_EQ(mtal_wait(worker, &result), 0);
  EXPECT_EQ(result, 0);
  mtal_release(worker);
}

}  // namespace
