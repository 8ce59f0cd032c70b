// The link's byte stream over whatever port the instance holds at the moment: the host may close
// and reopen it while the driver's threads run.
#pragma once

#include "ey36/link/link_port.h"
#include "frame/serial_com_state.h"

namespace ey36 {

class ComLinkPort : public LinkPort {
 public:
  explicit ComLinkPort(frame::ComState& com) : com_(com) {}
  std::size_t Write(std::span<const uint8_t> bytes) override;
  std::size_t Read(std::span<uint8_t> buffer) override;
  void DiscardInput() override;

 private:
  frame::ComState& com_;
};

}  // namespace ey36
