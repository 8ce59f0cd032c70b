// The instance configuration file "vpiS2N%02d.int": its keys, their defaults and messages.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "frame/reporter.h"
#include "frame/trace_log.h"

namespace ey24 {

// In force until a configuration file says otherwise.
inline constexpr frame::TraceSettings kTraceDefaults{false, 1440, 7};

struct InitSettings {
  int timeRingOff = 10;
  bool initSpRes = false;
  bool refresh = false;
  frame::TraceSettings trace = kTraceDefaults;
  // Lines, counted from 1, whose value was refused: the host names them.
  std::vector<int> problemLines;
};

// At start every key reports what it took or why it kept its default; before a trace line only the
// three trace keys are read and only their failures reported.
enum class InitFileUse { kColdStart, kTraceLine };

InitSettings ParseInitFile(std::string_view content, frame::Reporter& reporter, int driverNumber,
                           InitFileUse use = InitFileUse::kColdStart);

// The message of a missing file for each use (499 at start, 506 before a trace line).
void ReportInitFileMissing(frame::Reporter& reporter, int driverNumber,
                           InitFileUse use = InitFileUse::kColdStart);

}  // namespace ey24
