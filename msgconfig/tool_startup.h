// From program start to the sheet: the host check, discovery, one page per
// configured instance, and the start-up error boxes.
#pragma once

#include <functional>

#include "host_api.h"

namespace msgconfig {

class EMM_PropertySheet;

// The executable name of the host program.
inline constexpr char kHostProcessName[] = "qibcore";

struct ToolEnvironment {
  HostApi host;
  // Whether the host program serves the data directory; by default a look at
  // the lock of its pid file there.
  std::function<bool()> hostRunning;
  // Runs the sheet; by default modally until the operator closes it.
  std::function<void(EMM_PropertySheet& sheet)> runSheet;
  // The process looked for when hostRunning is empty.
  const char* hostProcessName = kHostProcessName;
};

// Returns 0, or the number of the error string shown.
int RunTool(const ToolEnvironment& environment);

}  // namespace msgconfig
