/*
 * Reads a page answer as groups of five bytes, where group k has its four data bytes at offsets 5k
 * + 1 to 5k + 4. Bytes outside the answer read as 0.
 */
#include "ey36/response/page_answer.h"

#include <bit>

namespace ey36 {

// Counts a group from its byte at offset 5k on, so 6 bytes give 1, though HasGroup(1) needs 10.
int PageAnswer::GroupCount() const {
  return bytes_.size() < 6 ? 0 : int((bytes_.size() - 6) / 5 + 1);
}

bool PageAnswer::HasGroup(int k) const { return k >= 1 && std::size_t(5 * k + 4) < bytes_.size(); }

uint8_t PageAnswer::Byte(int k, int i) const {
  if (k < 1 || i < 0 || i > 3) return 0;
  const std::size_t offset = std::size_t(5 * k + 1 + i);
  return offset < bytes_.size() ? bytes_[offset] : 0;
}

DataWordBytes PageAnswer::Group(int k) const {
  return {Byte(k, 0), Byte(k, 1), Byte(k, 2), Byte(k, 3)};
}

uint32_t StationFloatRaw(const DataWordBytes& b) {
  return std::bit_cast<uint32_t>(float(DecodeStationFloat(b)));
}

}  // namespace ey36
