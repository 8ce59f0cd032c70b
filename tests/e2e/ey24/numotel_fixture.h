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
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loaded_driver.h"
#include "numotel_process.h"
#include "qibcore_host.hpp"
#include "vpi.h"

namespace ey24_e2e {

using drivers_test::ErrLines;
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

struct GateDef {
  const char* address;
  uint32_t type;
};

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

inline const std::vector<GateDef> kGates = {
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

class NumotelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Driver().Loaded());
    qibhost::Reset();
    err.Install();
    block = std::unique_ptr<void, void (*)(void*)>(std::calloc(1, InstanceSize()), &std::free);
  }

  void TearDown() override {
    if (HasFailure())
      for (auto& t : err.Texts()) std::fprintf(stderr, "err: %s\n", t.c_str());
    if (started) End();
    sim.Stop();
    qibhost::Reset();
  }

  static std::size_t InstanceSize() {
    VpiInfo info{};
    Driver().Call(nullptr, VPI_GET_VPI_INFO, kNn, &info);
    return info.instanceSize;
  }

  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream out(directory.File(name), std::ios::binary);
    out << text;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(directory.File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The simulator with extra options, the port map naming its port "COM1", the gates (kGates and
  // extraGates), a cold start and the parse of every gate.
  void Start(const std::vector<std::string>& simOptions = {},
             const std::string& initFile = "<LOG_ENABLED=Y>\r\n",
             const std::vector<GateDef>& extraGates = {}) {
    std::vector<GateDef> gates = kGates;
    gates.insert(gates.end(), extraGates.begin(), extraGates.end());
    WriteFile("substations.txt", kStations);
    std::vector<std::string> args{"--stations", directory.File("substations.txt"), "--baud",
                                  "19200"};
    args.insert(args.end(), simOptions.begin(), simOptions.end());
    ASSERT_TRUE(sim.Start(NUMOTEL_SIM_PATH, args));
    WriteFile("ports.map", "COM1 = " + sim.Port() + "\n");
    WriteFile("vpiS2N01.int", initFile);
    std::string emm;
    for (int id = 0; id < 567; ++id) emm += std::to_string(id) + " | x | 1\r\n";
    WriteFile("vpiS2N01.emm", emm);
    for (const GateDef& g : gates) {
      qibhost::GateSpec spec;
      spec.driverNumber = kNn;
      spec.address = g.address;
      spec.gateType = g.type;
      ASSERT_NE(qibhost::DefineGate(spec), 0u) << g.address;
    }
    StartParams params{};
    std::snprintf(params.portName, sizeof params.portName, "COM1");
    params.usePort = 1;
    params.timeout = 500;
    params.baud = 19200;
    params.byteSize = 8;
    {
      qibhost::DriverCall call(kNn);
      ASSERT_EQ(Driver().Call(block.get(), VPI_COLD_START, kNn, &params), 0);
    }
    started = true;
    for (const GateDef& g : gates) {
      const uint32_t id = *qibhost::FindGate(kNn, g.address);
      GateParseRecord parse{};
      parse.text = g.address;
      parse.gateId = id;
      parse.gateType = g.type;
      parse.blockLength = 1;
      ASSERT_EQ(Driver().Call(block.get(), VPI_SINGLE_ADDRESS_PARSER, kNn, &parse), 0) << g.address;
      qibhost::RecordAddressWords(id, parse);
      parsed[g.address] = parse;
    }
  }

  int32_t End() {
    started = false;
    qibhost::PostEndToDriver(kNn);
    return Driver().Call(block.get(), VPI_END_VPI, kNn, nullptr);
  }

  // A single read of a parsed gate into value.
  int32_t Read(const char* address, uint8_t* value) {
    const auto found = parsed.find(address);
    if (found == parsed.end()) {
      ADD_FAILURE() << address << " is not a parsed gate";
      return -1;
    }
    const GateParseRecord& w = found->second;
    GateIoRecord io{};
    io.text = address;
    io.station = w.station;
    io.memoryType = w.memoryType;
    io.address = w.address;
    io.bit = w.bit;
    io.blockLimit = w.blockLimit;
    io.count = 1;
    io.value = value;
    return Driver().Call(block.get(), VPI_SINGLE_READ, kNn, &io);
  }
  // A single write of a 16-bit (wide false), 32-bit or text value.
  int32_t Write(const char* address, int32_t number, bool wide = false,
                const char* text = nullptr) {
    const auto found = parsed.find(address);
    if (found == parsed.end()) {
      ADD_FAILURE() << address << " is not a parsed gate";
      return -1;
    }
    const GateParseRecord& w = found->second;
    uint8_t value[256] = {};
    if (text != nullptr) {
      std::snprintf(reinterpret_cast<char*>(value), sizeof value, "%s", text);
    } else if (wide) {
      std::memcpy(value, &number, 4);
    } else {
      const auto word = static_cast<uint16_t>(number);
      std::memcpy(value + 2, &word, 2);
    }
    GateIoRecord io{};
    io.text = address;
    io.station = w.station;
    io.memoryType = w.memoryType;
    io.address = w.address;
    io.bit = w.bit;
    io.blockLimit = w.blockLimit;
    io.count = 1;
    io.value = value;
    return Driver().Call(block.get(), VPI_SINGLE_WRITE, kNn, &io);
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
          if (!started || !sim.Port().size()) return false;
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

  ScratchDirectory directory;
  ErrLines err;
  NumotelProcess sim;
  std::unique_ptr<void, void (*)(void*)> block{nullptr, &std::free};
  std::map<std::string, GateParseRecord> parsed;
  bool started = false;
};

}  // namespace ey24_e2e
