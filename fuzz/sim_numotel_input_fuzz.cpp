// The Numotel simulator's inputs: a station file, operator commands and the PC's bytes.
//
// Input: the station file's text up to the first byte 0xFF, then one operator command a line up
// to the next 0xFF, then the bytes of the line from the PC.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "sim/numotel/numotel1.h"
#include "sim/numotel/operator_command.h"

namespace nm = ::sim::numotel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\xFF');
  nm::StationFile file = nm::ParseStationText(input.substr(0, first));
  if (first == std::string::npos || !file.errors.empty()) return 0;
  nm::Numotel1 numotel(std::move(file.stations));
  const std::size_t second = input.find('\xFF', first + 1);
  std::istringstream commands(input.substr(first + 1, second - first - 1));
  int count = 0;
  for (std::string line; std::getline(commands, line) && count < 64; ++count) {
    // Long advances would only spin the schedules.
    if (line.rfind("advance", 0) == 0) line = "advance 1000";
    nm::ExecuteOperatorCommand(numotel, nullptr, line);
  }
  if (second == std::string::npos) return 0;
  for (std::size_t i = second + 1; i < input.size(); ++i) numotel.Feed(uint8_t(input[i]));
  numotel.AbandonPartialRequest();
  return 0;
}
