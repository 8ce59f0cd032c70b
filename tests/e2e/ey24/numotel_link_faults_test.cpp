// The Numotel link's long waits against the simulator: a silent Numotel 1 and a CTS line held
// low, the driver clock 1000 times faster so that their minutes pass in seconds.
#include <chrono>

#include "numotel_fixture.h"

namespace ey24_e2e {
namespace {

const bool kCompressed = [] { return ::setenv("PLATFORM_TIME_COMPRESSION", "1000", 1) == 0; }();
constexpr auto kWithin = std::chrono::seconds(60);

class NumotelLinkFaults : public NumotelFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    NumotelFixture::SetUp();
  }
};

TEST_F(NumotelLinkFaults, SilentNumotelMarksEveryStationFailedThenRecovers) {
  ASSERT_NO_FATAL_FAILURE(Start({}, "<REFRESH=Y>\r\n<LOG_ENABLED=N>\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(151); }, kWithin));
  ASSERT_EQ(qibhost::CommStatus(kNn, 12), 0);
  // Silent until the failure has been seen: on the compressed clock a few lost requests are over
  // in milliseconds, and the alarm bit would be gone again before a loaded machine looks.
  ASSERT_EQ(sim.Command("silence 1000000"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(154); }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return CountMessage(155) == 2; }, kWithin));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 155> VPIS2N01> PollingAndCheckingSubSt() Setting Comms fail for station 12"));
  EXPECT_EQ(qibhost::CommStatus(kNn, 12), 1);
  EXPECT_TRUE(WaitUntil([&] { return (Alarm() & 0x10000000u) != 0; }, kWithin));
  ASSERT_EQ(sim.Command("clear-faults"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(156); }, kWithin));
  EXPECT_EQ(CountMessage(154), 1);
  // The station's next line brings it back.
  ASSERT_EQ(sim.Command("set 12 4 A 240"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return qibhost::CommStatus(kNn, 12) == 0; }, kWithin));
}

TEST_F(NumotelLinkFaults, TimedConnectionEndsWhenNumotel1StopsAnswering) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(151); }, kWithin));
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  const std::size_t before = Trace().size();
  ASSERT_EQ(Write("NM_CONNECT", 0, false, "12 100"), 0);
  ASSERT_TRUE(WaitUntil(
      [&] { return Trace().find("TX P???006/", before) != std::string::npos; }, kWithin));
  ASSERT_EQ(sim.Command("silence 1000000"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(166); }, kWithin));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 162> VPIS2N01> TimerControlledPolling(), COMMUNICATION ERROR with Numotel"));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 163> VPIS2N01> TimerControlledPolling() Setting Comms fail for station 12"));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 163> VPIS2N01> TimerControlledPolling() Setting Comms fail for station 13"));
  EXPECT_EQ(CountMessage(162), 1);
  EXPECT_EQ(qibhost::CommStatus(kNn, 12), 1);
  // The polling thread takes over again and finds Numotel 1 back.
  ASSERT_EQ(sim.Command("clear-faults"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Read16("012F07") == 1234; }, kWithin));
}

TEST_F(NumotelLinkFaults, CtsThatNeverComesOverRfc2217) {
  ASSERT_NO_FATAL_FAILURE(Start({"--rfc2217", "0", "--cts-low"}));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(136); }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(110); }, kWithin));
  EXPECT_TRUE(err.Has("<Msg ID = 136> VPIS2N01> Wait_CTS() Failed"));
  // Once CTS comes, the same line carries reads.
  ASSERT_EQ(sim.Command("cts high"), "ok");
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  EXPECT_EQ(Read16("012A04"), 215);
}

}  // namespace
}  // namespace ey24_e2e
