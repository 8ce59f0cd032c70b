/*
 * Connects the simulated device to a serial line, either a pseudo-terminal or an RFC 2217 port.
 * One thread receives bytes, feeds them to the Numotel1 and sends what it returns, and uses quiet
 * spells to send output that has come due and to drop requests that stopped halfway. Stop may come
 * from another thread, so stop_ is guarded by the mutex.
 */
#include "sim/numotel/server.h"

#include <algorithm>

#include "platform/clock.h"

namespace sim::numotel {
namespace {

constexpr int64_t kIdleSliceMs = 200;
constexpr uint32_t kAtOnce = 4'000'000;

}  // namespace

sim::line::LineSettings LineSettingsOf(const LineOptions& line) {
  sim::line::LineSettings s;
  s.baud = line.baud > 0 ? uint32_t(line.baud) : kAtOnce;
  // 10 bits is 8N1; 11 takes a parity bit; 9 seven data bits; 12 two stop bits after parity.
  switch (line.bitsPerCharacter) {
    case 7: s.dataBits = 5; break;
    case 8: s.dataBits = 6; break;
    case 9: s.dataBits = 7; break;
    case 11: s.parity = sim::line::Parity::kEven; break;
    case 12: s.parity = sim::line::Parity::kEven; s.stopBits = sim::line::StopBits::kTwo; break;
    default: break;
  }
  return s;
}

PtyEnd::PtyEnd(const LineOptions& line)
    : port_(sim::line::PtyPortOptions{LineSettingsOf(line), line.baud > 0}) {}

Rfc2217End::Rfc2217End(const LineOptions& line)
    : port_(server_, sim::line::Rfc2217PortOptions{LineSettingsOf(line), line.baud > 0}) {}

// port_ was built on server_, so it is asked to stop before the server goes.
Rfc2217End::~Rfc2217End() {
  port_.RequestStop();
  server_.Stop();
}

bool Rfc2217End::Open(uint16_t port, bool cts) {
  if (!server_.Start(port)) return false;
  SetCts(cts);
  return true;
}

// Both modem lines are sent together, so DSR has to be set again on each change of CTS.
bool Rfc2217End::SetCts(bool on) {
  sim::Rfc2217ModemLines lines;
  lines.cts = on;
  lines.dsr = true;
  server_.SetModemLines(lines);
  return true;
}

NumotelServer::NumotelServer(Numotel1& numotel, SerialEnd& end, LineOptions line)
    : numotel_(numotel), end_(end), options_(line), line_(end.Port(), LineSettingsOf(line)) {}

NumotelServer::~NumotelServer() { Stop(); }

void NumotelServer::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

// wake_ reaches the thread only in Pause. It may be in a call on the line instead, so the end is
// stopped too before the join.
void NumotelServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  end_.Stop();
  if (thread_.joinable()) thread_.join();
}

// Returns false if Stop cut the wait short; the caller then has to leave.
bool NumotelServer::Pause(int64_t ms) {
  const int64_t deadline = platform::DeadlineAfterMs(ms);
  std::unique_lock lock(mutex_);
  while (!stop_ && platform::RemainingMs(deadline) > 0)
    wake_.wait_until(lock, platform::NextWakeUp(deadline));
  return !stop_;
}

void NumotelServer::Run() {
  std::vector<uint8_t> bytes;
  int64_t lastByteMs = platform::NowMs();
  for (;;) {
    bytes.clear();
    const bool partial = numotel_.InRequest();
    // Shorter slices during a request let its character timeout be noticed soon after it expires.
    int64_t timeoutMs = partial ? 50 : kIdleSliceMs;
    if (const auto due = numotel_.DueInMs()) {
      // The held rest of an answer is due in real time; the line waits on the platform clock.
      timeoutMs = std::min(timeoutMs,
                           std::max<int64_t>(1, int64_t(double(*due) * platform::TimeCompression())));
    }
    // Bytes come from the line only once their last bit is in: a request takes effect then.
    if (!line_.Receive(bytes, timeoutMs)) return;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    const int64_t now = platform::NowMs();
    if (bytes.empty()) {
      for (const Output& o : numotel_.TakeDue()) {
        const auto* data = reinterpret_cast<const uint8_t*>(o.bytes.data());
        if (!line_.Send(std::span<const uint8_t>(data, o.bytes.size()))) return;
      }
      // partial was read before the wait, so the request was already incomplete when this quiet
      // slice began.
      if (partial && now - lastByteMs > options_.interCharacterTimeoutMs)
        numotel_.AbandonPartialRequest();
      continue;
    }
    lastByteMs = now;
    for (uint8_t b : bytes) {
      // Output for one byte is sent before the next byte is fed, which keeps answers in the order
      // of the requests.
      for (const Output& o : numotel_.Feed(b)) {
        if (o.delayMs > 0 && !Pause(o.delayMs)) return;
        const auto* data = reinterpret_cast<const uint8_t*>(o.bytes.data());
        if (!line_.Send(std::span<const uint8_t>(data, o.bytes.size()))) return;
      }
    }
  }
}

}  // namespace sim::numotel
