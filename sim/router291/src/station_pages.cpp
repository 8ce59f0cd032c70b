/*
 * Lays out response pages as lists of four-byte words, a seven-word header followed by plain items
 * or, on spontaneous pages, a chain of telegrams that starts in place of the last header word.
 */
#include "sim/router291/station_pages.h"

namespace sim::router291 {
namespace {

constexpr std::size_t kHeaderWords = 7;

std::vector<Word> HeaderWords(const PageHeader& h, uint8_t type, uint16_t target) {
  std::vector<Word> words(kHeaderWords, Word{0, 0, 0, 0});
  words[0][0] = h.category;
  words[2] = Word{h.attention, h.commandPage, h.historyMark, 0};
  // 16-bit numbers go low byte first: station 300 (0x012C) becomes 2C 01.
  words[4] = Word{h.dw, h.mfa, uint8_t(h.station), uint8_t(h.station >> 8)};
  words[5] = Word{h.eprom, h.code, h.indexSoft, type};
  words[6] = Word{0, 0, uint8_t(target), uint8_t(target >> 8)};
  return words;
}

}  // namespace

std::vector<Word> BuildResponsePage(const PageHeader& header, std::span<const Word> items) {
  std::vector<Word> words = HeaderWords(header, header.type, header.target);
  words.insert(words.end(), items.begin(), items.end());
  return words;
}

std::vector<Word> BuildSpontaneousPage(const PageHeader& header,
                                       std::span<const SpontaneousTelegram> telegrams) {
  std::vector<Word> words = HeaderWords(header, kTypeSpontaneous, 0);
  words.pop_back();
  // A link word joins two telegrams: bytes 0-1 name the DW and MFA of the value before it, bytes
  // 2-3 the target of the one after it. Two telegrams give 6 + 2 * 2 + 1 = 11 words.
  Word link{0, 0, 0, 0};
  for (const auto& t : telegrams) {
    const uint16_t target = uint16_t(t.target | 0x8000);
    link[2] = uint8_t(target);
    link[3] = uint8_t(target >> 8);
    words.push_back(link);
    words.push_back(t.value);
    link = Word{t.dw, t.mfa, 0, 0};
  }
  words.push_back(link);
  return words;
}

}  // namespace sim::router291
