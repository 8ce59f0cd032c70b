/*
 * Carries link bytes over whatever port the slot holds, fetched anew for each call so that it may
 * change or vanish in between. Without a port, Write and Read return 0 and DiscardInput does
 * nothing.
 */
#include "ey36/link/com_link_port.h"

#include "frame/serial_library.h"

namespace ey36 {

std::size_t ComLinkPort::Write(std::span<const uint8_t> bytes) {
  std::size_t written = 0;
  if (frame::PortPtr port = slot_.Get())
    frame::WritePort(*port, bytes.data(), bytes.size(), &written);
  return written;
}

std::size_t ComLinkPort::Read(std::span<uint8_t> buffer) {
  std::size_t received = 0;
  if (frame::PortPtr port = slot_.Get())
    frame::ReadPort(*port, buffer.data(), buffer.size(), &received);
  return received;
}

void ComLinkPort::DiscardInput() {
  if (frame::PortPtr port = slot_.Get()) frame::FlushInput(*port);
}

}  // namespace ey36
