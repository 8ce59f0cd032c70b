/*
 * Converts a gate's 4-byte raw word to its engineering value and back. Both directions map the
 * gate type to a raw form, which fixes the bit layout and the range, and then follow the straight
 * line through the two ends of the scale, one as the inverse of the other. Nothing is kept between
 * calls, and a value that cannot be converted comes back as nullopt.
 */
#include "scale_conversion.hpp"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace qibcore {

namespace {

// Equal raw ends mean no scaling: the number passes through as it is, and the divisor in CookRaw
// is never zero.
bool Scaled(const qibhost::Scale& s) { return s.rawHigh != s.rawLow; }

// The test is written so that NaN fails it as well, and it comes before the cast, which is
// undefined for a double outside int64_t. Going through int64_t keeps a negative as two's
// complement: -2 becomes 0xFFFFFFFE.
std::optional<uint32_t> RoundInto(double v, double low, double high) {
  const double r = std::round(v);  // halves away from zero
  if (!(r >= low && r <= high)) return std::nullopt;
  return static_cast<uint32_t>(static_cast<int64_t>(r));
}

}  // namespace

RawForm RawFormOf(uint32_t gateType) {
  switch (gateType) {
    case 0:
    case 2:
      return RawForm::kUnsigned16;
    case 1:
      return RawForm::kSigned16;
    case 3:
      return RawForm::kFloat32;
    case 4:
      return RawForm::kSigned32;
    case 5:
      return RawForm::kUnsigned32;
    case 6:
      return RawForm::kDigital;
    default:
      return RawForm::kNone;
  }
}

std::optional<double> CookRaw(uint32_t gateType, const qibhost::Scale& scale, uint32_t raw) {
  double r = 0;
  switch (RawFormOf(gateType)) {
    case RawForm::kUnsigned16:
      r = static_cast<uint16_t>(raw >> 16);
      break;
    case RawForm::kSigned16:
      r = static_cast<int16_t>(static_cast<uint16_t>(raw >> 16));
      break;
    case RawForm::kFloat32: {
      const float f = std::bit_cast<float>(raw);
      if (!std::isfinite(f)) return std::nullopt;
      r = f;
      break;
    }
    case RawForm::kSigned32:
      r = static_cast<int32_t>(raw);
      break;
    case RawForm::kUnsigned32:
      r = raw;
      break;
    case RawForm::kDigital:
      return (raw >> 16) != 0 ? 1.0 : 0.0;
    case RawForm::kNone:
      return std::nullopt;
  }
  if (!Scaled(scale)) return r;
  // With raw 0 to 1000 and engineering 0 to 50, r = 250 gives 0 + 250 * 50 / 1000 = 12.5.
  const double eng = scale.engLow + (r - scale.rawLow) * (scale.engHigh - scale.engLow) /
                                        (scale.rawHigh - scale.rawLow);
  if (!std::isfinite(eng)) return std::nullopt;
  return eng;
}

std::optional<uint32_t> UnCookValue(uint32_t gateType, const qibhost::Scale& scale, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const RawForm form = RawFormOf(gateType);
  if (form == RawForm::kNone) return std::nullopt;
  if (form == RawForm::kDigital) return value != 0 ? (1u << 16) : 0u;
  double r = value;
  if (Scaled(scale)) {
    // A flat engineering range gives one value for every raw number, so there is no inverse,
    // though CookRaw accepts such a scale.
    if (scale.engHigh == scale.engLow) return std::nullopt;
    r = scale.rawLow +
        (value - scale.engLow) * (scale.rawHigh - scale.rawLow) / (scale.engHigh - scale.engLow);
    if (!std::isfinite(r)) return std::nullopt;
  }
  switch (form) {
    case RawForm::kUnsigned16: {
      auto v = RoundInto(r, 0, 65535);
      if (!v) return std::nullopt;
      return *v << 16;
    }
    case RawForm::kSigned16: {
      auto v = RoundInto(r, -32768, 32767);
      if (!v) return std::nullopt;
      // For -2 the low half 0xFFFE moves up and gives 0xFFFE0000, which CookRaw reads back as -2.
      return (*v & 0xFFFFu) << 16;
    }
    case RawForm::kFloat32:
      if (std::fabs(r) > FLT_MAX) return std::nullopt;
      return std::bit_cast<uint32_t>(static_cast<float>(r));
    case RawForm::kSigned32:
      return RoundInto(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    case RawForm::kUnsigned32:
      return RoundInto(r, 0, std::numeric_limits<uint32_t>::max());
    default:
      return std::nullopt;
  }
}

}  // namespace qibcore
