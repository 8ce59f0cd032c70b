/*
 * Translates stored port settings into the platform's line settings and keeps the port name field
 * well formed.
 */
#include "frame/serial_settings.h"

#include <cstring>

namespace frame {

// The first match wins: 0x8001 gives kOn, although the handshake bit is set too.
platform::DtrControl DtrControlOf(uint16_t flowFlags) {
  if (flowFlags & (0x0001 | 0x0100)) return platform::DtrControl::kOn;
  if (flowFlags & 0x8000) return platform::DtrControl::kHandshake;
  return platform::DtrControl::kOff;
}

// The order ranks on before handshake before toggle, so 0x3000 gives kHandshake.
platform::RtsControl RtsControlOf(uint16_t flowFlags) {
  if (flowFlags & (0x0002 | 0x0200)) return platform::RtsControl::kOn;
  if (flowFlags & 0x1000) return platform::RtsControl::kHandshake;
  if (flowFlags & 0x2000) return platform::RtsControl::kToggle;
  return platform::RtsControl::kOff;
}

platform::LineSettings LineSettingsOf(const ComSettings& settings) {
  platform::LineSettings line;
  line.baud = settings.baud;
  line.byteSize = static_cast<uint8_t>(settings.byteSize & 0xFF);
  line.stopBits = static_cast<uint8_t>(settings.stopBits & 0xFF);
  line.parity = static_cast<uint8_t>(settings.parity & 0xFF);
  line.dtr = DtrControlOf(settings.flowFlags);
  line.rts = RtsControlOf(settings.flowFlags);
  return line;
}

// A null name clears the field. At most kPortNameSize - 1 characters are taken and the rest is
// zeroed, so a NUL always ends it. memmove allows name to point into the same field.
void SetPortName(ComSettings& settings, const char* name) {
  std::size_t length = name ? strnlen(name, kPortNameSize - 1) : 0;
  if (length) std::memmove(settings.portName, name, length);
  std::memset(settings.portName + length, 0, kPortNameSize - length);
}

}  // namespace frame
