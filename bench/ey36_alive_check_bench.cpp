// The alive check with many stations on the bus: ey36link loaded as the host loads it, against the
// router simulator on a pseudo-terminal at 19 200 baud 8N1 in both directions, the platform clock
// compressed for driver and simulator alike (figures are platform time). Measured: the
// check from the ask-all to the semaphore telegram, beside the ideal for the same work (one page
// read and its answer per replying station, and the driver's pause after each answer), and the
// time until a station that came back is shown communicating again.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loaded_driver.h"
#include "platform/clock.h"
#include "qibcore.h"
#include "qibcore_host.hpp"
#include "sim/router291/pty_server.h"
#include "sim/router291/router291.h"
#include "sim/router291/station_config.h"
#include "sim/router291/station_set.h"
#include "wait_until.h"

namespace {

using namespace drivers_test;
using testing_support::WaitUntil;

// 10 unless the environment says otherwise: more and the driver's own work per page, not the
// line, sets the pace on a loaded machine.
const bool kCompressed = [] { return ::setenv("PLATFORM_TIME_COMPRESSION", "10", 0) == 0; }();

constexpr uint32_t kNn = 1;
constexpr uint16_t kReturning = 5;  // the station that falls silent and comes back
constexpr double kCharacterMs = 10.0 * 1000.0 / 19200.0;
constexpr double kAnswerPauseMs = 15;
// A page read (9 bytes) and its answer: the reply of one station, a spontaneous page of nine data
// words (6 + 5 x 10 bytes).
constexpr double kReplyPageMs = (9 + 56) * kCharacterMs + kAnswerPauseMs;

// The driver's messages counted by number, as they come.
class MessageCounts {
 public:
  MessageCounts() {
    qibhost::SetErrSink([this](int32_t, std::string_view text) {
      int id = 0;
      if (std::sscanf(std::string(text.substr(0, 24)).c_str(), "<Msg ID = %d>", &id) == 1 &&
          id >= 0 && id < int(counts_.size()))
        ++counts_[std::size_t(id)];
    });
  }
  ~MessageCounts() { qibhost::SetErrSink({}); }
  long Of(int id) const { return counts_[std::size_t(id)].load(); }

