// The command line of router291_sim, read into what the program sets up before it serves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/router291/fault_command.h"
#include "sim/router291/pty_server.h"
#include "sim/router291/router291.h"

namespace sim::router291 {

struct SimOptions {
  Router291Config config;
  PtyServerOptions server;
  std::string link;
  int rfc2217Port = -1;  // -1: serve on a pseudo-terminal
  std::vector<std::string> stationFiles;
  // In command-line order; answer faults run one after the other.
  std::vector<FaultOrder> faults;
  bool help = false;
};

struct SimOptionsParse {
  std::optional<SimOptions> options;
  std::string error;  // set when options is not
};

// args without the program name.
SimOptionsParse ParseSimOptions(const std::vector<std::string>& args);
// The program's usage, options and standard-input commands.
std::string SimUsage();

}  // namespace sim::router291
