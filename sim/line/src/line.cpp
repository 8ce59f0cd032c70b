#include "sim/line/line.h"

#include <algorithm>

#include "platform/clock.h"

namespace sim::line {
namespace {

// A long wait looks at the clock again after this much real time, so that a changed compression
// factor takes effect.
constexpr auto kRealSlice = std::chrono::milliseconds(200);

}  // namespace

Line::Line(LinePort& port, LineSettings settings, LineOptions options)
    : port_(port), settings_(settings), options_(options) {
  if (options_.sendBurst == 0) options_.sendBurst = 1;
}

void Line::RefreshSettings() {
  if (auto current = port_.Settings()) settings_ = *current;
}

bool Line::Pump(int64_t deadlineNs) {
  const auto slice = std::chrono::steady_clock::now() + kRealSlice;
  const auto deadline = std::min(platform::RealTimePointNs(deadlineNs), slice);
  scratch_.clear();
  if (!port_.Read(scratch_, deadline)) return false;
  if (!scratch_.empty()) {
    // Settings are looked up when bytes come, so that a change the PC made before writing them
    // times them.
    RefreshSettings();
    rx_.Put(scratch_, platform::NowNs(), settings_);
  }
  return true;
}

bool Line::Receive(std::vector<uint8_t>& out, int64_t timeoutMs) {
  const int64_t start = platform::NowNs();
  const int64_t deadline =
      timeoutMs < 0 || timeoutMs > (kNever - start) / 1'000'000 ? kNever
                                                                 : start + timeoutMs * 1'000'000;
  for (bool first = true;; first = false) {
    const int64_t now = platform::NowNs();
    if (rx_.TakeArrived(now, out) > 0) return true;
    if (!first && now >= deadline) return true;
    if (!Pump(std::min(deadline, rx_.BatchEndNs()))) return false;
  }
}

bool Line::Send(std::span<const uint8_t> bytes) {
  RefreshSettings();
  tx_.Put(bytes, platform::NowNs(), settings_);
  while (!tx_.Empty()) {
    due_.clear();
    if (tx_.TakeArrived(platform::NowNs(), due_) > 0 && !port_.Write(due_)) return false;
    if (tx_.Empty()) break;
    const std::size_t burst = std::min(options_.sendBurst, tx_.Pending());
    if (!Pump(tx_.ArrivalNs(burst - 1))) return false;
  }
  return true;
}

}  // namespace sim::line
