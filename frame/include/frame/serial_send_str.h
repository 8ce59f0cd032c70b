// A request line sent the way a line protocol sends each one: flush the input, trace the line,
// write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/serial_com_state.h"

namespace frame {

// The text of the "TX" trace line for the bytes sent: "LFCR", "FS", or the bytes as text (at most
// 511 characters) with a final ACK "F" written as "ACKF".
std::string SendStrTraceText(const uint8_t* bytes, std::size_t count);

bool SendStr(ComState& state, const uint8_t* bytes, std::size_t count);

}  // namespace frame
