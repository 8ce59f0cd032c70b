// The line settings an instance keeps for its port, and what the flow-control flags select.
#pragma once

#include <cstdint>

#include "platform/serial_port.h"

namespace frame {

inline constexpr int kPortNameSize = 12;

struct ComSettings {
  char portName[kPortNameSize] = {};
  uint16_t baud = 0;
  uint16_t byteSize = 0;  // only the low 8 bits count, as for stopBits and parity
  uint16_t stopBits = 0;
  uint16_t parity = 0;
  uint16_t flowFlags = 0;
};

platform::DtrControl DtrControlOf(uint16_t flowFlags);
platform::RtsControl RtsControlOf(uint16_t flowFlags);

// The settings as the port applies them.
platform::LineSettings LineSettingsOf(const ComSettings& settings);

// Copies a name into the fixed field, cut to fit and always terminated.
void SetPortName(ComSettings& settings, const char* name);

}  // namespace frame
