/*
 * Checks the recursive mutex: nested locking, ownership, hand-over to a waiting thread and
 * destruction while held. MutexAccess exposes the internal count and owner, and
 * FreeForAnotherThread probes the underlying pthread mutex from a second thread. Lock and unlock
 * calls must pair up, since the mutex becomes free only at the unlock that matches the first lock.
 */
#include "base/Mutex.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <atomic>
#include <thread>

#include "MutexImpl.h"
#include "base/Error.h"

using Zent::Mutex;

namespace {

// Whether another thread could take the operating system's mutex right now.
bool FreeForAnotherThread(Mutex* m) {
  bool free = false;
  std::thread t([&] {
    // Goes to the raw mutex with trylock, so the probe cannot block and does not touch the count
    // or the owner.
    pthread_mutex_t* raw = &Zent::MutexAccess::Of(m)->mutex;
    if (pthread_mutex_trylock(raw) == 0) {
      free = true;
      pthread_mutex_unlock(raw);
    }
  });
  t.join();
  return free;
}

}  // namespace

TEST(MutexConstruct, TwoPhase) {
  zent_test::LogCapture log;
  Mutex m;
  m.Lock();  // does nothing unconstructed
  m.Unlock();
  ASSERT_TRUE(m.Construct());
  Zent::Error::SetError(0);
  EXPECT_FALSE(m.Construct());
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  // One line in all: the calls on the unconstructed mutex and the successful Construct log
  // nothing.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].tag, "ZentBase_Mutex");
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(log.Lines()[0].text.rfind("@ Native Error 4 : ", 0), 0u);
}

TEST(MutexRecursion, OwnerLocksTwiceOtherThreadWaitsForBothUnlocks) {
  Mutex m;
  ASSERT_TRUE(m.Construct());
  m.Lock();
  m.Lock();
  EXPECT_EQ(Zent::MutexAccess::Of(&m)->count, 2);
  m.Unlock();
  EXPECT_FALSE(FreeForAnotherThread(&m));
  m.Unlock();
  EXPECT_TRUE(FreeForAnotherThread(&m));
  EXPECT_EQ(Zent::MutexAccess::Of(&m)->owner.load(), pthread_t(0));
}

TEST(MutexRecursion, UnlockByAnotherThreadIsIgnored) {
  Mutex m;
  ASSERT_TRUE(m.Construct());
  m.Lock();
  pthread_t owner = Zent::MutexAccess::Of(&m)->owner.load();
  std::thread t([&] { m.Unlock(); });
  t.join();
  // The foreign Unlock changes neither count nor owner, so the mutex still needs exactly one
  // Unlock from its owner.
  EXPECT_EQ(Zent::MutexAccess::Of(&m)->count, 1);
  EXPECT_TRUE(pthread_equal(Zent::MutexAccess::Of(&m)->owner.load(), owner));
  EXPECT_FALSE(FreeForAnotherThread(&m));
  m.Unlock();
  EXPECT_TRUE(FreeForAnotherThread(&m));
}

TEST(MutexRecursion, WaiterGetsTheMutexAfterTheLastUnlock) {
  Mutex m;
  ASSERT_TRUE(m.Construct());
  m.Lock();
  m.Lock();
  std::atomic<bool> started{false};
  std::atomic<bool> acquired{false};
  std::thread t([&] {
    started = true;
    m.Lock();
    acquired = true;
    m.Lock();  // recursive for the new owner too
    m.Unlock();
    m.Unlock();
  });
  while (!started) std::this_thread::yield();
  m.Unlock();
  // One of two locks is still held, so this must be false however far the other thread has got; it
  // may not even have reached Lock.
  EXPECT_FALSE(acquired.load());
  m.Unlock();
  t.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_TRUE(FreeForAnotherThread(&m));
}

TEST(MutexRecursion, ManyThreadsCountUnderTheLock) {
  Mutex m;
  ASSERT_TRUE(m.Construct());
  // A plain long, so updates lost to a broken lock would leave the total below 4 * 10000 = 40000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        Zent::MutexLocker outer(&m);
        Zent::MutexLocker inner(&m);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(MutexLifetime, OwnerMayDestroyItLocked) {
  auto* m = new Mutex();
  ASSERT_TRUE(m->Construct());
  m->Lock();
  m->Lock();
  delete m;  // no leak or error report from the sanitizers
}
