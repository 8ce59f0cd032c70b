// The three trace-log keys of the configuration file, read again whenever the trace log asks
// (UpdateLogInfoFromInitFile in ey36/config/init_file_reader.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frame/reporter.h"
#include "frame/trace_log.h"

namespace ey36 {

struct LogKeys {
  std::optional<unsigned> fileCount;
  std::optional<unsigned> periodMinutes;
  std::optional<char> enabled;
};

// The keys of a file's text; a key given twice keeps its last value.
LogKeys ParseLogKeys(std::string_view content);

// Enters the key a line (upper case) sets; false when it sets none of the three.
bool ScanLogKey(std::string_view line, LogKeys& keys);

// Changes only the keys that were found, with their messages; onlyChanges leaves out the keys
// whose value is already in force.
void ApplyLogKeys(const LogKeys& keys, frame::TraceSettings& settings, frame::Reporter& reporter,
                  int driverNumber, bool onlyChanges = false);

}  // namespace ey36
