// The EY3600 packed date-time of a data word, in the station's local time:
// bits 0-5 seconds, 6-11 minutes, 12-16 hours, 17-21 day, 22-25 month (1-12), 26-31 year − 1996.
#pragma once

#include <cstdint>
#include <ctime>

namespace ey36 {

// From a broken-down local time (tm_mon 0-11, tm_year since 1900), computed in 32 bits.
uint32_t EncodeStationDateTime(const std::tm& local);

// The fields of a packed date-time as a broken-down time; tm_isdst is -1.
std::tm StationDateTimeFields(uint32_t w);

}  // namespace ey36
