// Bytes written as hex text ("55 55 F4 ...") and back, for byte-exact expectations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Pairs of hex digits, either case; anything else between them is skipped.
inline std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> bytes;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) continue;
    value = value * 16 + unsigned(d);
    if (++digits == 2) {
      bytes.push_back(uint8_t(value));
      value = 0;
      digits = 0;
    }
  }
  return bytes;
}

// Upper-case pairs separated by single spaces.
inline std::string ToHex(std::span<const uint8_t> bytes) {
  std::string text;
  char item[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(item, sizeof item, i == 0 ? "%02X" : " %02X", unsigned(bytes[i]));
    text += item;
  }
  return text;
}

}  // namespace testing_support
