// ey36link loaded as the host loads it, against the router 291 simulator on a pseudo-terminal,
// with the driver clock compressed: the gates, the cold start, reads and writes as the host
// makes them, and a client of the test's own for what the host keeps in its gates.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_instance.h"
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

inline const LoadedDriver& Driver() {
  static const LoadedDriver driver(EY36LINK_PATH);
  return driver;
}

class RouterFixture : public HostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    ASSERT_TRUE(Driver().Loaded());
    HostTest::SetUp();
    instance = std::make_unique<HostInstance>(Driver(), kNn);
  }

  void TearDown() override {
    ShowErrLinesIfFailed();
    if (instance && instance->Started()) instance->End();
    if (server) server->Stop();
    HostTest::TearDown();
  }

  // The simulator, the gates and a cold start up to the parse completion (or short of it).
  void Start(const std::string& initFile = "PC_NUMBER = 31745\r\nMAX_INIT_TIME = 1\r\n",
             bool parseCompleted = true) {
    sim::router291::Router291Config config = routerConfig;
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
    WriteFile("vpiS3601.emm", EveryMessageEnabled(667));

    ASSERT_TRUE(instance->DefineGates(gates));
    std::string port = server->SlavePath();
    if (linkedPort) {
      // The host's port name maps to a link that follows the simulator's terminal.
      ASSERT_TRUE(LinkPort());
      WriteFile("ports.map", "COM1 = " + directory.File(kPortLink) + "\n");
      port = "COM1";
    }
    ASSERT_EQ(instance->ColdStart(PortParams(port, 30)), 0);
    ASSERT_TRUE(instance->ParseGates());
    if (parseCompleted) {
      ASSERT_EQ(qibhost::PostParseCompletedToDriver(kNn), 1);
    }
  }

  int32_t End() { return instance->End(); }

  // The terminal goes away: the PC's port vanishes. With a fresh router the simulator's process
  // died too, its page memory with it, and came back as a router fresh from power-up (not ready
  // until the PC writes its number); the stations stay.
  void TakePortAway(bool freshRouter) {
    server->Stop();
    server.reset();
    std::remove(directory.File(kPortLink).c_str());
    if (!freshRouter) return;
    sim::router291::Router291Config config = routerConfig;
    config.pcNumber = 31000;
    config.powerFailStart = true;
    router = std::make_unique<sim::router291::Router291>(config);
    router->SetSystemStatus(0x00, sim::router291::StatusRelease::kOnPcNumber);
    router->SetStationHandler(stations->Handler());
  }
  // The port comes back under the same name, served by the router there is now.
  void BringPortBack() {
    server = std::make_unique<sim::router291::PtyServer>(
        *router, sim::router291::PtyServerOptions{lineBaud, 500});
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(LinkPort());
  }
  bool LinkPort() {
    const std::string link = directory.File(kPortLink);
    std::remove(link.c_str());
    return ::symlink(server->SlavePath().c_str(), link.c_str()) == 0;
  }

  uint32_t GateId(const std::string& address) { return instance->GateId(address); }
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

  int32_t Read(const std::string& address) {
    std::memset(buffer, 0, sizeof buffer);
    return Read(address, buffer);
  }
  // buffer: the value buffer of this read; readers on other threads bring their own.
  int32_t Read(const std::string& address, uint8_t* into) {
    return instance->Request(VPI_BLOCK_READ, address, into);
  }
  // The first read the driver takes once its link is up.
  void ReadUntilAccepted(const std::string& address) {
    ASSERT_TRUE(WaitUntil([&] { return Read(address) == 0; }, kWithin)) << address;
  }
  int32_t WriteBuffer(const std::string& address, int function = VPI_BLOCK_WRITE) {
    GateIoRecord io = instance->Io(address, buffer);
    if (io.text == nullptr) return -1;  // not parsed, a failure recorded
    io.writeWord = nameGateInWrites ? GateId(address) : 0;
    return instance->Call(function, &io);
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
    ASSERT_EQ(QibPutGateStr(HostClient(), GateId(address), 0, text.c_str()), QIB_OK) << address;
  }
  void KeepValue(const std::string& address, double value) {
    ASSERT_EQ(QibPutGateVal(HostClient(), GateId(address), kPutDouble, value, 0, 0), QIB_OK)
        << address;
  }
  // Made on first use: tests that count the driver's clients see only the driver's.
  QibClientId HostClient() {
    if (!hostClientMade) {
      EXPECT_EQ(QibMkClient("WRITE_TEST_HOST", 1, 0, &hostClient), QIB_OK);
      hostClientMade = true;
    }
    return hostClient;
  }
  std::size_t Commands() const { return router->CommandCount(); }

  std::unique_ptr<HostInstance> instance;
  QibClientId hostClient = 0;
  bool hostClientMade = false;
  std::unique_ptr<sim::router291::StationSet> stations;
  std::unique_ptr<sim::router291::Router291> router;
  std::unique_ptr<sim::router291::PtyServer> server;
  uint8_t buffer[256] = {};
  std::vector<HostGate> gates;
  // Writes name the gate in the word after count, with its engineering value; without, the host
  // hands over the raw value.
  bool nameGateInWrites = true;
  std::string stationText;
  // The simulated line's rate in both directions; 0 carries bytes at once.
  int lineBaud = 0;
  // The router as configured; the driver writes its own PC number into it.
  sim::router291::Router291Config routerConfig;
  // The driver opens "COM1", mapped to a link to the terminal, so that the port can come back.
  bool linkedPort = false;
  static constexpr const char* kPortLink = "ttyR291";
};

}  // namespace ey36_e2e
