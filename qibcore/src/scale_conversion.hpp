// Raw values of the drivers and the gates' engineering values. A 16-bit raw
// value travels in bits 16..31 of the 4-byte raw word, a 32-bit one fills it.
#pragma once

#include <cstdint>
#include <optional>

#include "qibcore_host.hpp"

namespace qibcore {

enum class RawForm {
  kUnsigned16,  // gate types 0 and 2
  kSigned16,    // gate type 1
  kFloat32,     // gate type 3: the bits of a 32-bit float
  kSigned32,    // gate type 4
  kUnsigned32,  // gate type 5
  kDigital,     // gate type 6: bits 16..31, non-zero is 1, never scaled
  kNone         // string gates and unknown types: no conversion
};

RawForm RawFormOf(uint32_t gateType);

// nullopt: the gate type has no numeric raw form, the raw float is not
// finite, or the scale cannot be applied.
std::optional<double> CookRaw(uint32_t gateType, const qibhost::Scale& scale, uint32_t raw);
// nullopt also when the value does not fit the gate type's raw range.
std::optional<uint32_t> UnCookValue(uint32_t gateType, const qibhost::Scale& scale, double value);

}  // namespace qibcore
