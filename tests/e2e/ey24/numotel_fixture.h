// ey24link loaded as the host loads it, against the Numotel simulator's program on a
// pseudo-terminal or RFC 2217, the driver clock compressed by the test executable.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host_instance.h"
#include "loaded_driver.h"
#include "sim_program.h"
#include "qibcore_host.hpp"
#include "vpi.h"

namespace ey24_e2e {

using drivers_test::ErrLines;
using drivers_test::HostGate;
using drivers_test::HostInstance;
using drivers_test::HostTest;
using drivers_test::LoadedDriver;
using drivers_test::ScratchDirectory;
using drivers_test::WaitUntil;

inline constexpr uint32_t kNn = 1;

inline const LoadedDriver& Driver() {
  static const LoadedDriver driver(EY24LINK_PATH);
  return driver;
}

// How often what stands in text from offset from on.
inline std::size_t Occurrences(const std::string& text, const std::string& what,
                               std::size_t from = 0) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what, from); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++count;
  return count;
}

// Station 12 on line with a point of most kinds, station 13 whose substation does not answer.
inline constexpr const char* kStations =
    "station 12\n"
    "kind A\n"
    "point 0 H 0x21 report 0\n"
    "point 1 Y 0x0F\n"
    "point 2 C 0x06\n"
    "point 3 B 1\n"
    "point 4 A 215 report 0 threshold 5\n"
    "point 5 D 1234567 report 2\n"
    "point 6 E 3\n"
    "point 7 F 1234\n"
    "point 8 G 500\n"
    "point 9 K 0x12\n"
    "point 10 L 0x34\n"
    "point 11 V 4321\n"
    "point 12 e -10\n"
    "point 20 q 12\n"
    "point 21 I 210\n"
    "point 21 B 1\n"
    "point 22 H 0x05\n"
    "point 28 H 0x21\n"
    "program 1 08001700\n"
    "program 17 06302200\n"
    "station 13\n"
    "kind H\n"
    "offline -\n"
    "point 0 H 0x03\n";

inline const std::vector<HostGate> kGates = {
    {"$ALARM", 5},     {"NM_ST", 6},
    {"012A04", 1},     {"012H00", 1},
    {"012H000", 6},    {"012H005", 6},
    {"012H001", 6},    {"012Y010", 6},
    {"012Y013", 6},    {"012D05", 4},
    {"012B03", 6},     {"012C02", 1},
    {"012E06", 0},     {"012F07", 0},
    {"012G08", 0},     {"012K09", 0},
    {"012L10", 0},     {"012V11", 0},
    {"012e12", 1},     {"012q20", 0},
    {"012I21", 0},     {"012Z001", 4},
    {"012Z017", 4},    {"012S", 0},
    {"013H00", 1},     {"012A04:@1:C0005", 1},
    {"NM_CONNECT", 7}, {"!I", 7},
    {"!W", 6},         {"012R", 0},
    {"D01", 7},        {"012HI", 7},
    {"012A04HI", 1},   {"012C20HI", 1},
};

