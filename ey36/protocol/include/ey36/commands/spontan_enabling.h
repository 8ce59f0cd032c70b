// The pure part of switching spontaneous responses on and off: the batches a station's MFAs are
// enabled in, and the data word that switches an MFA's sending off through a Routel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ey36/commands/request_record.h"

namespace ey36 {

inline constexpr std::size_t kMfasPerEnableCommand = 28;

// Offsets and lengths of the enable commands for count MFAs: full batches, then the rest.
struct EnableBatch {
  std::size_t first = 0;
  std::size_t count = 0;
};
std::vector<EnableBatch> EnableBatches(std::size_t count);

// Selectors of DisableSpontanResponse: 0 switches off only the MFA's ":N" bits.
inline constexpr uint8_t kDisableNBits = 0;

// The one-value write that switches an MFA off: DW 22 with the N-bit mask for selector 0, else
// DW 34 with the code the selector keeps and the PC slot of the Routel's PC number.
struct DisableWrite {
  uint8_t dw = 0;
  std::array<uint8_t, 4> value{};
};
DisableWrite DisableSpontanWrite(uint8_t selector, uint8_t nBitMask, uint16_t routelPcNumber);

}  // namespace ey36
