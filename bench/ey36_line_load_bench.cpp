// ey36link against the router simulator in its own process, on a line of 19 200 baud 8N1 in both
// directions: start-up, reading 1 000 gates in batches and idle polling, each measured beside the
// ideal for the same work, the time the line needs for the telegrams plus the pauses the
// protocol demands, and their ratio (ideal / measured, 1 the best). Also the driver's CPU time
// per page read. Telegram sizes and page reads come from the driver's own protocol trace.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loaded_driver.h"
#include "qibcore.h"
#include "qibcore_host.hpp"

extern char** environ;

namespace {

using namespace drivers_test;

constexpr uint32_t kNn = 1;
constexpr int kStations = 4;
constexpr int kMfasPerStation = 250;
constexpr double kBytesPerSecond = 19200.0 / 10.0;
constexpr double kCharacterMs = 1000.0 / kBytesPerSecond;
// The driver waits this long after every answer it receives.
constexpr double kAnswerPauseMs = 15;
// Start-up: the response loop waits 1000 ms before it starts and 250 ms before its first page.
constexpr double kStartWaitsMs = 1250;
// Reads in flight at once: well inside the 62 command pages.
constexpr std::size_t kBatch = 20;
// STATIONS_INIT_DELAY of the rig's configuration.
constexpr double kStationsInitDelayMs = 1000;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

std::chrono::microseconds LineTime(double bytes) {
  return std::chrono::microseconds(int64_t(bytes * kCharacterMs * 1000.0));
}

// The two timed sleeps of a polled page alone, without any input or output: what this machine
// charges for waking a thread twice.
double TimedWakeUpsUsPerPage(double answerBytes, int pages) {
  double us = 0;
  std::thread([&] {
    const auto answerWait = LineTime(9 + answerBytes + 1);
    const double start = ThreadCpuUs();
    for (int i = 0; i < pages; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(kAnswerPauseMs)));
      std::this_thread::sleep_for(answerWait);
    }
    us = (ThreadCpuUs() - start) / double(pages);
  }).join();
  return us;
}

// What the machine charges a thread for the least a polled page needs: the pause after the
// answer, the request written to a terminal, a sleep until the answer can have arrived and one
// read of it. A second thread plays the coupler, so only the polling side is counted. The
// driver's loop cannot cost less than this per page; it shows how much of its CPU is the
// machine's price for two timed wake-ups rather than the driver's own work.
double WakeUpFloorUsPerPage(double answerBytes, int pages) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  constexpr std::size_t kRequestBytes = 9;
  std::thread coupler([&] {
    std::vector<unsigned char> answer(std::size_t(answerBytes), 0);
    unsigned char request[kRequestBytes];
    for (int i = 0; i < pages; ++i) {
      if (read(master, request, sizeof request) <= 0) return;
      std::this_thread::sleep_for(LineTime(double(kRequestBytes) + answerBytes));
      if (write(master, answer.data(), answer.size()) < 0) return;
    }
  });
  double floorUs = 0;
  std::thread([&] {
    const unsigned char request[kRequestBytes] = {0x55, 0x55, 0x55, 0x55, 0xF7,
                                                  0x00, 0x40, 0x00, 0xC1};
    std::vector<unsigned char> answer(std::size_t(answerBytes) + 64, 0);
    const auto answerWait = LineTime(double(kRequestBytes) + answerBytes + 1);
    const double start = ThreadCpuUs();
    for (int i = 0; i < pages; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(kAnswerPauseMs)));
      if (write(slave, request, sizeof request) < 0) return;
      std::this_thread::sleep_for(answerWait);
      if (read(slave, answer.data(), answer.size()) < 0) return;
    }
    floorUs = (ThreadCpuUs() - start) / double(pages);
  }).join();
  close(slave);  // ends the coupler's read should the polling side have stopped early
  coupler.join();
  close(master);
  return floorUs;
}

