// ey24link loaded as the host loads it, against the Numotel simulator's program pacing the line
// at 19 200 baud, in real time: the driver's CPU share while it only polls Numotel 1 every
// 200 ms, and the time to read 100 points one by one against the line time their request and
// answer lines need, and against that line time plus the pauses the protocol added in the run: a
// read leaves the modem connection up, so a poll that comes between two reads gets an empty
// answer and hangs up, and the hang-up waits 1 s holding the line. Back-to-back reads usually
// keep the poll from the line altogether (the exchange lock is not fair); when it gets in every
// 200 ms, five hang-ups fall into the reads. And a history read of MFAs 4 to 19 against the line
// time of its requests and answers (the polling stands still meanwhile).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loaded_driver.h"
#include "sim_program.h"
#include "qibcore_host.hpp"
#include "vpi.h"

namespace {

using drivers_test::LoadedDriver;
using drivers_test::ScratchDirectory;
using drivers_test::WaitUntil;

constexpr uint32_t kNn = 1;
constexpr double kCharsPerSecond = 19200.0 / 10.0;  // 8N1
constexpr int kPoints = 100;
// "P" sss aa "A" "/" and "U" sss aa "@@" dddd " " LF CR.
constexpr int kRequestChars = 8;
constexpr int kAnswerChars = 15;
// "P???005/" and its empty answer LF CR; the disconnect byte and the wait after it.
constexpr int kPollChars = 8 + 2;
constexpr double kPollPauseS = 0.2;
constexpr double kHangUpS = 1.0;
// A history read of one MFA of 4 to 19: "P" sss aa "8/", three "P" sss aa ":/", "P" sss "<0g/";
// four answers of a page group and 8 sample groups, and the station line of 4 groups (10
// characters and 5 a group each).
constexpr int kHistoryMfas = 16;
constexpr int kHistoryChars = 5 * 8 + 4 * (10 + 5 * 9) + (10 + 5 * 4);

// User plus system time of the whole process, so the threads of the loaded driver count as well as
// the benchmark's own. The simulator runs as a separate program and is not included.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One driver number on the simulator with 144 analog points on three stations.
class Line {
 public:
  Line() {
    std::string stations;
    for (int s = 12; s <= 14; ++s) {
      stations += "station " + std::to_string(s) + "\nkind A\n";
      for (int a = 0; a <= 55; ++a)
        if (a <= 31 || a >= 40)
          stations += "point " + std::to_string(a) + " A " + std::to_string(100 + a) + "\n";
      for (int a = 0; a <= 55 && static_cast<int>(gates_.size()) < kPoints; ++a) {
        if (a > 31 && a < 40) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%03dA%02d", s, a);
        gates_.push_back(name);
      }
    }
    std::vector<std::pair<std::string, uint32_t>> defined;
    for (const std::string& g : gates_) defined.emplace_back(g, 1);
    defined.emplace_back(kHistoryGate, 7);
    for (int mfa = 4; mfa < 4 + kHistoryMfas; ++mfa) {
      char name[16];
      std::snprintf(name, sizeof name, "012A%02dHI", mfa);
      defined.emplace_back(name, 1);
    }
    Write("substations.txt", stations);
    ok_ = sim_.Start(NUMOTEL_SIM_PATH,
                     {"--stations", directory_.File("substations.txt"), "--baud", "19200"});
    if (!ok_) return;
    Write("ports.map", "COM1 = " + sim_.Port() + "\n");
    Write("vpiS2N01.int", "<LOG_ENABLED=N>\r\n");
    qibhost::SetErrSink([this](int32_t, std::string_view text) {
      if (text.find("<Msg ID = 130> ") != std::string_view::npos) ++historiesDone_;
    });
    block_.reset(static_cast<uint8_t*>(std::calloc(1, InstanceSize())));
    for (const auto& [g, type] : defined) Define(g, type);
    Define("$ALARM", 5);
    StartParams params{};
    std::snprintf(params.portName, sizeof params.portName, "COM1");
    params.usePort = 1;
    params.timeout = 500;
    params.baud = 19200;
    params.byteSize = 8;
    {
      qibhost::DriverCall call(kNn);
      ok_ = Driver().Call(block_.get(), VPI_COLD_START, kNn, &params) == 0;
    }
    for (const auto& [g, type] : defined) {
      GateParseRecord parse{};
      parse.text = g.c_str();
      parse.gateId = *qibhost::FindGate(kNn, g);
      parse.gateType = type;
      parse.blockLength = 1;
      ok_ = ok_ && Driver().Call(block_.get(), VPI_SINGLE_ADDRESS_PARSER, kNn, &parse) == 0;
      parsed_[g] = parse;
    }
    // The start-up thread waits 10 s, resets Numotel 1 and hands over to the polling.
    ok_ = ok_ && WaitUntil([&] { return Read(gates_[0]); }, std::chrono::seconds(60));
  }
  ~Line() {
    if (block_) {
      qibhost::PostEndToDriver(kNn);
      Driver().Call(block_.get(), VPI_END_VPI, kNn, nullptr);
    }
    sim_.Stop();
  }

