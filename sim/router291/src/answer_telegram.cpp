/*
 * Lays out an answer as a zero starter byte, the copied header, the status word and the data
 * words, with a running count before each word and the last count, its top two bits set, as the
 * end.
 */
#include "sim/router291/answer_telegram.h"

namespace sim::router291 {

std::vector<uint8_t> BuildAnswer(const std::array<uint8_t, 4>& header, const StatusWord& status,
                                 std::span<const Word> data) {
  std::vector<uint8_t> bytes;
  bytes.reserve(6 + 5 * (data.size() + 1));
  bytes.push_back(0x00);
  bytes.insert(bytes.end(), header.begin(), header.end());
  uint8_t count = 1;
  const auto group = [&](const Word& w) {
    bytes.push_back(count);
    // The count has six bits, so 3F is followed by 00. An answer without data has count 01 before
    // its status word and ends with C2.
    count = uint8_t((count + 1) & 0x3F);
    bytes.insert(bytes.end(), w.begin(), w.end());
  };
  group(Word{uint8_t(status.nextPagePtr), uint8_t(status.nextPagePtr >> 8), status.p1,
             status.systemStatus});
  for (const Word& w : data) group(w);
  bytes.push_back(uint8_t(0xC0 | count));
  return bytes;
}

}  // namespace sim::router291
