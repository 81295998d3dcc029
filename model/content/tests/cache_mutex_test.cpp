/*
 * Lets eight threads ask for the two global cache mutexes at once and checks that they all see the
 * same pair, then locks one of them twice from one thread. Both globals must be null on entry, so
 * nothing earlier in the process may create them.
 */
#include "content/CacheMutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/Mutex.h"

namespace Zent {
namespace {

TEST(CacheMutexTest, ConcurrentFirstCallsMakeOnePairOfRecursiveMutexes) {
  EXPECT_EQ(g_AccessCacheMutex, nullptr);
  EXPECT_EQ(g_pageMutex, nullptr);

  constexpr int kThreads = 8;
  // Each thread writes only its own two slots, so the vector needs no lock; join makes the values
  // visible here.
  std::vector<Mutex*> seen(kThreads * 2, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &seen] {
      EXPECT_TRUE(CreateCacheMutexes());
      seen[i * 2] = g_AccessCacheMutex;
      seen[i * 2 + 1] = g_pageMutex;
    });
  }
  for (std::thread& t : threads) t.join();

  ASSERT_NE(g_AccessCacheMutex, nullptr);
  ASSERT_NE(g_pageMutex, nullptr);
  EXPECT_NE(g_AccessCacheMutex, g_pageMutex);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i * 2], g_AccessCacheMutex);
    EXPECT_EQ(seen[i * 2 + 1], g_pageMutex);
  }
  Mutex* first = g_AccessCacheMutex;
  EXPECT_TRUE(CreateCacheMutexes());
  EXPECT_EQ(g_AccessCacheMutex, first);

  // Recursive: a page save inside a note save takes the lock again.
  g_AccessCacheMutex->Lock();
  g_AccessCacheMutex->Lock();
  g_AccessCacheMutex->Unlock();
  g_AccessCacheMutex->Unlock();
}

}  // namespace
}  // namespace Zent
