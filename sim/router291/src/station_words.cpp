/*
 * Packs doubles and calendar times into 32-bit station words and unpacks them again. A float word
 * has bit 31 set for values that are not negative, then a six-bit exponent biased by 32 and a
 * 25-bit fraction without its leading 1. A time word runs from seconds in the low bits up to the
 * year.
 */
#include "sim/router291/station_words.h"

#include <cmath>

namespace sim::router291 {

Word StationFloatWord(double value) {
  const double magnitude = std::fabs(value);
  // Negating the test also catches NaN. Below 2^-31 the exponent field would fall under 1, and 0
  // reads back as 0.0.
  if (!(magnitude >= std::ldexp(1.0, -31))) return Word{0, 0, 0, 0x80};
  const uint32_t sign = value >= 0 ? 0x80000000u : 0;
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);  // [0.5, 1)
  int e = exponent - 1 + 32;
  // For 1.0 frexp gives 0.5 and exponent 1, so e is 32, f is 0 and the word 0xC0000000.
  uint32_t f = uint32_t((fraction * 2.0 - 1.0) * 33554432.0);
  if (e > 62) {
    e = 62;
    f = 0x1FFFFFF;
  }
  return WordOf(sign | uint32_t(e) << 25 | (f & 0x1FFFFFF));
}

double StationFloatValue(const Word& w) {
  const uint32_t v = WordValue(w);
  const int e = int((v >> 25) & 0x3F);
  if (e == 0 || e == 63) return 0.0;
  const double magnitude = std::ldexp(1.0 + double(v & 0x1FFFFFF) / 33554432.0, e - 32);
  return (v & 0x80000000u) ? magnitude : -magnitude;
}

uint32_t StationTimeWord(const StationTime& t) {
  // Six bits hold the years 1996 to 2059; 2060 would wrap to 1996.
  return uint32_t(t.second & 0x3F) | uint32_t(t.minute & 0x3F) << 6 |
         uint32_t(t.hour & 0x1F) << 12 | uint32_t(t.day & 0x1F) << 17 |
         uint32_t(t.month & 0x0F) << 22 | uint32_t((t.year - 1996) & 0x3F) << 26;
}

StationTime StationTimeOf(uint32_t w) {
  StationTime t;
  t.second = int(w & 0x3F);
  t.minute = int((w >> 6) & 0x3F);
  t.hour = int((w >> 12) & 0x1F);
  t.day = int((w >> 17) & 0x1F);
  t.month = int((w >> 22) & 0x0F);
  t.year = 1996 + int(w >> 26);
  return t;
}

}  // namespace sim::router291
