// File names and line texts of the protocol trace, as pure functions over time and text.
#pragma once

#include <cstdarg>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// ey36link writes "S36NN_..." files with tagged lines, ey24link "S2NNN_..." files with
// printf-formatted lines.
enum class TraceVariant { kEy36, kEy24 };

// "S36%02d_%s.dat" / "S2N%02d_%s.dat" with the stamp "yymmdd_hhmmss" of the opening time.
std::string TraceFileName(TraceVariant variant, int driverNumber, const std::tm& local);

// "S36%02d*.dat" / "S2N%02d*.dat": the existing trace files of one driver number.
std::string TraceFilePattern(TraceVariant variant, int driverNumber);

// "dd/mm/yy hh:mm:ss.mmm text\r\n".
std::string TraceLine(const std::tm& local, int millisecond, std::string_view text);

// The names that must go before a new file is created so that fileCount files remain with it:
// the first (found - fileCount + 1) of the listing when found >= fileCount, else none.
std::vector<std::string> TraceFilesToDelete(const std::vector<std::string>& listing,
                                            unsigned fileCount);

// ey24link text: at most kEy24TraceTextMax characters (longer results are cut);
// kEy24TraceFormatError when formatting fails.
inline constexpr std::size_t kEy24TraceTextMax = 255;
inline constexpr const char* kEy24TraceFormatError = "s2n_log error";
std::string FormatEy24TraceText(const char* format, std::va_list args);

// ey36link text "tag : text"; nullopt when there is nothing to form (message 511).
std::optional<std::string> FormatEy36TraceText(const char* tag, const char* text);

}  // namespace frame
