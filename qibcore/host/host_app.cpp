/*
 * Runs the host from start to end on the main thread: Run reads the configuration, loads and
 * cold-starts the drivers, then loops over signals, operator lines, due restarts and timers until
 * something ends it, and Shutdown takes it all down. A second thread, ScanLoop, reads the gates
 * that have a scan period. The two threads meet in runners_, scans_ and lastRc_, which have a
 * mutex each. For one driver the order is: define gates, load, cold start, parse gates, queue
 * scans; stopping it takes the scans away first and the gates last.
 */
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
#include <set>
#include <sstream>

#include "exit_status.hpp"
#include "scan_load.hpp"
#include "qibcore_host.hpp"

namespace qibhost_program {

namespace {

// Bounds the wait in Shutdown alone. The watchdog's message there spells out 60 s, so the two must
// change together.
constexpr auto kShutdownBound = std::chrono::seconds(60);
// The wait doubles with each failed start up to kLongestRetry: 2, 4, 8, 16, 32, then 60 s.
constexpr auto kFirstRetry = std::chrono::seconds(2);
constexpr auto kLongestRetry = std::chrono::seconds(60);
// a refused read is asked again this soon, then less often up to its period
constexpr auto kFirstReadRetry = std::chrono::milliseconds(250);
// A read whose answer never came is sent again after this long, or three periods if longer.
constexpr auto kUnansweredReadLimit = std::chrono::seconds(2);

// The scan loop compares two of these counts to see whether an answer was stored between them. A
// gate that no longer exists counts as 0.
uint64_t StoresOf(uint32_t gateId) {
  const auto gate = qibhost::Gate(gateId);
  return gate ? gate->stores : 0;
}
// Upper limit of one poll in the main loop, so that log_.Tick runs about once a second even when
// nothing happens.
constexpr auto kLogTick = std::chrono::seconds(1);

// Ten significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. Larger numbers lose
// digits: 12345678901 prints as 1.23456789e+10.
std::string FormatNumber(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

std::string Seconds(std::chrono::steady_clock::duration d) {
  return FormatNumber(std::chrono::duration<double>(d).count()) + " s";
}

std::string DriverName(const qibcore::DriverSlot& slot) {
  return "driver " + std::to_string(slot.slot) + " (" + slot.library + ", " +
         qibcore::kDefinitionsFileName + ":" + std::to_string(slot.line) + ")";
}

// nullopt means the file could not be opened, which differs from an empty file, whose text is "".
// ChangedOwnFile relies on that difference.
std::optional<std::string> FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls the signal descriptor without waiting.
bool SignalWaiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace

// Detected log settings come first and the options override them; the level is replaced only when
// the user gave one.
HostApp::HostApp(const HostOptions& options)
    : options_(options), log_([&] {
        LogSettings s = DetectLogSettings();
        s.quiet = options.quiet;
        if (options.logLevel) s.level = *options.logLevel;
        return s;
      }()) {}

// Destroying a std::thread that is still joinable would terminate the process. After Shutdown the
// thread is joined already and nothing is left to do here.
HostApp::~HostApp() {
  if (scanThread_.joinable()) {
    {
      // The flag changes under the mutex, so the scan thread cannot test it, miss the notification
      // and then go to sleep.
      std::lock_guard lock(scanMutex_);
      stopScan_ = true;
    }
    scanWake_.notify_all();
    scanThread_.join();
  }
}

// Hands out a shared pointer, so the runner stays alive for the caller after the lock is gone,
// even if StopDriver takes it off the list meanwhile. Null when no runner has the number.
HostApp::RunnerPtr HostApp::RunnerOf(uint32_t driverNumber) {
  std::lock_guard lock(runnersMutex_);
  for (auto& r : runners_)
    if (r->DriverNumber() == driverNumber) return r;
  return nullptr;
}

bool HostApp::AnyStarted() {
  std::lock_guard lock(runnersMutex_);
  return std::any_of(runners_.begin(), runners_.end(), [](const auto& r) { return r->Started(); });
}

std::string HostApp::Status() {
  std::lock_guard lock(runnersMutex_);
  const auto started = std::count_if(runners_.begin(), runners_.end(),
                                     [](const auto& r) { return r->Started(); });
  return std::to_string(started) + " of " + std::to_string(runners_.size()) + " drivers running";
}

// Must run before StartDriver, which asks qibhost for the driver's gates to parse and scan them.
void HostApp::DefineGates(const HostConfiguration& config, uint32_t driverNumber) {
  for (const auto& g : config.gates) {
    if (g.driverNumber != driverNumber) continue;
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
}

// Goes on after a failure so that one pass logs every library that cannot be used. Failed slots
// are left out of loaded, so loaded[i] matches indexes[i] only when the result is true.
bool HostApp::LoadDrivers(const HostConfiguration& config, const std::vector<size_t>& indexes,
                          std::vector<RunnerPtr>& loaded) {
  bool ok = true;
  for (size_t i : indexes) {
    const auto& slot = config.slots[i];
    auto runner = std::make_shared<DriverRunner>(slot, config.libraryPaths[i], log_);
    std::string error;
    if (!runner->Load(error)) {
      log_.Error(DriverName(slot) + ": " + error);
      ok = false;
      continue;
    }
    loaded.push_back(std::move(runner));
  }
  return ok;
}

std::vector<std::string> HostApp::TakeLineProblems(const qibcore::DriverSlot& slot) {
  std::vector<std::string> said;
  for (const auto& p : qibhost::TakeConfigLineProblems(slot.slot))
    said.push_back(p.fileName + ":" + std::to_string(p.line) + ": driver " +
                   std::to_string(slot.slot) + " (" + slot.library +
                   ") reports a problem with this line");
  return said;
}

// Runs on the main thread, at the first start, from RetryDue and from Reload. A failed cold start
// returns before any gate is parsed or scan queued, so a later try adds no duplicate scan entries.
bool HostApp::StartDriver(const RunnerPtr& r) {
  const auto& slot = r->Slot();
  const std::string n = std::to_string(slot.slot);
  // What was noted before this start is taken and dropped, so that the problems and files
  // collected below belong to this cold start.
  qibhost::TakeConfigLineProblems(slot.slot);
  qibhost::TakeConfigFiles(slot.slot);
  const int32_t rc = r->ColdStart();
  auto& files = ownFiles_[slot.slot];
  files.clear();
  // Recorded before rc is looked at, so a reload can also notice a corrected file of a driver
  // whose start failed.
  for (const auto& name : qibhost::TakeConfigFiles(slot.slot)) files[name] = FileText(name);
  const auto problems = TakeLineProblems(slot);
  for (const auto& p : problems) log_.Error(p);
  // Adds up over all starts; Run looks at the sum once, for --strict, after the first round of
  // starts.
  lineProblems_ += problems.size();
  if (rc != VPI_OK) {
    std::string why = "cold start answered " + std::to_string(rc);
    // The port is probed only to explain the failure in the log; the outcome is a failed start
    // either way.
    if (slot.usePort != 0) {
      const std::string probe = ProbePort(slot, config_.portMapText);
      why += "; port " + DescribePort(slot, config_.portMapText) + ": " +
             (probe.empty() ? std::string("opens") : probe);
    }
    log_.Error(DriverName(slot) + " did not start: " + why);
    return false;
  }
  // the driver's own words may call it a clean load; the host does not
  if (problems.empty())
    log_.Progress("driver " + n + " started");
  else
    log_.Warning("driver " + n + " started without " + std::to_string(problems.size()) +
                 " lines of its configuration that it found fault with");
  std::vector<uint32_t> ids;
  for (const auto& gate : qibhost::Gates(slot.slot)) ids.push_back(gate.gateId);
  const size_t parsed = r->ParseGates(ids);
  // Comes after the parse, so that clients are told about gates that have already been through it.
  const int told = qibhost::PostParseCompletedToDriver(slot.slot);
  log_.Progress("driver " + n + ": " + std::to_string(parsed) + " of " +
                std::to_string(ids.size()) + " gates parsed, " + std::to_string(told) +
                " clients told");
  const auto now = Clock::now();
  {
    // Gates without a period and gates the driver refused to parse are not scanned. The entries
    // are due at once, so the first read does not wait a whole period.
    std::lock_guard lock(scanMutex_);
    for (const auto& gate : qibhost::Gates(slot.slot))
      if (gate.spec.scanPeriodMs > 0 && r->Parsed(gate.gateId))
        scans_.push_back({gate.gateId, slot.slot, std::chrono::milliseconds(gate.spec.scanPeriodMs),
                          now, Clock::duration::zero()});
  }
  // The scan thread may be asleep on an empty list or until a later due time, and has to look at
  // the new entries.
  scanWake_.notify_all();
  return true;
}

std::string HostApp::ChangedOwnFile(uint32_t driverNumber) const {
  auto it = ownFiles_.find(driverNumber);
  if (it == ownFiles_.end()) return {};
  // Comparing optionals makes a file that appeared or vanished since the start count as changed,
  // as well as one with other text.
  for (const auto& [name, text] : it->second)
    if (FileText(name) != text) return name;
  return {};
}

// Replaces an entry the driver may already have. The delay is kept beside the due time because
// RetryDue doubles it for the next try.
void HostApp::Schedule(uint32_t driverNumber, Clock::duration delay) {
  pending_[driverNumber] = {Clock::now() + delay, delay};
  log_.Warning("driver " + std::to_string(driverNumber) + ": next start in " + Seconds(delay));
}

void HostApp::RetryDue() {
  const auto now = Clock::now();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.due > now) {
      ++it;
      continue;
    }
    const uint32_t n = it->first;
    // A driver that waited 32 s gets 60 s, not 64 s, if this start fails too.
    const auto delay = std::min<Clock::duration>(it->second.delay * 2, kLongestRetry);
    // The entry goes before the start is tried, since Schedule puts a new one under the same
    // number. The iterator already points past it, so the new entry is not visited in this pass.
    it = pending_.erase(it);
    RunnerPtr r = RunnerOf(n);
    if (!r) continue;
    // a failed cold start may have left threads: the block is ended and made anew
    r->EndVpi();
    r->CloseCom();
    r->Unload();
    std::string error;
    // Load and cold start failures are treated alike here: both lead to another try after the
    // longer delay.
    if (!r->Load(error)) {
      log_.Error(DriverName(r->Slot()) + ": " + error);
      Schedule(n, delay);
    } else if (!StartDriver(r)) {
      Schedule(n, delay);
    } else {
      notifier_.Send("STATUS=" + Status());
    }
  }
}

// Two phases: every driver is ended and every thread joined before the first library is unloaded,
// so no library goes away while an ender still runs. The joins have no time limit of their own.
void HostApp::StopDrivers(const std::vector<RunnerPtr>& runners) {
  std::vector<std::thread> enders;
  for (const auto& r : runners) {
    // r is captured by value: each thread holds its own share of the runner.
    enders.emplace_back([this, r] {
      const int32_t end = r->EndVpi();
      const int32_t close = r->CloseCom();
      log_.Progress("driver " + std::to_string(r->DriverNumber()) + " ended, EndVpi rc " +
                    std::to_string(end) + ", CloseCom rc " + std::to_string(close));
    });
  }
  for (auto& t : enders) t.join();
  for (const auto& r : runners) r->Unload();
}

// Forgets everything the host keeps about the driver. With its key gone from keys_, Reload sees
// the number as new and starts it again if the configuration still has it.
void HostApp::StopDriver(uint32_t n) {
  {
    // Scans go first, so the scan thread picks no further read for this driver. A read already
    // under way finds its entry gone when it returns.
    std::lock_guard lock(scanMutex_);
    scans_.erase(std::remove_if(scans_.begin(), scans_.end(),
                                [n](const auto& s) { return s.driverNumber == n; }),
                 scans_.end());
  }
  RunnerPtr r = RunnerOf(n);
  pending_.erase(n);
  keys_.erase(n);
  ownFiles_.erase(n);
  if (!r) return;
  // Posted before EndVpi is called, while the driver's gates still exist; they are removed at the
  // very end.
  qibhost::PostEndToDriver(n);
  StopDrivers({r});
  {
    std::lock_guard lock(runnersMutex_);
    runners_.erase(std::remove(runners_.begin(), runners_.end(), r), runners_.end());
  }
  qibhost::RemoveGates(n);
}

// Stops and starts only the drivers whose configuration key or own files changed; the others keep
// running throughout.
void HostApp::Reload() {
  notifier_.Send("RELOADING=1");
  log_.Log(kPrioNotice, "SIGHUP: reading the configuration again");
  HostConfiguration next;
  ConfigProblems problems;
  // Reads into a local object, so a faulty configuration leaves config_ and the running drivers
  // untouched.
  if (!LoadConfiguration(DefaultSearchPlaces(), next, problems)) {
    for (const auto& e : problems.errors) log_.Error(e);
    for (const auto& e : problems.unavailable) log_.Error(e);
    log_.Error("the new configuration has errors; the running drivers go on unchanged");
    // RELOADING=1 has to be followed by READY=1 even when the reload is refused, or the service
    // manager would go on seeing a reload in progress.
    notifier_.Send("READY=1\nSTATUS=" + Status());
    return;
  }
  for (const auto& w : problems.warnings) log_.Warning(w);
  std::map<uint32_t, std::string> nextKeys;
  for (size_t i = 0; i < next.slots.size(); ++i)
    nextKeys[next.slots[i].slot] = DriverConfigKey(next, i);

  // The list is collected first because StopDriver erases from keys_, which the loop below is
  // walking.
  std::vector<std::pair<uint32_t, std::string>> stop;
  for (const auto& [n, key] : keys_) {
    auto it = nextKeys.find(n);
    if (it == nextKeys.end() || it->second != key) {
      stop.emplace_back(n, "configuration changed");
    } else if (const std::string file = ChangedOwnFile(n); !file.empty()) {
      stop.emplace_back(n, "its own configuration file " + file + " changed");
    }
  }
  for (const auto& [n, why] : stop) {
    log_.Log(kPrioNotice, "driver " + std::to_string(n) + ": " + why + ", stopping it");
    StopDriver(n);
  }
  // next is emptied here, so nextKeys had to be built from it before.
  config_ = std::move(next);
  std::vector<size_t> fresh;
  // A driver without a key is either new in the configuration or was stopped just above.
  for (size_t i = 0; i < config_.slots.size(); ++i)
    if (keys_.count(config_.slots[i].slot) == 0) fresh.push_back(i);
  for (size_t i : fresh) {
    const auto& slot = config_.slots[i];
    std::vector<RunnerPtr> loaded;
    keys_[slot.slot] = nextKeys[slot.slot];
    DefineGates(config_, slot.slot);
    if (!LoadDrivers(config_, {i}, loaded)) {
      // Without its key the driver counts as new at the next reload. A library that cannot be
      // loaded here gets no timed retry, unlike a failed cold start.
      keys_.erase(slot.slot);
      qibhost::RemoveGates(slot.slot);
      continue;
    }
    {
      std::lock_guard lock(runnersMutex_);
      runners_.push_back(loaded.front());
    }
    if (!StartDriver(loaded.front())) Schedule(slot.slot, kFirstRetry);
  }
  log_.Log(kPrioNotice, "configuration read again: " + std::to_string(fresh.size()) +
                            " drivers started anew, " + Status());
  notifier_.Send("READY=1\nSTATUS=" + Status());
}

// Holds scanMutex_ except while waiting and while a driver is being read. After either, the list
// may have changed, so the loop starts over or looks its entry up again.
void HostApp::ScanLoop() {
  std::unique_lock lock(scanMutex_);
  while (!stopScan_) {
    if (scans_.empty()) {
      scanWake_.wait(lock);
      continue;
    }
    auto next = std::min_element(scans_.begin(), scans_.end(),
                                 [](const auto& a, const auto& b) { return a.due < b.due; });
    const auto now = Clock::now();
    if (now < next->due) {
      // a copy: the entry may go while we wait
      const auto due = next->due;
      // Wakes early when entries are added or the scan is stopped, hence the fresh look at the
      // list instead of a read straight away.
      scanWake_.wait_until(lock, due);
      continue;
    }
    // Copied because next must not be used once the lock is released.
    const uint32_t gateId = next->gateId;
    // due again in any case, so that a stopped driver's entry cannot spin
    next->due = now + next->period;
    // No new read while the driver has not stored the answer to the last one: reads of a line
    // that cannot keep up would only pile up.
    const uint64_t stores = StoresOf(gateId);
    // With a 500 ms period an unanswered read blocks new ones for 2 s, with a 5 s period for 15 s.
    // Skipping is cheap, as the due time has already moved on by one period.
    if (next->unanswered && stores == next->storesAtRead &&
        now - next->readAt < std::max<Clock::duration>(kUnansweredReadLimit, 3 * next->period))
      continue;
    next->unanswered = false;
    // A driver may take long to answer; holding the lock would keep StartDriver and StopDriver
    // waiting.
    lock.unlock();
    bool answeredInBuffer = false;
    const int32_t rc = ReadGate(gateId, false, &answeredInBuffer);
    lock.lock();
    auto entry = std::find_if(scans_.begin(), scans_.end(),
                              [gateId](const auto& s) { return s.gateId == gateId; });
    if (entry == scans_.end()) continue;
    if (rc == VPI_OK) {
      entry->retry = Clock::duration::zero();
      // Stays set once true: later reads of this gate are no longer awaited, even if the value and
      // the store count do not change.
      entry->answersInRead = entry->answersInRead || answeredInBuffer;
      // The count from before the read is the yardstick, so an answer stored while the read was
      // still running already counts as one.
      entry->unanswered = !entry->answersInRead && StoresOf(gateId) == stores;
      entry->storesAtRead = stores;
      entry->readAt = now;
    } else {
      // refused while the link comes up: ask again soon, not a whole period later
      entry->retry = entry->retry == Clock::duration::zero()
                         ? std::chrono::duration_cast<Clock::duration>(kFirstReadRetry)
                         : std::min(entry->retry * 2, entry->period);
      // The earlier time wins, so a retry never puts off the regular read: with a 100 ms period
      // the first 250 ms retry changes nothing.
      entry->due = std::min(entry->due, Clock::now() + entry->retry);
    }
  }
}

// Called by the scan thread and, for operator reads, by the main thread. A gate whose driver has
// no runner gives VPI_NOT_DONE.
int32_t HostApp::ReadGate(uint32_t gateId, bool print, bool* answeredInBuffer) {
  auto gate = qibhost::Gate(gateId);
  if (!gate) return VPI_FAILED;
  RunnerPtr runner = RunnerOf(gate->spec.driverNumber);
  const int32_t rc = runner != nullptr ? runner->Read(gateId, answeredInBuffer) : VPI_NOT_DONE;
  bool report = print;
  {
    std::lock_guard lock(rcMutex_);
    // A gate starts out as VPI_OK, so its first failure is logged. The same code again stays
    // silent until it changes; an operator's read reports a failure in any case.
    auto [it, fresh] = lastRc_.try_emplace(gateId, VPI_OK);
    if (it->second != rc) report = true;
    it->second = rc;
    (void)fresh;
  }
  if (rc != VPI_OK && report)
    log_.Warning("read failed: driver " + std::to_string(gate->spec.driverNumber) + " address '" +
                 gate->spec.address + "' rc " + std::to_string(rc));
  // Prints what the database holds now, also after a failed read; an answer that arrives later
  // through the gate is not waited for.
  if (print) PrintValue(gateId);
  return rc;
}

// Type 7 gates print their text, the others their number, and "-" stands for a gate that has no
// value yet.
void HostApp::PrintValue(uint32_t gateId) {
  auto gate = qibhost::Gate(gateId);
  if (!gate) return;
  std::string value = "-";
  if (gate->spec.gateType == 7) {
    if (gate->hasText) value = gate->text;
  } else if (gate->hasValue) {
    value = FormatNumber(gate->value);
  }
  log_.Out("value " + std::to_string(gate->spec.driverNumber) + " " + gate->spec.address + " " +
           value);
}

void HostApp::Show() {
  for (const auto& g : qibhost::Gates()) {
    RunnerPtr runner = RunnerOf(g.spec.driverNumber);
    std::string line = "gate " + std::to_string(g.gateId) + " driver " +
                       std::to_string(g.spec.driverNumber) + " '" + g.spec.address + "' type " +
                       std::to_string(g.spec.gateType) + " name '" + g.spec.name + "'";
    line += runner != nullptr && runner->Parsed(g.gateId) ? " parsed" : " not-parsed";
    if (g.hasValue) line += " value " + FormatNumber(g.value);
    if (g.hasText) line += " text '" + g.text + "'";
    char flags[16];
    std::snprintf(flags, sizeof flags, "%08x", g.flags);
    line += std::string(" flags ") + flags;
    log_.Out(line);
  }
  for (const auto& c : qibhost::Clients())
    log_.Out("client " + std::to_string(c.id) + " '" + c.name + "' driver " +
             std::to_string(c.driverNumber) + (c.endPosted ? " ended" : ""));
}

// Only quit returns false. Faulty or failed commands are reported and return true, so a mistyped
// address does not end the host.
bool HostApp::Execute(const OperatorCommand& cmd) {
  using Kind = OperatorCommand::Kind;
  switch (cmd.kind) {
    case Kind::kNone:
      return true;
    case Kind::kQuit:
      return false;
    case Kind::kHelp:
      log_.Out(kCommandHelp);
      return true;
    case Kind::kShow:
      Show();
      return true;
    case Kind::kRead: {
      // Driver number 0 means all drivers: every parsed gate is read and printed.
      if (cmd.driverNumber == 0) {
        for (const auto& g : qibhost::Gates()) {
          RunnerPtr runner = RunnerOf(g.spec.driverNumber);
          if (runner != nullptr && runner->Parsed(g.gateId)) ReadGate(g.gateId, true);
        }
        return true;
      }
      auto id = qibhost::FindGate(cmd.driverNumber, cmd.address);
      if (!id) {
        log_.Error("driver " + std::to_string(cmd.driverNumber) + " has no gate '" + cmd.address +
                   "'");
        return true;
      }
      ReadGate(*id, true);
      return true;
    }
    case Kind::kWrite: {
      const std::string n = std::to_string(cmd.driverNumber);
      auto id = qibhost::FindGate(cmd.driverNumber, cmd.address);
      RunnerPtr runner = RunnerOf(cmd.driverNumber);
      if (!id || runner == nullptr) {
        log_.Error("driver " + n + " has no gate '" + cmd.address + "'");
        return true;
      }
      std::string error;
      const int32_t rc = runner->Write(*id, cmd.value, error);
      log_.Out("write " + n + " " + cmd.address + " rc " + std::to_string(rc) +
               (error.empty() ? "" : " (" + error + ")"));
      return true;
    }
  }
  return true;
}

// The order matters: the scan thread is joined first so that it reads no driver that is being
// ended, then the drivers end, and the log is finished last.
void HostApp::Shutdown() {
  notifier_.Send("STOPPING=1");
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
    // The predicate covers both a spurious wakeup and a notification sent before this thread began
    // to wait.
    if (!doneCv.wait_for(lock, kShutdownBound, [&] { return done; })) {
      log_.Error("the drivers did not end within 60 s");
      // Leaves without running destructors or exit handlers, which could block on the driver that
      // hangs.
      std::_Exit(kExitSoftware);
    }
  });
  qibhost::PostEndToAll();
  std::vector<RunnerPtr> all;
  {
    // Works on a copy, so the lock is not held while the drivers take their time to end.
    std::lock_guard lock(runnersMutex_);
    all = runners_;
  }
  StopDrivers(all);
  {
    std::lock_guard lock(doneMutex);
    done = true;
  }
  doneCv.notify_all();
  watchdog.join();
  // Both callbacks capture this object. They are cleared only after the drivers have ended, so
  // that their last messages and values still reach the log.
  qibhost::SetChangeListener({});
  qibhost::SetErrSink({});
  log_.Finish();
}

