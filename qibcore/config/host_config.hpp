// The host's two configuration files, as text: the driver definitions
// ("qibcore.def") and the gates ("qibcore.gates"). One entry per line,
// fields separated by blanks, a field with blanks in double quotes, and a
// line whose first non-blank character is '#' is a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qibcore_host.hpp"

namespace qibcore {

inline constexpr const char* kDefinitionsFileName = "qibcore.def";
inline constexpr const char* kGatesFileName = "qibcore.gates";
inline constexpr uint32_t kSlotCount = 32;
inline constexpr size_t kTitleMax = 15;         // 16-byte field with its end mark
inline constexpr size_t kLibraryNameMax = 139;  // rest of the 160-byte record
inline constexpr size_t kPortNameMax = 11;      // 12-byte field with its end mark

struct ConfigError {
  std::string file;
  int line = 0;
  std::string text;
  std::string Format() const;  // "file:line: text"
};

// One driver definition: slot n runs as driver number n.
struct DriverSlot {
  uint32_t slot = 0;  // 1..32
  std::string title;
  std::string library;
  std::string port;
  uint16_t baud = 0;
  uint16_t byteSize = 0;
  uint16_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
  uint16_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int32_t timeout = 0;    // hundredths of a second
  uint32_t usePort = 0;
  int line = 0;
};

struct GateLine {
  uint32_t driverNumber = 0;
  std::string address;
  uint32_t gateType = 0;
  qibhost::Scale scale;
  uint32_t scanPeriodMs = 0;
  uint32_t blockLength = 1;
  std::string name;
  int line = 0;
};

struct DefinitionsParse {
  std::vector<DriverSlot> slots;  // in file order
  std::vector<ConfigError> errors;
};

struct GatesParse {
  std::vector<GateLine> gates;
  std::vector<ConfigError> errors;
};

DefinitionsParse ParseDefinitions(std::string_view text, std::string_view fileName);
GatesParse ParseGates(std::string_view text, std::string_view fileName);

// Splits one line into fields; false with a reason on an open quote.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& error);

}  // namespace qibcore
