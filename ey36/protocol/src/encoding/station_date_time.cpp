/*
 * Packs a calendar time into 32 bits and unpacks it: seconds from bit 0, minutes from 6, hours
 * from 12, day from 17, month from 22 and years since 1996 from 26. Six year bits reach 2059.
 */
#include "ey36/station_date_time.h"

namespace ey36 {

uint32_t EncodeStationDateTime(const std::tm& t) {
  // Unsigned arithmetic: out-of-range fields wrap as in 32 bits instead of overflowing.
  return uint32_t(t.tm_sec) + uint32_t(t.tm_min) * (1u << 6) + uint32_t(t.tm_hour) * (1u << 12) +
         uint32_t(t.tm_mday) * (1u << 17) + uint32_t(t.tm_mon + 1) * (1u << 22) +
         uint32_t(t.tm_year - 96) * (1u << 26);
}

std::tm StationDateTimeFields(uint32_t w) {
  std::tm t{};
  t.tm_sec = int(w & 0x3F);
  t.tm_min = int((w >> 6) & 0x3F);
  t.tm_hour = int((w >> 12) & 0x1F);
  t.tm_mday = int((w >> 17) & 0x1F);
  t.tm_mon = int((w >> 22) & 0xF) - 1;
  t.tm_year = int(w >> 26) + 96;
  // A negative value leaves it to mktime to find out whether daylight saving applies.
  t.tm_isdst = -1;
  return t;
}

}  // namespace ey36
