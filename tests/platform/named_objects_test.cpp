/*
 * Checks that OpenEvent, OpenMutex and OpenSemaphore give one shared object per name while a
 * handle to it is held. The tests compare the pointers behind the handles and read the existed
 * flag, which tells an object found under its name from a new one. Some names come up in more than
 * one test, which works because each test's handles end with its scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "compressed_clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using platform::OpenEvent;
using platform::OpenMutex;
using platform::OpenSemaphore;

TEST(NamedObjectsTest, SameNameGivesTheSameObjectWhileHeld) {
  // Starts at the opposite of the expected value, so a call that leaves the flag alone fails the
  // check.
  bool existed = true;
  auto first = OpenEvent("ThreadsSwitch1", true, false, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  // The second opener's arguments do not change the object.
  auto second = OpenEvent("ThreadsSwitch1", false, true, &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_FALSE(second->IsManualReset());
  EXPECT_TRUE(second->Wait(0));  // created signalled, and that signal is shared
  // A successful wait resets this event, so the wait through second has used up the one signal.
  EXPECT_FALSE(first->Wait(0));

  auto mutexA = OpenMutex("NbOfRunningThreadsSynchro 1");
  auto mutexB = OpenMutex("NbOfRunningThreadsSynchro 1", &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(mutexA.get(), mutexB.get());

  auto semA = OpenSemaphore("log 1", 1, 100);
  auto semB = OpenSemaphore("log 1", 0, 5, &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(semA.get(), semB.get());
  EXPECT_EQ(semB->Count(), 1);
}

TEST(NamedObjectsTest, NamesAreDistinctBySpellingAndDriverNumber) {
  auto a = OpenEvent("ThreadsSwitch1", true);
  auto b = OpenEvent("ThreadsSwitch2", true);
  auto c = OpenEvent("threadsswitch1", true);
  auto d = OpenEvent("SemaphoreTelegramRespRcvd 1", true);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_NE(a.get(), d.get());
}

TEST(NamedObjectsTest, NameHeldByAnotherKindIsRefused) {
  auto event = OpenEvent("shared name", false);
  ASSERT_TRUE(event);
  bool existed = false;
  // The three kinds share one set of names, so the result is null rather than a second object.
  EXPECT_EQ(OpenMutex("shared name", &existed), nullptr);
  EXPECT_EQ(OpenSemaphore("shared name", 1, 1), nullptr);
  event.reset();
  EXPECT_NE(OpenMutex("shared name"), nullptr);
}

TEST(NamedObjectsTest, LastReleaseFreesTheName) {
  auto first = OpenEvent("SemaphoreTelegramRespRcvd 3", true);
  // Using up the signal marks this object: a later wait that fails must have reached it, since a
  // new one would start signalled.
  ASSERT_TRUE(first->Wait(0));  // now not signalled
  auto copy = first;
  first.reset();
  // Still held through the copy: the same, unsignalled object.
  EXPECT_FALSE(OpenEvent("SemaphoreTelegramRespRcvd 3", true)->Wait(0));
  copy.reset();
  bool existed = true;
  auto fresh = OpenEvent("SemaphoreTelegramRespRcvd 3", true, false, &existed);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(fresh->Wait(0));  // a new object, created signalled
}

TEST(NamedObjectsTest, EmptyNameMakesUnnamedObjects) {
  bool existed = true;
  auto a = OpenSemaphore("", 1, 1, &existed);
  EXPECT_FALSE(existed);
  auto b = OpenSemaphore("", 1, 1, &existed);
  EXPECT_FALSE(existed);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
}

// Instances start and stop on several threads at once.
TEST(NamedObjectsTest, ConcurrentOpenAndReleaseKeepOneObjectPerName) {
  std::atomic<int> mismatches{0};
  auto churn = [&] {
    for (int i = 0; i < 300; ++i) {
      auto a = OpenMutex("NbOfRunningThreadsSynchro 7");
      auto b = OpenMutex("NbOfRunningThreadsSynchro 7");
      // a is still held when b is opened, so both must be the same object even while other threads
      // drop theirs.
      if (!a || a.get() != b.get()) ++mismatches;
    }
  };
  platform::Thread threads[4];
  for (auto& t : threads) ASSERT_TRUE(t.Start(churn));
  for (auto& t : threads) t.Join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
