// Answers of the router: starter 00, the request's function, DW and page, then the status word
// and the data words, each behind its delimiter, the delimiter after the last word with 0xC0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/router291/page_memory.h"

namespace sim::router291 {

struct StatusWord {
  uint16_t nextPagePtr = 0;
  uint8_t p1 = 0;
  uint8_t systemStatus = 0x10;
};

std::vector<uint8_t> BuildAnswer(const std::array<uint8_t, 4>& header, const StatusWord& status,
                                 std::span<const Word> data);

}  // namespace sim::router291
