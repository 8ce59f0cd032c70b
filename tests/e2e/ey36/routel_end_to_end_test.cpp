// Routel mode end to end: the host runtime with ey36link loaded as the host loads it, its port an
// RFC 2217 session with the Hayes modem simulator and the Routels behind it. The driver and the
// simulator share the compressed platform clock; serial time-outs stay real.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ey36/station_lines.h"
#include "host_instance.h"
#include "loaded_driver.h"
#include "qibcore_host.hpp"
#include "sim/routel/modem_server.h"
#include "vpi.h"

namespace {

using namespace drivers_test;
using namespace std::chrono_literals;
using sim::routel::ModemServer;
using sim::routel::ModemSnapshot;
namespace router291 = sim::router291;

const bool kCompressed = [] { return ::setenv("PLATFORM_TIME_COMPRESSION", "20", 1) == 0; }();

constexpr auto kWithin = std::chrono::seconds(30);

const LoadedDriver& Driver() {
  static const LoadedDriver driver(EY36LINK_PATH);
  return driver;
}

// Routel 1 and 2 are configured in the driver; 3 calls in without being known. Routel 2 holds
// another identification than the driver's file says.
constexpr char kModemConfig[] =
    "line 19200 8N1\n"
    "connect-ms 1000\n"
    "busy-ms 500\n"
    "no-answer-ms 5000\n"
    "ring-period-ms 2000\n"
    "ring-on-ms 500\n";

struct RoutelSpec {
  int number;
  const char* phone;
  const char* id;
  int pc;
  const char* extra;
};
constexpr RoutelSpec kRoutels[] = {
    {1, "5551001", "ROUTEL-NORD", 32512, ""},
    {2, "5551002", "WRONG-ID", 32513, ""},
    {3, "5551003", "ROUTEL-FREMD", 32514, ""},
};

// Stations behind a Routel report to the PC slot addresses.
constexpr char kStations1[] = "station 5\ncode 32\ntarget 0x7E01\nmfa 12 AI 21.5 spontaneous\n";
constexpr char kStations2[] = "station 7\ncode 32\ntarget 0x7E01\nmfa 12 AI 1.5 spontaneous\n";

constexpr char kMasterInit[] =
    "ROUTEL_I001 = 5551001 32512 ROUTEL-NORD\r\n"
    "ROUTEL_I002 = 5551002 32513 ROUTEL-SUED\r\n"
    "PC_CALL_TIMEOUT = 20\r\n"
    "MAX_INIT_TIME = 1\r\n";

const std::vector<HostGate> kMasterGates = {
    {"$ALARM", 5},       {"M_CONNECT", 0},    {"M_STATUS", 0},    {"M_STATUS_ID", 7},
    {"001:NOVANET", 6},  {"001:$ST5", 6},     {"001:5_12_AI", 3}, {"001:NUMCALLS", 5},
    {"002:NOVANET", 6},  {"002:$ST7", 6},     {"002:7_12_AI", 3},
};

class RoutelEndToEndTest : public HostTest {
 protected:
  struct Instance {
    std::unique_ptr<ModemServer> modem;
    std::unique_ptr<HostInstance> host;
  };

  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    ASSERT_TRUE(Driver().Loaded());
    HostTest::SetUp();
    WriteFile("stations1.sta", kStations1);
    WriteFile("stations2.sta", kStations2);
    WriteFile("vpiS3601.emm", EveryMessageEnabled(667));
    WriteFile("vpiS3602.emm", EveryMessageEnabled(667));
  }

  void TearDown() override {
    ShowErrLinesIfFailed();
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
      if ((*it)->host->Started()) End(**it);
    for (auto& i : instances)
      if (i->modem) i->modem->Stop();
    HostTest::TearDown();
  }

