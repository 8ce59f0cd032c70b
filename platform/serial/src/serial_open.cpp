/*
 * Validates line settings, computes how long one character takes on the wire, and opens a port by
 * dispatching on the target's kind, optionally wrapping the opened port in a reopening one.
 */
#include "platform/serial_open.h"

#include "backends.h"

namespace platform {

bool IsValidLineSettings(const LineSettings& s) {
  return s.baud != 0 && s.byteSize >= 5 && s.byteSize <= 8 && s.stopBits <= kTwoStopBits &&
         s.parity <= kParitySpace;
}

int64_t CharacterTimeNs(const LineSettings& s) {
  if (!IsValidLineSettings(s)) return 0;
  // Counted in half bits for the one and a half stop bits.
  const int64_t stopHalfBits = s.stopBits == kOneStopBit ? 2 : s.stopBits == kTwoStopBits ? 4 : 3;
  const int64_t halfBits = 2 * (1 + s.byteSize + (s.parity == kParityNone ? 0 : 1)) + stopHalfBits;
  // Rounds up to whole nanoseconds: 9600 baud with 8 data bits, no parity and one stop bit gives
  // 20 half bits, so 1041667. The validity check above keeps the divisor from being zero.
  return (halfBits * 1'000'000'000 + 2 * s.baud - 1) / (2 * int64_t{s.baud});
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
  // A failed first open is returned as it is, with its error, not retried here.
  if (result.port && target.kind != PortTarget::Kind::kNull && policy.firstPauseMs > 0)
    result.port = MakeReopeningPort(target, settings, std::move(result.port), policy);
  return result;
}

}  // namespace platform
