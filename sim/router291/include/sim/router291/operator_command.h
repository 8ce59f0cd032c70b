// One line an operator typed into router291_sim: a fault for the router, or a command for the
// stations behind it.
#pragma once

#include <string>

#include "sim/router291/router291.h"
#include "sim/router291/station_runner.h"

namespace sim::router291 {

// stations may be null when the router serves none; the reply is "ok ..." or "error: ...".
std::string ExecuteOperatorCommand(Router291& router, StationRunner* stations,
                                   const std::string& line);

}  // namespace sim::router291
