/*
 * Loads the init file in full at cold start, and also hands out a reader that refreshes just the
 * trace settings from it. The two paths share no state: the first fills an InitConfig and returns
 * success or failure, while the second keeps its own cache and reports through the Reporter passed
 * to it on each call.
 */
#include "ey36/config/init_file_reader.h"

#include <memory>
#include <optional>

#include "ey36/message_ids.h"
#include "frame/cold_start_support.h"
#include "frame/reporter.h"
#include "frame/trace_settings_cache.h"

namespace ey36 {

namespace {

constexpr int kClass = frame::kClassInfo;

}  // namespace

bool ReadInitFile(const std::string& fileName, const InitFileEnv& env, InitConfig& config) {
  const std::string path = frame::ResolveConfigPath(fileName);
  std::optional<std::string> content = frame::ReadWholeFile(path);
  if (!content) {
    frame::TellConfigFile(env.driverNumber, path);
    env.reporter.Report(msg::kReadInitFileInitializationFileNotFound, kClass, env.driverNumber,
                        fileName.c_str());
    return false;
  }
  ApplyInitFileText(*content, fileName, env, config);
  frame::TellConfigFile(env.driverNumber, path, config.problemLines);
  return true;
}

frame::TraceSettingsReader UpdateLogInfoFromInitFile(std::string fileName, int driverNumber) {
  // Cache and flag sit behind shared pointers so that copies of the returned reader keep one
  // common state.
  auto cache = std::make_shared<frame::TraceSettingsCache<LogKeys>>(
      fileName, [](const std::string& content) { return ParseLogKeys(content); });
  auto missing = std::make_shared<bool>(false);
  // The reader runs before every trace line: it reports what changed, not every read.
  return [cache, missing, fileName, driverNumber](frame::TraceSettings& settings,
                                                  frame::Reporter& reporter) {
    const LogKeys* keys = cache->Get();
    if (keys == nullptr) {
      // A missing file is reported once; a later good read clears the flag, so a second
      // disappearance is reported again.
      if (!*missing)
        reporter.Report(msg::kInitializationFileNotFound, kClass, driverNumber, fileName.c_str());
      *missing = true;
      return;
    }
    *missing = false;
    ApplyLogKeys(*keys, settings, reporter, driverNumber, true);
  };
}

}  // namespace ey36
