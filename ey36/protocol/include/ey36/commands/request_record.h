// What the driver remembers of a request sent on a command page, to interpret its answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ey36 {

inline constexpr uint8_t kRequestReadDws = 0x40;
inline constexpr uint8_t kRequestReadItemPerMfa = 0x41;
inline constexpr uint8_t kRequestMultiRandomCollect = 0x43;
inline constexpr uint8_t kRequestHistory60 = 0x60;
inline constexpr uint8_t kRequestHistory62 = 0x62;
inline constexpr uint8_t kRequestHistory63 = 0x63;

// 32 items and the repeated last one.
inline constexpr std::size_t kMaxCollectEntries = 33;

// The bit word of a request that names no bit.
inline constexpr uint32_t kNoBitWord = 0xFFFFFFFF;

struct RequestRecord {
  uint16_t station = 0;  // AS
  uint8_t mfa = 0;
  uint8_t dw = 0;
  uint8_t requestType = 0;
  uint16_t itemCount = 0;
  uint16_t dataType = 0;  // memory-type code or a special code such as the string-tag code
  uint32_t bitWord = kNoBitWord;
  std::array<uint8_t, 4> value{};
  std::array<uint8_t, kMaxCollectEntries> itemDws{};
  std::array<uint8_t, kMaxCollectEntries> itemMfas{};
  std::array<uint16_t, kMaxCollectEntries> itemDataTypes{};
};

// One record per command page, indexed by page number; pages 2 to 63 are used.
using RequestRecords = std::array<RequestRecord, 64>;

}  // namespace ey36
