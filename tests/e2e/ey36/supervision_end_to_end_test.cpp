// Station supervision through ey36link: the alive check, forced by a change of the router's count
// of stations alive, marks a station that stopped replying failed and takes it back when it
// replies again; a status change is serviced.
#include <gtest/gtest.h>

#include <ctime>

#include "router_fixture.h"
#include "sim/router291/station_words.h"

namespace ey36_e2e {
namespace {

// The local time of the older history sample, taken before any driver thread runs: the local
// time conversion is not to race the driver's.
const int64_t kOldestSample = [] {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 8;
  t.tm_isdst = -1;
  return int64_t(std::mktime(&t));
}();

class SupervisionEndToEndTest : public RouterFixture {
 protected:
  void SetUp() override {
    RouterFixture::SetUp();
    stationText =
        "station 5\ncode 32\nmfa 12 AI 1\n"
        "station 7\ncode 32\nmfa 12 AI 2\nmfa 13 AI 3\n"
        "history 12 2026-03-05 08:00:00 20.0\nhistory 12 2026-03-05 09:07:00 21.5\n";
    gates = {{"$ALARM", 5},       {"001:NOVANET", 6},    {"001:$ST5", 6},
             {"001:$ST7", 6},     {"001:5_12_AI", 3},    {"001:7_12_AI", 3},
             {"001:7_12_AI_HI", 0}, {"001:7_12_HR_HI", 0}, {"001:7_13_AI", 3}};
    // A changed count checks at once; a minute for the semaphore telegram at most.
    Start("PC_NUMBER = 31745\r\nMAX_INIT_TIME = 1\r\nSTATIONS_INIT_DELAY = 1000\r\n"
          "AS_CHECK_TIME_FILTER = 0\r\nAS_CHECK_TIME_REFRESH = 0\r\n"
          "MAX_WAIT_TIMER_SEMAPHORE_TELEGRAM = 1\r\n");
    AliveCount(2);
  }
  // The router's count of stations alive on NOVANET: page 1 DW57 bytes 2 and 3.
  void AliveCount(uint16_t count) {
    router->SetWord(1, 57, sim::router291::Word{0, 0, uint8_t(count), uint8_t(count >> 8)});
  }
  std::size_t AskAlls() const {
    std::size_t n = 0;
    for (const auto& r : router->Requests())
      if (r.function == 0xF0 && r.writes.size() > 6 && r.writes[0].value[0] == 0xFF &&
          r.writes[5].value == sim::router291::Word{0x23, 0x3D, 0x00, 0xFD})
        ++n;
    return n;
  }
};

TEST_F(SupervisionEndToEndTest, SilentStationFailsAtTheNextCheckAndComesBack) {
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 1) && ValueIs("001:$ST7", 1); },
                        kWithin));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(504); }, kWithin));
  EXPECT_TRUE(err.Has("<Msg ID = 644> VPIS3601: CheckStationsThread() The alive Station counter "
                      "has changed, old value was 0, new one is 2"));
  EXPECT_GE(AskAlls(), 1u);

  stations->SetFailed(5, true);
  AliveCount(1);
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 0); }, kWithin));
  EXPECT_EQ(qibhost::CommStatus(kNn, 5), 1);
  EXPECT_TRUE(ValueIs("001:$ST7", 1));

  stations->SetFailed(5, false);
  AliveCount(2);
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 1); }, kWithin));
  EXPECT_EQ(qibhost::CommStatus(kNn, 5), 0);
}

TEST_F(SupervisionEndToEndTest, GarbageCollectionEnablesTheStationAgain) {
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(504); }, kWithin));
  const std::size_t before = std::size_t(err.Count("<Msg ID = 7> VPIS3601: station 7 removed from queue"));
  for (const auto& page : stations->ChangeStatus(7, 0x21)) router->PostResponsePage(page);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(164); }, kWithin));
  EXPECT_TRUE(err.Has("<Msg ID = 156> VPIS3601: ServiceAddrThread() Garbage collection (bit29) "
                      "from AS 7"));
  EXPECT_TRUE(err.Has("<Msg ID = 157> VPIS3601: ServiceAddrThread() Enabling spontaneous "
                      "responses from AS 7"));
  EXPECT_TRUE(err.Has("<Msg ID = 161> VPIS3601: Station 7 ServiceAddrThread() Power failure "
                      "(Battery)-Bit31"));
  EXPECT_TRUE(WaitUntil(
      [&] { return std::size_t(err.Count("<Msg ID = 7> VPIS3601: station 7 removed from queue")) > before; },
      kWithin));
}

TEST_F(SupervisionEndToEndTest, SemaphoreTelegramThatNeverComesEndsTheCheckAfterItsTimeOut) {
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(504); }, kWithin));
  // Read answers go to another PC from now on: the replies come, the semaphore telegram not.
  stations->SetAnswerTarget(5, 0x7C09);
  stations->SetAnswerTarget(7, 0x7C09);
  err.Clear();
  AliveCount(1);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(653); }, kWithin));
  EXPECT_TRUE(err.Has("<Msg ID = 653> VPIS3601: WaitForSemaphoreTelegramThread() Waiting for "
                      "Checking alive stations Semaphore Telegram, timeout elapsed"));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(503); }, kWithin));
  EXPECT_FALSE(HasMessage(504));
  // Both replied: neither is marked failed, and the next change checks again.
  EXPECT_TRUE(ValueIs("001:$ST5", 1));
  EXPECT_TRUE(ValueIs("001:$ST7", 1));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(654); }, kWithin));
  const int asks = err.Count("<Msg ID = 167> ");
  AliveCount(2);
  EXPECT_TRUE(WaitUntil([&] { return err.Count("<Msg ID = 167> ") > asks; }, kWithin));
}

