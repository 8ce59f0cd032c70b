/*
 * Tests TimedMutex and CriticalSection, both recursive locks owned by a thread. Since the owner
 * can lock again at will, each check that a lock is held is made from a second thread, which
 * reports through an atomic read after its Join. Timeouts are measured with NowMs on the fixture's
 * clock.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "compressed_clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using platform::kInfinite;
using platform::NowMs;
using platform::TimedMutex;
using platform_test::CompressedClockTest;

using TimedMutexTest = CompressedClockTest;

TEST_F(TimedMutexTest, OwnerMayLockAgainAndMustUnlockAsOften) {
  TimedMutex mutex;
  ASSERT_TRUE(mutex.Lock(0));
  ASSERT_TRUE(mutex.Lock(0));
  // Two locks need two unlocks: this one brings the depth from 2 to 1, so the other thread must
  // still fail.
  EXPECT_TRUE(mutex.Unlock());
  std::atomic<bool> otherGotIt{true};
  platform::Thread other;
  ASSERT_TRUE(other.Start([&] { otherGotIt = mutex.Lock(0); }));
  other.Join();
  EXPECT_FALSE(otherGotIt);  // still held once
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(mutex.Unlock());  // not held any more
}

TEST_F(TimedMutexTest, OnlyTheOwnerUnlocks) {
  TimedMutex mutex;
  ASSERT_TRUE(mutex.Lock(kInfinite));
  std::atomic<int> unlocked{-1};
  platform::Thread other;
  ASSERT_TRUE(other.Start([&] { unlocked = mutex.Unlock() ? 1 : 0; }));
  other.Join();
  // The refused unlock must leave the mutex held, which the owner's own successful unlock then
  // confirms.
  EXPECT_EQ(unlocked, 0);
  EXPECT_TRUE(mutex.Unlock());
}

TEST_F(TimedMutexTest, LockTimesOutOnTheCompressedClockWhileHeld) {
  TimedMutex mutex;
  ASSERT_TRUE(mutex.Lock(0));
  std::atomic<bool> got{true};
  std::atomic<int64_t> waited{0};
  platform::Thread other;
  ASSERT_TRUE(other.Start([&] {
    // The time is taken inside the waiting thread, so the cost of starting it does not count
    // towards the 1000 ms.
    int64_t start = NowMs();
    got = mutex.Lock(1000);
    waited = NowMs() - start;
  }));
  other.Join();
  EXPECT_FALSE(got);
  EXPECT_GE(waited, 1000);
  EXPECT_TRUE(mutex.Unlock());
}

TEST_F(TimedMutexTest, WaiterGetsTheMutexWhenReleased) {
  TimedMutex mutex;
  ASSERT_TRUE(mutex.Lock(0));
  platform::Event started;
  std::atomic<bool> got{false};
  platform::Thread other;
  ASSERT_TRUE(other.Start([&] {
    started.Set();
    got = mutex.Lock(kInfinite);
    if (got) mutex.Unlock();
  }));
  // The event shows only that the thread is about to lock. Whether it is already waiting when the
  // mutex is released or comes later, it must get it.
  ASSERT_TRUE(started.Wait(60000));
  EXPECT_TRUE(mutex.Unlock());
  other.Join();
  EXPECT_TRUE(got);
}

// The running-thread count: increments under the mutex from many threads are not lost.
TEST_F(TimedMutexTest, GuardsACounter) {
  TimedMutex mutex;
  // A plain int guarded by the mutex alone; overlapping increments could be lost and leave less
  // than 4 times 500.
  int count = 0;
  platform::Thread threads[4];
  for (auto& t : threads) {
    ASSERT_TRUE(t.Start([&] {
      for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(mutex.Lock(kInfinite));
        ++count;
        ASSERT_TRUE(mutex.Unlock());
      }
    }));
  }
  for (auto& t : threads) t.Join();
  EXPECT_EQ(count, 2000);
}

TEST(CriticalSectionTest, IsRecursiveAndWorksWithStandardGuards) {
  platform::CriticalSection section;
  // std::lock_guard calls lock() and unlock(), so the class has to offer these besides TryLock and
  // Unlock.
  std::lock_guard outer(section);
  {
    std::lock_guard inner(section);
    // Third level of locking by the same thread; the unlock below undoes just this one.
    EXPECT_TRUE(section.TryLock());
    section.Unlock();
  }
  std::atomic<bool> otherGotIt{true};
  platform::Thread other;
  ASSERT_TRUE(other.Start([&] {
    // outer still holds the section after the inner block, so another thread must be refused.
    otherGotIt = section.TryLock();
    if (otherGotIt) section.Unlock();
  }));
  other.Join();
  EXPECT_FALSE(otherGotIt);
}

}  // namespace
