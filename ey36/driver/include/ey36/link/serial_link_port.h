// The link's byte stream over a serial port of any backend, through the frame's serial library.
#pragma once

#include "ey36/link/link_port.h"
#include "platform/serial_port.h"

namespace ey36 {

class SerialLinkPort : public LinkPort {
 public:
  explicit SerialLinkPort(platform::SerialPort& port) : port_(port) {}

  std::size_t Write(std::span<const uint8_t> bytes) override;
  // Each single read waits at most the port's read time-out; a read that brings nothing ends it.
  std::size_t Read(std::span<uint8_t> buffer) override;
  void DiscardInput() override;

 private:
  platform::SerialPort& port_;
};

}  // namespace ey36
