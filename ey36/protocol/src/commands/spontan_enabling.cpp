/*
 * Splits a number of MFAs into batches for enable commands, and picks the data word and its four
 * bytes for a disable write. The N-bit selector carries its mask; every other selector goes out
 * with a kept code and a value made from the PC's slot.
 */
#include "ey36/commands/spontan_enabling.h"

#include <algorithm>

namespace ey36 {

namespace {

constexpr uint8_t kDwNBitMask = 0x16;
constexpr uint8_t kDwRoutelTarget = 0x22;
constexpr int kRoutelPcBase = 0x7F00;

// 1-4: the slot of the Routel's PC number among the four a Routel serves.
uint8_t PcSlot(uint16_t pcNumber) {
  const int m = ((int(pcNumber) - kRoutelPcBase) % 4 + 4) % 4;
  return uint8_t(m + 1);
}

uint8_t KeptCode(uint8_t selector) {
  switch (selector) {
    case 0x73:
    case 0x75:
      return 0x0C;
    case 0x7F:
      return 0x03;
    case 0x7D:
      return 0x10;
    default:
      return 0x00;
  }
}

}  // namespace

std::vector<EnableBatch> EnableBatches(std::size_t count) {
  std::vector<EnableBatch> batches;
  // The last batch takes the remainder, and a count of 0 gives no batch.
  for (std::size_t first = 0; first < count; first += kMfasPerEnableCommand)
    batches.push_back({first, std::min(kMfasPerEnableCommand, count - first)});
  return batches;
}

DisableWrite DisableSpontanWrite(uint8_t selector, uint8_t nBitMask, uint16_t routelPcNumber) {
  if (selector == kDisableNBits) return {kDwNBitMask, {0, nBitMask, 0, 0}};
  // The third byte runs from 4 to 7: PC number 0x7F05 has slot 2 and gives 5.
  return {kDwRoutelTarget, {KeptCode(selector), 0, uint8_t(3 + PcSlot(routelPcNumber)), 0}};
}

}  // namespace ey36
