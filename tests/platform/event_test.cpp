/*
 * Checks the event used for signalling between threads: automatic and manual reset, time-outs,
 * waking waiters, and use as a token. The fixture runs the clock at factor 1000, so a wait of 30
 * or 60 seconds passes in milliseconds. Tests with several threads collect their results in atomic
 * counters or, in the token test, in plain variables that the event itself has to protect.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "compressed_clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "wait_until.h"

namespace {

using platform::Event;
using platform::kInfinite;
using platform::NowMs;
using platform_test::CompressedClockTest;
using testing_support::WaitUntil;

using EventTest = CompressedClockTest;

TEST_F(EventTest, AutoResetIsTakenByOneWait) {
  // The first argument is the initial state: the first wait succeeds and takes the signal, so the
  // second finds none.
  Event event(true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Set();  // setting twice still makes one signal
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(Event(false).Wait(0));
}

TEST_F(EventTest, ManualResetStaysSignalledUntilReset) {
  Event event(false, true);
  EXPECT_TRUE(event.IsManualReset());
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST_F(EventTest, TimeOutRunsOnTheCompressedClock) {
  Event event(false);
  int64_t start = NowMs();
  int64_t realStart = platform::RealNowMs();
  EXPECT_FALSE(event.Wait(30000));
  EXPECT_GE(NowMs() - start, 30000);
  EXPECT_LT(platform::RealNowMs() - realStart, 15000);
}

TEST_F(EventTest, SetWakesAWaiterOnAnotherThread) {
  Event event(false);
  std::atomic<int> result{-1};
  platform::Thread waiter;
  ASSERT_TRUE(waiter.Start([&] { result = event.Wait(kInfinite) ? 1 : 0; }));
  // Set may run before the thread reaches Wait. The signal is then kept for it, so the test needs
  // no handshake.
  event.Set();
  waiter.Join();
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(event.Wait(0));  // the waiter took the signal
}

TEST_F(EventTest, OneSetReleasesOneOfTwoWaiters) {
  Event event(false);
  std::atomic<int> woken{0};
  std::atomic<int> timedOut{0};
  // Every waiter raises exactly one counter. The one left without a signal ends after 60000 ms,
  // which are 60 ms of real time.
  auto wait = [&] { (event.Wait(60000) ? woken : timedOut)++; };
  platform::Thread a, b;
  ASSERT_TRUE(a.Start(wait));
  ASSERT_TRUE(b.Start(wait));
  event.Set();
  a.Join();
  b.Join();
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(timedOut, 1);
}

TEST_F(EventTest, ManualResetReleasesEveryWaiter) {
  Event event(false, true);
  std::atomic<int> woken{0};
  platform::Thread threads[3];
  for (auto& t : threads) ASSERT_TRUE(t.Start([&] { woken += event.Wait(kInfinite) ? 1 : 0; }));
  // The signal stays on, so a thread that starts waiting only after this call gets through too.
  event.Set();
  for (auto& t : threads) t.Join();
  EXPECT_EQ(woken, 3);
}

TEST_F(EventTest, FactorRaisedDuringALongWaitTakesEffect) {
  // The fixture has already set 1000; the wait has to be started at the normal speed for the
  // change to matter.
  platform::SetTimeCompression(1);
  Event event(false);
  std::atomic<int> result{-1};
  platform::Thread waiter;
  ASSERT_TRUE(waiter.Start([&] { result = event.Wait(600000) ? 1 : 0; }));
  platform::SetTimeCompression(100000);
  // Ten minutes at the new factor are 6 ms; the old factor would keep it waiting.
  EXPECT_TRUE(WaitUntil([&] { return result != -1; }));
  // Set has not been called yet, so the wait can only have ended by time-out.
  EXPECT_EQ(result, 0);
  event.Set();  // ends the wait if the test has failed
  waiter.Join();
}

// Shutting down: the waiter deletes the event as soon as it returns, while Set may still run.
TEST_F(EventTest, WaiterMayDestroyTheEventOnceWoken) {
  // The overlap of Set and delete depends on thread timing, hence many rounds.
  for (int i = 0; i < 200; ++i) {
    auto* event = new Event(false);
    platform::Thread waiter;
    ASSERT_TRUE(waiter.Start([event] {
      event->Wait(kInfinite);
      delete event;
    }));
    // The waiter may already have deleted the event when this call returns, so the pointer must
    // not be used again.
    event->Set();
    waiter.Join();
  }
}

// The link token: handlers take turns and none holds it twice at once.
TEST_F(EventTest, AutoResetEventAsATokenSerialisesItsHolders) {
  Event token(true);
  // These are plain integers on purpose of the check: only the token keeps the threads apart, so
  // its Wait and Set must also make one holder's writes visible to the next.
  int holders = 0;
  int worst = 0;
  int rounds = 0;
  auto use = [&] {
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(token.Wait(kInfinite));
      ++holders;
      worst = std::max(worst, holders);
      ++rounds;
      --holders;
      token.Set();
    }
  };
  platform::Thread threads[4];
  for (auto& t : threads) ASSERT_TRUE(t.Start(use));
  for (auto& t : threads) t.Join();
  EXPECT_EQ(worst, 1);
  // Four threads with 200 rounds each; a lost increment would make the sum smaller.
  EXPECT_EQ(rounds, 800);
  EXPECT_TRUE(WaitUntil([&] { return token.Wait(0); }));
}

}  // namespace
