// Calendar and local time conversion, thread-safe.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace platform {

// Local broken-down time of t (localtime_r); nullopt when t cannot be represented.
std::optional<std::tm> LocalTime(std::time_t t);

// Seconds since the epoch of a local broken-down time (mktime; fields out of range are
// normalised). tm_isdst is used as given; -1 lets the conversion decide on daylight saving.
std::optional<std::time_t> MakeLocalTime(const std::tm& local);
// The same from fields: month 1-12, daylight saving left to the conversion.
std::optional<std::time_t> MakeLocalTime(int year, int month, int day, int hour, int minute,
                                         int second);

// Local time now on the driver clock (clock.h), with its milliseconds.
struct LocalTimeMs {
  std::tm tm{};
  int millisecond = 0;
};
LocalTimeMs LocalNow();

// strftime into a string, bounded; an empty string when the result does not fit in maxChars.
std::string FormatTime(const std::tm& local, const char* format, std::size_t maxChars = 255);

}  // namespace platform
