// Read access to the groups of a page answer: starter, header copy, then five-byte groups of a
// delimiter and four data bytes. Group k (from 1) holds its data at offsets 5k+1..5k+4.
// Groups beyond the answer read as zero bytes, so a short or garbled answer is never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ey36/station_float.h"

namespace ey36 {

// What the evaluation of a page gives: a response type to store, or one of these two.
inline constexpr uint16_t ResponseIgnored = 1100;
inline constexpr uint16_t ResponsePageEmpty = 1101;

// The response types of an answer page.
inline constexpr uint16_t kResponseRead = 0;
inline constexpr uint16_t kResponseReadPerMfa = 1;
inline constexpr uint16_t kResponseSpontaneous = 2;
inline constexpr uint16_t kResponseMultiRandom = 3;
inline constexpr uint16_t kResponseHistoryBinary = 0x20;
inline constexpr uint16_t kResponseHistoryAnalog = 0x22;
inline constexpr uint16_t kResponseHistoryCounter = 0x23;

class PageAnswer {
 public:
  explicit PageAnswer(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::span<const uint8_t> Bytes() const { return bytes_; }
  std::size_t Length() const { return bytes_.size(); }
  // (length − 6) / 5 + 1, the count the answer's length announces; 0 below 6 bytes.
  int GroupCount() const;
  // True when all four data bytes of group k are in the answer.
  bool HasGroup(int k) const;
  // Byte i (0..3) of group k; 0 when outside the answer.
  uint8_t Byte(int k, int i) const;
  DataWordBytes Group(int k) const;
  uint32_t Word(int k) const { return DataWordValue(Group(k)); }
  // b0 | b1 << 8 (low) or b2 | b3 << 8 (high) of group k.
  uint16_t Low16(int k) const { return uint16_t(Byte(k, 0) | Byte(k, 1) << 8); }
  uint16_t High16(int k) const { return uint16_t(Byte(k, 2) | Byte(k, 3) << 8); }

 private:
  std::span<const uint8_t> bytes_;
};

// Raw forms handed to StoreTagValue.
uint32_t StationFloatRaw(const DataWordBytes& b);  // the bits of the value as a 32-bit float
inline uint32_t ByteRaw(uint8_t b) { return b; }
inline uint32_t BitRaw(int bit, uint8_t from) { return uint32_t(bit & 1) << 16 | from; }
inline uint32_t CodeRaw(uint16_t code) { return uint32_t(code) << 16; }

}  // namespace ey36
