// A Hayes command to a modem on the port: "+++" pulses DTR around the escape, any other
// command gets a carriage return unless it has one.
#pragma once

#include <string_view>

#include "frame/serial_com_state.h"

namespace frame {

// 0 sent, 1 failed. The read time-out is 1.5 s meanwhile and the response time-out afterwards.
int SendModemCommand(ComState& state, std::string_view command);

}  // namespace frame
