/*
 * Works out what the link expects and shows: how long a modem reply is, how an identification maps
 * to data words and back, which page to read next, and how modem text looks in a trace. The
 * functions keep no state, so they can be called in any order. Both identification functions must
 * keep the same byte order, with the first character of each word in byte 3.
 */
#include "ey36/link/routel_link.h"

#include <cctype>

namespace ey36 {
namespace {

constexpr int GroupOfDw(int dw) { return dw + 2; }

}  // namespace

std::size_t ExpectedModemReplyLength(std::string_view command) {
  std::size_t n = command.size();
  // The carriage return is counted even when the command lacks it, so "AT" and "AT\r" both give 3
  // + 6 = 9.
  if (command.empty() || command.back() != '\r') n += 1;
  if (command.find("ATDT") != std::string_view::npos) return n + 11;
  if (command.find("+++") != std::string_view::npos) return n + 13;
  return n + 6;
}

std::string RoutelIdentificationOf(const PageAnswer& page1) {
  std::string id;
  for (uint8_t dw : kRoutelIdDws)
    for (int i = 3; i >= 0; --i) id.push_back(char(page1.Byte(GroupOfDw(dw), i)));
  const auto end = id.find('\0');
  if (end != std::string::npos) id.resize(end);
  return id;
}

std::array<DataWord, 4> RoutelIdentificationWords(std::string_view identification) {
  std::array<DataWord, 4> words{};
  for (std::size_t i = 0; i < identification.size() && i < kRoutelIdLength; ++i)
    words[i / 4][3 - i % 4] = uint8_t(identification[i]);
  return words;
}

bool SameIdentification(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A pointer is one past the page it stands for: h = 2046 gives 2048, while h = 2047 gives 2049 -
// 1984 = 65. Apart from the cases p2 = 64 and h = 0, p2 is kept just when h equals p2 or p2 - 1.
uint16_t RoutelNextPagePtr(uint16_t p2, uint16_t h) {
  // The page after H is the first unread one; after 2047 that is 64.
  const auto afterH = [h] { return uint16_t(h + 2 > 2048 ? h + 2 - 1984 : h + 2); };
  if (p2 == 64) return h == 0 ? 2048 : afterH();
  if (h == 0) return 65;
  if (h + 1 < p2 || p2 < h) return afterH();
  return p2;
}

// Numbers from 0x7F00 up give slots 1 to 4 in turn: 0x7F05 gives 1 + 5 % 4 = 2.
int PcSlotOf(uint16_t routelPcNumber) { return 1 + (int(routelPcNumber) - 0x7F00) % 4; }

std::string ModemTextForTrace(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "CR";
    else if (c == '\n')
      out += "LF";
    else
      out.push_back(c);
  }
  return out;
}

}  // namespace ey36
