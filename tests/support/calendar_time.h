// A local time from its calendar fields, as the drivers take it from the system.
#pragma once

#include <ctime>

namespace testing_support {

// Fields as written (month 1-12, full year); daylight saving left for mktime to decide.
inline std::tm CalendarTime(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

}  // namespace testing_support