  // A modem with the three Routels; extra lines of routel_sim's configuration go last. With
  // `sameRoutels` it reaches that modem's Routels instead of Routels of its own.
  std::unique_ptr<ModemServer> MakeModem(const std::string& extra = "",
                                         ModemServer* sameRoutels = nullptr) {
    std::string text = kModemConfig;
    for (const auto& r : kRoutels) {
      text += "routel " + std::to_string(r.number) + " phone " + r.phone + " id " + r.id +
              " pc " + std::to_string(r.pc) + " " + r.extra;
      if (r.number == 1) text += " stations stations1.sta";
      if (r.number == 2) text += " stations stations2.sta";
      text += "\n";
    }
    text += extra;
    auto config = sim::routel::ParseRoutelSimConfig(text, directory.File(""));
    EXPECT_TRUE(config.errors.empty()) << (config.errors.empty() ? "" : config.errors[0]);
    auto modem = std::make_unique<ModemServer>(config);
    if (sameRoutels) {
      modem->ShareRoutels(*sameRoutels);
    } else {
      std::vector<std::string> errors;
      EXPECT_TRUE(modem->LoadStations(errors)) << (errors.empty() ? "" : errors[0]);
    }
    EXPECT_TRUE(modem->Start());
    return modem;
  }

  // Cold start of driver number nn on "COMnn" served by its own modem, up to parse completion.
  Instance& Start(uint32_t nn, const std::string& initFile, const std::vector<HostGate>& gates,
                  const std::string& modemExtra = "", ModemServer* sameRoutels = nullptr) {
    auto instance = std::make_unique<Instance>();
    instance->modem = MakeModem(modemExtra, sameRoutels);
    instance->host = std::make_unique<HostInstance>(Driver(), nn);
    ports += "COM" + std::to_string(nn) + " = " + instance->modem->Url() + "\n";
    WriteFile("ports.map", ports);
    char name[16];
    std::snprintf(name, sizeof name, "vpiS36%02u.int", nn);
    WriteFile(name, initFile);
    instance->host->DefineGates(gates);
    EXPECT_EQ(instance->host->ColdStart(PortParams("COM" + std::to_string(nn), 50)), 0);
    instance->host->ParseGates();
    qibhost::PostParseCompletedToDriver(nn);
    instances.push_back(std::move(instance));
    return *instances.back();
  }
  Instance& StartMaster(const std::string& modemExtra = "") {
    return Start(1, kMasterInit, kMasterGates, modemExtra);
  }

  int32_t End(Instance& instance) { return instance.host->End(); }

  int32_t Connect(Instance& instance, uint16_t routel) {
    uint16_t value[2] = {0, routel};
    return instance.host->Request(VPI_BLOCK_WRITE, "M_CONNECT", value);
  }

  int32_t Read(Instance& instance, const char* address, uint8_t* buffer) {
    return instance.host->Request(VPI_BLOCK_READ, address, buffer);
  }

  bool ValueIs(uint32_t nn, const char* address, double expected) {
    const auto gate = qibhost::FindGate(nn, address);
    const auto v = gate ? qibhost::Value(*gate) : std::nullopt;
    return v && std::fabs(*v - expected) < 0.01;
  }
  // Messages with this id from driver number nn ("VPIS36nn" or "VpiS36nn").
  int Count(int id, uint32_t nn = 1) const {
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "<Msg ID = %d> VPIS36%02u", id, nn);
    const std::string want = prefix;
    int n = 0;
    for (const auto& t : err.Texts()) {
      if (t.size() < want.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < want.size() && same; ++i)
        same = std::toupper(static_cast<unsigned char>(t[i])) ==
               std::toupper(static_cast<unsigned char>(want[i]));
      n += same;
    }
    return n;
  }
  bool Seen(int id, uint32_t nn = 1) { return WaitUntil([&] { return Count(id, nn) > 0; }, kWithin); }
  static bool ModemIdle(ModemServer& modem) {
    return modem.WaitUntil(
        [](const ModemSnapshot& s) { return s.connected == 0 && !s.lines.dcd; }, kWithin);
  }
  // A spontaneous value the station posts into its Routel before the call.
  static void PostValue(ModemServer& modem, int routel, uint16_t station, double value) {
    auto* stations = modem.Stations(routel);
    ASSERT_NE(stations, nullptr);
    stations->Post(stations->Stations().SetValue(station, 12, value));
  }

  std::string ports;
  std::vector<std::unique_ptr<Instance>> instances;
};

