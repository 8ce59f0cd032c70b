// An RFC 2217 session as a simulator's port. With followClient, the settings the client asked for
// (baud, character size, parity, stop size) are in force once asked; others keep the simulator's.
#pragma once

#include <atomic>
#include <optional>

#include "sim/line/line.h"
#include "sim/rfc2217_server.h"

namespace sim::line {

struct Rfc2217PortOptions {
  LineSettings settings;
  bool followClient = true;
};

class Rfc2217Port : public LinePort {
 public:
  // The server is started and stopped by its owner and outlives the port.
  explicit Rfc2217Port(Rfc2217Server& server, Rfc2217PortOptions options = {});

  // Makes every later Read return false; one waiting returns within a short slice.
  void RequestStop() { stop_ = true; }
  bool StopRequested() const { return stop_; }

  bool Read(std::vector<uint8_t>& out, std::chrono::steady_clock::time_point deadline) override;
  bool Write(std::span<const uint8_t> bytes) override;
  std::optional<LineSettings> Settings() override;

 private:
  Rfc2217Server& server_;
  Rfc2217PortOptions options_;
  std::atomic<bool> stop_{false};
};

}  // namespace sim::line