 private:
  std::vector<std::atomic<long>> counts_ = std::vector<std::atomic<long>>(700);
};

void SetAliveCount(sim::router291::Router291& router, int count) {
  router.SetWord(1, 57, sim::router291::Word{0, 0, uint8_t(count), uint8_t(count >> 8)});
}

void BM_AliveCheckOfManyStations(benchmark::State& state) {
  const int stationCount = int(state.range(0));
  char pattern[] = "/tmp/ey36aliveXXXXXX";
  const std::string directory = ::mkdtemp(pattern);
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  {
    std::ofstream("vpiS3601.int") << "PC_NUMBER = 31745\r\nMAX_INIT_TIME = 1\r\n"
                                     "STATIONS_INIT_DELAY = 1\r\nAS_CHECK_TIME_FILTER = 0\r\n"
                                     "AS_CHECK_TIME_REFRESH = 0\r\n"
                                     "MAX_WAIT_TIMER_SEMAPHORE_TELEGRAM = 32\r\n";
    std::ofstream emm("vpiS3601.emm");
    for (int id = 0; id < 667; ++id) emm << id << " | x | 1\r\n";
  }
  std::string text;
  for (int s = 1; s <= stationCount; ++s)
    text += "station " + std::to_string(s) + "\ncode 32\nmfa 12 AI 1\n";
  sim::router291::StationSet stations(sim::router291::ParseStationText(text).stations, 31745);
  sim::router291::Router291Config config;
  config.pcNumber = 31000;
  sim::router291::Router291 router(config);
  router.SetStationHandler(stations.Handler());
  sim::router291::PtyServer server(router, {19200, 500});
  MessageCounts messages;
  const LoadedDriver driver(EY36LINK_PATH);
  if (!kCompressed || !server.Start() || !driver.Loaded()) {
    state.SkipWithError("no simulator or no ey36link");
    return;
  }
  const std::string status = "001:$ST" + std::to_string(kReturning);
  // The last station is the driver's too: a check whose only known station is silent would have
  // no reply to send its semaphore request after.
  const std::string last = std::to_string(stationCount);
  std::vector<std::string> addresses = {"$ALARM", "001:NOVANET", status,
                                        "001:" + std::to_string(kReturning) + "_12_AI",
                                        "001:$ST" + last, "001:" + last + "_12_AI"};
  const uint32_t types[] = {5, 6, 6, 3, 6, 3};
  std::vector<uint32_t> gates;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    qibhost::GateSpec spec;
    spec.driverNumber = kNn;
    spec.address = addresses[i];
    spec.gateType = types[i];
    gates.push_back(qibhost::DefineGate(spec));
  }
  VpiInfo info{};
  driver.Call(nullptr, VPI_GET_VPI_INFO, kNn, &info);
  void* block = std::calloc(1, info.instanceSize);
  StartParams params{};
  std::snprintf(params.portName, sizeof params.portName, "%s", server.SlavePath().c_str());
  params.usePort = 1;
  params.timeout = 30;
  params.baud = 19200;
  params.byteSize = 8;
  {
    qibhost::DriverCall call(kNn);
    driver.Call(block, VPI_COLD_START, kNn, &params);
  }
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    GateParseRecord parse{};
    parse.text = addresses[i].c_str();
    parse.gateId = gates[i];
    parse.gateType = types[i];
    parse.blockLength = 1;
    driver.Call(block, VPI_SINGLE_ADDRESS_PARSER, kNn, &parse);
  }
  qibhost::PostParseCompletedToDriver(kNn);
  const auto valueIs = [&](double expected) {
    const auto v = qibhost::Value(gates[2]);
    return v && std::fabs(*v - expected) < 0.01;
  };
  const auto within = std::chrono::seconds(int(stationCount * kReplyPageMs / 1000) + 120);

  double checkMs = 0, restoreMs = 0;
  bool measured = WaitUntil([&] { return messages.Of(7) >= 2; }, std::chrono::seconds(60));
  for (auto _ : state) {
    if (!measured) break;
    // The station falls silent; the check that follows marks it failed.
    stations.SetFailed(kReturning, true);
    const long asks = messages.Of(167);  // said just before the ask-all goes out
    const long semaphores = messages.Of(504);
    SetAliveCount(router, stationCount - 1);
    measured = WaitUntil([&] { return messages.Of(167) > asks; }, within);
    const int64_t askedAt = platform::NowMs();
    measured = measured && WaitUntil([&] { return messages.Of(504) > semaphores; }, within);
    checkMs = double(platform::NowMs() - askedAt);
    measured = measured && WaitUntil([&] { return valueIs(0); }, within);
    // It comes back: the next check shows it communicating once its reply is read.
    stations.SetFailed(kReturning, false);
    const int64_t backAt = platform::NowMs();
    SetAliveCount(router, stationCount);
    measured = measured && WaitUntil([&] { return valueIs(1); }, within);
    restoreMs = double(platform::NowMs() - backAt);
    measured = measured && WaitUntil([&] { return messages.Of(504) > semaphores + 1; }, within);
  }
  if (!measured) state.SkipWithError("the check did not complete");

  const double idealMs = (stationCount - 1) * kReplyPageMs;
  state.counters["check_ms"] = checkMs;
  state.counters["ideal_ms"] = idealMs;
  state.counters["ratio"] = checkMs > 0 ? idealMs / checkMs : 0;
  state.counters["restored_ms"] = restoreMs;
  char label[160];
  std::snprintf(label, sizeof label,
                "platform time; restored: the next check (<= 60000 ms) + %d replies of %.1f ms",
                int(kReturning), kReplyPageMs);
  state.SetLabel(label);

  driver.Call(block, VPI_END_VPI, kNn, nullptr);
  std::free(block);
  server.Stop();
  qibhost::Reset();
  std::filesystem::current_path(before);
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}
BENCHMARK(BM_AliveCheckOfManyStations)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
