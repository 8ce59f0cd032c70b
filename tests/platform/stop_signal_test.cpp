#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "compressed_clock.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "wait_until.h"

namespace {

using platform::NowMs;
using platform::StopSignal;
using platform_test::CompressedClockTest;
using testing_support::WaitUntil;

using StopSignalTest = CompressedClockTest;

TEST_F(StopSignalTest, PauseGoesByWholeWhileNotStopped) {
  StopSignal stop;
  const int64_t start = NowMs();
  EXPECT_TRUE(stop.Pause(5000));
  EXPECT_GE(NowMs() - start, 5000);
  EXPECT_TRUE(stop.Pause(0));
  EXPECT_FALSE(stop.load());
}

TEST_F(StopSignalTest, SetSignalEndsEveryPauseAtOnceUntilCleared) {
  StopSignal stop;
  stop.Set();
  EXPECT_TRUE(stop.load());
  const int64_t start = NowMs();
  EXPECT_FALSE(stop.Pause(3'600'000));
  EXPECT_FALSE(stop.Pause(platform::kInfinite));
  EXPECT_FALSE(stop.Pause(0));
  // At factor 1000 an hour's pause would take 3.6 s.
  EXPECT_LT(NowMs() - start, 3'600'000);
  stop.Clear();
  EXPECT_FALSE(stop.load());
  EXPECT_TRUE(stop.Pause(10));
}

// Pauses far longer than the test's deadline, each ended by one Set from another thread.
TEST_F(StopSignalTest, SetWakesEveryPausingThread) {
  for (int64_t ms : {int64_t{86'400'000}, platform::kInfinite}) {
    StopSignal stop;
    std::atomic<int> stopped{0};
    std::atomic<int> wentBy{0};
    platform::Thread threads[3];
    for (auto& t : threads) ASSERT_TRUE(t.Start([&] { ++(stop.Pause(ms) ? wentBy : stopped); }));
    stop.Set();
    EXPECT_TRUE(WaitUntil([&] { return stopped.load() == 3; })) << ms;
    for (auto& t : threads) t.Join();
    EXPECT_EQ(wentBy.load(), 0) << ms;
  }
}

// Shutting down: the pausing thread destroys the signal as soon as its pause ends, while Set may
// still run.
TEST_F(StopSignalTest, PausingThreadMayDestroyTheSignalOnceWoken) {
  for (int i = 0; i < 200; ++i) {
    auto* stop = new StopSignal;
    platform::Thread pausing;
    ASSERT_TRUE(pausing.Start([stop] {
      stop->Pause(platform::kInfinite);
      delete stop;
    }));
    stop->Set();
    pausing.Join();
  }
}

}  // namespace