TEST_F(RoutelEndToEndTest, DialOutReadsTheRoutelsPagesAndHangsUp) {
  Instance& master = StartMaster();
  ASSERT_TRUE(Seen(185));  // watching for calls
  PostValue(*master.modem, 1, 5, 22.5);
  EXPECT_EQ(Connect(master, 1), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 483> VPIS3601: Writing to tag M_CONNECT"));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 479> VPIS3601: DoModemConnect() Tag 'M_CONNECT'. connected to Routel no. 1 "));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs(1, "001:5_12_AI", 22.5); }, kWithin));
  EXPECT_TRUE(ValueIs(1, "M_STATUS", 1));
  EXPECT_TRUE(ValueIs(1, "001:$ST5", 1));
  // The station waits for its spontaneous responses to be enabled; the operator ends the call.
  EXPECT_EQ(Connect(master, 0), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 484> VPIS3601: Disconnecting Routel 1 Please wait..."));
  ASSERT_TRUE(Seen(124));
  EXPECT_TRUE(err.Has("<Msg ID = 10> VpiS3601: TryDisconnect(). Routel 1 was disconected "));
  EXPECT_TRUE(ModemIdle(*master.modem));
  // The withdrawal before the hang-up cleared every replied flag: off the line, no station
  // communicates. The statuses are stored after the hang-up is reported.
  EXPECT_TRUE(WaitUntil([&] { return ValueIs(1, "001:$ST5", 0); }, kWithin));
  // no Routel on the line any more
  EXPECT_TRUE(WaitUntil([&] { return ValueIs(1, "M_STATUS", 0); }, kWithin));
  EXPECT_EQ(master.modem->Snapshot().calls, 1);
  // The Routel knows what the host has read: its host reading counter moved on.
  const auto page1 = master.modem->Routel(1)->Page(1);
  EXPECT_NE(page1[5][0] | page1[5][1] << 8, 0);
  // The dial went out with the configured prefix, after the hang-up and reset commands.
  const auto commands = master.modem->Snapshot().commands;
  ASSERT_FALSE(commands.empty());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "ATDT5551001"), commands.end());
  // Connecting a Routel that is not configured or is on the line already is refused.
  EXPECT_EQ(Connect(master, 300), 1);
  EXPECT_TRUE(err.Has("<Msg ID = 485> VPIS3601: BlockWrite() failed. Tag 'M_CONNECT'. Routel no. "
                      "300 not defined in init file!"));
}

TEST_F(RoutelEndToEndTest, ACallHangsUpByItselfOnceEveryPageIsRead) {
  Instance& master = StartMaster();
  ASSERT_TRUE(Seen(185));
  PostValue(*master.modem, 1, 5, 26.5);
  EXPECT_EQ(Connect(master, 1), 0);
  EXPECT_TRUE(WaitUntil([&] { return ValueIs(1, "001:5_12_AI", 26.5); }, kWithin));
  // The station's spontaneous responses are enabled during the call; then nothing is left.
  ASSERT_TRUE(Seen(124));
  EXPECT_FALSE(err.Has("<Msg ID = 484> VPIS3601: Disconnecting Routel 1 Please wait..."));
  EXPECT_TRUE(ModemIdle(*master.modem));
  // A later value waits in the Routel for the next call. The call's loop ends after its last
  // messages; until then a new call is refused.
  PostValue(*master.modem, 1, 5, 27.5);
  EXPECT_TRUE(WaitUntil([&] { return Connect(master, 1) == 0; }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs(1, "001:5_12_AI", 27.5); }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return Count(124) == 2; }, kWithin));
  EXPECT_EQ(master.modem->Snapshot().calls, 2);
}

