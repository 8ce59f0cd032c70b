// Packed date-times against the calendar, through the platform's local time conversion.
#pragma once

#include <cstdint>
#include <ctime>

namespace ey36 {

// Calendar time of a packed date-time, converted as local time with daylight saving left to the
// conversion; -1 when the conversion fails.
std::time_t DecodeStationDateTime(uint32_t w);

// True when the calendar time of start is less than that of end (both local times).
bool StartBeforeEnd(const std::tm& start, const std::tm& end);

}  // namespace ey36
