// The instance core both drivers build on: the running-thread count and its guard, and the
// error management thread every instance starts.
#include "frame/instance_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "capture_channel.h"
#include "platform/clock.h"
#include "wait_until.h"

namespace {

using frame_test::CaptureChannel;

// The position of an entry is its message number, and TestProfile refers to the entries by it, so
// both must change together: entry 1 comes out as "<Msg ID = 1> ...".
const frame::CatalogueEntry kEntries[] = {
    {"T%02d: mutex not made, error %d", true},
    {"T%02d: count asked without its mutex", true},
    {"T%02d: error management started", true},
    {"T%02d: error management exiting", true},
};

// A null mutexName gives a profile whose threads are counted without a mutex.
frame::DriverProfile TestProfile(const char* mutexName) {
  frame::DriverProfile profile;
  profile.tag = "T";
  // The instance number fills the placeholder: instance 6 gets missing_dir/t06.emm.
  profile.emmFileName = "missing_dir/t%02d.emm";
  profile.runningThreadsMutex = mutexName;
  profile.runningThreadsNoMutex = 0;
  profile.runningThreadsMutexMissing = 1;
  profile.errorManagementStarted = 2;
  profile.errorManagementExiting = 3;
  return profile;
}

// Keeps the order of emission, so that a test can compare the whole output, including the absence
// of further messages.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (const auto& line : CaptureChannel::Lines()) texts.push_back(line.text);
  return texts;
}

class InstanceCoreTest : public ::testing::Test {
 protected:
  // The captured lines are shared by the whole process; those of an earlier test would break the
  // exact comparisons.
  void SetUp() override { CaptureChannel::Clear(); }
  // The factor is process-wide too, and the test of the pause relies on finding it at 1.
  void TearDown() override { platform::SetTimeCompression(1); }

  frame::MessageCatalogue catalogue{kEntries, &CaptureChannel::Emit};
};

TEST_F(InstanceCoreTest, GuardCountsAThreadInAndOut) {
  const frame::DriverProfile profile = TestProfile("CoreTestCount%2d");
  frame::RunningThreads running;
  running.Create(profile, 3, catalogue);
  {
    frame::RunningThreads::Guard outer(running);
    EXPECT_EQ(running.Get(catalogue), 1);
    {
      frame::RunningThreads::Guard inner(running);
      EXPECT_EQ(running.Peek(), 2);
    }
    EXPECT_EQ(running.Peek(), 1);
  }
  EXPECT_EQ(running.Get(catalogue), 0);
  // An empty channel shows that the mutex was made and that Get found it; either failure has its
  // own message.
  EXPECT_TRUE(CaptureChannel::Lines().empty());
}

TEST_F(InstanceCoreTest, CountWithoutItsMutexReportsWaitsAndGivesZero) {
  platform::SetTimeCompression(1000);  // the 10 s wait passes in 10 ms
  const frame::DriverProfile profile = TestProfile("CoreTestClosed%2d");
  frame::RunningThreads running;
  running.Create(profile, 4, catalogue);
  // Counted before the mutex goes, so the real count is 1 and the 0 from Get can only be its
  // answer for a missing mutex.
  frame::RunningThreads::Guard counted(running);
  running.Close();
  EXPECT_EQ(running.Get(catalogue), 0);
  EXPECT_EQ(Texts(), std::vector<std::string>{"<Msg ID = 1> T04: count asked without its mutex"});
  // Counting goes on without the mutex.
  EXPECT_EQ(running.Peek(), 1);
}

// Having no mutex by profile differs from having lost it: Get gives the true count and reports
// nothing.
TEST_F(InstanceCoreTest, ProfileWithoutMutexCountsWithoutOne) {
  const frame::DriverProfile profile = TestProfile(nullptr);
  frame::RunningThreads running;
  running.Create(profile, 5, catalogue);
  frame::RunningThreads::Guard counted(running);
  EXPECT_EQ(running.Get(catalogue), 1);
  EXPECT_TRUE(CaptureChannel::Lines().empty());
}

TEST_F(InstanceCoreTest, ErrorManagementThreadReportsAndCountsItselfUntilStopped) {
  platform::SetTimeCompression(1000);
  const frame::DriverProfile profile = TestProfile(nullptr);
  frame::InstanceCore core(profile, 6, nullptr);
  core.running.Create(profile, 6, catalogue);
  core.LoadEmmFile(catalogue);
  EXPECT_EQ(core.emmFileName, "missing_dir/t06.emm");
  ASSERT_TRUE(core.StartErrorManagementThread(catalogue, 0));
  // Counted before its first step, or a shut-down right after the start would not wait for it.
  EXPECT_EQ(core.running.Peek(), 1);
  // The first line shows that the thread has really begun; the count must still be 1 then, not 2,
  // as the start already included it.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return CaptureChannel::Lines().size() == 1; }));
  EXPECT_EQ(core.running.Peek(), 1);
  // The stop has to come before the join, since this thread has no other order to end and the join
  // would wait for it.
  core.RequestStop();
  core.JoinThreads();
  EXPECT_EQ(core.running.Peek(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<Msg ID = 2> T06: error management started",
                                               "<Msg ID = 3> T06: error management exiting"}));
}

// In real time the watch pauses ten seconds between two looks at the file; a stop ends the pause
// at once.
TEST_F(InstanceCoreTest, StopEndsTheErrorManagementThreadsPauseAtOnce) {
  // The time factor stays at 1 here, so a pause slept to its end would take about ten seconds and
  // miss the five second bound below.
  const frame::DriverProfile profile = TestProfile(nullptr);
  frame::InstanceCore core(profile, 8, nullptr);
  core.running.Create(profile, 8, catalogue);
  core.LoadEmmFile(catalogue);
  ASSERT_TRUE(core.StartErrorManagementThread(catalogue, 0));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return core.running.Peek() == 1; }));
  const auto asked = std::chrono::steady_clock::now();
  core.RequestStop();
  EXPECT_TRUE(testing_support::WaitUntil([&] { return core.running.Peek() == 0; },
                                         std::chrono::seconds(5)));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  core.JoinThreads();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<Msg ID = 2> T08: error management started",
                                               "<Msg ID = 3> T08: error management exiting"}));
}

// The optional predicate is a second way to end the thread, besides RequestStop.
TEST_F(InstanceCoreTest, ErrorManagementThreadEndsOnTheHostsOrder) {
  platform::SetTimeCompression(1000);
  const frame::DriverProfile profile = TestProfile(nullptr);
  frame::InstanceCore core(profile, 7, nullptr);
  std::atomic<bool> ordered{false};
  // The lambda refers to a local flag, so the thread must be joined before this test returns.
  ASSERT_TRUE(core.StartErrorManagementThread(catalogue, 0, [&ordered] { return ordered.load(); }));
  ordered = true;
  // Two lines mean started and exiting, reached without any RequestStop.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return CaptureChannel::Lines().size() == 2; }));
  core.JoinThreads();
  // The host's order ends the thread but leaves the instance's own stop flag unset.
  EXPECT_FALSE(core.stop.load());
}

}  // namespace
