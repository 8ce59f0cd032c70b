#include "sim/line/rfc2217_port.h"

#include <algorithm>
#include <thread>

namespace sim::line {
namespace {

constexpr std::size_t kReadChunk = 4096;
// The server's read cannot be woken by a stop: wait in slices.
constexpr auto kStopSlice = std::chrono::milliseconds(50);

}  // namespace

Rfc2217Port::Rfc2217Port(Rfc2217Server& server, Rfc2217PortOptions options)
    : server_(server), options_(options) {}

bool Rfc2217Port::Read(std::vector<uint8_t>& out,
                       std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  if (stop_) return false;
  const auto until = std::min(deadline, Clock::now() + kStopSlice);
  const auto whole =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  std::vector<uint8_t> bytes;
  if (whole.count() > 0) {
    bytes = server_.Read(kReadChunk, whole);
  }
  if (bytes.empty()) {
    // The server waits in whole milliseconds; the rest of the wait is slept here.
    if (Clock::now() < until) std::this_thread::sleep_until(until);
    bytes = server_.Read(kReadChunk, std::chrono::milliseconds(0));
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  return !stop_;
}

bool Rfc2217Port::Write(std::span<const uint8_t> bytes) {
  return server_.Write(bytes.data(), bytes.size());
}

std::optional<LineSettings> Rfc2217Port::Settings() {
  if (!options_.followClient) return std::nullopt;
  return FromRfc2217(server_.State().line, options_.settings);
}

}  // namespace sim::line