class NumotelFixture : public HostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Driver().Loaded());
    HostTest::SetUp();
    instance = std::make_unique<HostInstance>(Driver(), kNn);
  }

  void TearDown() override {
    ShowErrLinesIfFailed();
    if (instance && instance->Started()) End();
    sim.Stop();
    HostTest::TearDown();
  }

  // The simulator with extra options, the port map naming its port "COM1", the gates (kGates and
  // extraGates), a cold start and the parse of every gate.
  void Start(const std::vector<std::string>& simOptions = {},
             const std::string& initFile = "<LOG_ENABLED=Y>\r\n",
             const std::vector<HostGate>& extraGates = {}) {
    std::vector<HostGate> gates = kGates;
    gates.insert(gates.end(), extraGates.begin(), extraGates.end());
    WriteFile("substations.txt", kStations);
    std::vector<std::string> args{"--stations", directory.File("substations.txt"), "--baud",
                                  "19200"};
    args.insert(args.end(), simOptions.begin(), simOptions.end());
    // A link that follows the simulator's terminal, so that a restarted simulator is the same port.
    if (linkedPort) args.insert(args.end(), {"--link", directory.File(kPortLink)});
    simArgs = args;
    ASSERT_TRUE(sim.Start(NUMOTEL_SIM_PATH, args));
    WriteFile("ports.map",
              "COM1 = " + (linkedPort ? directory.File(kPortLink) : sim.Port()) + "\n");
    WriteFile("vpiS2N01.int", initFile);
    WriteFile("vpiS2N01.emm", drivers_test::EveryMessageEnabled(567));
    ASSERT_TRUE(instance->DefineGates(gates));
    ASSERT_EQ(instance->ColdStart(drivers_test::PortParams("COM1", 500)), 0);
    ASSERT_TRUE(instance->ParseGates());
  }

  int32_t End() {
    qibhost::PostEndToDriver(kNn);
    return instance->End();
  }

  // A single read of a parsed gate into value.
  int32_t Read(const char* address, uint8_t* value) {
    return instance->Request(VPI_SINGLE_READ, address, value);
  }
  // A single write of a 16-bit (wide false), 32-bit or text value.
  int32_t Write(const char* address, int32_t number, bool wide = false,
                const char* text = nullptr) {
    uint8_t value[256] = {};
    if (text != nullptr) {
      std::snprintf(reinterpret_cast<char*>(value), sizeof value, "%s", text);
    } else if (wide) {
      std::memcpy(value, &number, 4);
    } else {
      const auto word = static_cast<uint16_t>(number);
      std::memcpy(value + 2, &word, 2);
    }
    return instance->Request(VPI_SINGLE_WRITE, address, value);
  }

  std::optional<int32_t> Read16(const char* address) {
    uint8_t value[8] = {};
    if (Read(address, value) != 0) return std::nullopt;
    int16_t v = 0;
    std::memcpy(&v, value + 2, 2);
    return v;
  }
  std::optional<int32_t> Read32(const char* address) {
    uint8_t value[8] = {};
    if (Read(address, value) != 0) return std::nullopt;
    int32_t v = 0;
    std::memcpy(&v, value, 4);
    return v;
  }

  // Once the start-up thread has reset Numotel 1, reads go to the line.
  void WaitUntilReadsWork() {
    // Until the start-up thread has reset Numotel 1 (10 s on the driver clock) reads are refused
    // at once; look only after that, not in a tight loop of refusals.
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(141); }, std::chrono::seconds(30)));
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (!instance->Started() || !sim.Port().size()) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return Read16("012A04").has_value();
        },
        std::chrono::seconds(30)));
  }

  std::optional<double> Value(const char* address) {
    return qibhost::Value(*qibhost::FindGate(kNn, address));
  }
  bool ValueIs(const char* address, double expected) {
    std::optional<double> v = Value(address);
    return v && std::fabs(*v - expected) < 0.01;
  }
  uint32_t Alarm() { return static_cast<uint32_t>(Value("$ALARM").value_or(0)); }

  bool HasMessage(int id) const { return err.Count("<Msg ID = " + std::to_string(id) + "> ") > 0; }
  int CountMessage(int id) const { return err.Count("<Msg ID = " + std::to_string(id) + "> "); }

  // The trace files' content in the order they were written (their names carry the time):
  // every line sent and received.
  std::string Trace() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.File(".")))
      if (entry.path().filename().string().rfind("S2N01_", 0) == 0)
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) all += ReadFile(name);
    return all;
  }

  // The simulator's process ends by the signal and starts again on the same port.
  void RestartSim(int signal) {
    sim.Stop(signal);
    ASSERT_TRUE(sim.Start(NUMOTEL_SIM_PATH, simArgs));
  }

  testing_support::SimProgram sim;
  std::vector<std::string> simArgs;
  bool linkedPort = false;
  static constexpr const char* kPortLink = "ttyNumotel";
  std::unique_ptr<HostInstance> instance;
};

}  // namespace ey24_e2e
