// File names and line texts of the protocol trace, as pure functions over time and text.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// "LOG_ENABLED", "LOG_PERIOD" (minutes per file) and "NB_LOG_FILES" (files kept).
struct TraceSettings {
  bool enabled = false;
  std::uint16_t periodMinutes = 1440;
  std::uint16_t fileCount = 7;
  bool operator==(const TraceSettings&) const = default;
};

// "<prefix>%02d_yymmdd_hhmmss.dat" with the stamp of the opening time.
std::string TraceFileName(const char* prefix, int driverNumber, const std::tm& local);

// "<prefix>%02d*.dat": the existing trace files of one driver number.
std::string TraceFilePattern(const char* prefix, int driverNumber);

// "dd/mm/yy hh:mm:ss.mmm text\r\n".
std::string TraceLine(const std::tm& local, int millisecond, std::string_view text);

// The names that must go before a new file is created so that fileCount files remain with it:
// the first (found - fileCount + 1) of the listing when found >= fileCount, else none.
std::vector<std::string> TraceFilesToDelete(const std::vector<std::string>& listing,
                                            unsigned fileCount);

// Printf form: at most kTraceTextMax characters (longer results are cut); kTraceFormatError when
// formatting fails.
inline constexpr std::size_t kTraceTextMax = 255;
inline constexpr const char* kTraceFormatError = "s2n_log error";
std::string FormatTraceText(const char* format, std::va_list args);

// Tagged form "tag : text"; nullopt when there is nothing to form.
std::optional<std::string> FormatTaggedTraceText(const char* tag, const char* text);

}  // namespace frame
