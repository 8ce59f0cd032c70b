// Opening a serial port by its resolved target.
#pragma once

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

// Opens the target exclusively and applies the settings; the null device takes none. The read
// time-out starts at kDefaultReadTimeoutMs.
OpenResult OpenSerialPort(const PortTarget& target, const LineSettings& settings);

}  // namespace platform
