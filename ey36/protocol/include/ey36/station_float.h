// The EY3600 station floating-point format of a data word, and the dead bands applied to values
// before they are written to a station.
//
// In the little-endian word w: bit 31 sign (1 = positive or zero), bits 30-25 exponent E,
// bits 24-0 fraction F; value = ±(1 + F / 2^25) × 2^(E − 32), 0 when E is 0 or 63.
#pragma once

#include <array>
#include <cstdint>

namespace ey36 {

// Bytes of a data word as they travel: [0] is b0 (bits 0-7) … [3] is b3 (sign and exponent).
using DataWordBytes = std::array<uint8_t, 4>;

double DecodeStationFloat(uint8_t b3, uint8_t b2, uint8_t b1, uint8_t b0);
inline double DecodeStationFloat(const DataWordBytes& b) {
  return DecodeStationFloat(b[3], b[2], b[1], b[0]);
}

// Truncates the fraction to 25 bits. Magnitudes below 2^-31 (and NaN) encode as zero
// (00 00 00 80); magnitudes from 2^31 on, infinities included, as the largest value of their sign.
DataWordBytes EncodeStationFloat(double value);

// The same data word as a little-endian 32-bit number.
inline uint32_t DataWordValue(const DataWordBytes& b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline DataWordBytes DataWordBytesOf(uint32_t w) {
  return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
}

// A write value counts as zero strictly inside ±band.
inline constexpr double kValueWriteDeadBand = 0.009;
inline constexpr double kTripleWriteDeadBand = 0.001;
inline double ApplyWriteDeadBand(double value, double band) {
  return (value > -band && value < band) ? 0.0 : value;
}

}  // namespace ey36