int HostApp::Run() {
  // Done first because the pid file and the directory handed to the runtime both follow from the
  // working directory.
  if (!options_.dataDir.empty() && ::chdir(options_.dataDir.c_str()) != 0) {
    log_.Error("data directory '" + options_.dataDir + "': " + std::strerror(errno));
    return kExitConfig;
  }
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    log_.Error(std::string("current directory: ") + std::strerror(errno));
    return kExitConfig;
  }
  // the runtime answers the same directory the drivers open their files in
  ::setenv("QIBCORE_DATA_DIR", cwd.data(), 1);

  // One-shot commands are parsed before anything starts, so a mistyped one costs no driver start.
  std::vector<OperatorCommand> oneShot;
  for (const auto& words : options_.commands) {
    std::string error;
    auto cmd = ParseOperatorCommand(words, error);
    if (!cmd) {
      log_.Error(error);
      return kExitUsage;
    }
    oneShot.push_back(*cmd);
  }

  ConfigProblems problems;
  const bool sound = LoadConfiguration(DefaultSearchPlaces(), config_, problems);
  // Returns before the pid file is taken, so a check can run beside a host working in the same
  // directory.
  if (options_.check) return Check(config_, problems);
  for (const auto& w : problems.warnings) log_.Warning(w);
  if (!sound) {
    for (const auto& e : problems.errors) log_.Error(e);
    for (const auto& e : problems.unavailable) log_.Error(e);
    log_.Error("configuration has errors, nothing started");
    // Any configuration error gives 78; 69 is left for the case where only a device or library is
    // missing.
    return problems.errors.empty() ? kExitUnavailable : kExitConfig;
  }

  std::string error;
  pid_t holder = 0;
  if (!pidFile_.Acquire(std::string(cwd.data()) + "/" + kPidFileName, error, holder)) {
    log_.Error(error + ", nothing started");
    return kExitUnavailable;
  }
  notifier_ = ServiceNotifier::FromEnvironment();

  // signals are taken by the main loop only, never by driver threads
  sigset_t signals;
  // Blocked before any driver is loaded, because new threads inherit the mask of the thread that
  // creates them. signalfd also needs the signals blocked, or their default action would still
  // run.
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);

  // Both callbacks are set before the libraries load, so that output from loading and cold start
  // is not lost.
  qibhost::SetErrSink([this](int32_t msgClass, std::string_view text) {
    log_.Log(PriorityOfClass(msgClass), text);
  });
  qibhost::SetChangeListener([this](const qibhost::GateChange& change) {
    log_.Out("value " + std::to_string(change.driverNumber) + " " + change.address + " " +
             (change.isText ? change.text : FormatNumber(change.value)));
  });

  std::vector<size_t> all;
  for (size_t i = 0; i < config_.slots.size(); ++i) {
    all.push_back(i);
    DefineGates(config_, config_.slots[i].slot);
  }
  for (const auto& load : qibcore::EstimateScanLoad(config_.slots, config_.gates))
    if (load.Overloaded()) log_.Warning(load.Describe());
  std::vector<RunnerPtr> loaded;
  // Stricter than a reload: one unusable library ends the start for all. The runners that did load
  // were never cold-started, so unloading them is enough.
  if (!LoadDrivers(config_, all, loaded)) {
    for (auto& r : loaded) r->Unload();
    log_.Error("a driver library cannot be used, nothing started");
    return kExitUnavailable;
  }
  {
    std::lock_guard lock(runnersMutex_);
    runners_ = loaded;
  }
  size_t failed = 0;
  for (size_t i = 0; i < loaded.size(); ++i) {
    // Index i fits both lists only because LoadDrivers succeeded for every slot.
    keys_[loaded[i]->DriverNumber()] = DriverConfigKey(config_, i);
    if (!StartDriver(loaded[i])) ++failed;
  }
  // Without --strict one running driver is enough: if two of three fail, the host goes on and both
  // are scheduled for another try.
  if (failed > 0 && (options_.strict || !AnyStarted())) {
    log_.Error(options_.strict ? "--strict: a driver did not start, ending"
                               : "no driver is running, ending");
    Shutdown();
    if (signalFd >= 0) ::close(signalFd);
    return kExitUnavailable;
  }
  // Reached when all drivers started but one complained about a line; --strict treats that as a
  // configuration error.
  if (options_.strict && lineProblems_ > 0) {
    log_.Error("--strict: a driver found fault with its configuration, ending");
    Shutdown();
    if (signalFd >= 0) ::close(signalFd);
    return kExitConfig;
  }
  for (const auto& r : loaded)
    if (!r->Started()) Schedule(r->DriverNumber(), kFirstRetry);
  // Started after the first round of cold starts; the entries queued by then are overdue and are
  // read at once.
  scanThread_ = std::thread(&HostApp::ScanLoop, this);
  notifier_.Send("READY=1\nSTATUS=" + Status());
  const auto watchdogEvery = notifier_.WatchdogInterval();
  auto nextWatchdog = Clock::now();

  bool running = true;
  // Runs before the main loop. A quit drops the remaining commands and leads straight to Shutdown.
  for (const auto& cmd : oneShot)
    if (!Execute(cmd)) {
      running = false;
      break;
    }

  const bool timed = options_.runForSeconds > 0;
  // Counted from here, so the time for cold starts and one-shot commands does not use up the run
  // time.
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(timed ? options_.runForSeconds : 0));
  // In automatic mode standard input is read only when it is a terminal, so a service started
  // without one does not stop at end of input.
  bool readInput = options_.input == InputMode::kOn ||
                   (options_.input == InputMode::kAuto && ::isatty(STDIN_FILENO) == 1);
  std::string pending;
  bool inputEnded = false;
  while (running) {
    auto now = Clock::now();
    if (timed && now >= deadline) break;
    if (watchdogEvery && now >= nextWatchdog) {
      notifier_.Send("WATCHDOG=1");
      nextWatchdog = now + *watchdogEvery;
    }
    log_.Tick();
    RetryDue();

    // one piped command at a time, so that a signal or the deadline is
    // never kept waiting behind the rest of the input
    size_t nl = pending.find('\n');
    // A last line without a newline is completed, so that it is still carried out.
    if (nl == std::string::npos && inputEnded && !pending.empty()) {
      pending += '\n';
      nl = pending.find('\n');
    }
    // With a signal waiting the line stays in pending; the poll below then returns at once and the
    // signal is handled first.
    if (nl != std::string::npos && !SignalWaiting(signalFd)) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string lineError;
      auto cmd = ParseOperatorLine(line, lineError);
      if (!cmd)
        log_.Error(lineError);
      else if (!Execute(*cmd))
        running = false;
      continue;
    }
    // End of input ends the host, unless a run time was given: then it goes on to the deadline
    // without reading input.
    if (inputEnded && pending.empty() && readInput) {
      readInput = false;
      if (!timed) break;
    }

    auto wake = now + kLogTick;
    if (timed) wake = std::min(wake, deadline);
    if (watchdogEvery) wake = std::min(wake, nextWatchdog);
    for (const auto& [n, p] : pending_) wake = std::min(wake, p.due);
    // Rounded up, since 0.4 ms cut down to 0 would make the loop spin until the due time. A time
    // already past is clamped to 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
    const int timeoutMs = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    // A descriptor at end of file stays readable, so polling it further would make every poll
    // return at once.
    const bool pollInput = readInput && !inputEnded;
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int n = ::poll(fds, pollInput ? 2 : 1, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) continue;
    if ((fds[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signalFd, &info, sizeof info) != sizeof info) continue;
      // SIGHUP keeps the host running; the other two signals in the mask, SIGINT and SIGTERM,
      // leave the loop.
      if (info.ssi_signo == SIGHUP) {
        Reload();
        continue;
      }
      log_.Progress(std::string("signal ") + strsignal(static_cast<int>(info.ssi_signo)));
      break;
    }
    // A closed pipe may report POLLHUP without POLLIN; the read then returns 0, which marks the
    // end of input.
    if (pollInput && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got > 0)
        pending.append(buffer, static_cast<size_t>(got));
      else
        inputEnded = true;
    }
  }
  Shutdown();
  if (signalFd >= 0) ::close(signalFd);
  return kExitOk;
}

}  // namespace qibhost_program
