// Data words as EY3600 stations hold them: their floating-point format and packed date-time.
#pragma once

#include <cstdint>

#include "sim/router291/page_memory.h"

namespace sim::router291 {

// Bit 31 sign (set: positive or zero), bits 30-25 exponent E, bits 24-0 fraction F:
// ±(1 + F / 2^25) × 2^(E − 32); zero is 00 00 00 80.
Word StationFloatWord(double value);
double StationFloatValue(const Word& w);

struct StationTime {
  int year = 1996;  // 1996-2059
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Seconds in bits 0-5, minutes 6-11, hours 12-16, day 17-21, month 22-25, year − 1996 26-31.
uint32_t StationTimeWord(const StationTime& t);
StationTime StationTimeOf(uint32_t w);
// Orders two packed times as the station does: by year, month, day, hour, minute, second.
inline bool StationTimeBefore(uint32_t a, uint32_t b) { return a < b; }

}  // namespace sim::router291
