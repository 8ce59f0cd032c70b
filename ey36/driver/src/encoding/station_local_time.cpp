/*
 * Converts station times to calendar time and compares them by it.
 */
#include "ey36/station_local_time.h"

#include "ey36/station_date_time.h"
#include "platform/local_time.h"

namespace ey36 {

std::time_t DecodeStationDateTime(uint32_t w) {
  return platform::MakeLocalTime(StationDateTimeFields(w)).value_or(std::time_t(-1));
}

bool StartBeforeEnd(const std::tm& start, const std::tm& end) {
  std::tm s = start;
  std::tm e = end;
  // Both times drop the caller's daylight saving flag, so they are compared on equal terms.
  s.tm_isdst = -1;
  e.tm_isdst = -1;
  const auto a = platform::MakeLocalTime(s);
  const auto b = platform::MakeLocalTime(e);
  // Strictly less: equal times give false, as does a failed conversion.
  return a && b && *a < *b;
}

}  // namespace ey36
