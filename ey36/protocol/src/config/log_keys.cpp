#include "ey36/config/log_keys.h"

#include <cctype>
#include <vector>

#include "ey36/config/line_scanner.h"

namespace ey36 {

namespace {

constexpr int kClass = frame::kClassInfo;

uint16_t Narrow16(int64_t v) {
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

}  // namespace

LogKeys ParseLogKeys(std::string_view content) {
  LogKeys keys;
  std::vector<ScannedValue> values;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string line(content.substr(start, end - start));
    start = end + 1;
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line.compare(first, 2, "//") == 0) continue;
    if (ScanLine(line, " NB_LOG_FILES = %u", values) == 1)
      keys.fileCount = Narrow16(values[0].number);
    else if (ScanLine(line, " LOG_PERIOD = %u", values) == 1)
      keys.periodMinutes = Narrow16(values[0].number);
    else if (ScanLine(line, " LOG_ENABLED = %c", values) == 1)
      keys.enabled = values[0].text[0];
  }
  return keys;
}

void ApplyLogKeys(const LogKeys& keys, frame::TraceSettings& settings, frame::Reporter& reporter,
                  int driverNumber, bool onlyChanges) {
  if (keys.fileCount && !(onlyChanges && settings.fileCount == *keys.fileCount)) {
    settings.fileCount = static_cast<uint16_t>(*keys.fileCount);
    reporter.Report(627, kClass, driverNumber, static_cast<int>(settings.fileCount));
  }
  if (keys.periodMinutes && !(onlyChanges && settings.periodMinutes == *keys.periodMinutes)) {
    settings.periodMinutes = static_cast<uint16_t>(*keys.periodMinutes);
    reporter.Report(628, kClass, driverNumber, static_cast<int>(settings.periodMinutes));
  }
  if (keys.enabled && !(onlyChanges && settings.enabled == (*keys.enabled == 'Y'))) {
    settings.enabled = *keys.enabled == 'Y';
    reporter.Report(settings.enabled ? 629 : 630, kClass, driverNumber);
  }
}

}  // namespace ey36