// "hh:mm:ss.mmm" of a trace line in ms of the day; -1 when the line has none.
int64_t TraceTimeMs(const std::string& line) {
  int h = 0, m = 0, sec = 0, ms = 0;
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos ||
      std::sscanf(line.c_str() + blank + 1, "%d:%d:%d.%d", &h, &m, &sec, &ms) != 4)
    return -1;
  return ((int64_t(h) * 60 + m) * 60 + sec) * 1000 + ms;
}

struct Telegram {
  bool tx = false;
  int64_t timeMs = -1;  // ms of the day
  std::vector<int> bytes;
};

// The telegrams of the driver's trace files that were written since the last call: each file is
// read on from where the last call stopped, up to its last whole line.
class TraceTail {
 public:
  explicit TraceTail(std::string directory) : directory_(std::move(directory)) {}

  std::vector<Telegram> Next() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("S3601_", 0) == 0) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<Telegram> telegrams;
    for (const std::string& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::streamoff& offset = offsets_[file];
      in.seekg(offset);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::size_t whole = text.rfind('\n');
      if (whole == std::string::npos) continue;
      offset += std::streamoff(whole + 1);
      std::istringstream lines(text.substr(0, whole + 1));
      for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(" : ");
        if (colon == std::string::npos) continue;
        Telegram t;
        t.tx = line.find(" TX : ") != std::string::npos;
        t.timeMs = TraceTimeMs(line);
        std::istringstream bytes(line.substr(colon + 3));
        for (std::string token; bytes >> token;) t.bytes.push_back(std::stoi(token, nullptr, 16));
        telegrams.push_back(std::move(t));
      }
    }
    return telegrams;
  }

 private:
  std::string directory_;
  std::map<std::string, std::streamoff> offsets_;
};

bool IsCommand(const Telegram& t) {
  return t.tx && t.bytes.size() > 7 && t.bytes[4] == 0xF0 && t.bytes[6] >= 2 && t.bytes[6] <= 63 &&
         t.bytes[7] == 0;
}

// The /proc directory of the driver's response loop, found by its thread's name; empty while
// there is none.
std::filesystem::path LoopThread() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "ResponsesThread") return task.path();
  }
  return {};
}

// CPU time of the response loop; 0 while there is none.
double LoopCpuSeconds() {
  const std::filesystem::path loop = LoopThread();
  if (loop.empty()) return 0;
  std::ifstream schedstat(loop / "schedstat");
  double runNs = 0;
  schedstat >> runNs;
  return runNs / 1e9;
}

// Write calls the response loop made so far.
long LoopWrites() {
  const std::filesystem::path loop = LoopThread();
  if (loop.empty()) return 0;
  std::ifstream io(loop / "io");
  for (std::string key; io >> key;) {
    long value = 0;
    io >> value;
    if (key == "syscw:") return value;
  }
  return 0;
}

// Voluntary context switches, each one wake-up after a wait, of the driver's threads that only
// pause while the instance idles (named as they count themselves in); the response loop polls.
long PausingThreadsWakeUps() {
  static const char* const kPausing[] = {"ErrorManagement", "ShutDownThread", "CheckStationsTh",
                                         "EnableMultiSpon"};
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) ||
        std::find(std::begin(kPausing), std::end(kPausing), name) == std::end(kPausing))
      continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
  }
  return total;
}

struct TraceCount {
  long rxBytes = 0;  // the router's answers
  long txBytes = 0;  // the driver's requests
  long answers = 0;
  long pageReads = 0;
  long commands = 0;         // writes into command pages 2-63
  long commandBytes = 0;     // their telegrams
  long pageAnswers = 0;      // answers to page reads
  long pageAnswerBytes = 0;  // their bytes

  void Add(const std::vector<Telegram>& telegrams) {
    for (const Telegram& t : telegrams) {
      const long n = long(t.bytes.size());
      (t.tx ? txBytes : rxBytes) += n;
      if (t.tx && n > 7 && t.bytes[4] == 0xF7) ++pageReads;
      if (IsCommand(t)) {
        ++commands;
        commandBytes += n;
      }
      if (!t.tx && n > 5) {
        ++answers;
        if (t.bytes[1] == 0xF7) {
          ++pageAnswers;
          pageAnswerBytes += n;
        }
      }
    }
  }
};

