/*
 * Tests the Thread wrapper: stack sizes, refused starts, ownership through join, move and detach,
 * exceptions that leave the body, and priorities. Results come back from the bodies through
 * atomics or events declared outside the thread, and mostly they are read after a Join. The
 * priority tests first probe what the system allows, because raising a priority may need
 * privileges.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "compressed_clock.h"
#include "platform/sync.h"

namespace {

using platform::EffectiveStackSize;
using platform::Thread;
using platform::ThreadPriority;

TEST(StackSizeTest, RequestsAreRaisedToWhatTheSystemAccepts) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Zero stays zero instead of being raised to the minimum.
  EXPECT_EQ(EffectiveStackSize(0), 0u);
  // 64 KiB + 1 forces rounding up: with 4 KiB pages the result has to be at least 68 KiB.
  for (std::size_t requested : {1u, 8u * 1024, 16u * 1024, 64u * 1024, 64u * 1024 + 1, 1u << 20}) {
    std::size_t size = EffectiveStackSize(requested);
    EXPECT_GE(size, requested);
    EXPECT_GE(size, platform::kMinimumStack);
    EXPECT_GE(size, static_cast<std::size_t>(PTHREAD_STACK_MIN));
    EXPECT_EQ(size % page, 0u) << requested;
  }
}

std::size_t OwnStackSize() {
  pthread_attr_t attr;
  // A failure gives 0, which the caller's lower bound then rejects.
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

// The drivers' threads: 8 KiB (history), 16 KiB (ey24link), 64 KiB (ey36link).
TEST(ThreadTest, RunsWithTheRequestedStack) {
  for (std::size_t requested : {8u * 1024, 16u * 1024, 64u * 1024}) {
    std::atomic<std::size_t> seen{0};
    std::atomic<int> sum{0};
    Thread thread;
    ASSERT_TRUE(thread.Start(
        [&] {
          // Being volatile, the buffer is really read back from the small stack; 2048 bytes of
          // value 1 sum to 2048.
          volatile char scratch[2048];
          std::memset(const_cast<char*>(scratch), 1, sizeof scratch);
          int total = 0;
          for (char c : scratch) total += c;
          sum = total;
          seen = OwnStackSize();
        },
        requested));
    EXPECT_TRUE(thread.Joinable());
    thread.Join();
    EXPECT_FALSE(thread.Joinable());
    EXPECT_EQ(sum, 2048);
    // The sanitizers' own thread start may add room; the default stack (MiBs) means ignored.
    EXPECT_GE(seen, EffectiveStackSize(requested)) << requested;
    EXPECT_LT(seen, 2u << 20) << requested;
  }
}

TEST(ThreadTest, StartRefusesWhileAThreadIsHeldAndWithoutABody) {
  platform::Event release;
  Thread thread;
  ASSERT_TRUE(thread.Start([&] { release.Wait(platform::kInfinite); }));
  // The first body is still blocked on release, so the object holds a thread and the second start
  // has to fail without disturbing it.
  EXPECT_FALSE(thread.Start([] {}));
  EXPECT_EQ(thread.StartError(), EBUSY);
  release.Set();
  thread.Join();
  EXPECT_TRUE(thread.Start([] {}));  // free again after the join
  thread.Join();
  Thread empty;
  EXPECT_FALSE(empty.Start(std::function<void()>()));
  EXPECT_EQ(empty.StartError(), EINVAL);
  EXPECT_FALSE(empty.Joinable());
}

TEST(ThreadTest, ImpossibleStackReportsTheSystemError) {
  Thread thread;
  // 2 to the power of 62 bytes is more than a process can map, so the start fails and the object
  // must hold no thread.
  EXPECT_FALSE(thread.Start([] {}, static_cast<std::size_t>(1) << 62));
  EXPECT_NE(thread.StartError(), 0);
  EXPECT_FALSE(thread.Joinable());
}

TEST(ThreadTest, DestructionWaitsForTheThread) {
  std::atomic<bool> done{false};
  {
    Thread thread;
    ASSERT_TRUE(thread.Start([&] { done = true; }, 16 * 1024));
  }
  // done is read right after the scope ends, so this holds reliably only if the destructor joins.
  EXPECT_TRUE(done);
}

TEST(ThreadTest, MovedThreadIsJoinedByItsNewOwner) {
  std::atomic<bool> done{false};
  Thread first;
  ASSERT_TRUE(first.Start([&] { done = true; }));
  Thread second(std::move(first));
  EXPECT_FALSE(first.Joinable());
  EXPECT_TRUE(second.Joinable());
  Thread third;
  third = std::move(second);
  third.Join();
  EXPECT_TRUE(done);
}

TEST(ThreadTest, DetachedThreadRunsOnByItself) {
  // The body holds its own shared pointer, so the event outlives whichever of the test and the
  // detached thread ends first.
  auto finished = std::make_shared<platform::Event>(false, true);
  {
    Thread thread;
    ASSERT_TRUE(thread.Start([finished] { finished->Set(); }, 64 * 1024));
    thread.Detach();
    EXPECT_FALSE(thread.Joinable());
  }
  EXPECT_TRUE(finished->Wait(10000));
}

TEST(ThreadTest, EscapingExceptionEndsOnlyTheThread) {
  Thread thread;
  // An exception that leaves a plain standard thread ends the process, so reaching SUCCEED is
  // itself the check.
  ASSERT_TRUE(thread.Start([] { throw std::runtime_error("lost"); }));
  thread.Join();
  SUCCEED();
}

TEST(ThreadTest, JoinFromTheThreadItselfDoesNotDeadlock) {
  Thread thread;
  platform::Event started;
  platform::Event joined(false, true);
  ASSERT_TRUE(thread.Start([&] {
    // Holds the body back until Start has returned, so the thread does not use the Thread object
    // while it is still being filled in.
    started.Wait(platform::kInfinite);
    thread.Join();
    joined.Set();
  }));
  started.Set();
  EXPECT_TRUE(joined.Wait(10000));
  // The join from inside must leave the thread in a state that the real owner can still join or
  // destroy.
  thread.Join();
}

int OwnNice() {
  // getpriority can return -1 as a valid nice value, so errno has to be cleared first to tell that
  // from an error.
  errno = 0;
  // Linux keeps nice values per thread, so the thread id is passed here rather than the process
  // id.
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Whether the system lets a fresh thread take this nice value (raising needs privileges).
bool NicePermitted(int nice) {
  // The probe changes its own nice value and then ends, so the calling thread keeps its own.
  std::atomic<bool> permitted{false};
  Thread probe;
  if (!probe.Start(
          [&] { permitted = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0; }))
    return false;
  probe.Join();
  return permitted;
}

// Lowering always takes the level's nice value; raising takes it when permitted, else the thread
// stays nearer its start and still runs.
TEST(ThreadPriorityTest, EveryLevelTakesItsNiceValue) {
  const int start = OwnNice();
  ASSERT_EQ(errno, 0);
  const struct {
    ThreadPriority priority;
    int nice;
  } cases[] = {{ThreadPriority::kIdle, 19},         {ThreadPriority::kLowest, 10},
               {ThreadPriority::kBelowNormal, 5},   {ThreadPriority::kNormal, 0},
               {ThreadPriority::kAboveNormal, -5},  {ThreadPriority::kHighest, -10},
               {ThreadPriority::kTimeCritical, -20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nice);
    // Staying level or lowering needs no probe. Starting from 0, kLowest (10) passes at once,
    // while kHighest (-10) depends on the probe.
    const bool permitted = c.nice >= start || NicePermitted(c.nice);
    // A refused raise leaves the thread at its start or the nearest level it may take.
    const auto expectLevel = [&](int seen) {
      if (permitted) {
        EXPECT_EQ(seen, c.nice);
      } else {
        // With a start of 0 and a refused -10, values from -9 to 0 are accepted.
        EXPECT_GT(seen, c.nice);
        EXPECT_LE(seen, start);
      }
    };
    std::atomic<int> result{-1};
    // 100 lies outside the nice range of -20 to 19, so a body that did not run is noticed.
    std::atomic<int> nice{100};
    Thread thread;
    ASSERT_TRUE(thread.Start([&] {
      result = platform::SetCurrentThreadPriority(c.priority);
      nice = OwnNice();
    }));
    thread.Join();
    // The call reports 0 even where the system refused the full raise.
    EXPECT_EQ(result, 0);
    expectLevel(nice);
    // Started at a level, the thread has it before its body runs; kNormal leaves the inherited one.
    nice = 100;
    ASSERT_TRUE(thread.Start([&] { nice = OwnNice(); }, 64 * 1024, c.priority));
    thread.Join();
    // The two routes differ for kNormal: with a start of 5, the call above aims at 0, while a
    // thread started at kNormal keeps 5.
    if (c.priority == ThreadPriority::kNormal) {
      EXPECT_EQ(nice, start);
    } else {
      expectLevel(nice);
    }
  }
}

}  // namespace