TEST_F(SupervisionEndToEndTest, ShutdownWhileTheSupervisionWaits) {
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(504); }, kWithin));
  stations->SetAnswerTarget(5, 0x7C09);
  AliveCount(1);
  // The semaphore wait and the check thread are waiting when the host ends the driver.
  ASSERT_TRUE(WaitUntil([&] { return err.Count("<Msg ID = 651> ") >= 2; }, kWithin));
  EXPECT_EQ(End(), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 454> VPIS3601: EndVpi() Exiting driver. rc = 0"));
}

// More stations on the bus than the router's ring holds pages: their replies to the alive check
// come as the driver reads, none overwrites another, and only the station that stays silent is
// marked failed, the early repliers as much as the late ones.
class CrowdedBusEndToEndTest : public RouterFixture {
 protected:
  static constexpr int kStations = 3000;
  void SetUp() override {
    RouterFixture::SetUp();
    for (int s = 1; s <= kStations; ++s)
      stationText += "station " + std::to_string(s) + "\ncode 32\nmfa 12 AI 1\n";
    gates = {{"$ALARM", 5},          {"001:NOVANET", 6},    {"001:$ST5", 6},
             {"001:$ST2999", 6},     {"001:$ST3000", 6},    {"001:5_12_AI", 3},
             {"001:2999_12_AI", 3},  {"001:3000_12_AI", 3}};
    // The semaphore telegram may take its longest: the replies of 3000 stations come first.
    Start("PC_NUMBER = 31745\r\nMAX_INIT_TIME = 1\r\nSTATIONS_INIT_DELAY = 1\r\n"
          "AS_CHECK_TIME_FILTER = 0\r\nAS_CHECK_TIME_REFRESH = 0\r\n"
          "MAX_WAIT_TIMER_SEMAPHORE_TELEGRAM = 32\r\n");
  }
};

TEST_F(CrowdedBusEndToEndTest, EveryReplyIsReadAndOnlyTheSilentStationFails) {
  // The three stations of the driver are enabled; then the last one on the bus falls silent.
  ASSERT_TRUE(WaitUntil([&] { return err.Count("<Msg ID = 7> ") >= 3; }, kWithin));
  stations->SetFailed(3000, true);
  router->SetWord(1, 57, sim::router291::Word{0, 0, uint8_t(kStations), uint8_t(kStations >> 8)});
  // Stations without a reply are marked failed in number order once the semaphore telegram came:
  // when the last is, the others are settled.
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:$ST3000", 0); }, std::chrono::seconds(120)));
  EXPECT_TRUE(HasMessage(504));
  EXPECT_FALSE(HasMessage(503));
  EXPECT_TRUE(ValueIs("001:$ST5", 1));
  EXPECT_TRUE(ValueIs("001:$ST2999", 1));
  EXPECT_EQ(qibhost::CommStatus(kNn, 5), 0);
  EXPECT_EQ(qibhost::CommStatus(kNn, 2999), 0);
  EXPECT_EQ(qibhost::CommStatus(kNn, 3000), 1);
  EXPECT_FALSE(HasMessage(120)) << "a page was overrun";
}

// The history requests the router took: request type and start of the window, per MFA.
struct HistoryRequest {
  uint8_t mfa;
  uint8_t type;
  uint32_t start;
  bool operator==(const HistoryRequest&) const = default;
};

TEST_F(SupervisionEndToEndTest, NewHistoryIsReadFromTheLastSampleOn) {
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:$ST7", 1); }, kWithin));
  const auto historyRequests = [&] {
    std::vector<HistoryRequest> found;
    for (const auto& c : router->Commands())
      if (c.words.size() > 35 && c.words[2][2] == 0xFF)
        found.push_back({c.words[18][1], c.words[17][3],
                         sim::router291::WordValue(c.words[19])});
    return found;
  };
  // Bit 3 of the status changes on a station of 128 MFAs: analog and counter history.
  for (const auto& page : stations->ChangeStatus(7, 0x09)) router->PostResponsePage(page);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(146); }, kWithin));
  const uint32_t from1996 = sim::router291::StationTimeWord({1996, 1, 1, 0, 0, 0});
  EXPECT_EQ(historyRequests(), (std::vector<HistoryRequest>{{12, 0x62, from1996},
                                                            {12, 0x63, from1996}}));
  // The samples reach the gate with their own time stamps; the station sends the newest first,
  // so the oldest stays.
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(61); }, kWithin));
  const int64_t oldestTime = kOldestSample;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto gate = qibhost::Gate(GateId("001:7_12_AI"));
        return gate && gate->timeStamp == oldestTime && gate->value == 20.0;
      },
      kWithin));
  EXPECT_TRUE(err.Has("<Msg ID = 62> VPIS3601: StoreHistoryData() Tag '001:7_12_AI' Storing Last "
                      "Hist Time '09:07:00'"));

  // The next reading starts at the last sample stored.
  err.Clear();
  for (const auto& page : stations->ChangeStatus(7, 0x01)) router->PostResponsePage(page);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(146); }, kWithin));
  const auto requests = historyRequests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].start, sim::router291::StationTimeWord({2026, 3, 5, 9, 7, 0}));
}

}  // namespace
}  // namespace ey36_e2e
