// Spontaneous responses switched on through ey36link: a queued station's MFAs are enabled in
// batches and then report, a gate parsed while running enables its MFA at once, the operator's
// enable text queues a station again.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "router_fixture.h"

namespace ey36_e2e {
namespace {

constexpr uint32_t kAlarmQueued = 0x1000;
constexpr int kTaggedMfas = 60;

class SpontanEndToEndTest : public RouterFixture {
 protected:
  void SetUp() override {
    RouterFixture::SetUp();
    stationText = "station 5\ncode 32\n";
    gates = {{"$ALARM", 5}, {"001:NOVANET", 6}, {"001:$ST5", 6}, {"!EN", 7}};
    for (int mfa = 1; mfa <= kTaggedMfas; ++mfa) {
      stationText += "mfa " + std::to_string(mfa) + " AI " + std::to_string(mfa) + "\n";
      gates.push_back({"001:5_" + std::to_string(mfa) + "_AI", 3});
    }
    // Tagged only later, and one that reports without being asked and has no tag.
    stationText += "mfa 70 AI 70\nmfa 80 AI 80 spontaneous\n";
    qibhost::SetChangeListener([this](const qibhost::GateChange& c) {
      if (c.isText || c.address != "$ALARM") return;
      std::lock_guard lock(alarmsMutex);
      alarms.push_back(uint32_t(c.value));
    });
    Start("PC_NUMBER = 31745\r\nMAX_INIT_TIME = 1\r\nSTATIONS_INIT_DELAY = 1000\r\n");
  }
  void TearDown() override {
    qibhost::SetChangeListener({});
    RouterFixture::TearDown();
  }

  // The MFA counts of the multiple enable commands the router took, in order.
  std::vector<std::size_t> EnableCommands() const {
    std::vector<std::size_t> counts;
    for (const auto& c : router->Commands())
      if (c.words.size() > 19 && c.words[17][3] == 2 && c.words[18][0] == 0x23)
        counts.push_back((c.words.size() - 18) / 2);
    return counts;
  }
  std::size_t SingleEnables() const {
    const auto commands = router->Commands();
    return std::count_if(commands.begin(), commands.end(), [](const auto& c) {
      return c.words.size() > 19 && c.words[17][3] == 1 && c.words[18][0] == 0x23;
    });
  }
  bool AlarmWas(uint32_t bit, bool set) {
    std::lock_guard lock(alarmsMutex);
    return std::any_of(alarms.begin(), alarms.end(),
                       [&](uint32_t a) { return ((a & bit) != 0) == set; });
  }
  void Post(const sim::router291::ResponsePages& pages) {
    for (const auto& page : pages) router->PostResponsePage(page);
  }

  std::mutex alarmsMutex;
  std::vector<uint32_t> alarms;
};

TEST_F(SpontanEndToEndTest, QueuedStationIsEnabledInBatchesAndReports) {
  ASSERT_TRUE(WaitUntil([&] { return EnableCommands().size() >= 3; }, kWithin));
  EXPECT_EQ(EnableCommands(), (std::vector<std::size_t>{28, 28, 4}));
  std::vector<uint8_t> tagged;
  for (int mfa = 1; mfa <= kTaggedMfas; ++mfa) tagged.push_back(uint8_t(mfa));
  tagged.push_back(80);
  EXPECT_EQ(stations->EnabledMfas(5), tagged);
  EXPECT_TRUE(err.Has("<Msg ID = 7> VPIS3601: station 5 removed from queue"));
  EXPECT_TRUE(WaitUntil([&] { return (Alarm() & kAlarmQueued) == 0; }, kWithin));
  EXPECT_TRUE(AlarmWas(kAlarmQueued, true));

  // An enabled MFA's change reaches its gate without a read. The station's first telegram
  // shows its communication restored, which queues it once more.
  Post(stations->SetValue(5, 30, 123.5));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_30_AI", 123.5); }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return EnableCommands().size() >= 6; }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return (Alarm() & kAlarmQueued) == 0; }, kWithin));
  // The untagged MFA is not wanted; a router offers no way to switch it off, so nothing is sent.
  const std::size_t before = Commands();
  Post(stations->SetValue(5, 80, 81.0));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(48); }, kWithin));
  EXPECT_EQ(Commands(), before);
}

TEST_F(SpontanEndToEndTest, GateParsedWhileRunningEnablesItsMfaAtOnce) {
  ASSERT_TRUE(WaitUntil([&] { return EnableCommands().size() >= 3; }, kWithin));
  EXPECT_FALSE(stations->SpontaneousEnabled(5, 70));
  const HostGate late{"001:5_70_AI", 3};
  ASSERT_TRUE(instance->DefineGates({late}));
  ASSERT_EQ(instance->Parse(late), 0);
  EXPECT_EQ(SingleEnables(), 1u);
  EXPECT_TRUE(stations->SpontaneousEnabled(5, 70));
  EXPECT_TRUE(err.Has("<Msg ID = 136> VpiS3601: EnableSpontanResponse() Spontan response enabled "
                      "Ile 1 AS 5 MFA 70"));
  Post(stations->SetValue(5, 70, 7.25));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_70_AI", 7.25); }, kWithin));
}

TEST_F(SpontanEndToEndTest, EnableTextQueuesTheStationAgain) {
  ASSERT_TRUE(WaitUntil([&] { return EnableCommands().size() >= 3; }, kWithin));
  // The station switched its reporting off, as after a restart.
  for (int mfa = 1; mfa <= kTaggedMfas; ++mfa) {
    sim::router291::CommandRecord off;
    off.words.assign(17, sim::router291::Word{0, 0, 0, 0});
    off.words.push_back({0, 0, 0, 2});
    off.words.push_back({0x23, uint8_t(mfa), 5, 0x80});
    off.words.push_back({0, 0, 0, 0});
    stations->Answer(off);
  }
  ASSERT_EQ(stations->EnabledMfas(5), std::vector<uint8_t>{80});
  ASSERT_EQ(WriteText("!EN", "1 5"), 0);
  EXPECT_TRUE(WaitUntil([&] { return EnableCommands().size() >= 6; }, kWithin));
  EXPECT_EQ(stations->EnabledMfas(5).size(), std::size_t(kTaggedMfas + 1));
  EXPECT_TRUE(WaitUntil([&] { return (Alarm() & kAlarmQueued) == 0; }, kWithin));
}

}  // namespace
}  // namespace ey36_e2e
