// Hex text to bytes and back for the simulator's tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim_test {

// Pairs digits across whatever lies between them, so "4 1" gives the one byte 0x41. Lower-case
// letters are skipped like separators, and an odd last digit yields no byte.
inline std::vector<uint8_t> Bytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  int digits = 0;
  unsigned value = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) continue;
    value = value * 16 + unsigned(d);
    if (++digits == 2) {
      bytes.push_back(uint8_t(value));
      digits = 0;
      value = 0;
    }
  }
  return bytes;
}

// Four characters hold a space, two digits and the terminating null; the first byte goes without
// the space.
inline std::string Text(std::span<const uint8_t> bytes) {
  std::string text;
  char item[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(item, sizeof item, i ? " %02X" : "%02X", unsigned(bytes[i]));
    text += item;
  }
  return text;
}

}  // namespace sim_test
