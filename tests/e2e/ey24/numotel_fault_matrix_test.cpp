// Every error and status line a Numotel may send, one row each, in place of a read's answer:
// the driver reports it, raises its alarm bit, recovers to reading the station again with the
// alarm word cleared, and leaves its station status and message-enable files whole.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ey24/protocol/station_lines.h"
#include "numotel_fixture.h"

namespace ey24_e2e {
namespace {

// The header, then whole lines of 76 bytes, one per station, each with its line end.
void ExpectStationFileWhole(const std::string& chk) {
  const std::string header = std::string(ey24::kStationHeader) + "\r\n";
  ASSERT_EQ(chk.substr(0, header.size()), header) << chk;
  const std::string lines = chk.substr(header.size());
  EXPECT_EQ(lines.size() % 76, 0u) << chk;
  for (std::size_t at = 0; at + 76 <= lines.size(); at += 76)
    EXPECT_EQ(lines.substr(at + 74, 2), "\r\n") << chk;
}

const bool kCompressed = [] { return ::setenv("PLATFORM_TIME_COMPRESSION", "50", 1) == 0; }();
constexpr auto kWithin = std::chrono::seconds(30);

struct LineCell {
  const char* name;
  const char* command;  // the simulator's operator command
  int message;
  uint32_t alarmBit;
};

void PrintTo(const LineCell& cell, std::ostream* out) { *out << cell.name; }

// Three error lines: every attempt of the read meets one. Status lines are taken at once.
const LineCell kCells[] = {
    {"E07", "eline 7 123 3", 60, 0x1},          {"E08", "eline 8 123 3", 62, 0x2},
    {"E09", "eline 9 123 3", 64, 0x4},          {"E10", "eline 10 123 3", 66, 0x8},
    {"E11", "eline 11 123 3", 68, 0x10},        {"E12", "eline 12 123 3", 70, 0x20},
    {"E13", "eline 13 123 3", 72, 0x40},        {"E14", "eline 14 123 3", 74, 0x80},
    {"E15", "eline 15 123 3", 76, 0x100},       {"E16", "eline 16 123 3", 78, 0x200},
    {"E19", "eline 19 123 3", 80, 0x400},       {"E20", "eline 20 123 3", 82, 0x800},
    {"E21", "eline 21 123 3", 84, 0x1000},      {"E22", "eline 22 123 3", 86, 0x2000},
    {"E23", "eline 23 123 3", 88, 0x4000},      {"E24", "eline 24 123 3", 90, 0x8000},
    {"E25", "eline 25 123 3", 92, 0x10000},     {"E26", "eline 26 123 3", 94, 0x20000},
    {"E27", "eline 27 123 3", 96, 0x40000},     {"E51", "eline 51 0 3", 97, 0x80000},
    {"E52", "eline 52 0 3", 98, 0x100000},      {"E53", "eline 53 0 3", 99, 0x200000},
    {"MBlank", "mline 13 _ 1", 103, 0x800000},  {"MPowerReturn", "mline 13 * 1", 102, 0x400000},
    {"MNoResponse", "mline 13 - 1", 104, 0x1000000},
    {"MResponding", "mline 12 + 1", 105, 0x2000000},
    {"MPowerFail", "mline 13 \" 1", 106, 0x4000000},
    {"MNoResponseAndPowerFail", "mline 13 . 1", 107, 0x8000000},
};

class NumotelFaultMatrix : public NumotelFixture, public ::testing::WithParamInterface<LineCell> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    NumotelFixture::SetUp();
  }

  std::vector<uint32_t> Alarms() {
    std::lock_guard lock(alarmsMutex);
    return alarms;
  }

  std::mutex alarmsMutex;
  std::vector<uint32_t> alarms;
};

TEST_P(NumotelFaultMatrix, ReportedAlarmedRecoveredFilesWhole) {
  const LineCell& cell = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  qibhost::SetChangeListener([this](const qibhost::GateChange& c) {
    if (c.isText || c.address != "$ALARM") return;
    std::lock_guard lock(alarmsMutex);
    alarms.push_back(static_cast<uint32_t>(c.value));
  });
  const std::string emmBefore = ReadFile("vpiS2N01.emm");

  ASSERT_EQ(sim.Command(cell.command), "ok") << cell.name;
  // Reads meet the line (or polls take it first); then the driver reads the station again.
  ASSERT_TRUE(WaitUntil(
      [&] {
        Read16("012A04");
        return HasMessage(cell.message);
      },
      kWithin))
      << cell.name;
  ASSERT_TRUE(WaitUntil([&] { return Read16("012A04").has_value(); }, kWithin)) << cell.name;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (uint32_t word : Alarms())
          if (word & cell.alarmBit) return true;
        return false;
      },
      kWithin))
      << cell.name << ": alarm bit " << cell.alarmBit;
  // A data answer clears the whole alarm word.
  EXPECT_TRUE(WaitUntil(
      [&] {
        Read16("012A04");
        return Alarm() == 0;
      },
      kWithin))
      << cell.name;

  EXPECT_EQ(ReadFile("vpiS2N01.emm"), emmBefore);
  ExpectStationFileWhole(ReadFile("vpiS2N01.chk"));

  qibhost::SetChangeListener({});
  EXPECT_EQ(End(), 0);
}

INSTANTIATE_TEST_SUITE_P(Numotel, NumotelFaultMatrix, ::testing::ValuesIn(kCells),
                         [](const auto& info) { return std::string(info.param.name); });

// The simulator's process ends, its terminal with it, and starts again on the same port: the
// driver opens the port again, reads reach the restarted station, and its files stay whole.
struct OutageCell {
  const char* name;
  int signal;  // how the process ends: SIGKILL leaves its link behind, pointing nowhere
};

void PrintTo(const OutageCell& cell, std::ostream* out) { *out << cell.name; }

const OutageCell kOutages[] = {
    {"PeerEndedAndRestarted", SIGTERM},
    {"PeerKilledAndRestarted", SIGKILL},
};

class NumotelOutageMatrix : public NumotelFixture,
                            public ::testing::WithParamInterface<OutageCell> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    NumotelFixture::SetUp();
    linkedPort = true;
  }
};

TEST_P(NumotelOutageMatrix, PortOpenedAgainReadsResumeFilesWhole) {
  const OutageCell& cell = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  ASSERT_EQ(Read16("012A04"), 215);
  ASSERT_EQ(sim.Command("set 12 4 A 230"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Read16("012A04") == 230; }, kWithin));
  const std::string emmBefore = ReadFile("vpiS2N01.emm");

  ASSERT_NO_FATAL_FAILURE(RestartSim(cell.signal));
  // The restarted station starts from its file; a new value reaches the read, no older one.
  ASSERT_EQ(sim.Command("set 12 4 A 240"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Read16("012A04") == 240; }, kWithin)) << cell.name;
  EXPECT_EQ(Read16("012A04"), 240);

  EXPECT_EQ(ReadFile("vpiS2N01.emm"), emmBefore);
  ExpectStationFileWhole(ReadFile("vpiS2N01.chk"));
  EXPECT_EQ(End(), 0);
}

INSTANTIATE_TEST_SUITE_P(Numotel, NumotelOutageMatrix, ::testing::ValuesIn(kOutages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ey24_e2e
