// A pseudo-terminal as a simulator's port: the PC opens the slave side like a serial device. The
// slave starts at the simulator's speed; with followTerminal, the speed and stop bits the PC sets
// on it are in force from then on. A pseudo-terminal always reports 8 data bits and no parity,
// so those stay the simulator's.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "sim/line/line.h"

namespace sim::line {

struct PtyPortOptions {
  LineSettings settings;
  bool followTerminal = true;
};

class PtyPort : public LinePort {
 public:
  explicit PtyPort(PtyPortOptions options = {});
  ~PtyPort() override;
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Opens the pseudo-terminal; false when none can be had.
  bool Open();
  void Close();
  const std::string& SlavePath() const { return slavePath_; }
  // Makes a Read waiting on another thread, and every later one, return false.
  void RequestStop();
  bool StopRequested() const;
  // Waits on the stop request only; true once it came.
  bool WaitStop(std::chrono::steady_clock::time_point deadline) const;

  bool Read(std::vector<uint8_t>& out, std::chrono::steady_clock::time_point deadline) override;
  bool Write(std::span<const uint8_t> bytes) override;
  std::optional<LineSettings> Settings() override;

 private:
  PtyPortOptions options_;
  int master_ = -1;
  int slave_ = -1;
  int stopFd_ = -1;
  std::string slavePath_;
};

}  // namespace sim::line
