// The line between a simulator's port and its protocol logic. The simulator reads requests with
// Receive and sends answers with Send instead of using its port directly: a byte reaches the
// protocol only when its stop bit would have arrived at the line's baud rate, and answers reach
// the PC at the same rate. Times are on the platform clock, so a compressed clock speeds the
// line up with everything else. One thread uses a Line; the port may change settings meanwhile.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/line/line_settings.h"
#include "sim/line/line_timing.h"

namespace sim::line {

// What a simulator's port offers the line: a pseudo-terminal, an RFC 2217 session, a test pipe.
class LinePort {
 public:
  virtual ~LinePort() = default;
  // Waits until bytes can be read or the real deadline has come, then appends what could be read
  // without waiting. False once the port has ended for good (the simulator stops).
  virtual bool Read(std::vector<uint8_t>& out, std::chrono::steady_clock::time_point deadline) = 0;
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  // The settings the PC put in force, when the port knows them (termios, RFC 2217).
  virtual std::optional<LineSettings> Settings() { return std::nullopt; }
};

struct LineOptions {
  // Answer bytes reach the port in bursts of at most this many, each when its last byte would
  // have arrived: a telegram's end is exact, its first bytes are at most a burst late.
  std::size_t sendBurst = 8;
};

class Line {
 public:
  Line(LinePort& port, LineSettings settings, LineOptions options = {});

  // Appends bytes that have arrived at the device end, waiting at most timeoutMs of platform
  // time for the first (0 only looks; negative waits without limit). False once the port has
  // ended.
  bool Receive(std::vector<uint8_t>& out, int64_t timeoutMs);
  // Puts bytes on the line towards the PC and returns when the last has arrived there. Bytes
  // from the PC meanwhile keep their own times. False once the port has ended.
  bool Send(std::span<const uint8_t> bytes);

  // The settings in force: the port's when it knows them, else the configured ones.
  LineSettings Settings() const { return settings_; }
  void SetSettings(const LineSettings& settings) { settings_ = settings; }
  // Bytes from the PC still on their way to the device.
  std::size_t Incoming() const { return rx_.Pending(); }
  // Platform time at which the last byte handed to the device arrived; kNever before any.
  int64_t LastArrivalNs() const { return rx_.LastTakenNs(); }

 private:
  // Reads the port until the platform deadline; false once the port ended.
  bool Pump(int64_t deadlineNs);
  void RefreshSettings();

  LinePort& port_;
  LineSettings settings_;
  LineOptions options_;
  WireDirection rx_;
  WireDirection tx_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> due_;
};

}  // namespace sim::line