// The line's time for a number of bytes plus the pause after each answer.
double LineMs(double bytes, double answers) {
  return bytes * kCharacterMs + answers * kAnswerPauseMs;
}

// Telegrams of the start-up: everything up to the answer to the first page read.
struct StartUp {
  long bytes = 0;
  long answers = 0;
  int64_t firstPageAnswerMs = -1;
};

StartUp StartUpTrace(const std::string& directory) {
  StartUp s;
  for (const Telegram& t : TraceTail(directory).Next()) {
    s.bytes += long(t.bytes.size());
    if (t.tx || t.bytes.size() < 6) continue;
    ++s.answers;
    if (t.bytes[1] == 0xF7) {
      s.firstPageAnswerMs = t.timeMs;
      return s;
    }
  }
  return s;
}

// MFAs whose spontaneous responses the enable commands among the telegrams switch on: a command
// whose first item addresses the enable data word names two data words per MFA and two more in
// its length code.
long EnabledMfas(const std::vector<Telegram>& telegrams) {
  constexpr std::size_t kLengthCodeOffset = 19;  // DW2 byte 0
  constexpr std::size_t kFirstItemOffset = 99;   // DW18 byte 0
  constexpr int kEnableDw = 0x23;
  long mfas = 0;
  for (const Telegram& t : telegrams)
    if (IsCommand(t) && t.bytes.size() > kFirstItemOffset && t.bytes[kFirstItemOffset] == kEnableDw)
      mfas += (t.bytes[kLengthCodeOffset] - 2) / 2;
  return mfas;
}

