/*
 * Builds the names, lines and texts of the trace and picks the old files to delete. These
 * functions touch no file or clock; the time and the listing come from the caller.
 */
#include "frame/trace_format.h"

#include <algorithm>
#include <cstdio>

namespace frame {

// The time runs from year to second, so for one driver names sort by age within a century.
std::string TraceFileName(const char* prefix, int driverNumber, const std::tm& local) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%02d_%02d%02d%02d_%02d%02d%02d.dat", prefix, driverNumber,
                local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
  return name;
}

std::string TraceFilePattern(const char* prefix, int driverNumber) {
  char pattern[96];
  std::snprintf(pattern, sizeof pattern, "%s%02d*.dat", prefix, driverNumber);
  return pattern;
}

std::string TraceLine(const std::tm& local, int millisecond, std::string_view text) {
  char stamp[64];
  // strftime returns 0 when the result does not fit and leaves the buffer undefined, so it is
  // emptied.
  if (std::strftime(stamp, sizeof stamp, "%d/%m/%y %H:%M:%S", &local) == 0) stamp[0] = '\0';
  char millis[16];
  std::snprintf(millis, sizeof millis, ".%03d", millisecond);
  std::string line;
  line.reserve(32 + text.size());
  line.append(stamp).append(millis).append(" ").append(text).append("\r\n");
  return line;
}

std::vector<std::string> TraceFilesToDelete(const std::vector<std::string>& listing,
                                            unsigned fileCount) {
  // Leaves room for the file about to be made: with 5 files and a count of 3, the first 3 go and 2
  // stay. The listing must therefore begin with the oldest.
  if (listing.size() < fileCount) return {};
  // A count of 0 cannot be met; every old file goes.
  const std::size_t excess = std::min(listing.size(), listing.size() - fileCount + 1);
  return {listing.begin(), listing.begin() + static_cast<std::ptrdiff_t>(excess)};
}

std::string FormatTraceText(const char* format, std::va_list args) {
  if (format == nullptr) return kTraceFormatError;
  char text[kTraceTextMax + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Longer text is cut to kTraceTextMax characters; only a negative length counts as an error.
  const int length = std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
  if (length < 0) return kTraceFormatError;
  return text;
}

std::optional<std::string> FormatTaggedTraceText(const char* tag, const char* text) {
  if (tag == nullptr || text == nullptr) return std::nullopt;
  std::string formed;
  formed.append(tag).append(" : ").append(text);
  return formed;
}

}  // namespace frame