  bool Ok() const { return ok_; }
  // A count from the simulator's state line ("requests N", "disconnects N"); the disconnect
  // bytes count as requests too.
  long SimCount(const std::string& name) {
    const std::string state = sim_.Command("state").value_or("");
    const std::size_t at = state.find(name + " ");
    return at == std::string::npos ? -1 : std::stol(state.substr(at + name.size() + 1));
  }
  const std::vector<std::string>& Gates() const { return gates_; }

  bool Read(const std::string& gate) {
    uint8_t value[8] = {};
    return Call(VPI_SINGLE_READ, gate, value);
  }
  // Writes the MFA list into station 12's history gate and waits for the read's end.
  bool History(const std::string& list) {
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s", list.c_str());
    const int done = historiesDone_.load();
    return Call(VPI_SINGLE_WRITE, kHistoryGate, text) &&
           WaitUntil([&] { return historiesDone_.load() > done; }, std::chrono::seconds(120));
  }

 private:
  static constexpr const char* kHistoryGate = "012HI";

  bool Call(uint32_t code, const std::string& gate, void* value) {
    const GateParseRecord& w = parsed_[gate];
    GateIoRecord io{};
    io.text = gate.c_str();
    io.station = w.station;
    io.memoryType = w.memoryType;
    io.address = w.address;
    io.bit = w.bit;
    io.blockLimit = w.blockLimit;
    io.count = 1;
    io.value = value;
    return Driver().Call(block_.get(), code, kNn, &io) == 0;
  }
  static const LoadedDriver& Driver() {
    static const LoadedDriver driver(EY24LINK_PATH);
    return driver;
  }
  static std::size_t InstanceSize() {
    VpiInfo info{};
    Driver().Call(nullptr, VPI_GET_VPI_INFO, kNn, &info);
    return info.instanceSize;
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(directory_.File(name), std::ios::binary) << text;
  }
  void Define(const std::string& address, uint32_t type) {
    qibhost::GateSpec spec;
    spec.driverNumber = kNn;
    spec.address = address;
    spec.gateType = type;
    qibhost::DefineGate(spec);
  }

  ScratchDirectory directory_;
  testing_support::SimProgram sim_;
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> block_;
  std::vector<std::string> gates_;
  std::map<std::string, GateParseRecord> parsed_;
  std::atomic<int> historiesDone_{0};
  bool ok_ = false;
};

Line& TheLine() {
  // Both benchmarks share one started driver, so the start-up is paid once, at the first call.
  static Line line;
  return line;
}

// Voluntary context switches of every thread of this process, each one wake-up after a wait.
long ProcessWakeUps() {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
  }
  return total;
}

// Besides the polls: the shut-down thread's look at the host once a second (its 1 ms wait and its
// pause) and the .emm check every 10 s (the same two).
constexpr double kIdleCyclesWakeUpsPerS = 2 + 0.2;

