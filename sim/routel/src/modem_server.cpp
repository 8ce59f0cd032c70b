/*
 * Runs a simulated modem line on one loop thread: bytes from the PC go into the modem, online data
 * goes on to the connected Routel's page memory, and both modem text and Routel answers return
 * over the wire. Operator commands and DTR events arrive on other threads and change shared state
 * under mutex_; whatever they produce for the PC is queued for the loop, which alone writes to the
 * wire. PublishLocked follows modem changes to count calls, update the modem lines and wake
 * waiters. Stations are loaded and Routels shared before Start, because the loop looks Routels up
 * without the lock.
 */
#include "sim/routel/modem_server.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/clock.h"
#include "sim/line/line.h"
#include "sim/line/rfc2217_port.h"
#include "sim/router291/fault_command.h"
#include "sim/router291/operator_command.h"

namespace sim::routel {
namespace {

// Line events (DTR) and operator commands are seen within this much real time.
constexpr double kRealSliceMs = 10;
// A request of the PC that stops half-way is dropped by the Routel after this pause.
constexpr int64_t kInterByteTimeoutMs = 500;

const char* StateName(HayesModem::State s) {
  switch (s) {
    case HayesModem::State::kCommand:
      return "command";
    case HayesModem::State::kDialling:
      return "dialling";
    case HayesModem::State::kRinging:
      return "ringing";
    case HayesModem::State::kOnline:
      return "online";
    case HayesModem::State::kOnlineCommand:
      return "online-command";
  }
  return "?";
}

}  // namespace

// The lookup handed to the modem runs at dial time, so it sees the current answer setting. With
// equal phone numbers the lowest Routel number wins, as the map is ordered; with equal Routel
// numbers emplace keeps the first entry.
ModemServer::ModemServer(const RoutelSimConfig& config)
    : config_(config),
      modem_(
          config.timing,
          [this](const std::string& number) -> std::optional<HayesModem::Callee> {
            // Called by the modem with mutex_ held.
            for (const auto& [n, r] : routels_)
              if (r.entry.phone == number) return HayesModem::Callee{n, r.entry.answer};
            return std::nullopt;
          },
          config.storedAutoAnswer) {
  for (const auto& e : config.routels) {
    RoutelSlot r;
    r.entry = e;
    r.memory = std::make_shared<router291::Router291>(e.memory);
    routels_.emplace(e.number, std::move(r));
  }
  // Events are only queued here, since the modem's reaction may produce output that the loop has
  // to send. A disconnect counts as DTR off. Queueing each change, rather than keeping the latest,
  // preserves a short drop: off then on still reaches the modem as two steps.
  server_.SetObserver([this](const Rfc2217Event& e) {
    if (e.kind != Rfc2217Event::Kind::kDtr && e.kind != Rfc2217Event::Kind::kDisconnected) return;
    std::lock_guard lock(mutex_);
    dtrQueue_.push_back(e.kind == Rfc2217Event::Kind::kDtr && e.value != 0);
  });
}

ModemServer::~ModemServer() {
  Stop();
  for (auto& [n, r] : routels_)
    if (r.stations) r.stations->Stop();
}

bool ModemServer::LoadStations(std::vector<std::string>& errors) {
  bool ok = true;
  // A failing Routel does not end the loop, so errors collects the reasons of all of them.
  for (auto& [n, r] : routels_) {
    if (r.entry.stationFiles.empty()) continue;
    r.stations = router291::StationRunner::FromFiles(*r.memory, r.entry.stationFiles,
                                                     r.entry.memory.pcNumber, errors);
    if (!r.stations) ok = false;
  }
  return ok;
}

// Matches by Routel number alone; phone and answer mode stay this modem's own.
void ModemServer::ShareRoutels(ModemServer& other) {
  for (auto& [n, r] : routels_) {
    const auto it = other.routels_.find(n);
    if (it == other.routels_.end()) continue;
    // The old runner is stopped and let go before its memory is replaced, because it posts into
    // that memory.
    if (r.stations) r.stations->Stop();
    r.stations = it->second.stations;
    r.memory = it->second.memory;
  }
}

bool ModemServer::Start(uint16_t port) {
  if (thread_.joinable()) return true;
  if (!server_.Start(port)) return false;
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
    PublishLocked();
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The loop sees stop_ at the top of its next pass. The join comes before the server stops, as the
// loop's port works on server_; it also lets Start run again.
void ModemServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
  server_.Stop();
}

router291::Router291* ModemServer::Routel(int number) {
  auto it = routels_.find(number);
  return it == routels_.end() ? nullptr : it->second.memory.get();
}

router291::StationRunner* ModemServer::Stations(int number) {
  auto it = routels_.find(number);
  return it == routels_.end() ? nullptr : it->second.stations.get();
}

// The caller holds mutex_. A call is counted when the connected number changes to another non-zero
// one: 0, 3, 3, 0, 3 over successive calls gives two.
void ModemServer::PublishLocked() {
  const int connected = modem_.Connected();
  if (connected != 0 && connected != lastConnected_) {
    ++calls_;
    // A new call starts with the Routel's receiver idle.
    if (auto* r = Routel(connected)) r->AbandonPartialRequest();
  }
  lastConnected_ = connected;
  const ModemLines lines = modem_.Lines();
  // publishedOnce_ forces the first update out even when the lines equal the default values.
  if (!(lines == published_) || !publishedOnce_) {
    published_ = lines;
    publishedOnce_ = true;
    server_.SetModemLines({lines.cts, lines.dsr, lines.dcd, lines.ri});
  }
  changed_.notify_all();
}

ModemSnapshot ModemServer::Snapshot() const {
  std::lock_guard lock(mutex_);
  return {modem_.CurrentState(), modem_.Connected(), modem_.Lines(), dtr_,
          modem_.AutoAnswer(), modem_.Commands(), calls_};
}

// The condition runs with mutex_ held, so it must not call Snapshot or Execute, which take the
// same lock. The timeout is real time, not the platform clock, and the condition gets a last check
// when it expires.
bool ModemServer::WaitUntil(const std::function<bool(const ModemSnapshot&)>& condition,
                            std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    const ModemSnapshot s{modem_.CurrentState(), modem_.Connected(), modem_.Lines(), dtr_,
                          modem_.AutoAnswer(), modem_.Commands(), calls_};
    if (condition(s)) return true;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      const ModemSnapshot last{modem_.CurrentState(), modem_.Connected(), modem_.Lines(), dtr_,
                               modem_.AutoAnswer(), modem_.Commands(), calls_};
      return condition(last);
    }
  }
}

