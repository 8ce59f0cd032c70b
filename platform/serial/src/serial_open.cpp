#include "platform/serial_open.h"

#include "backends.h"

namespace platform {

bool IsValidLineSettings(const LineSettings& s) {
  return s.baud != 0 && s.byteSize >= 5 && s.byteSize <= 8 && s.stopBits <= kTwoStopBits &&
         s.parity <= kParitySpace;
}

OpenResult OpenBackend(const PortTarget& target, const LineSettings& settings) {
  switch (target.kind) {
    case PortTarget::Kind::kNull:
      return OpenNullPort();
    case PortTarget::Kind::kDevice:
      return OpenTermiosPort(target.path, settings);
    case PortTarget::Kind::kRfc2217:
      return OpenRfc2217Port(target.host, target.tcpPort, settings);
  }
  return {};
}

OpenResult OpenSerialPort(const PortTarget& target, const LineSettings& settings,
                          const ReopenPolicy& policy) {
  OpenResult result = OpenBackend(target, settings);
  if (result.port && target.kind != PortTarget::Kind::kNull && policy.firstPauseMs > 0)
    result.port = MakeReopeningPort(target, settings, std::move(result.port), policy);
  return result;
}

}  // namespace platform
