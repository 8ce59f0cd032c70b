// The qibcore program's start and end as a service manager sees them: from the start to READY,
// from SIGTERM to the exit with many driver slots whose cold start failed, and from SIGTERM to the
// exit with thousands of commands still piped in. Each figure is printed beside the ideal for the
// same work: a process that only starts and ends, or the same host without the failed slots or
// the piped commands.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "notify_socket.h"
#include "scratch_directory.h"

namespace {

using Clock = std::chrono::steady_clock;
using qibcore_test::ChildProcess;
constexpr auto kDeadline = std::chrono::seconds(120);

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

class DataDirectory {
 public:
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.File(name)) << text;
  }
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{QIBCORE_HOST_PROGRAM, "--data", dir_.Path(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::string Socket() const { return dir_.File("notify"); }

 private:
  testing_support::ScratchDirectory dir_;
};

// ey36link slots: the first `running` on the null device, the rest on ports that do not exist.
void WriteEy36Slots(DataDirectory& dir, int running, int total) {
  std::string defs, map;
  for (int n = 1; n <= total; ++n) {
    const std::string port = "COM" + std::to_string(n);
    defs += std::to_string(n) + " Plant " + QIBCORE_EY36_DRIVER + " " +
            (n <= running ? std::string("NUL") : port) + " 19200 8 0 0 100 1\n";
    if (n > running) map += port + " = /nonexistent/tty" + std::to_string(n) + "\n";
    char name[32];
    std::snprintf(name, sizeof name, "vpiS36%02d.int", n);
    dir.Write(name, "PC_NUMBER = 31745\r\n");
  }
  dir.Write("qibcore.def", defs);
  dir.Write("ports.map", map);
}

// Seconds from the start to READY, and from SIGTERM to the exit; false when either failed.
bool StartAndEnd(const DataDirectory& dir, const std::string& input, double& toReady,
                 double& toExit) {
  testing_support::NotifySocket manager(dir.Socket());
  const auto t0 = Clock::now();
  ChildProcess host(dir.Args(input.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{"--input"}),
                    {"NOTIFY_SOCKET=" + dir.Socket()});
  if (!input.empty()) host.Send(input);
  if (manager.Until("READY=1", kDeadline).empty()) return false;
  toReady = Since(t0);
  if (!input.empty() && !host.WaitForLine("value 1 Z1 1", kDeadline)) return false;
  const auto t1 = Clock::now();
  host.Signal(SIGTERM);
  if (host.WaitForExit(kDeadline) != 0) return false;
  toExit = Since(t1);
  return true;
}

// Figures averaged over the iterations.
void Add(benchmark::State& state, const char* name, double value) {
  benchmark::Counter& counter = state.counters[name];
  counter.value += value;
  counter.flags = benchmark::Counter::kAvgIterations;
}

void Report(benchmark::State& state, double measured, double ideal) {
  state.SetIterationTime(measured);
  Add(state, "measured_s", measured);
  Add(state, "ideal_s", ideal);
  Add(state, "ratio", measured / ideal);
}

// What any start costs: a process that loads the program and ends.
double BareProcessSeconds() {
  const auto t0 = Clock::now();
  ChildProcess version({QIBCORE_HOST_PROGRAM, "--version"});
  version.WaitForExit(kDeadline);
  return Since(t0);
}

void BM_StartupToReady32Slots(benchmark::State& state) {
  DataDirectory dir;
  WriteEy36Slots(dir, 32, 32);
  for (auto _ : state) {
    double toReady = 0, toExit = 0;
    if (!StartAndEnd(dir, "", toReady, toExit)) {
      state.SkipWithError("the host did not start or end");
      return;
    }
    Report(state, toReady, BareProcessSeconds());
  }
}
BENCHMARK(BM_StartupToReady32Slots)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void BM_ShutdownWith30FailedSlots(benchmark::State& state) {
  DataDirectory failing, clean;
  WriteEy36Slots(failing, 2, 32);
  WriteEy36Slots(clean, 2, 2);
  for (auto _ : state) {
    double toReady = 0, measured = 0, ideal = 0;
    if (!StartAndEnd(failing, "", toReady, measured) || !StartAndEnd(clean, "", toReady, ideal)) {
      state.SkipWithError("the host did not start or end");
      return;
    }
    Report(state, measured, ideal);
  }
}
BENCHMARK(BM_ShutdownWith30FailedSlots)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void BM_SigtermWith3000PipedReads(benchmark::State& state) {
  DataDirectory dir;
  dir.Write("qibcore.def", std::string("1 Test ") + QIBCORE_TEST_DRIVER + " NUL 9600 8 0 2 300 0\n");
  dir.Write("qibcore.gates", "1 Z1 0 - 0 1\n");
  std::string reads;
  for (int i = 0; i < 3000; ++i) reads += "read 1 Z1\n";
  for (auto _ : state) {
    double toReady = 0, measured = 0, ideal = 0;
    // the ideal: the same host with nothing piped in; the one 20 ms read under way at the
    // signal is the most the commands may add
    if (!StartAndEnd(dir, reads, toReady, measured) || !StartAndEnd(dir, "", toReady, ideal)) {
      state.SkipWithError("the host did not start or end");
      return;
    }
    Report(state, measured, ideal);
  }
}
BENCHMARK(BM_SigtermWith3000PipedReads)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
