#include "host_app.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "qibcore_host.hpp"

namespace qibhost_program {

namespace {

constexpr auto kShutdownBound = std::chrono::seconds(60);

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

std::string FormatNumber(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

}  // namespace

bool LoadConfiguration(const SearchPlaces& places, HostConfiguration& config,
                       std::vector<std::string>& errors) {
  using qibcore::kDefinitionsFileName;
  using qibcore::kGatesFileName;
  std::string text;
  if (!ReadWholeFile(kDefinitionsFileName, text)) {
    errors.push_back(std::string(kDefinitionsFileName) +
                     ": cannot be read: " + std::strerror(errno));
    return false;
  }
  auto defs = qibcore::ParseDefinitions(text, kDefinitionsFileName);
  for (const auto& e : defs.errors) errors.push_back(e.Format());
  std::sort(defs.slots.begin(), defs.slots.end(),
            [](const auto& a, const auto& b) { return a.slot < b.slot; });
  if (defs.errors.empty() && defs.slots.empty())
    errors.push_back(std::string(kDefinitionsFileName) + ": no driver is defined");
  for (const auto& slot : defs.slots) {
    auto path = FindLibrary(slot.library, places);
    if (!path) {
      errors.push_back(std::string(kDefinitionsFileName) + ":" + std::to_string(slot.line) +
                       ": driver library '" + slot.library + "' not found (" +
                       (slot.library.find('/') != std::string::npos
                            ? std::string("no such file")
                            : "looked for " + LibraryFileName(slot.library)) +
                       ")");
      continue;
    }
    config.libraryPaths.push_back(*path);
  }
  config.slots = defs.slots;

  std::string gatesText;
  if (ReadWholeFile(kGatesFileName, gatesText)) {
    auto gates = qibcore::ParseGates(gatesText, kGatesFileName);
    for (const auto& e : gates.errors) errors.push_back(e.Format());
    for (const auto& gate : gates.gates) {
      const bool defined = std::any_of(defs.slots.begin(), defs.slots.end(),
                                       [&](const auto& s) { return s.slot == gate.driverNumber; });
      if (!defined)
        errors.push_back(std::string(kGatesFileName) + ":" + std::to_string(gate.line) +
                         ": driver " + std::to_string(gate.driverNumber) + " is not defined in " +
                         kDefinitionsFileName);
    }
    config.gates = std::move(gates.gates);
  }
  return errors.empty();
}

HostApp::HostApp(const HostOptions& options) : options_(options), console_(options.quiet) {}

HostApp::~HostApp() {
  if (scanThread_.joinable()) {
    {
      std::lock_guard lock(scanMutex_);
      stopScan_ = true;
    }
    scanWake_.notify_all();
    scanThread_.join();
  }
}

DriverRunner* HostApp::RunnerOf(uint32_t driverNumber) {
  for (auto& r : runners_)
    if (r->DriverNumber() == driverNumber) return r.get();
  return nullptr;
}

void HostApp::StartDrivers(const HostConfiguration& config) {
  for (const auto& g : config.gates) {
    qibhost::GateSpec spec;
    spec.driverNumber = g.driverNumber;
    spec.address = g.address;
    spec.gateType = g.gateType;
    spec.scale = g.scale;
    spec.scanPeriodMs = g.scanPeriodMs;
    spec.name = g.name;
    spec.blockLength = g.blockLength;
    qibhost::DefineGate(spec);
  }
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < config.slots.size(); ++i) {
    const auto& slot = config.slots[i];
    const std::string n = std::to_string(slot.slot);
    auto runner = std::make_unique<DriverRunner>(slot, config.libraryPaths[i], console_);
    std::string error;
    if (!runner->Load(error)) {
      console_.Err("error: driver " + n + " (" + slot.library + "): " + error);
      continue;
    }
    DriverRunner* r = runner.get();
    runners_.push_back(std::move(runner));
    const int32_t rc = r->ColdStart();
    if (rc != VPI_OK) {
      console_.Err("error: driver " + n + " cold start answered " + std::to_string(rc));
      continue;
    }
    console_.Info("driver " + n + " started");
    std::vector<uint32_t> ids;
    for (const auto& gate : qibhost::Gates(slot.slot)) ids.push_back(gate.gateId);
    const size_t parsed = r->ParseGates(ids);
    const int told = qibhost::PostParseCompletedToDriver(slot.slot);
    console_.Info("driver " + n + ": " + std::to_string(parsed) + " of " +
                  std::to_string(ids.size()) + " gates parsed, " + std::to_string(told) +
                  " clients told");
    std::lock_guard lock(scanMutex_);
    for (const auto& gate : qibhost::Gates(slot.slot))
      if (gate.spec.scanPeriodMs > 0 && r->Parsed(gate.gateId))
        scans_.push_back({gate.gateId, r, std::chrono::milliseconds(gate.spec.scanPeriodMs), now});
  }
}

void HostApp::ScanLoop() {
  std::unique_lock lock(scanMutex_);
  while (!stopScan_) {
    if (scans_.empty()) {
      scanWake_.wait(lock, [&] { return stopScan_; });
      continue;
    }
    auto next = std::min_element(scans_.begin(), scans_.end(),
                                 [](const auto& a, const auto& b) { return a.due < b.due; });
    const auto now = std::chrono::steady_clock::now();
    if (now < next->due) {
      scanWake_.wait_until(lock, next->due);
      continue;
    }
    const uint32_t gateId = next->gateId;
    next->due += next->period;
    if (next->due < now) next->due = now + next->period;
    lock.unlock();
    ReadGate(gateId, false);
    lock.lock();
  }
}

void HostApp::ReadGate(uint32_t gateId, bool print) {
  auto gate = qibhost::Gate(gateId);
  if (!gate) return;
  DriverRunner* runner = RunnerOf(gate->spec.driverNumber);
  const int32_t rc = runner != nullptr ? runner->Read(gateId) : VPI_NOT_DONE;
  static std::mutex rcMutex;
  static std::map<uint32_t, int32_t> lastRc;
  bool report = print;
  {
    std::lock_guard lock(rcMutex);
    auto [it, fresh] = lastRc.try_emplace(gateId, VPI_OK);
    if (it->second != rc) report = true;
    it->second = rc;
    (void)fresh;
  }
  if (rc != VPI_OK && report)
    console_.Err("read failed: driver " + std::to_string(gate->spec.driverNumber) + " address '" +
                 gate->spec.address + "' rc " + std::to_string(rc));
  if (print) PrintValue(gateId);
}

void HostApp::PrintValue(uint32_t gateId) {
  auto gate = qibhost::Gate(gateId);
  if (!gate) return;
  std::string value = "-";
  if (gate->spec.gateType == 7) {
    if (gate->hasText) value = gate->text;
  } else if (gate->hasValue) {
    value = FormatNumber(gate->value);
  }
  console_.Out("value " + std::to_string(gate->spec.driverNumber) + " " + gate->spec.address + " " +
               value);
}

void HostApp::Show() {
  for (const auto& g : qibhost::Gates()) {
    DriverRunner* runner = RunnerOf(g.spec.driverNumber);
    std::string line = "gate " + std::to_string(g.gateId) + " driver " +
                       std::to_string(g.spec.driverNumber) + " '" + g.spec.address + "' type " +
                       std::to_string(g.spec.gateType) + " name '" + g.spec.name + "'";
    line += runner != nullptr && runner->Parsed(g.gateId) ? " parsed" : " not-parsed";
    if (g.hasValue) line += " value " + FormatNumber(g.value);
    if (g.hasText) line += " text '" + g.text + "'";
    char flags[16];
    std::snprintf(flags, sizeof flags, "%08x", g.flags);
    line += std::string(" flags ") + flags;
    console_.Out(line);
  }
  for (const auto& c : qibhost::Clients())
    console_.Out("client " + std::to_string(c.id) + " '" + c.name + "' driver " +
                 std::to_string(c.driverNumber) + (c.endPosted ? " ended" : ""));
}

bool HostApp::Execute(const OperatorCommand& cmd) {
  using Kind = OperatorCommand::Kind;
  switch (cmd.kind) {
    case Kind::kNone:
      return true;
    case Kind::kQuit:
      return false;
    case Kind::kHelp:
      console_.Out(kCommandHelp);
      return true;
    case Kind::kShow:
      Show();
      return true;
    case Kind::kRead: {
      if (cmd.driverNumber == 0) {
        for (const auto& g : qibhost::Gates()) {
          DriverRunner* runner = RunnerOf(g.spec.driverNumber);
          if (runner != nullptr && runner->Parsed(g.gateId)) ReadGate(g.gateId, true);
        }
        return true;
      }
      auto id = qibhost::FindGate(cmd.driverNumber, cmd.address);
      if (!id) {
        console_.Err("error: driver " + std::to_string(cmd.driverNumber) + " has no gate '" +
                     cmd.address + "'");
        return true;
      }
      ReadGate(*id, true);
      return true;
    }
    case Kind::kWrite: {
      const std::string n = std::to_string(cmd.driverNumber);
      auto id = qibhost::FindGate(cmd.driverNumber, cmd.address);
      DriverRunner* runner = RunnerOf(cmd.driverNumber);
      if (!id || runner == nullptr) {
        console_.Err("error: driver " + n + " has no gate '" + cmd.address + "'");
        return true;
      }
      std::string error;
      const int32_t rc = runner->Write(*id, cmd.value, error);
      console_.Out("write " + n + " " + cmd.address + " rc " + std::to_string(rc) +
                   (error.empty() ? "" : " (" + error + ")"));
      return true;
    }
  }
  return true;
}

void HostApp::Shutdown() {
  {
    std::lock_guard lock(scanMutex_);
    stopScan_ = true;
  }
  scanWake_.notify_all();
  if (scanThread_.joinable()) scanThread_.join();

  // A driver that does not end would keep the host forever.
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(doneMutex);
    if (!doneCv.wait_for(lock, kShutdownBound, [&] { return done; })) {
      console_.Err("error: the drivers did not end within 60 s");
      std::_Exit(3);
    }
  });
  qibhost::PostEndToAll();
  for (auto& r : runners_) {
    const int32_t end = r->EndVpi();
    const int32_t close = r->CloseCom();
    console_.Info("driver " + std::to_string(r->DriverNumber()) + " ended, EndVpi rc " +
                  std::to_string(end) + ", CloseCom rc " + std::to_string(close));
  }
  for (auto& r : runners_) r->Unload();
  {
    std::lock_guard lock(doneMutex);
    done = true;
  }
  doneCv.notify_all();
  watchdog.join();
  qibhost::SetChangeListener({});
  qibhost::SetErrSink({});
}

