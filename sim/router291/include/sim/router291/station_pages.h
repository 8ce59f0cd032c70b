// Response pages as the stations have the router write them, as lists of page data words.
// Page DW i is group i + 2 of the PC's page answer:
//   DW0 b0 category (5: the semaphore answer), b2-b3 the page (set by the router)
//   DW2 b0 attention (0x10/0x20 answer, 0x80 no answer, 0x00 not for this PC), b1 command page,
//       b2 history end mark (0x30 on the last history telegram)
//   DW4 b0 DW, b1 MFA, b2-b3 station     DW5 b0 EPROM, b1 station code, b2 index soft, b3 type
//   DW6 b2-b3 target PC address          DW7 on: the items
// A spontaneous page chains its telegrams from DW6 on, two DWs each: the target PC with bit 15
// set in b2-b3, the value, then DW and MFA in b0-b1 of the DW that holds the next target.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/router291/page_memory.h"

namespace sim::router291 {

inline constexpr uint8_t kAttentionAnswer = 0x10;
inline constexpr uint8_t kAttentionSemaphore = 0x20;
inline constexpr uint8_t kAttentionNoAnswer = 0x80;
inline constexpr uint8_t kAttentionNotForPc = 0x00;
inline constexpr uint8_t kHistoryEndMark = 0x30;
inline constexpr uint8_t kSemaphoreCategory = 5;
inline constexpr uint16_t kAnyPc = 0x7E00;

inline constexpr uint8_t kTypeRead = 0;
inline constexpr uint8_t kTypeReadPerMfa = 1;
inline constexpr uint8_t kTypeSpontaneous = 2;
inline constexpr uint8_t kTypeMultiRandom = 3;

struct PageHeader {
  uint8_t category = 0;
  uint8_t attention = kAttentionAnswer;
  uint8_t commandPage = 0;
  uint8_t historyMark = 0;
  uint8_t dw = 0;
  uint8_t mfa = 0;
  uint16_t station = 0;
  uint8_t eprom = 0;
  uint8_t code = 0;
  uint8_t indexSoft = 0;
  uint8_t type = 0;
  uint16_t target = 0;
};

std::vector<Word> BuildResponsePage(const PageHeader& header, std::span<const Word> items);

struct SpontaneousTelegram {
  uint16_t target = 0;
  Word value{};
  uint8_t dw = 0;
  uint8_t mfa = 0;
};

// The header's type, target and item fields are not used.
std::vector<Word> BuildSpontaneousPage(const PageHeader& header,
                                       std::span<const SpontaneousTelegram> telegrams);

}  // namespace sim::router291
