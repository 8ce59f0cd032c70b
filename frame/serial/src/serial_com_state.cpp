/*
 * Reads an exact number of bytes from the port held by the state, failing when none is open.
 */
#include "frame/serial_com_state.h"

namespace frame {

bool ReadExactly(ComState& state, uint8_t* buffer, std::size_t count) {
  PortPtr port = state.port.Get();
  if (!port) return false;
  std::size_t received = 0;
  return ReadPort(*port, buffer, count, &received) == kComOk && received == count;
}

}  // namespace frame
