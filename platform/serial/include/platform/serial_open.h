// Opening a serial port by its resolved target.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/port_map.h"
#include "platform/serial_port.h"

namespace platform {

enum class OpenError {
  kNone,
  kCannotOpen,  // missing, busy, refused, unreachable
  kStateRead,   // the line state could not be read
  kStateSet,    // the line settings could not be applied
};

struct OpenResult {
  OpenError error = OpenError::kCannotOpen;
  int sysError = 0;  // errno of the failure, for messages that name the device
  std::unique_ptr<SerialPort> port;
};

// How a device or network port that vanished is opened again: the first pause after the loss,
// doubled after each failed try up to the longest. A first pause of 0 never reopens.
struct ReopenPolicy {
  int64_t firstPauseMs = 250;
  int64_t longestPauseMs = 5000;
};

// Opens the target exclusively and applies the settings; the null device takes none. The read
// time-out starts at kDefaultReadTimeoutMs. A device or RFC 2217 port that later vanishes is opened
// again behind the same object (see ReopenPolicy); the caller sees failed reads meanwhile.
OpenResult OpenSerialPort(const PortTarget& target, const LineSettings& settings,
                          const ReopenPolicy& policy = {});

}  // namespace platform
