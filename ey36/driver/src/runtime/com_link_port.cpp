/*
 * Forwards link reads, writes and input discards to the COM port present at each call; without a
 * port, transfers return 0 and a discard does nothing.
 */
#include "ey36/runtime/com_link_port.h"

#include "ey36/link/serial_link_port.h"

namespace ey36 {

std::size_t ComLinkPort::Write(std::span<const uint8_t> bytes) {
  frame::PortPtr port = com_.port.Get();
  return port ? SerialLinkPort(*port).Write(bytes) : 0;
}

std::size_t ComLinkPort::Read(std::span<uint8_t> buffer) {
  frame::PortPtr port = com_.port.Get();
  return port ? SerialLinkPort(*port).Read(buffer) : 0;
}

void ComLinkPort::DiscardInput() {
  if (frame::PortPtr port = com_.port.Get()) SerialLinkPort(*port).DiscardInput();
}

}  // namespace ey36