void BM_IdlePollingCpu(benchmark::State& state) {
  Line& line = TheLine();
  if (!line.Ok()) {
    state.SkipWithError("the driver did not start against the simulator");
    return;
  }
  const auto window = std::chrono::seconds(10);
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const long wakeUps0 = ProcessWakeUps();
    const long requests0 = line.SimCount("requests");
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(window);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double share = (CpuSeconds() - cpu0) / wall;
    const double wakeUps = double(ProcessWakeUps() - wakeUps0) / wall;
    const double polls = double(line.SimCount("requests") - requests0) / wall;
    // A poll: the end of its pause and its answer.
    const double ideal = 2 * polls + kIdleCyclesWakeUpsPerS;
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100.0 * share;
    state.counters["target_percent"] = 1.0;
    state.counters["ratio_to_target"] = 100.0 * share / 1.0;
    state.counters["wakeups_per_s"] = wakeUps;
    state.counters["polls_per_s"] = polls;
    state.counters["ideal_wakeups_per_s"] = ideal;
    state.counters["wakeups_ratio"] = ideal / wakeUps;
  }
}
BENCHMARK(BM_IdlePollingCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_Read100Points(benchmark::State& state) {
  Line& line = TheLine();
  if (!line.Ok()) {
    state.SkipWithError("the driver did not start against the simulator");
    return;
  }
  const double lineTime = kPoints * (kRequestChars + kAnswerChars) / kCharsPerSecond;
  const double hangUp = 1 / kCharsPerSecond + kHangUpS;
  const double poll = kPollChars / kCharsPerSecond;
  // With a poll in every pause between the reads' windows, every window but the last ends in one.
  const int mostHangUps = static_cast<int>(std::ceil(lineTime / kPollPauseS)) - 1;
  for (auto _ : state) {
    int failed = 0;
    const long requests0 = line.SimCount("requests");
    const long hangUps0 = line.SimCount("disconnects");
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& g : line.Gates())
      if (!line.Read(g)) ++failed;
    const double measured =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long hangUps = line.SimCount("disconnects") - hangUps0;
    const long polls = line.SimCount("requests") - requests0 - kPoints - hangUps;
    const double ideal = lineTime + static_cast<double>(hangUps) * hangUp +
                         static_cast<double>(polls) * poll;
    state.SetIterationTime(measured);
    state.counters["failed_reads"] = failed;
    state.counters["line_time_s"] = lineTime;
    state.counters["ratio_to_line_time"] = measured / lineTime;
    state.counters["polls"] = static_cast<double>(polls);
    state.counters["hang_ups"] = static_cast<double>(hangUps);
    state.counters["hang_ups_at_most"] = mostHangUps;
    state.counters["ideal_s"] = ideal;
    state.counters["measured_s"] = measured;
    state.counters["ratio"] = measured / ideal;
  }
}

BENCHMARK(BM_Read100Points)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void BM_HistoryOf16Mfas(benchmark::State& state) {
  Line& line = TheLine();
  if (!line.Ok()) {
    state.SkipWithError("the driver did not start against the simulator");
    return;
  }
  const double lineTime = kHistoryMfas * kHistoryChars / kCharsPerSecond;
  for (auto _ : state) {
    // A poll that began before the read may still hang up the connection a read left.
    const long requests0 = line.SimCount("requests");
    const long hangUps0 = line.SimCount("disconnects");
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = line.History("4-19");
    const double measured =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long hangUps = line.SimCount("disconnects") - hangUps0;
    const long polls = line.SimCount("requests") - requests0 - kHistoryMfas * 5 - hangUps;
    const double ideal = lineTime + static_cast<double>(hangUps) * (1 / kCharsPerSecond + kHangUpS) +
                         static_cast<double>(polls) * kPollChars / kCharsPerSecond;
    if (!ok) state.SkipWithError("the history read did not end");
    state.SetIterationTime(measured);
    state.counters["line_time_s"] = lineTime;
    state.counters["polls"] = static_cast<double>(polls);
    state.counters["hang_ups"] = static_cast<double>(hangUps);
    state.counters["ideal_s"] = ideal;
    state.counters["measured_s"] = measured;
    state.counters["ratio"] = measured / ideal;
  }
}
BENCHMARK(BM_HistoryOf16Mfas)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
