// ey36link loaded as the host loads it, against the router 291 simulator on a pseudo-terminal,
// with the driver clock compressed: the gates, the cold start, reads and writes as the host
// makes them, and a client of the test's own for what the host keeps in its gates.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loaded_driver.h"
#include "qibcore.h"
#include "qibcore_host.hpp"
#include "sim/router291/pty_server.h"
#include "sim/router291/router291.h"
#include "sim/router291/station_config.h"
#include "sim/router291/station_set.h"
#include "vpi.h"

namespace ey36_e2e {

using namespace drivers_test;

inline const bool kCompressed = [] {
  return ::setenv("PLATFORM_TIME_COMPRESSION", "20", 1) == 0;
}();

inline constexpr uint32_t kNn = 1;
// The value kind QibPutGateVal takes: a double.
inline constexpr int32_t kPutDouble = 2;
inline constexpr auto kWithin = std::chrono::seconds(20);

struct BlockFree {
  void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<void, BlockFree>;

inline const LoadedDriver& Driver() {
  static const LoadedDriver driver(EY36LINK_PATH);
  return driver;
}

struct E2eGate {
  std::string address;
  uint32_t type = 0;
  qibhost::Scale scale{};
};

class RouterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    ASSERT_TRUE(Driver().Loaded());
    qibhost::Reset();
    err.Install();
    VpiInfo info{};
    Driver().Call(nullptr, VPI_GET_VPI_INFO, kNn, &info);
    block = Block(std::calloc(1, info.instanceSize));
  }

