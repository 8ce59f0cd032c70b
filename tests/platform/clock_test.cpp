#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using platform::DeadlineAfterMs;
using platform::kNoDeadline;
using platform::NowMs;
using platform::RealNowMs;
using platform::RemainingMs;
using platform::SetTimeCompression;
using platform::SleepMs;
using platform::TimeCompression;
using platform::WallNowMs;

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTimeCompression(1); }
};

TEST_F(ClockTest, CompressedSleepRunsThroughLongWaitsQuickly) {
  // At factor 1000 the wait of 30000 ms takes about 30 ms of real time, far below the bound of
  // 15000 that leaves room for a slow machine.
  SetTimeCompression(1000);
  int64_t compressedStart = NowMs();
  int64_t wallStart = WallNowMs();
  int64_t realStart = RealNowMs();
  SleepMs(30000);
  // The clocks must have covered the whole wait; the real bound only shows compression took effect.
  EXPECT_GE(NowMs() - compressedStart, 30000);
  EXPECT_GE(WallNowMs() - wallStart, 30000);
  EXPECT_LT(RealNowMs() - realStart, 15000);
}

// A turn given to another thread lasts in real time, whatever the compression.
TEST_F(ClockTest, RealSleepIsNotCompressed) {
  SetTimeCompression(1000);
  const auto start = std::chrono::steady_clock::now();
  // This is 20 ms. Compressed by 1000 it would last only 20 microseconds and fail the check, which
  // uses steady_clock directly because NowMs runs compressed.
  platform::SleepRealNs(20'000'000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(ClockTest, ChangingTheFactorKeepsTheClocksContinuous) {
  SetTimeCompression(1000);
  SleepMs(5000);
  int64_t before = NowMs();
  int64_t wallBefore = WallNowMs();
  // The compressed clocks are now almost five seconds ahead of real time. Going back to factor 1
  // must slow them from here on, not drop that lead, or time would jump backwards.
  SetTimeCompression(1);
  int64_t after = NowMs();
  int64_t wallAfter = WallNowMs();
  EXPECT_GE(after, before);
  EXPECT_LT(after - before, 1000);
  EXPECT_GE(wallAfter, wallBefore);
  EXPECT_LT(wallAfter - wallBefore, 1000);
}

TEST_F(ClockTest, UnusableFactorsAreIgnored) {
  SetTimeCompression(20);
  // NaN needs its own case because every ordered comparison with it is false, so a plain test for
  // "zero or less" would let it through.
  for (double factor : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
    SetTimeCompression(factor);
    EXPECT_EQ(TimeCompression(), 20) << factor;
  }
}

// Compressed time only ever runs ahead of real wall time, never behind it.
TEST_F(ClockTest, WallClockIsNotBehindRealWallTime) {
  SetTimeCompression(1000);
  SleepMs(5000);
  // Both values are whole seconds, so one second of tolerance covers the rounding.
  int64_t real = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(static_cast<int64_t>(platform::WallNow()), real - 1);
}

TEST_F(ClockTest, Deadlines) {
  EXPECT_EQ(DeadlineAfterMs(-1), kNoDeadline);
  // Adding this wait to the present time would overflow, so it counts as no deadline.
  EXPECT_EQ(DeadlineAfterMs(std::numeric_limits<int64_t>::max()), kNoDeadline);
  EXPECT_EQ(RemainingMs(kNoDeadline), kNoDeadline);
  // A deadline already passed leaves 0, not -10.
  EXPECT_EQ(RemainingMs(NowMs() - 10), 0);
  int64_t deadline = DeadlineAfterMs(60000);
  EXPECT_GT(RemainingMs(deadline), 50000);
  EXPECT_LE(RemainingMs(deadline), 60000);
  EXPECT_EQ(platform::RealTimePoint(kNoDeadline), std::chrono::steady_clock::time_point::max());
}

TEST_F(ClockTest, RealTimePointOfADeadlineIsCompressed) {
  SetTimeCompression(100);
  auto realBefore = std::chrono::steady_clock::now();
  // 100000 ms at factor 100 are 1000 ms of real time; the bounds allow 100 ms either way.
  auto point = platform::RealTimePoint(DeadlineAfterMs(100000));
  auto realSpan = std::chrono::duration_cast<std::chrono::milliseconds>(point - realBefore).count();
  EXPECT_GE(realSpan, 900);
  EXPECT_LE(realSpan, 1100);
}

struct EnvironmentCase {
  const char* value;
  double expected;
};

class ClockEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

// A child process (the host program of an end-to-end test) takes the factor from its environment.
TEST_P(ClockEnvironmentTest, ChildProcessReadsTheFactorAtStart) {
  // The assignment in front of the command sets the variable for the child only, and the quotes
  // let an empty value through the shell.
  std::string command = std::string("PLATFORM_TIME_COMPRESSION='") + GetParam().value + "' '" +
                        PLATFORM_CLOCK_PROBE + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_DOUBLE_EQ(std::strtod(line, nullptr), GetParam().expected) << GetParam().value;
}

// Values that are empty, not a number, zero, negative or infinite fall back to 1, while 0.5 is
// accepted, so a factor may also slow the clock down.
INSTANTIATE_TEST_SUITE_P(Values, ClockEnvironmentTest,
                         ::testing::Values(EnvironmentCase{"25", 25}, EnvironmentCase{"0.5", 0.5},
                                           EnvironmentCase{"", 1}, EnvironmentCase{"abc", 1},
                                           EnvironmentCase{"0", 1}, EnvironmentCase{"-3", 1},
                                           EnvironmentCase{"inf", 1}));

// A process whose factor stays as it started (production, the host program of an end-to-end
// test) waits in one piece; once the factor changes, long waits look again within a slice.
TEST(ClockWakeUps, WaitsLookAgainEarlyOnlyOnceTheFactorChanged) {
  std::string command =
      std::string("PLATFORM_TIME_COMPRESSION=2 '") + PLATFORM_CLOCK_PROBE + "' wake-up";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  long long fixed = -1;
  long long changed = -1;
  ASSERT_EQ(fscanf(pipe, "%lld %lld", &fixed, &changed), 2);
  EXPECT_EQ(pclose(pipe), 0);
  // A minute at factor 2 is 30 s of real time; a probe held up by a busy machine sees less, but
  // never as little as a slice.
  EXPECT_GE(fixed, 10'000);
  EXPECT_LE(fixed, 30'001);
  EXPECT_LE(changed, platform::kWaitSliceMs);
}

}  // namespace
