// Faults of the coupler and its line, one row each, against a running ey36link (the port's
// terminal vanishing and the simulator restarted among them): the driver sees the fault, recovers, publishes the value a station reported during the fault and the one after
// it, replays no older value, and leaves its station status and message-enable files whole.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "ey36/station_lines.h"
#include "router_fixture.h"
#include "wait_until.h"

namespace ey36_e2e {
namespace {

using sim::router291::Fault;
using sim::router291::StatusRelease;

constexpr const char* kStations =
    "station 5\n"
    "code 32\n"
    "mfa 12 AI 21.5 spontaneous\n"
    "mfa 13 CI 7\n";

// Where the line goes away: the terminal only, or the simulator's process with its page memory
// (the station reporting to the restarted router before or after the driver set it up). A router
// restarted at once loses its memory while the line stays.
enum class Outage {
  kNone,
  kPortVanishes,
  kPeerRestarts,
  kPeerRestartsStationFirst,
  kPeerRestartsAtOnce
};

struct FaultCell {
  const char* name;
  std::function<void(sim::router291::Router291&)> inject;
  // The message that shows the driver met the fault; 0: the faulted answers were sent.
  int noticed;
  int faultedAnswers;
  std::function<void(sim::router291::Router291&)> release;  // null: the fault ends by itself
  Outage outage = Outage::kNone;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintTo(const FaultCell& cell, std::ostream* out) { *out << cell.name; }

const FaultCell kCells[] = {
    {"PowerUpStatus", [](auto& r) { r.QueueSystemStatuses({0x00}); }, 522, 1, nullptr},
    {"NovanetFailure", [](auto& r) { r.SetSystemStatus(0x01); }, 524, 1,
     [](auto& r) { r.SetSystemStatus(0x10); }},
    {"InvalidGroupAddress", [](auto& r) { r.QueueSystemStatuses({0x02}); }, 525, 1, nullptr},
    // The router holds the PC number 31744 the driver wrote, then falls silent: set up again, it
    // has kept its memory and its pages are not read again from 64.
    {"InvalidGroupAddressThenSilence", [](auto& r) { r.QueueSystemStatuses({0x02}); }, 527, 2,
     [](auto& r) { r.InjectFault(Fault::Silence(), 4); }},
    {"InvalidWriteCounter",
     [](auto& r) { r.SetSystemStatus(0x13, StatusRelease::kOnCommandPagePointer); }, 528, 1,
     nullptr},
    {"UndefinedStatus", [](auto& r) { r.QueueSystemStatuses({0x55}); }, 531, 1, nullptr},
    {"SilenceUntilReinitialised", [](auto& r) { r.InjectFault(Fault::Silence(), 4); }, 344, 4,
     nullptr},
    {"GarbledHeaderCopy", [](auto& r) { r.InjectFault(Fault::GarbledHeader(1, 0x7E), 2); }, 0, 2,
     nullptr},
    {"BadDelimiter", [](auto& r) { r.InjectFault(Fault::BadDelimiter(2, 0x00), 2); }, 0, 2,
     nullptr},
    {"BadStarter", [](auto& r) { r.InjectFault(Fault::BadStarter(0x00), 2); }, 0, 2, nullptr},
    {"MissingGroups", [](auto& r) { r.InjectFault(Fault::MissingGroups(2), 2); }, 0, 2, nullptr},
    {"ShortLastGroup", [](auto& r) { r.InjectFault(Fault::ShortLastGroup(2), 2); }, 0, 2,
     nullptr},
    {"CutShort", [](auto& r) { r.InjectFault(Fault::KeepBytes(6), 2); }, 0, 2, nullptr},
    // Page reads fail while the port is gone; the driver opens it again when it is back.
    {"PortVanishesAndComesBack", nullptr, 113, 0, nullptr, Outage::kPortVanishes},
    // Away until the driver sets the router up again: stations marked failed (88).
    {"PeerKilledAndRestarted", nullptr, 88, 0, nullptr, Outage::kPeerRestarts},
    // The restarted router has the station's page before the driver sets it up: no PC number
    // in page 0, its pages are read from 64 (356).
    {"PeerRestartedStationReportsFirst", nullptr, 356, 0, nullptr,
     Outage::kPeerRestartsStationFirst},
    // Back before a page read failed: its answers say 'after powerup'; the driver sets it up
    // again and reads its pages from 64 (356).
    {"PeerRestartedAtOnce", nullptr, 356, 0, nullptr, Outage::kPeerRestartsAtOnce},
};

class FaultMatrix : public RouterFixture, public ::testing::WithParamInterface<FaultCell> {
 protected:
  void SetUp() override {
    RouterFixture::SetUp();
    linkedPort = true;
    stationText = kStations;
    gates = {{"$ALARM", 5}, {"001:NOVANET", 6}, {"001:$ST5", 6}, {"001:5_12_AI", 3}};
  }

  // The station reports a new value of its analog input.
  void Report(double value) {
    for (auto& page : stations->SetValue(5, 12, value)) router->PostResponsePage(page);
  }

  std::vector<double> Watched() {
    std::lock_guard lock(watchedMutex);
    return watched;
  }

