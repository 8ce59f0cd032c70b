// The page memory of the router: system pages 0 and 1, command pages 2-63, response pages
// 64-2047. Each page is a list of 32-bit data words kept as their four line bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::router291 {

using Word = std::array<uint8_t, 4>;

inline constexpr uint16_t kPageCount = 2048;
inline constexpr uint16_t kFirstCommandPage = 2;
inline constexpr uint16_t kLastCommandPage = 63;
inline constexpr uint16_t kFirstResponsePage = 64;
inline constexpr uint16_t kLastResponsePage = 2047;
inline constexpr std::size_t kSystemPageWords = 64;
// Enough for the longest command page and for answers beyond the PC's length bound.
inline constexpr std::size_t kMaxPageWords = 1024;

inline uint32_t WordValue(const Word& w) {
  return uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
}
inline Word WordOf(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

class PageMemory {
 public:
  PageMemory();

  // The words of a page as far as written; system pages always hold kSystemPageWords.
  const std::vector<Word>& Page(uint16_t page) const;
  Word Get(uint16_t page, std::size_t dw) const;
  // False when the page or the DW is out of range.
  bool Set(uint16_t page, std::size_t dw, const Word& value);
  void Clear(uint16_t page);
  void Replace(uint16_t page, std::vector<Word> words);

  // Four characters per DW, in line order (page 0 identification).
  void SetText(uint16_t page, std::size_t firstDw, const std::string& text, std::size_t words);
  // Four characters per DW, reversed within each DW, in the listed DWs (Routel identification).
  void SetReversedText(uint16_t page, const std::vector<std::size_t>& dws, const std::string& text);

 private:
  std::vector<std::vector<Word>> pages_;
};

}  // namespace sim::router291