TEST_F(RoutelEndToEndTest, ReadsReachTheRoutelOnlyWhileADialledCallIsUp) {
  Instance& master = StartMaster();
  ASSERT_TRUE(Seen(185));
  PostValue(*master.modem, 1, 5, 22.5);
  EXPECT_EQ(Connect(master, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return ValueIs(1, "001:5_12_AI", 22.5); }, kWithin));
  router291::Router291& routel = *master.modem->Routel(1);
  const std::size_t before = routel.CommandCount();
  uint8_t buffer[64] = {};
  EXPECT_EQ(Read(master, "001:5_12_AI", buffer), 0);
  EXPECT_TRUE(WaitUntil([&] { return routel.CommandCount() > before; }, kWithin));
  // Routel 2 is not on the line.
  EXPECT_EQ(Read(master, "002:7_12_AI", buffer), 1);
  EXPECT_TRUE(err.Has("<Msg ID = 313> VpiS3601: BlockRead() failed. Tag '002:7_12_AI'. Island '2' "
                      "not connected"));
  EXPECT_EQ(Connect(master, 0), 0);
  ASSERT_TRUE(Seen(124));
  // Without a call the host's own value answers and nothing goes to the modem.
  const std::size_t after = routel.CommandCount();
  float value = 0;
  EXPECT_EQ(Read(master, "001:5_12_AI", buffer), 0);
  std::memcpy(&value, buffer, sizeof value);
  EXPECT_FLOAT_EQ(value, 22.5f);
  EXPECT_EQ(routel.CommandCount(), after);
}

TEST_F(RoutelEndToEndTest, APointerBelowTheResponsePagesHangsUpAtPage65) {
  // Routel 4 reports P2 = 40 and holds no page. No gate names a station behind it: the call
  // waits for tags until the operator ends it.
  Instance& master = Start(1, std::string(kMasterInit) + "ROUTEL_I004 = 5551004 32515 ROUTEL-VIER\r\n",
                           kMasterGates,
                           "routel 4 phone 5551004 id ROUTEL-VIER pc 32515 next-page 40\n");
  ASSERT_TRUE(Seen(185));
  EXPECT_EQ(Connect(master, 4), 0);
  ASSERT_TRUE(Seen(103));
  EXPECT_EQ(Connect(master, 0), 0);
  ASSERT_TRUE(Seen(105));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 104> VpiS3601: ResponsesThread(). Routel 4 was disconected (No stations defined)"));
  EXPECT_TRUE(err.Has("<Msg ID = 9> VpiS3601: TryDisconnect() GetPagePointers() P2 = 40. Using 65"));
  // SetRoutelPointer(65): the host has read up to page 64.
  const auto page1 = master.modem->Routel(4)->Page(1);
  EXPECT_EQ(page1[5][0] | page1[5][1] << 8, 64);
  EXPECT_TRUE(ModemIdle(*master.modem));
}

TEST_F(RoutelEndToEndTest, AnIncomingCallInstanceWithoutItsMasterEnds) {
  Start(2, "INCALL\r\nMASTER_VPI = 5\r\nMAX_INIT_TIME = 1\r\n", {});
  ASSERT_TRUE(Seen(179, 2));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 179> VPIS3602: CheckIncomingCallsThread() MASTER Vpi (5) not loaded. exiting"));
  EXPECT_EQ(Count(185, 2), 0);
}

TEST_F(RoutelEndToEndTest, IncomingCallsAreIdentifiedAndAnUnknownCallerIsRefused) {
  Instance& master = StartMaster();
  ASSERT_TRUE(Seen(185));
  ASSERT_EQ(master.modem->Execute("call 3"), "ok Routel 3 calls");
  ASSERT_TRUE(Seen(372));
  EXPECT_TRUE(err.Has("<Msg ID = 372> VPIS3601: InitRoutel(). error. Routel caller ID "
                      "'ROUTEL-FREMD' not defined in Init file"));
  ASSERT_TRUE(Seen(102));
  EXPECT_TRUE(ModemIdle(*master.modem));

  // The instance keeps serving: the next caller is known, counted and read.
  PostValue(*master.modem, 1, 5, 24.0);
  ASSERT_TRUE(WaitUntil([&] { return master.modem->Snapshot().autoAnswer == 1; }, kWithin));
  ASSERT_EQ(master.modem->Execute("call 1"), "ok Routel 1 calls");
  ASSERT_TRUE(Seen(374));
  EXPECT_TRUE(
      err.Has("<Msg ID = 374> VPIS3601: InitRoutel(). Incoming call. Routel #1 ID 'ROUTEL-NORD' "));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs(1, "001:5_12_AI", 24.0); }, kWithin));
  EXPECT_TRUE(ValueIs(1, "001:NUMCALLS", 1));
  EXPECT_TRUE(ValueIs(1, "M_STATUS", 1));
  EXPECT_EQ(Count(189), 2);
  EXPECT_EQ(End(master), 0);
  EXPECT_TRUE(ModemIdle(*master.modem));
}

