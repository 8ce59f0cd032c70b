// The link's byte stream over whatever port the slot holds at the moment, of any backend, through
// the frame's serial library: the host may close and reopen the instance's port while the
// driver's threads run. Without a port nothing is written or read.
#pragma once

#include "ey36/link/link_port.h"
#include "frame/serial_com_state.h"

namespace ey36 {

class ComLinkPort : public LinkPort {
 public:
  explicit ComLinkPort(frame::PortSlot& slot) : slot_(slot) {}
  std::size_t Write(std::span<const uint8_t> bytes) override;
  // Each single read waits at most the port's read time-out; a read that brings nothing ends it.
  std::size_t Read(std::span<uint8_t> buffer) override;
  void DiscardInput() override;

 private:
  frame::PortSlot& slot_;
};

}  // namespace ey36
