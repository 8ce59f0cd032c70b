/*
 * Tests the counting semaphore: how the constructor limits its counts, when a release is refused,
 * and how waits take counts within one thread and across several. The fixture supplies the clock,
 * and timed waits are measured with NowMs, not with a wall clock.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "compressed_clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using platform::kInfinite;
using platform::Semaphore;
using platform_test::CompressedClockTest;

using SemaphoreTest = CompressedClockTest;

struct CountCase {
  long initial;
  long maximum;
  long expectedStart;
};

TEST_F(SemaphoreTest, InitialCountIsKeptWithinRange) {
  // An initial count outside the range moves to the nearer end: 5 of 3 starts at 3 and -2 at 0. A
  // maximum below 1 counts as 1, so {2, -1} starts at 1.
  const CountCase cases[] = {{1, 100, 1}, {0, 1, 0}, {5, 3, 3}, {-2, 3, 0}, {1, 0, 1}, {2, -1, 1}};
  for (const CountCase& c : cases) {
    Semaphore semaphore(c.initial, c.maximum);
    EXPECT_EQ(semaphore.Count(), c.expectedStart) << c.initial << "/" << c.maximum;
  }
}

struct ReleaseCase {
  long initial;
  long maximum;
  long release;
  bool accepted;
  long countAfter;
};

TEST_F(SemaphoreTest, ReleaseBeyondTheMaximumIsRefusedAndChangesNothing) {
  // A release is taken whole or not at all: 1 + 99 just reaches 100, while 1 + 100 would pass it
  // and leaves 1. Zero and negative releases are refused too.
  const ReleaseCase cases[] = {
      {1, 100, 99, true, 100}, {1, 100, 100, false, 1}, {100, 100, 1, false, 100},
      {0, 1, 1, true, 1},      {0, 5, 0, false, 0},     {0, 5, -1, false, 0},
      {2, 5, 3, true, 5},
  };
  for (const ReleaseCase& c : cases) {
    Semaphore semaphore(c.initial, c.maximum);
    long previous = -7;
    EXPECT_EQ(semaphore.Release(c.release, &previous), c.accepted) << c.release;
    EXPECT_EQ(semaphore.Count(), c.countAfter) << c.release;
    // The previous count is reported even for a release refused as too large; -7 would show that
    // it was not written.
    if (c.release >= 1) {
      EXPECT_EQ(previous, c.initial);
    }
  }
}

TEST_F(SemaphoreTest, WaitTakesOneCount) {
  Semaphore semaphore(2, 100);
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_TRUE(semaphore.Wait(0));
  int64_t start = platform::NowMs();
  EXPECT_FALSE(semaphore.Wait(5000));
  EXPECT_GE(platform::NowMs() - start, 5000);
  EXPECT_EQ(semaphore.Count(), 0);
}

TEST_F(SemaphoreTest, ReleaseOfSeveralWakesSeveralWaiters) {
  Semaphore semaphore(0, 10);
  std::atomic<int> taken{0};
  platform::Thread threads[3];
  // Each thread takes one count, so the release of 3 lets all three finish and leaves 0, whether
  // or not they were already waiting.
  for (auto& t : threads) ASSERT_TRUE(t.Start([&] { taken += semaphore.Wait(kInfinite) ? 1 : 0; }));
  EXPECT_TRUE(semaphore.Release(3));
  for (auto& t : threads) t.Join();
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(semaphore.Count(), 0);
}

// The trace writer: a semaphore of count 1 lets one writer at a time append its line.
TEST_F(SemaphoreTest, CountOneSerialisesWriters) {
  Semaphore semaphore(1, 100);
  std::string lines;
  platform::Thread threads[4];
  for (int n = 0; n < 4; ++n) {
    ASSERT_TRUE(threads[n].Start([&, n] {
      for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(semaphore.Wait(kInfinite));
        lines += static_cast<char>('a' + n);
        lines += "\r\n";
        ASSERT_TRUE(semaphore.Release());
      }
    }));
  }
  for (auto& t : threads) t.Join();
  // 4 threads times 100 lines of 3 bytes. The string has no lock of its own, so overlapping
  // appends could lose bytes.
  EXPECT_EQ(lines.size(), 1200u);
  EXPECT_EQ(semaphore.Count(), 1);
}

}  // namespace