TEST_F(RoutelEndToEndTest, ACarrierThatDropsWithinFourSecondsIsNoCall) {
  Instance& master = StartMaster();
  ASSERT_TRUE(Seen(185));
  ASSERT_EQ(master.modem->Execute("call 1 carrier 2000"), "ok Routel 1 calls");
  ASSERT_TRUE(master.modem->WaitUntil([](const ModemSnapshot& s) { return s.calls == 1; }, kWithin));
  EXPECT_TRUE(ModemIdle(*master.modem));
  ASSERT_EQ(master.modem->Execute("call 1"), "ok Routel 1 calls");
  ASSERT_TRUE(Seen(189));
  ASSERT_TRUE(Seen(374));
  // Only the second carrier made a call.
  EXPECT_EQ(Count(189), 1);
  EXPECT_EQ(master.modem->Snapshot().calls, 2);
}

TEST_F(RoutelEndToEndTest, AWrongRoutelIdIsRewrittenAndTheCallGoesOn) {
  Instance& master = StartMaster();
  ASSERT_TRUE(Seen(185));
  EXPECT_EQ(Connect(master, 2), 0);
  ASSERT_TRUE(Seen(368));
  ASSERT_TRUE(Seen(100));
  EXPECT_EQ(Connect(master, 0), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 366> VPIS3601: InitRoute(). Routel ID for Routel 2 is 'WRONG-ID'"));
  EXPECT_TRUE(err.Has("<Msg ID = 368> VPIS3601: InitRoutel() Writing Routel ID ('ROUTEL-SUED') to "
                      "Routel 2"));
  ASSERT_TRUE(Seen(124));
  EXPECT_EQ(Count(368), 1);  // the second attempt found the written identification
  const auto page1 = master.modem->Routel(2)->Page(1);
  std::string id;
  for (int dw : {56, 58, 59, 60})
    for (int i = 3; i >= 0; --i) id += char(page1[std::size_t(dw)][std::size_t(i)]);
  EXPECT_EQ(id.substr(0, 11), "ROUTEL-SUED");
  EXPECT_TRUE(ModemIdle(*master.modem));
}

TEST_F(RoutelEndToEndTest, AnIncomingCallInstanceWorksWithItsMastersConfiguration) {
  StartMaster();
  ASSERT_TRUE(Seen(185));
  // It parses no gates of its own: the master's are copied.
  Instance& incall =
      Start(2, "INCALL\r\nMASTER_VPI = 1\r\nMAX_INIT_TIME = 1\r\n", {});
  ASSERT_TRUE(Seen(185, 2));
  PostValue(*incall.modem, 1, 5, 33.5);
  ASSERT_EQ(incall.modem->Execute("call 1"), "ok Routel 1 calls");
  ASSERT_TRUE(Seen(374, 2));
  EXPECT_TRUE(
      err.Has("<Msg ID = 374> VPIS3602: InitRoutel(). Incoming call. Routel #1 ID 'ROUTEL-NORD' "));
  // The call's value lands in the master's gate.
  EXPECT_TRUE(WaitUntil([&] { return ValueIs(1, "001:5_12_AI", 33.5); }, kWithin));
  EXPECT_EQ(Count(374), 0);  // the master's own modem saw nothing
  // The incoming-calls instance writes nothing of its own.
  const GateIoRecord io{"M_CONNECT", 0, 0, 141, 0, 0, 0, 0, 1, 0, nullptr};
  EXPECT_EQ(incall.host->Call(VPI_BLOCK_WRITE, const_cast<GateIoRecord*>(&io)), 1);
  EXPECT_TRUE(Seen(480, 2));
}

TEST_F(RoutelEndToEndTest, ShutdownDuringACallEndsWithinSeconds) {
  // Report bit 19 queues every station, and the enabling waits its 30 s before it takes the
  // first: the call is up when the host ends the driver.
  Instance& master = Start(1, std::string(kMasterInit) + "STATIONS_INIT_DELAY = 30\r\n",
                           kMasterGates);
  ASSERT_TRUE(Seen(185));
  master.modem->Routel(1)->SetWord(1, 7, {0, 0, 0x08, 0});
  ASSERT_EQ(master.modem->Execute("call 1"), "ok Routel 1 calls");
  ASSERT_TRUE(Seen(377));
  ASSERT_TRUE(master.modem->WaitUntil([](const ModemSnapshot& s) { return s.connected == 1; },
                                      kWithin));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(End(master), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_EQ(Count(107), 1);
  EXPECT_TRUE(ModemIdle(*master.modem));
}

TEST_F(RoutelEndToEndTest, AModemAnsweringGarbageIsReportedAndTheInstanceGoesOn) {
  Instance& master = StartMaster();
  ASSERT_TRUE(Seen(185));
  for (const char* fault : {"modem garbage", "modem mute"}) {
    SCOPED_TRACE(fault);
    err.Clear();
    ASSERT_EQ(master.modem->Execute(fault), "ok");
    EXPECT_EQ(Connect(master, 1), 1);
    EXPECT_TRUE(err.Has("<Msg ID = 174> VPIS3601: ResetModem() error, modem 'COM1' not replying "
                        "on reset"));
    EXPECT_TRUE(err.Has("<Msg ID = 478> VPIS3601: DoModemConnect() Tag 'M_CONNECT'. Failed to "
                        "connect to Routel no. 1"));
    EXPECT_TRUE(err.Has(
        "<Msg ID = 487> VPIS3601: BlockWrite() failed. Tag 'M_CONNECT'. DoModemConnect() failed"));
    // After the failed dial the auto-answer is set again; the modem does not take it either.
    EXPECT_TRUE(err.Has("<Msg ID = 176> VPIS3601: AutoAnswerOn() error, modem 'COM1' not replying "
                        "on auto-answer cmd"));
    EXPECT_EQ(master.modem->Snapshot().connected, 0);
  }
  // A busy Routel is no connection either; once the modem behaves, the call goes through.
  ASSERT_EQ(master.modem->Execute("modem normal"), "ok");
  ASSERT_EQ(master.modem->Execute("answer 1 busy"), "ok");
  EXPECT_EQ(Connect(master, 1), 1);
  ASSERT_EQ(master.modem->Execute("answer 1 connect"), "ok");
  EXPECT_EQ(Connect(master, 1), 0);
  EXPECT_EQ(Connect(master, 1), 1);
  EXPECT_TRUE(err.Has(
      "<Msg ID = 486> VPIS3601: BlockWrite() failed. Tag 'M_CONNECT'. Routel no. 1 already connected!"));
  // Another Routel waits until this call has ended: dialling would hang it up.
  EXPECT_EQ(Connect(master, 2), 1);
  EXPECT_EQ(master.modem->Snapshot().connected, 1);
  EXPECT_EQ(Connect(master, 0), 0);
  ASSERT_TRUE(Seen(124));
  EXPECT_TRUE(ModemIdle(*master.modem));
}

}  // namespace

namespace {

// The Routel's carrier lost during a call, at one moment per row, the call dialled by the driver
// or made by the Routel to the incoming-call instance: the call ends without hanging, the
// driver's next call reads what is left, every value the station reported reaches the gate once
// and in order, and the station status and message-enable files stay whole.
struct CarrierLoss {
  const char* name;
  int valuesBeforeLoss;  // values at the gate when the carrier goes; 0: as soon as the call is up
  bool callsIn = false;  // the Routel calls the incoming-call instance, which loses it
};

void PrintTo(const CarrierLoss& row, std::ostream* out) { *out << row.name; }

class CarrierLossMatrix : public RoutelEndToEndTest,
                          public ::testing::WithParamInterface<CarrierLoss> {
 protected:
  std::vector<double> Values() {
    std::lock_guard lock(seenMutex);
    return seen;
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::mutex seenMutex;
  std::vector<double> seen;
};

TEST_P(CarrierLossMatrix, CallEndsTheNextReadsTheRestNothingLostOrReplayed) {
  const CarrierLoss& row = GetParam();
  Instance& master = StartMaster();
  ASSERT_TRUE(Seen(185));
  // The incoming-call instance's modem reaches the master's Routels.
  Instance* incall = nullptr;
  if (row.callsIn) {
    incall =
        &Start(2, "INCALL\r\nMASTER_VPI = 1\r\nMAX_INIT_TIME = 1\r\n", {}, "", master.modem.get());
    ASSERT_TRUE(Seen(185, 2));
  }
  const uint32_t lossNn = incall ? 2 : 1;
  ModemServer& lossModem = incall ? *incall->modem : *master.modem;
  // A first call settles the station and the files.
  PostValue(*master.modem, 1, 5, 20.5);
  ASSERT_EQ(Connect(master, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return ValueIs(1, "001:5_12_AI", 20.5); }, kWithin));
  ASSERT_TRUE(Seen(124));
  ASSERT_TRUE(ModemIdle(*master.modem));
  const std::string emmBefore = ReadAll(directory.File("vpiS3601.emm"));
  qibhost::SetChangeListener([this](const qibhost::GateChange& c) {
    if (c.isText || c.address != "001:5_12_AI") return;
    std::lock_guard lock(seenMutex);
    seen.push_back(c.value);
  });

  std::vector<double> posted;
  for (int i = 0; i < 40; ++i) {
    posted.push_back(30.5 + i);
    PostValue(*master.modem, 1, 5, posted.back());
  }
  // A call ends with 124 (all read), 116 (reads failed) or 101 (the Routel never answered).
  const auto ended = [&] { return Count(124, lossNn) + Count(116, lossNn) + Count(101, lossNn); };
  const int hangUps = ended();
  if (incall) {
    ASSERT_EQ(lossModem.Execute("call 1"), "ok Routel 1 calls");
  } else {
    ASSERT_EQ(Connect(master, 1), 0);
  }
  if (row.valuesBeforeLoss > 0) {
    ASSERT_TRUE(WaitUntil([&] { return int(Values().size()) >= row.valuesBeforeLoss; }, kWithin));
  } else if (incall) {
    ASSERT_TRUE(
        lossModem.WaitUntil([](const ModemSnapshot& s) { return s.connected == 1; }, kWithin));
  }
  const std::string dropped = lossModem.Execute("drop");
  ASSERT_TRUE(dropped == "ok carrier lost" || Values().size() == posted.size()) << dropped;
  // The call ends by itself: the modem goes idle and the driver takes the next call.
  ASSERT_TRUE(ModemIdle(lossModem)) << row.name;
  ASSERT_TRUE(WaitUntil([&] { return ended() > hangUps; }, kWithin)) << row.name;
  ASSERT_TRUE(WaitUntil([&] { return Connect(master, 1) == 0; }, kWithin)) << row.name;
  ASSERT_TRUE(WaitUntil([&] { return ValueIs(1, "001:5_12_AI", posted.back()); }, kWithin))
      << row.name;
  EXPECT_EQ(Values(), posted) << row.name << ": a value was lost or came twice";

  qibhost::SetChangeListener({});
  EXPECT_EQ(ReadAll(directory.File("vpiS3601.emm")), emmBefore);
  const std::string chk = ReadAll(directory.File("vpiS3601.chk"));
  const std::string header = std::string(ey36::kStationHeader) + "\r\n";
  ASSERT_EQ(chk.substr(0, header.size()), header) << chk;
  const std::string lines = chk.substr(header.size());
  ASSERT_FALSE(lines.empty()) << chk;
  EXPECT_EQ(lines.size() % 100, 0u) << chk;
  for (std::size_t at = 0; at + 100 <= lines.size(); at += 100)
    EXPECT_EQ(lines.substr(at + 98, 2), "\r\n") << chk;
}

const CarrierLoss kCarrierLosses[] = {
    {"AsSoonAsTheCallIsUp", 0},
    {"WhileThePagesAreRead", 5},
    {"IncomingCallWhileThePagesAreRead", 5, true},
};

INSTANTIATE_TEST_SUITE_P(Routel, CarrierLossMatrix, ::testing::ValuesIn(kCarrierLosses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
