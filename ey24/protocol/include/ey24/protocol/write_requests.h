// Write request lines: the new value of a substation point in the request's groups, the time
// synchronisation, and the free-text requests of the driver's command gates.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/reporter.h"

namespace ey24 {

struct WriteTarget {
  int station = 0;
  int memoryType = 0;
  int address = 0;
  std::string_view gate;  // the address text; a broadcast request repeats its first three
};

struct WriteInputs {
  int32_t value = 0;      // the 16-bit (signed or not, as the letter has it) or 32-bit value
  std::string_view text;  // string gates
  std::optional<std::tm> localTime;  // "T"
  // "!W": the command prefix and suffix and the data words of the driver text area.
  std::string_view prefix;
  std::string_view suffix;
  std::vector<std::string> dataWords;
};

inline constexpr int kWriteOk = 0;
inline constexpr int kWriteRefused = 1;
inline constexpr int kWriteInternal = 2;

// The request for the target, or a refusal with its message (class 64; 563 class 32).
int BuildWriteRequest(const WriteTarget& target, const WriteInputs& inputs,
                      frame::Reporter& reporter, int driverNumber, std::string& request);

// "!S" text: "<" one or two hex digits ">" stands for that byte; nullopt for a bad group.
std::optional<std::string> DecodeByteGroups(std::string_view text);

// The station list of "!I" and "!R": "n", "1000" for all, or "a.b"; nullopt when invalid.
struct StationRange {
  int first = 0;
  int last = 0;
};
std::optional<StationRange> ParseStationRange(std::string_view text);

// "NM_CONNECT" while no timed connection runs: "%d %d", station 0..999, minutes 0..100.
struct TimedConnection {
  int station = 0;
  int minutes = 0;
};
std::optional<TimedConnection> ParseTimedConnection(std::string_view text);

}  // namespace ey24