void ModemServer::Run() {
  line::Rfc2217Port port(server_, {config_.line, true});
  line::Line wire(port, config_.line);
  std::vector<uint8_t> bytes;
  int64_t lastRemoteByteMs = platform::NowMs();

  // Sends the modem's output and passes online data to the Routel on the line.
  auto flush = [&](ModemOutput& out) {
    // Modem text goes out ahead of the Routel's answer, so a result code is not overtaken by data.
    if (!out.toDte.empty()) wire.Send(out.toDte);
    if (out.toRemote.empty()) return;
    int connected;
    {
      std::lock_guard lock(mutex_);
      connected = modem_.Connected();
    }
    auto* routel = Routel(connected);
    if (!routel) return;
    lastRemoteByteMs = platform::NowMs();
    // Runs without mutex_, so operators and waiters are not held up while the Routel works; the
    // call may therefore end meanwhile, hence the second look at the state.
    const auto answer = routel->Receive(out.toRemote);
    if (answer.empty()) return;
    {
      std::lock_guard lock(mutex_);
      // The answer is lost when the call ended or the modem escaped meanwhile.
      if (modem_.Connected() != connected ||
          modem_.CurrentState() != HayesModem::State::kOnline)
        return;
    }
    wire.Send(answer);
  };

  for (;;) {
    ModemOutput out;
    int64_t waitMs;
    int connected;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      const int64_t now = platform::NowMs();
      for (bool on : dtrQueue_) {
        dtr_ = on;
        modem_.SetDtr(on, now, out);
      }
      dtrQueue_.clear();
      modem_.Tick(now, out);
      out.toDte.insert(out.toDte.end(), pending_.toDte.begin(), pending_.toDte.end());
      pending_.toDte.clear();
      PublishLocked();
      // The slice is in platform time: at a compression of 100, 10 real ms become 1000. The wait
      // ends earlier if the modem has an event due, and is 0 for one overdue.
      const int64_t slice =
          std::max<int64_t>(1, std::llround(kRealSliceMs * platform::TimeCompression()));
      const int64_t next = modem_.NextEventMs();
      waitMs = next == kNoEvent ? slice : std::clamp<int64_t>(next - now, 0, slice);
      connected = modem_.Connected();
    }
    flush(out);
    // The pause must exceed the limit: at 500 ms the partial request is kept, at 501 it is
    // dropped.
    if (auto* routel = Routel(connected);
        routel && routel->InRequest() &&
        platform::NowMs() - lastRemoteByteMs > kInterByteTimeoutMs)
      routel->AbandonPartialRequest();

    bytes.clear();
    if (!wire.Receive(bytes, waitMs)) break;
    if (bytes.empty()) continue;
    ModemOutput answer;
    {
      std::lock_guard lock(mutex_);
      // The clock is read again because Receive may have waited since the top of the pass.
      modem_.FromDte(bytes, platform::NowMs(), answer);
      PublishLocked();
    }
    flush(answer);
  }
  port.RequestStop();
}