  std::mutex watchedMutex;
  std::vector<double> watched;
};

TEST_P(FaultMatrix, NoticedRecoveredNothingLostOrReplayedFilesWhole) {
  const FaultCell& cell = GetParam();
  Start();
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:NOVANET", 1); }, kWithin));
  Report(22.5);
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:5_12_AI", 22.5); }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 1); }, kWithin));
  qibhost::SetChangeListener([this](const qibhost::GateChange& c) {
    if (c.isText || c.address != "001:5_12_AI") return;
    std::lock_guard lock(watchedMutex);
    watched.push_back(c.value);
  });
  const std::string emmBefore = ReadBytes(directory.File("vpiS3601.emm"));

  err.Clear();
  if (cell.outage == Outage::kPortVanishes) {
    TakePortAway(false);
    // A value the station reports while the line is down: the router keeps it.
    Report(27.5);
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(cell.noticed); }, kWithin)) << cell.name;
    ASSERT_NO_FATAL_FAILURE(BringPortBack());
  } else if (cell.outage == Outage::kPeerRestarts) {
    TakePortAway(true);
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(cell.noticed); }, kWithin)) << cell.name;
    ASSERT_NO_FATAL_FAILURE(BringPortBack());
    // The restarted router knows nothing from before; the station reports to it once the driver
    // has set it up.
    ASSERT_TRUE(WaitUntil([&] { return router->CommandCount() > 0; }, kWithin)) << cell.name;
    Report(27.5);
  } else if (cell.outage == Outage::kPeerRestartsStationFirst) {
    TakePortAway(true);
    Report(27.5);
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(88); }, kWithin)) << cell.name;
    ASSERT_NO_FATAL_FAILURE(BringPortBack());
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(cell.noticed); }, kWithin)) << cell.name;
  } else if (cell.outage == Outage::kPeerRestartsAtOnce) {
    router->Restart();
    // Reported before the driver can have noticed: the restarted router's first page.
    Report(27.5);
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(cell.noticed); }, kWithin)) << cell.name;
  } else {
    const std::size_t answersBefore = router->AnswersSent();
    cell.inject(*router);
    // A value the station reports while the fault lasts.
    Report(27.5);
    if (cell.noticed != 0) {
      ASSERT_TRUE(WaitUntil([&] { return HasMessage(cell.noticed); }, kWithin)) << cell.name;
    }
    ASSERT_TRUE(WaitUntil(
        [&] { return router->AnswersSent() > answersBefore + std::size_t(cell.faultedAnswers); },
        kWithin));
    if (cell.release) cell.release(*router);
  }

  // Recovered: the line is up again and the station's reports reach their gate in order.
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:NOVANET", 1); }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:5_12_AI", 27.5); }, kWithin)) << cell.name;
  Report(33.5);
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:5_12_AI", 33.5); }, kWithin)) << cell.name;
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 1); }, kWithin));
  // Pages keep coming: an old page read again would show now, and so would a power-up status
  // still making every exchange wait.
  const std::size_t answersRecovered = router->AnswersSent();
  const int powerUpWaits = err.Count("<Msg ID = 523> ");
  ASSERT_TRUE(WaitUntil([&] { return router->AnswersSent() > answersRecovered + 20; }, kWithin));
  EXPECT_EQ(err.Count("<Msg ID = 523> "), powerUpWaits) << cell.name;
  if (cell.outage == Outage::kPeerRestarts || cell.outage == Outage::kPeerRestartsStationFirst ||
      cell.outage == Outage::kPeerRestartsAtOnce) {
    EXPECT_EQ(router->Page(0)[8], (sim::router291::Word{0x01, 0x7C, 0, 0}))
        << cell.name << ": the restarted router has no PC number";
  }
  const std::vector<double> values = Watched();
  EXPECT_EQ(std::count(values.begin(), values.end(), 27.5), 1) << cell.name;
  const auto last = std::find(values.begin(), values.end(), 33.5);
  ASSERT_NE(last, values.end());
  EXPECT_TRUE(std::all_of(last, values.end(), [](double v) { return v == 33.5; }))
      << cell.name << ": a value came back after the newest";
  EXPECT_TRUE(std::find(values.begin(), values.end(), 22.5) == values.end())
      << cell.name << ": the value before the fault was replayed";
  // A replay can pass between two looks at the gate; the driver's own account of what it
  // stored cannot.
  EXPECT_EQ(err.Count("<Msg ID = 650> VPIS3601: StoreTagValue() storing 22.500000 "), 0)
      << cell.name << ": the page before the fault was read again";

  // The driver only reads its complete .emm file; the .chk file keeps one whole line for the
  // station under its header.
  EXPECT_EQ(ReadBytes(directory.File("vpiS3601.emm")), emmBefore);
  const std::string chk = ReadBytes(directory.File("vpiS3601.chk"));
  const std::string header = std::string(ey36::kStationHeader) + "\r\n";
  ASSERT_EQ(chk.substr(0, header.size()), header) << chk;
  const std::string lines = chk.substr(header.size());
  EXPECT_EQ(lines.size(), 100u) << chk;
  EXPECT_EQ(lines.substr(0, 12), "           5") << chk;
  EXPECT_EQ(lines.substr(lines.size() - 2), "\r\n") << chk;

  qibhost::SetChangeListener({});
  EXPECT_EQ(End(), 0);
}

INSTANTIATE_TEST_SUITE_P(Router, FaultMatrix, ::testing::ValuesIn(kCells),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ey36_e2e