int HostApp::Run() {
  if (!options_.dataDir.empty() && ::chdir(options_.dataDir.c_str()) != 0) {
    console_.Err("error: data directory '" + options_.dataDir + "': " + std::strerror(errno));
    return 2;
  }
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    console_.Err(std::string("error: current directory: ") + std::strerror(errno));
    return 2;
  }
  // the runtime answers the same directory the drivers open their files in
  ::setenv("QIBCORE_DATA_DIR", cwd.data(), 1);

  std::vector<OperatorCommand> oneShot;
  for (const auto& words : options_.commands) {
    std::string error;
    auto cmd = ParseOperatorCommand(words, error);
    if (!cmd) {
      console_.Err("error: " + error);
      return 2;
    }
    oneShot.push_back(*cmd);
  }

  HostConfiguration config;
  std::vector<std::string> errors;
  if (!LoadConfiguration(DefaultSearchPlaces(), config, errors)) {
    for (const auto& e : errors) console_.Err("error: " + e);
    console_.Err("error: configuration has errors, nothing started");
    return 2;
  }

  // signals are taken by the main loop only, never by driver threads
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);

  qibhost::SetErrSink([this](int32_t msgClass, std::string_view text) {
    console_.Err(std::to_string(msgClass) + " " + std::string(text));
  });
  qibhost::SetChangeListener([this](const qibhost::GateChange& change) {
    console_.Out("value " + std::to_string(change.driverNumber) + " " + change.address + " " +
                 (change.isText ? change.text : FormatNumber(change.value)));
  });

  StartDrivers(config);
  scanThread_ = std::thread(&HostApp::ScanLoop, this);

  bool running = true;
  for (const auto& cmd : oneShot)
    if (!Execute(cmd)) {
      running = false;
      break;
    }

  using Clock = std::chrono::steady_clock;
  const bool timed = options_.runForSeconds > 0;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(timed ? options_.runForSeconds : 0));
  bool readInput = !options_.noInput;
  std::string pending;
  while (running) {
    int timeoutMs = -1;
    if (timed) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      timeoutMs = static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
    }
    if (!readInput && !timed && signalFd < 0) break;
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int n = ::poll(fds, readInput ? 2 : 1, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) continue;
    if ((fds[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signalFd, &info, sizeof info) == sizeof info)
        console_.Info(std::string("signal ") + strsignal(static_cast<int>(info.ssi_signo)));
      break;
    }
    if (readInput && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got > 0) pending.append(buffer, static_cast<size_t>(got));
      const bool eof = got <= 0;
      if (eof && !pending.empty()) pending += '\n';
      size_t nl;
      while (running && (nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string error;
        auto cmd = ParseOperatorLine(line, error);
        if (!cmd)
          console_.Err("error: " + error);
        else if (!Execute(*cmd))
          running = false;
      }
      if (eof) {
        readInput = false;
        if (!timed) break;
      }
    }
  }
  Shutdown();
  if (signalFd >= 0) ::close(signalFd);
  return 0;
}

}  // namespace qibhost_program
