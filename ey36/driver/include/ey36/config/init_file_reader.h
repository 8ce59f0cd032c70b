// The instance configuration file on disk: read once at cold start, and its trace-log keys again
// before trace lines.
#pragma once

#include <string>

#include "ey36/config/init_file.h"
#include "ey36/config/log_keys.h"
#include "frame/trace_log.h"

namespace ey36 {

// Reads the named file (whatever the letter case of its name on disk) and applies it; false with
// message 394 when it cannot be read.
bool ReadInitFile(const std::string& fileName, const InitFileEnv& env, InitConfig& config);

// The trace log's settings reader over the remembered file name; message 455 when the file goes
// missing.
frame::TraceSettingsReader UpdateLogInfoFromInitFile(std::string fileName, int driverNumber);

}  // namespace ey36
