/*
 * Adapts the serial port's signed results to plain byte counts.
 */
#include "ey36/link/serial_link_port.h"

namespace ey36 {

std::size_t SerialLinkPort::Write(std::span<const uint8_t> bytes) {
  const long n = port_.Write(bytes.data(), bytes.size());
  return n > 0 ? std::size_t(n) : 0;
}

std::size_t SerialLinkPort::Read(std::span<uint8_t> buffer) {
  std::size_t received = 0;
  // A result of zero or less ends the loop but keeps earlier bytes: 5, then 0, returns 5.
  while (received < buffer.size()) {
    const long n = port_.Read(buffer.data() + received, buffer.size() - received);
    if (n <= 0) break;
    received += std::size_t(n);
  }
  return received;
}

void SerialLinkPort::DiscardInput() { port_.PurgeInput(); }

}  // namespace ey36
