// The Hayes modem simulator's line at 9600 baud over RFC 2217, read through the serial library
// the drivers use: a modem command with its echo and result, and a page read of a Routel once a
// call is up, each beside the ideal the line allows (request and answer characters at ten bits
// each, one after the other) and the CPU it costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>

#include "frame/serial_library.h"
#include "scratch_directory.h"
#include "sim/routel/modem_server.h"

namespace {

constexpr int kBaud = 9600;

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct ModemLine {
  ModemLine() {
    auto config = sim::routel::ParseRoutelSimConfig(
        "line 9600 8N1\nconnect-ms 0\nroutel 1 phone 1 id BENCH pc 32512\n");
    server = std::make_unique<sim::routel::ModemServer>(config);
    if (!server->Start()) return;
    dir.Write("ports.map", "COM1 = " + server->Url() + "\n");
    auto opened = frame::OpenPort("COM1", {kBaud, 8, 0, 0}, dir.Path());
    if (opened.code != 0) return;
    port = opened.port;
    frame::SetReadTimeout(*port, 300);
  }
  ~ModemLine() {
    if (port) frame::ClosePort(*port);
  }
  bool Exchange(const std::string& request, std::size_t answer) {
    if (frame::WritePort(*port, reinterpret_cast<const uint8_t*>(request.data()),
                         request.size()) != 0)
      return false;
    std::string buffer(answer, '\0');
    return frame::ReadPort(*port, reinterpret_cast<uint8_t*>(buffer.data()), answer) == 0;
  }

  testing_support::ScratchDirectory dir;
  std::unique_ptr<sim::routel::ModemServer> server;
  frame::PortPtr port;
};

void Measure(benchmark::State& state, ModemLine& line, const std::string& request,
             std::size_t answer) {
  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!line.Exchange(request, answer)) {
      state.SkipWithError("exchange failed");
      return;
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double n = double(state.iterations());
  const double ideal = double(request.size() + answer) * 10.0 / kBaud;
  state.counters["ms_per_exchange"] = wall / n * 1e3;
  state.counters["ideal_ms"] = ideal * 1e3;
  state.counters["ratio"] = wall / n / ideal;
  state.counters["cpu_us_per_exchange"] = (CpuSeconds() - cpu0) / n * 1e6;
}

// "ATZ" CR, then its echo and "\r\nOK\r\n": the echo overlaps the request, so the line allows a
// little less than the ideal counted here.
void BM_ModemCommand(benchmark::State& state) {
  ModemLine line;
  if (!line.port) return state.SkipWithError("no modem line");
  Measure(state, line, "ATZ\r", 10);
}

// A page read of an empty page during a call: 9 bytes out, 11 back.
void BM_RoutelPageRead(benchmark::State& state) {
  ModemLine line;
  if (!line.port || !line.Exchange("ATDT1\r", 17)) return state.SkipWithError("no call");
  const std::string request = {0x55, 0x55, 0x55, 0x55, char(0xF7), 0x00, 0x00, 0x04, char(0xC1)};
  Measure(state, line, request, 11);
}

BENCHMARK(BM_ModemCommand)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RoutelPageRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