  void TearDown() override {
    if (HasFailure())
      for (auto& t : err.Texts()) std::fprintf(stderr, "err: %s\n", t.c_str());
    if (started) End();
    if (server) server->Stop();
    qibhost::Reset();
  }

  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream out(directory.File(name), std::ios::binary);
    out << text;
  }

  // The simulator, the gates and a cold start up to the parse completion.
  void Start(const std::string& initFile = "PC_NUMBER = 31745\r\nMAX_INIT_TIME = 1\r\n") {
    sim::router291::Router291Config config;
    config.pcNumber = 31000;  // the driver writes its own
    sim::router291::StationFile file = sim::router291::ParseStationText(stationText);
    ASSERT_TRUE(file.errors.empty());
    stations = std::make_unique<sim::router291::StationSet>(file.stations, 31745);
    router = std::make_unique<sim::router291::Router291>(config);
    router->SetStationHandler(stations->Handler());
    server = std::make_unique<sim::router291::PtyServer>(
        *router, sim::router291::PtyServerOptions{lineBaud, 500});
    ASSERT_TRUE(server->Start());
    WriteFile("vpiS3601.int", initFile);
    // Every message enabled, so that the tests see the driver's way.
    std::string emm;
    for (int id = 0; id < 667; ++id) emm += std::to_string(id) + " | x | 1\r\n";
    WriteFile("vpiS3601.emm", emm);

    for (const E2eGate& g : gates) {
      qibhost::GateSpec spec;
      spec.driverNumber = kNn;
      spec.address = g.address;
      spec.gateType = g.type;
      spec.scale = g.scale;
      ASSERT_NE(qibhost::DefineGate(spec), 0u) << g.address;
    }
    ASSERT_EQ(QibMkClient("WRITE_TEST_HOST", 1, 0, &hostClient), QIB_OK);
    StartParams params{};
    ASSERT_LT(server->SlavePath().size(), sizeof params.portName);
    std::snprintf(params.portName, sizeof params.portName, "%s", server->SlavePath().c_str());
    params.usePort = 1;
    params.timeout = 30;
    params.baud = 19200;
    params.byteSize = 8;
    {
      qibhost::DriverCall call(kNn);
      ASSERT_EQ(Driver().Call(block.get(), VPI_COLD_START, kNn, &params), 0);
    }
    started = true;
    for (const E2eGate& g : gates) {
      const uint32_t id = GateId(g.address);
      GateParseRecord parse{};
      parse.text = g.address.c_str();
      parse.gateId = id;
      parse.gateType = g.type;
      parse.blockLength = 1;
      ASSERT_EQ(Driver().Call(block.get(), VPI_SINGLE_ADDRESS_PARSER, kNn, &parse), 0)
          << g.address;
      qibhost::RecordAddressWords(id, parse);
      parsed[g.address] = parse;
    }
    ASSERT_EQ(qibhost::PostParseCompletedToDriver(kNn), 1);
  }

  int32_t End() {
    started = false;
    return Driver().Call(block.get(), VPI_END_VPI, kNn, nullptr);
  }

  static uint32_t GateId(const std::string& address) {
    return qibhost::FindGate(kNn, address).value_or(0);
  }
  std::optional<double> Value(const std::string& address) {
    return qibhost::Value(GateId(address));
  }
  std::optional<std::string> Text(const std::string& address) {
    return qibhost::Text(GateId(address));
  }
  bool ValueIs(const std::string& address, double expected, double within = 0.01) {
    const std::optional<double> v = Value(address);
    return v && std::fabs(*v - expected) < within;
  }
  uint32_t Alarm() { return static_cast<uint32_t>(Value("$ALARM").value_or(0)); }
  bool HasMessage(int id) const { return err.Count("<Msg ID = " + std::to_string(id) + "> ") > 0; }

  GateIoRecord Record(const std::string& address, void* buffer) {
    GateIoRecord io{};
    const auto found = parsed.find(address);
    if (found == parsed.end()) {
      ADD_FAILURE() << address << " is not a parsed gate";
      return io;
    }
    const GateParseRecord& words = found->second;
    io.text = found->first.c_str();
    io.station = words.station;
    io.memoryType = words.memoryType;
    io.address = words.address;
    io.bit = words.bit;
    io.count = 1;
    io.writeWord = nameGateInWrites ? GateId(address) : 0;
    io.value = buffer;
    return io;
  }
  int32_t Read(const std::string& address) {
    std::memset(buffer, 0, sizeof buffer);
    GateIoRecord io = Record(address, buffer);
    return Driver().Call(block.get(), VPI_BLOCK_READ, kNn, &io);
  }
  // The first read the driver takes once its link is up.
  void ReadUntilAccepted(const std::string& address) {
    ASSERT_TRUE(WaitUntil([&] { return Read(address) == 0; }, kWithin)) << address;
  }
  int32_t WriteBuffer(const std::string& address, int function = VPI_BLOCK_WRITE) {
    GateIoRecord io = Record(address, buffer);
    return Driver().Call(block.get(), function, kNn, &io);
  }
  int32_t WriteFloat(const std::string& address, float value) {
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, &value, sizeof value);
    return WriteBuffer(address);
  }
  // 16-bit gates carry their value in the second 16-bit word.
  int32_t Write16(const std::string& address, uint16_t value) {
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer + 2, &value, sizeof value);
    return WriteBuffer(address);
  }
  // As the host does: it keeps the text in the gate and hands it to the driver.
  int32_t WriteText(const std::string& address, const std::string& text) {
    KeepText(address, text);
    std::memset(buffer, 0, sizeof buffer);
    std::snprintf(reinterpret_cast<char*>(buffer), sizeof buffer, "%s", text.c_str());
    return WriteBuffer(address);
  }
  void KeepText(const std::string& address, const std::string& text) {
    ASSERT_EQ(QibPutGateStr(hostClient, GateId(address), 0, text.c_str()), QIB_OK) << address;
  }
  void KeepValue(const std::string& address, double value) {
    ASSERT_EQ(QibPutGateVal(hostClient, GateId(address), kPutDouble, value, 0, 0), QIB_OK)
        << address;
  }
  std::size_t Commands() const { return router->CommandCount(); }

  ScratchDirectory directory;
  ErrLines err;
  Block block;
  bool started = false;
  QibClientId hostClient = 0;
  std::unique_ptr<sim::router291::StationSet> stations;
  std::unique_ptr<sim::router291::Router291> router;
  std::unique_ptr<sim::router291::PtyServer> server;
  uint8_t buffer[256] = {};
  std::map<std::string, GateParseRecord> parsed;
  std::vector<E2eGate> gates;
  // Writes name the gate in the word after count, with its engineering value; without, the host
  // hands over the raw value.
  bool nameGateInWrites = true;
  std::string stationText;
  // The simulated line's rate in both directions; 0 carries bytes at once.
  int lineBaud = 0;
};

}  // namespace ey36_e2e
