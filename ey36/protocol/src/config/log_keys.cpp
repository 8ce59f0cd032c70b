/*
 * Picks the three log keys out of init file lines and applies them to the trace settings.
 * ScanLogKey fills in one key per matching line, ParseLogKeys gathers them over a whole text, and
 * ApplyLogKeys writes and reports those that were found. Keys that never appeared stay empty and
 * leave their settings alone.
 */
#include "ey36/config/log_keys.h"

#include <vector>

#include "ey36/config/line_scanner.h"
#include "ey36/message_ids.h"

namespace ey36 {

namespace {

constexpr int kClass = frame::kClassInfo;

uint16_t Narrow16(int64_t v) {
  // Numbers out of range are clamped to 0 or 65535 rather than wrapped.
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

}  // namespace

bool ScanLogKey(std::string_view line, LogKeys& keys) {
  std::vector<ScannedValue> values;
  if (ScanLine(line, " NB_LOG_FILES = %u", values) == 1) {
    keys.fileCount = Narrow16(values[0].number);
  } else if (ScanLine(line, " LOG_PERIOD = %u", values) == 1) {
    keys.periodMinutes = Narrow16(values[0].number);
  } else if (ScanLine(line, " LOG_ENABLED = %c", values) == 1) {
    keys.enabled = values[0].text[0];
  } else {
    return false;
  }
  return true;
}

LogKeys ParseLogKeys(std::string_view content) {
  LogKeys keys;
  // All lines share one LogKeys, so a key given twice keeps its last value.
  for (const std::string& line : ConfigFileLines(content))
    if (!IsSkippedConfigLine(line)) ScanLogKey(line, keys);
  return keys;
}

void ApplyLogKeys(const LogKeys& keys, frame::TraceSettings& settings, frame::Reporter& reporter,
                  int driverNumber, bool onlyChanges) {
  // With onlyChanges, a value equal to the current one is neither stored nor reported, so repeated
  // calls stay quiet.
  if (keys.fileCount && !(onlyChanges && settings.fileCount == *keys.fileCount)) {
    settings.fileCount = static_cast<uint16_t>(*keys.fileCount);
    reporter.Report(msg::kUpdateLogInfoFromInitFilePcToRoutelModemNumber, kClass, driverNumber,
                    static_cast<int>(settings.fileCount));
  }
  if (keys.periodMinutes && !(onlyChanges && settings.periodMinutes == *keys.periodMinutes)) {
    settings.periodMinutes = static_cast<uint16_t>(*keys.periodMinutes);
    reporter.Report(msg::kUpdateLogInfoFromInitFilePcToRoutelModemLogPeriod, kClass, driverNumber,
                    static_cast<int>(settings.periodMinutes));
  }
  // Compared as on or off, not by character: with tracing off, N and X both count as no change.
  if (keys.enabled && !(onlyChanges && settings.enabled == (*keys.enabled == 'Y'))) {
    settings.enabled = *keys.enabled == 'Y';
    reporter.Report(settings.enabled ? msg::kUpdateLogInfoFromInitFileLogFileEnabled
                                     : msg::kUpdateLogInfoFromInitFileLogFileDisabled,
                    kClass, driverNumber);
  }
}

}  // namespace ey36
