#include "ey36/station_float.h"

#include <cmath>

namespace ey36 {
namespace {

constexpr int kExponentBias = 32;
constexpr int kFractionBits = 25;
constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr uint32_t kSignPositive = 0x80000000u;

DataWordBytes Pack(bool positive, int exponent, uint32_t fraction) {
  uint32_t w = (positive ? kSignPositive : 0) | uint32_t(exponent & 0x3F) << kFractionBits |
               (fraction & kFractionMask);
  return DataWordBytesOf(w);
}

}  // namespace

double DecodeStationFloat(uint8_t b3, uint8_t b2, uint8_t b1, uint8_t b0) {
  const int exponent = (b3 & 0x7F) >> 1;
  double magnitude = 0.0;
  if (exponent != 0 && exponent != 63) {
    const double mantissa = 1.0 + 0.5 * (b3 & 1) + b2 / 512.0 + b1 / 131072.0 + b0 / 33554432.0;
    magnitude = std::ldexp(mantissa, exponent - kExponentBias);
  }
  return (b3 & 0x80) ? magnitude : -magnitude;
}

DataWordBytes EncodeStationFloat(double value) {
  if (value == 0.0 || std::isnan(value)) return Pack(true, 0, 0);
  const bool positive = value > 0;
  int e = 0;
  const double m = std::frexp(std::fabs(value), &e);  // 0.5 <= m < 1, or inf
  const int exponent = e + 31;
  // Outside E 1..62 the format has no such value: tiny ones go as zero, huge ones saturate.
  if (std::isinf(value) || exponent > 62) return Pack(positive, 62, kFractionMask);
  if (exponent < 1) return Pack(true, 0, 0);
  // x = 2m lies in [1, 2); the fraction is x - 1 truncated to 25 bits, both steps exact.
  const double fraction = std::floor(std::ldexp(2.0 * m - 1.0, kFractionBits));
  return Pack(positive, exponent, uint32_t(fraction));
}

}  // namespace ey36
