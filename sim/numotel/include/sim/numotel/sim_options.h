// The command line of numotel_sim, read into what the program sets up before it serves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/numotel/numotel1.h"
#include "sim/numotel/server.h"

namespace sim::numotel {

struct SimOptions {
  Numotel1Config config;
  LineOptions line;
  std::string link;
  int rfc2217Port = -1;  // -1: serve on a pseudo-terminal
  bool ctsLow = false;
  bool trace = false;
  std::vector<std::string> stationFiles;
  std::vector<Fault> faults;  // in command-line order
  bool help = false;
};

struct SimOptionsParse {
  std::optional<SimOptions> options;
  std::string error;  // set when options is not
};

// args without the program name.
SimOptionsParse ParseSimOptions(const std::vector<std::string>& args);
std::string SimUsage();

}  // namespace sim::numotel
