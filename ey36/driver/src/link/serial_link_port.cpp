/*
 * Carries link bytes over one fixed serial port. Callers learn of trouble only from the byte
 * count, which starts at 0.
 */
#include "ey36/link/serial_link_port.h"

#include "frame/serial_library.h"

namespace ey36 {

std::size_t SerialLinkPort::Write(std::span<const uint8_t> bytes) {
  std::size_t written = 0;
  frame::WritePort(port_, bytes.data(), bytes.size(), &written);
  return written;
}

std::size_t SerialLinkPort::Read(std::span<uint8_t> buffer) {
  std::size_t received = 0;
  frame::ReadPort(port_, buffer.data(), buffer.size(), &received);
  return received;
}

void SerialLinkPort::DiscardInput() { frame::FlushInput(port_); }

}  // namespace ey36
