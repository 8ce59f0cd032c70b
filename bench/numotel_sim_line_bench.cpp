// The Numotel simulator's line at 19 200 baud over a pseudo-terminal: the time one exchange takes
// against the ideal the line allows (request and answer characters at ten bits each), and the
// CPU it costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "sim/numotel/server.h"

namespace {

constexpr int kBaud = 19200;

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The answer may arrive in pieces, so it polls and reads until count bytes are in; their content
// is dropped. Returns false on a timeout, an error or end of file.
bool ReadExactly(int fd, std::size_t count) {
  std::size_t got = 0;
  char buffer[512];
  while (got < count) {
    pollfd p{fd, POLLIN, 0};
    // The 10 s limit applies to each wait, not to the whole answer.
    if (::poll(&p, 1, 10000) <= 0) return false;
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got));
    if (n <= 0) return false;
    got += std::size_t(n);
  }
  return true;
}

// The answer is given as a length only; what it says is not compared.
void Exchange(benchmark::State& state, const std::string& request, std::size_t answer) {
  auto file = sim::numotel::ParseStationText("station 12\npoint 4 A 215\n");
  sim::numotel::Numotel1 numotel(std::move(file.stations));
  const sim::numotel::LineOptions line{kBaud, 10, 1000};
  sim::numotel::PtyEnd end(line);
  if (!end.Open()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  sim::numotel::NumotelServer server(numotel, end, line);
  server.Start();
  const int fd = ::open(end.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  // Raw mode is needed because a terminal's default settings hold input back until a line end,
  // echo it and translate CR and LF.
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::cfsetspeed(&tio, B19200);
  ::tcsetattr(fd, TCSANOW, &tio);
  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (::write(fd, request.data(), request.size()) != ssize_t(request.size()) ||
        !ReadExactly(fd, answer)) {
      state.SkipWithError("exchange failed");
      // Leaves the loop rather than the function, so that the descriptor is still closed and the
      // server stopped.
      break;
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // The simulator's server runs in this process, so its CPU time and the client's are counted
  // together.
  const double cpu = CpuSeconds() - cpu0;
  const double n = double(state.iterations());
  // For the single read, (8 + 15) x 10 / 19 200 s is about 12 ms; the block read comes to about
  // 92.7 ms and the empty poll to 5.2 ms.
  const double ideal = double(request.size() + answer) * 10.0 / kBaud;
  state.counters["ms_per_exchange"] = wall / n * 1e3;
  state.counters["ideal_ms"] = ideal * 1e3;
  state.counters["ratio"] = wall / n / ideal;
  state.counters["cpu_us_per_exchange"] = cpu / n * 1e6;
  ::close(fd);
  server.Stop();
}

// Asks station 012 for address 04, the one point in the station text above.
void BM_SingleRead(benchmark::State& state) { Exchange(state, "P01204A/", 15); }
void BM_BlockRead(benchmark::State& state) { Exchange(state, "P01280A/", 170); }
void BM_EmptyPoll(benchmark::State& state) { Exchange(state, "P???005/", 2); }

BENCHMARK(BM_SingleRead)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockRead)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyPoll)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
