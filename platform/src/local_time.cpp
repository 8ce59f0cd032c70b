/*
 * Converts between time_t and local calendar time and formats the latter, turning the C library's
 * failure signs into empty results.
 */
#include "platform/local_time.h"

#include <vector>

#include "platform/clock.h"

namespace platform {

std::optional<std::tm> LocalTime(std::time_t t) {
  std::tm result{};
  if (localtime_r(&t, &result) == nullptr) return std::nullopt;
  return result;
}

std::optional<std::time_t> MakeLocalTime(const std::tm& local) {
  std::tm copy = local;
  // mktime answers -1 both for failure and for one second before the epoch; tm_wday tells them
  // apart, since mktime only fills it on success.
  copy.tm_wday = -1;
  std::time_t t = std::mktime(&copy);
  if (t == static_cast<std::time_t>(-1) && copy.tm_wday == -1) return std::nullopt;
  return t;
}

std::optional<std::time_t> MakeLocalTime(int year, int month, int day, int hour, int minute,
                                         int second) {
  std::tm local{};
  // A tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value leaves it to mktime to work out whether daylight saving applies.
  local.tm_isdst = -1;
  return MakeLocalTime(local);
}

LocalTimeMs LocalNow() {
  int64_t ms = WallNowMs();
  // Rounds down before the epoch too, keeping the millisecond in 0 to 999: -1 gives second -1 and
  // 999 ms.
  int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  LocalTimeMs result;
  result.millisecond = static_cast<int>(ms - seconds * 1000);
  if (std::optional<std::tm> tm = LocalTime(static_cast<std::time_t>(seconds))) result.tm = *tm;
  return result;
}

std::string FormatTime(const std::tm& local, const char* format, std::size_t maxChars) {
  if (format == nullptr || *format == '\0') return {};
  std::vector<char> buffer(maxChars + 1);
  // Text that does not fit makes strftime return 0, so it comes back empty, not cut.
  std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &local);
  return std::string(buffer.data(), length);
}

}  // namespace platform
