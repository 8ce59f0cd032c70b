// The router 291 simulator's inputs: a station file, then operator and fault commands.
//
// Input: the station file's text up to the first byte 0xFF, then one command a line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/router291/fault_command.h"
#include "sim/router291/router291.h"
#include "sim/router291/station_config.h"
#include "sim/router291/station_runner.h"
#include "sim/router291/station_set.h"

namespace r291 = ::sim::router291;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xFF');
  r291::StationFile file = r291::ParseStationText(input.substr(0, split));
  if (split == std::string::npos || !file.errors.empty()) return 0;

  r291::Router291 router;
  r291::StationRunner runner(router,
                            std::make_unique<r291::StationSet>(std::move(file.stations), 31745),
                            std::chrono::hours(1));
  std::istringstream commands(input.substr(split + 1));
  int count = 0;
  for (std::string line; std::getline(commands, line) && count < 64; ++count) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (!words.empty() && r291::IsFaultCommand(words[0])) {
      r291::ParseFaultCommand(words);
      continue;
    }
    runner.Execute(line);
  }
  return 0;
}