std::string ModemServer::Execute(const std::string& line) {
  const auto words = router291::SplitFaultWords(line);
  if (words.empty()) return "error: empty command";
  const std::string& command = words[0];
  long long v = 0;
  // Returns an empty string and sets number on success, otherwise the error reply.
  auto routelOf = [&](std::size_t at, int& number) -> std::string {
    if (words.size() <= at || !router291::ParseDecimal(words[at], 1, 255, v))
      return "error: " + command + " needs a Routel number";
    number = int(v);
    if (!routels_.count(number)) return "error: no Routel " + words[at];
    return "";
  };
  std::lock_guard lock(mutex_);
  const int64_t now = platform::NowMs();
  if (command == "call") {
    int number = 0;
    if (auto e = routelOf(1, number); !e.empty()) return e;
    std::optional<int64_t> carrier;
    // "call 3" leaves the carrier time unset and "call 3 carrier 5000" sets it; three words, or a
    // time outside 0 to one day in ms, give the usage error.
    if (words.size() == 4 && words[2] == "carrier" &&
        router291::ParseDecimal(words[3], 0, 86400000, v)) {
      carrier = v;
    } else if (words.size() != 2) {
      return "error: call ROUTEL [carrier MS]";
    }
    if (!modem_.IncomingCall(number, carrier, now)) return "error: the line is busy";
    PublishLocked();
    return "ok Routel " + std::to_string(number) + " calls";
  }
  if (command == "drop") {
    if (modem_.Connected() == 0 && modem_.CurrentState() != HayesModem::State::kRinging)
      return "error: no call";
    // The output goes to pending_, which the loop sends on its next pass.
    modem_.LoseCarrier(now, pending_);
    PublishLocked();
    return "ok carrier lost";
  }
  if (command == "answer") {
    int number = 0;
    if (auto e = routelOf(1, number); !e.empty()) return e;
    if (words.size() != 3) return "error: answer ROUTEL connect|busy|none";
    Answer a;
    if (words[2] == "connect")
      a = Answer::kConnect;
    else if (words[2] == "busy")
      a = Answer::kBusy;
    else if (words[2] == "none")
      a = Answer::kNoAnswer;
    else
      return "error: answer ROUTEL connect|busy|none";
    // Takes effect at the next dial; a call already up is not touched.
    routels_.at(number).entry.answer = a;
    return "ok";
  }
  if (command == "modem") {
    if (words.size() != 2) return "error: modem normal|mute|garbage";
    if (words[1] == "normal")
      modem_.SetFault(ModemFault::kNone);
    else if (words[1] == "mute")
      modem_.SetFault(ModemFault::kMute);
    else if (words[1] == "garbage")
      modem_.SetFault(ModemFault::kGarbage);
    else
      return "error: modem normal|mute|garbage";
    return "ok";
  }
  if (command == "routel") {
    int number = 0;
    if (auto e = routelOf(1, number); !e.empty()) return e;
    if (words.size() < 3) return "error: routel ROUTEL COMMAND...";
    std::string rest;
    // Rejoined with single blanks, so "routel 3 silence,2" passes on "silence 2".
    for (std::size_t i = 2; i < words.size(); ++i) rest += (i > 2 ? " " : "") + words[i];
    auto& r = routels_.at(number);
    return router291::ExecuteOperatorCommand(*r.memory, r.stations.get(), rest);
  }
  if (command == "status") {
    std::ostringstream s;
    const auto lines = modem_.Lines();
    s << "ok state " << StateName(modem_.CurrentState()) << " routel " << modem_.Connected()
      << " dcd " << lines.dcd << " ri " << lines.ri << " dtr " << dtr_ << " s0 "
      << modem_.AutoAnswer() << " calls " << calls_;
    return s.str();
  }
  return "error: unknown command '" + command + "'";
}

}  // namespace sim::routel