// Local time of day in ms, as the trace stamps its lines.
int64_t LocalTimeOfDayMs() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return ((int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms;
}

class Rig {
 public:
  static Rig& Get() {
    static Rig rig;
    return rig;
  }
  bool ok = false;
  std::string error;

  // Sets every gate back so that the driver's stores show as changes, then reads them in
  // batches the command page ring can take, each batch once the previous one has been answered.
  bool ReadAll() {
    for (uint32_t id : gates_) QibPutGateVal(benchClient_, id, 2, -1.0, 0, 0);
    changed_ = 0;
    for (std::size_t first = 0; first < addresses_.size(); first += kBatch) {
      const std::size_t end = std::min(addresses_.size(), first + kBatch);
      for (std::size_t i = first; i < end; ++i) Read(i);
      if (!WaitUntil([&] { return changed_.load() >= long(end); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "batch from %zu: %ld of %zu answers stored\n", first, changed_.load(),
                     end);
        return false;
      }
    }
    return true;
  }

  std::string trace;
  // The driver reads its trace keys again before every line.
  void SetTrace(bool on) {
    std::ofstream(directory_ + "/vpiS3601.int")
        << "PC_NUMBER = 31745\r\n LOG_ENABLED = " << (on ? 'Y' : 'N')
        << "\r\nSTATIONS_INIT_DELAY = 1\r\n";
  }
  // The telegrams traced since the last measurement.
  TraceTail tail{""};
  int64_t coldStartMs = -1;  // local time of day

 private:
  Rig() {
    char pattern[] = "/tmp/ey36benchXXXXXX";
    directory_ = ::mkdtemp(pattern);
    std::filesystem::current_path(directory_);
    trace = directory_;
    tail = TraceTail(directory_);
    std::ofstream stationsFile(directory_ + "/stations.txt");
    for (int s = 0; s < kStations; ++s) {
      stationsFile << "station " << 10 + s << "\ncode 32\n";
      for (int m = 1; m <= kMfasPerStation; ++m)
        stationsFile << "mfa " << m << " AI " << m << ".5\n";
    }
    stationsFile.close();
    SetTrace(true);
    std::ofstream(directory_ + "/ports.map") << "COM1 = " << directory_ << "/tty\n";

    const std::string stationsPath = directory_ + "/stations.txt";
    const std::string link = directory_ + "/tty";
    char baud[] = "--baud", baudValue[] = "19200", linkOption[] = "--link",
         stationsOption[] = "--stations";
    char* argv[] = {const_cast<char*>(ROUTER291_SIM),
                    baud,
                    baudValue,
                    linkOption,
                    const_cast<char*>(link.c_str()),
                    stationsOption,
                    const_cast<char*>(stationsPath.c_str()),
                    nullptr};
    // The simulator reads operator commands; it gets none here. Its "PTY ..." line would mix
    // into the benchmark's report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&router_, ROUTER291_SIM, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      error = "no router";
      return;
    }
    if (!WaitUntil([&] { return std::filesystem::is_symlink(link); })) {
      error = "router did not start";
      return;
    }

    if (!std::getenv("EY36_BENCH_VERBOSE")) qibhost::SetErrSink([](int32_t, std::string_view) {});
    qibhost::SetChangeListener([this](const qibhost::GateChange& c) {
      if (!c.isText && c.value >= 0) ++changed_;
    });
    for (int s = 0; s < kStations; ++s)
      for (int m = 1; m <= kMfasPerStation; ++m) {
        char address[32];
        std::snprintf(address, sizeof address, "001:%d_%d_AI", 10 + s, m);
        qibhost::GateSpec spec;
        spec.driverNumber = kNn;
        spec.address = address;
        spec.gateType = 3;
        gates_.push_back(qibhost::DefineGate(spec));
        addresses_.push_back(address);
      }
    QibMkClient("bench", 1, 0, &benchClient_);

    if (!driver_.Loaded()) {
      error = "no ey36link";
      return;
    }
    VpiInfo info{};
    driver_.Call(nullptr, VPI_GET_VPI_INFO, kNn, &info);
    block_ = std::calloc(1, info.instanceSize);
    StartParams params{};
    std::snprintf(params.portName, sizeof params.portName, "COM1");
    params.usePort = 1;
    params.timeout = 100;
    params.baud = 19200;
    params.byteSize = 8;
    {
      qibhost::DriverCall call(kNn);
      coldStartMs = LocalTimeOfDayMs();
      if (driver_.Call(block_, VPI_COLD_START, kNn, &params) != 0) {
        error = "cold start failed";
        return;
      }
    }
    for (std::size_t i = 0; i < gates_.size(); ++i) {
      GateParseRecord parse{};
      parse.text = addresses_[i].c_str();
      parse.gateId = gates_[i];
      parse.gateType = 3;
      parse.blockLength = 1;
      driver_.Call(block_, VPI_SINGLE_ADDRESS_PARSER, kNn, &parse);
      words_.push_back(parse);
    }
    qibhost::PostParseCompletedToDriver(kNn);
    if (!WaitUntil([&] { return Read(0) == 0; }, std::chrono::seconds(30))) {
      error = "driver did not come up";
      return;
    }
    // While the driver enables the stations' spontaneous responses a read gets the host's value
    // and sends nothing. The enabling starts only after its first pause, so a read answered
    // before it says nothing: first every MFA is enabled (one command of 28 a second), then a
    // read is answered by its station once the enabling has let go.
    TraceTail enabling(directory_);
    long enabled = 0;
    if (!WaitUntil([&] { return (enabled += EnabledMfas(enabling.Next())) >= long(gates_.size()); },
                   std::chrono::seconds(300))) {
      error = "spontaneous responses not enabled";
      return;
    }
    const bool answered = WaitUntil(
        [&] {
          QibPutGateVal(benchClient_, gates_[0], 2, -1.0, 0, 0);
          const long before = changed_.load();
          Read(0);
          return WaitUntil([&] { return changed_.load() > before; }, std::chrono::seconds(2));
        },
        std::chrono::seconds(60));
    if (!answered) {
      error = "no read answered";
      return;
    }
    ok = true;
  }

  ~Rig() {
    if (block_) {
      driver_.Call(block_, VPI_END_VPI, kNn, nullptr);
      std::free(block_);
    }
    if (router_ > 0) {
      kill(router_, SIGTERM);
      waitpid(router_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::current_path("/");
    if (!std::getenv("EY36_BENCH_KEEP")) std::filesystem::remove_all(directory_, ignored);
  }

  int32_t Read(std::size_t i) {
    GateIoRecord io{};
    io.text = addresses_[i].c_str();
    io.station = words_[i].station;
    io.memoryType = words_[i].memoryType;
    io.address = words_[i].address;
    io.bit = words_[i].bit;
    io.count = 1;
    io.value = value_;
    return driver_.Call(block_, VPI_SINGLE_READ, kNn, &io);
  }

  std::string directory_;
  pid_t router_ = 0;
  LoadedDriver driver_{EY36LINK_PATH};
  void* block_ = nullptr;
  QibClientId benchClient_ = 0;
  std::vector<uint32_t> gates_;
  std::vector<std::string> addresses_;
  std::vector<GateParseRecord> words_;
  std::atomic<long> changed_{0};
  uint8_t value_[64] = {};
};

void BM_StartUp(benchmark::State& state) {
  Rig& rig = Rig::Get();
  if (!rig.ok) return state.SkipWithError(rig.error.c_str());
  for (auto _ : state) {
  }
  const StartUp s = StartUpTrace(rig.trace);
  if (s.firstPageAnswerMs < 0) return state.SkipWithError("no page read in the trace");
  const double measured = double((s.firstPageAnswerMs - rig.coldStartMs + 86'400'000) % 86'400'000);
  // The pause after the first page answer comes after the moment measured.
  const double ideal = kStartWaitsMs + LineMs(double(s.bytes), double(s.answers - 1));
  state.counters["measured_ms"] = measured;
  state.counters["ideal_ms"] = ideal;
  state.counters["ratio"] = ideal / measured;
  state.SetLabel("ideal = 1250 ms of loop waits + " + std::to_string(s.bytes) +
                 " bytes x 0.521 ms + " + std::to_string(s.answers - 1) +
                 " pauses x 15 ms, ColdStart to the first page answer");
}
BENCHMARK(BM_StartUp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadThousandGates(benchmark::State& state) {
  Rig& rig = Rig::Get();
  if (!rig.ok) return state.SkipWithError(rig.error.c_str());
  TraceCount total;
  double cpu = 0, loopCpu = 0, wall = 0;
  rig.tail.Next();
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const double loop0 = LoopCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    if (!rig.ReadAll()) return state.SkipWithError("answers missing");
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += CpuSeconds() - cpu0;
    loopCpu += LoopCpuSeconds() - loop0;
    total.Add(rig.tail.Next());
  }
  // The work: per gate one read command and its acknowledgement, one page read and its
  // answer, a pause after each of the two answers.
  const double gates = double(state.iterations()) * double(kStations * kMfasPerStation);
  const double command = total.commands ? double(total.commandBytes) / double(total.commands) : 0;
  const double answer =
      total.pageAnswers ? double(total.pageAnswerBytes) / double(total.pageAnswers) : 0;
  const double perGateMs = LineMs(command + 11 + 9 + answer, 2);
  const double ideal = gates * perGateMs / 1000.0;
  state.counters["measured_s"] = wall;
  state.counters["ideal_s"] = ideal;
  state.counters["ratio"] = ideal / wall;
  // The process: the host's reads and the driver's commands, page reads and stores.
  state.counters["cpu_us_per_gate"] = cpu * 1e6 / gates;
  state.counters["loop_cpu_us_per_page"] =
      total.pageReads ? loopCpu * 1e6 / double(total.pageReads) : 0;
  state.counters["page_reads_per_gate"] = double(total.pageReads) / gates;
  char label[200];
  std::snprintf(label, sizeof label,
                "ideal = gates x ((%.0f command + 11 ack + 9 page read + %.0f answer) bytes x "
                "0.521 ms + 2 x 15 ms) = gates x %.1f ms",
                command, answer, perGateMs);
  state.SetLabel(label);
}
BENCHMARK(BM_ReadThousandGates)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The driver's CPU per page read while it polls, beside this bound.
constexpr double kCpuPerPageTargetUs = 100;

// CPU seconds of the process and of the response loop, and wall seconds, over idle stretches.
struct IdleTotals {
  double cpu = 0, loopCpu = 0, wall = 0;
};

// Five idle seconds added to totals; what counter counts meanwhile is returned.
template <typename Counter>
long IdleStretch(IdleTotals& totals, Counter counter) {
  const double cpu0 = CpuSeconds();
  const double loop0 = LoopCpuSeconds();
  const long count0 = counter();
  const auto wall0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  totals.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  totals.cpu += CpuSeconds() - cpu0;
  totals.loopCpu += LoopCpuSeconds() - loop0;
  return counter() - count0;
}

void BM_IdlePolling(benchmark::State& state) {
  Rig& rig = Rig::Get();
  if (!rig.ok) return state.SkipWithError(rig.error.c_str());
  rig.tail.Next();
  IdleTotals totals;
  auto& [cpu, loopCpu, wall] = totals;
  long wakeUps = 0;
  TraceCount total;
  // The polling rate from the trace's own times: first to last page read of each stretch.
  double pollSpanMs = 0;
  long pollGaps = 0;
  for (auto _ : state) {
    wakeUps += IdleStretch(totals, PausingThreadsWakeUps);
    const std::vector<Telegram> telegrams = rig.tail.Next();
    total.Add(telegrams);
    int64_t first = -1, last = -1;
    long reads = 0;
    for (const Telegram& t : telegrams) {
      if (!t.tx || t.bytes.size() < 8 || t.bytes[4] != 0xF7) continue;
      if (first < 0) first = t.timeMs;
      last = t.timeMs;
      ++reads;
    }
    if (reads > 1) {
      pollSpanMs += double((last - first + 86'400'000) % 86'400'000);
      pollGaps += reads - 1;
    }
  }
  if (pollGaps == 0) return state.SkipWithError("no polling in the trace");
  // Idle, the loop reads the last page again and again: one page read, its answer and the pause.
  const double answer =
      total.pageAnswers ? double(total.pageAnswerBytes) / double(total.pageAnswers) : 0;
  const double perPollMs = LineMs(9 + answer, 1);
  const double ideal = 1000.0 / perPollMs;
  const double measured = 1000.0 * double(pollGaps) / pollSpanMs;
  const double pages = double(std::max(total.pageReads, 1L));
  // The whole process, the driver's other threads and the host's included, and the loop alone.
  const double cpuPerPage = cpu * 1e6 / pages;
  const double loopCpuPerPage = loopCpu * 1e6 / pages;
  state.counters["measured_polls_per_s"] = measured;
  state.counters["ideal_polls_per_s"] = ideal;
  state.counters["ratio"] = measured / ideal;
  state.counters["cpu_us_per_page"] = cpuPerPage;
  state.counters["loop_cpu_us_per_page"] = loopCpuPerPage;
  state.counters["cpu_target_us"] = kCpuPerPageTargetUs;
  state.counters["cpu_ratio"] = kCpuPerPageTargetUs / cpuPerPage;
  state.counters["cpu_share"] = cpu / wall;
  // The pausing threads' own cycles: the shut-down thread's 500 ms host wait, one enabling turn
  // per STATIONS_INIT_DELAY (a pause and a take of ThreadsSwitch), the .emm check every 10 s and
  // the alive count every minute.
  const double idealWakeUps = 1000.0 / 500 + 2 * 1000.0 / kStationsInitDelayMs + 0.1 + 1.0 / 60;
  const double measuredWakeUps = double(wakeUps) / wall;
  state.counters["pausing_wakeups_per_s"] = measuredWakeUps;
  state.counters["pausing_ideal_per_s"] = idealWakeUps;
  state.counters["pausing_ratio"] = measuredWakeUps > 0 ? idealWakeUps / measuredWakeUps : 0;
  char label[320];
  std::snprintf(label, sizeof label,
                "ideal = 1 / ((9 page read + %.0f answer) bytes x 0.521 ms + 15 ms) = %.1f polls/s;"
                " cpu per page %.0f us (loop %.0f us), target %.0f us; pausing threads %.2f "
                "wake-ups/s, ideal %.2f",
                answer, ideal, cpuPerPage, loopCpuPerPage, kCpuPerPageTargetUs, measuredWakeUps,
                idealWakeUps);
  state.SetLabel(label);
}
BENCHMARK(BM_IdlePolling)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without the protocol trace, which costs every telegram a file write and a look at the
// configuration file. Idle, the loop's only write call is its page read request, so its write
// calls count the page reads.
void BM_IdlePollingUntraced(benchmark::State& state) {
  Rig& rig = Rig::Get();
  if (!rig.ok) return state.SkipWithError(rig.error.c_str());
  // The page answers' length from a traced second, then the trace off once a whole second passes
  // without a traced line.
  rig.tail.Next();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  TraceCount traced;
  traced.Add(rig.tail.Next());
  if (traced.pageAnswers == 0) return state.SkipWithError("no polling in the trace");
  const double answer = double(traced.pageAnswerBytes) / double(traced.pageAnswers);
  rig.SetTrace(false);
  if (!WaitUntil(
          [&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return rig.tail.Next().empty();
          },
          std::chrono::seconds(30)))
    return state.SkipWithError("the trace did not stop");
  IdleTotals totals;
  auto& [cpu, loopCpu, wall] = totals;
  long pages = 0;
  for (auto _ : state) pages += IdleStretch(totals, LoopWrites);
  rig.SetTrace(true);
  if (pages == 0) return state.SkipWithError("no page reads");
  const double ideal = 1000.0 / LineMs(9 + answer, 1);
  const double measured = double(pages) / wall;
  const double cpuPerPage = cpu * 1e6 / double(pages);
  state.counters["measured_polls_per_s"] = measured;
  state.counters["ideal_polls_per_s"] = ideal;
  state.counters["ratio"] = measured / ideal;
  state.counters["cpu_us_per_page"] = cpuPerPage;
  state.counters["loop_cpu_us_per_page"] = loopCpu * 1e6 / double(pages);
  state.counters["cpu_target_us"] = kCpuPerPageTargetUs;
  state.counters["cpu_ratio"] = kCpuPerPageTargetUs / cpuPerPage;
  const double floorUs = WakeUpFloorUsPerPage(answer, 100);
  state.counters["wake_up_floor_us_per_page"] = floorUs;
  state.counters["loop_vs_floor"] = floorUs > 0 ? loopCpu * 1e6 / double(pages) / floorUs : 0;
  const double wakeUpsUs = TimedWakeUpsUsPerPage(answer, 100);
  state.counters["two_wake_ups_us_per_page"] = wakeUpsUs;
  char label[320];
  std::snprintf(label, sizeof label,
                "trace off; ideal = 1 / ((9 + %.0f) bytes x 0.521 ms + 15 ms) = %.1f polls/s; cpu "
                "per page %.0f us (loop %.0f us), target %.0f us; a bare thread's two wake-ups "
                "and terminal exchange per page %.0f us, the two wake-ups alone %.0f us",
                answer, ideal, cpuPerPage, loopCpu * 1e6 / double(pages), kCpuPerPageTargetUs,
                floorUs, wakeUpsUs);
  state.SetLabel(label);
}
BENCHMARK(BM_IdlePollingUntraced)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
