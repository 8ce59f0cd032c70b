/*
 * Works out how long characters take on a serial line and translates line settings between text,
 * RFC 2217 codes, termios flags and LineSettings. The timing counts a frame in half bits, so that
 * one and a half stop bits stay an integer. The two import functions start from a copy of the
 * fallback and overwrite what the source states, while the text parser accepts a string only as a
 * whole.
 */
#include "sim/line/line_settings.h"

#include <termios.h>

#include <cctype>
#include <cstdio>
#include <string_view>

#include "sim/rfc2217_server.h"

namespace sim::line {
namespace {

struct SpeedCode {
  speed_t code;
  uint32_t baud;
};

// The B constants are codes that need not equal the rate, hence the table. FromTermios keeps the
// fallback's baud for a speed without an entry here.
constexpr SpeedCode kSpeeds[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
    {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
    {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
    {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

char ParityLetter(Parity p) {
  switch (p) {
    case Parity::kOdd: return 'O';
    case Parity::kEven: return 'E';
    case Parity::kMark: return 'M';
    case Parity::kSpace: return 'S';
    case Parity::kNone: break;
  }
  return 'N';
}

std::optional<Parity> ParityFromLetter(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'N': return Parity::kNone;
    case 'O': return Parity::kOdd;
    case 'E': return Parity::kEven;
    case 'M': return Parity::kMark;
    case 'S': return Parity::kSpace;
    default: return std::nullopt;
  }
}

}  // namespace

// 8N1 gives 2 + 16 + 0 + 2 = 20 half bits, 7E1.5 gives 2 + 14 + 2 + 3 = 21.
int CharacterHalfBits(const LineSettings& s) {
  const int parity = s.parity == Parity::kNone ? 0 : 2;
  const int stop = s.stopBits == StopBits::kOne ? 2 : s.stopBits == StopBits::kOneAndHalf ? 3 : 4;
  return 2 + 2 * int(s.dataBits) + parity + stop;
}

// One 8N1 character at 19200 baud takes 20 * 10^9 / 38400 = 520833.3, so 520834 ns. Callers pass
// the whole count instead of adding up single characters, which would add up the rounding too: ten
// take 5208334 ns, not 5208340. The product needs 128 bits because at 20 half bits it leaves
// int64_t after some 461 million characters. A zero baud takes no time and never reaches the
// division.
int64_t TransmitNs(const LineSettings& s, int64_t count) {
  if (count <= 0 || s.baud == 0) return 0;
  // count * halfBits / (2 * baud) seconds; exact integers, rounded up.
  const __int128 numerator = __int128(count) * CharacterHalfBits(s) * 1'000'000'000;
  const __int128 denominator = __int128(2) * s.baud;
  return int64_t((numerator + denominator - 1) / denominator);
}

std::string ToString(const LineSettings& s) {
  const char* stop = s.stopBits == StopBits::kOne ? "1" : s.stopBits == StopBits::kTwo ? "2" : "1.5";
  char text[48];
  std::snprintf(text, sizeof text, "%u %u%c%s", unsigned(s.baud), unsigned(s.dataBits),
                ParityLetter(s.parity), stop);
  return text;
}

std::optional<LineSettings> ParseLineSettings(const std::string& text) {
  std::string_view rest = text;
  std::size_t digits = 0;
  uint64_t baud = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
    baud = baud * 10 + uint64_t(rest[digits] - '0');
    // Checked after each digit, so a long run of digits cannot overflow the sum; 10000000 itself
    // still passes.
    if (baud > 10'000'000) return std::nullopt;
    ++digits;
  }
  // A rate with nothing behind it ends here, so rest.front() below has a character to look at.
  if (digits == 0 || baud == 0 || digits == rest.size()) return std::nullopt;
  rest.remove_prefix(digits);
  const bool commas = rest.front() == ',';
  if (rest.front() != ' ' && !commas) return std::nullopt;
  rest.remove_prefix(1);
  // In the comma form each further field must be preceded by one comma, which is eaten here. In
  // the space form the fields touch, so nothing is consumed: "9600,7,E,1.5" and "9600 7E1.5" give
  // the same result.
  auto separator = [&]() {
    if (!commas) return true;
    if (rest.empty() || rest.front() != ',') return false;
    rest.remove_prefix(1);
    return true;
  };
  if (rest.empty() || rest.front() < '5' || rest.front() > '8') return std::nullopt;
  LineSettings s;
  s.baud = uint32_t(baud);
  s.dataBits = uint8_t(rest.front() - '0');
  rest.remove_prefix(1);
  if (!separator() || rest.empty()) return std::nullopt;
  const auto parity = ParityFromLetter(rest.front());
  if (!parity) return std::nullopt;
  s.parity = *parity;
  rest.remove_prefix(1);
  if (!separator()) return std::nullopt;
  // The whole remainder is compared, so trailing text, even a blank, is refused.
  if (rest == "1") {
    s.stopBits = StopBits::kOne;
  } else if (rest == "1.5") {
    s.stopBits = StopBits::kOneAndHalf;
  } else if (rest == "2") {
    s.stopBits = StopBits::kTwo;
  } else {
    return std::nullopt;
  }
  return s;
}

LineSettings FromRfc2217(const Rfc2217LineSettings& requested, const LineSettings& fallback) {
  LineSettings s = fallback;
  if (requested.baud != 0) s.baud = requested.baud;
  if (requested.dataSize >= 5 && requested.dataSize <= 8) s.dataBits = requested.dataSize;
  switch (requested.parity) {
    case 1: s.parity = Parity::kNone; break;
    case 2: s.parity = Parity::kOdd; break;
    case 3: s.parity = Parity::kEven; break;
    case 4: s.parity = Parity::kMark; break;
    case 5: s.parity = Parity::kSpace; break;
    default: break;
  }
  // The codes do not follow the order of StopBits: 2 is two stop bits and 3 is one and a half. A
  // value outside the list keeps the fallback's, as with parity above.
  switch (requested.stopSize) {
    case 1: s.stopBits = StopBits::kOne; break;
    case 2: s.stopBits = StopBits::kTwo; break;
    case 3: s.stopBits = StopBits::kOneAndHalf; break;
    default: break;
  }
  return s;
}

LineSettings FromTermios(const termios& tio, const LineSettings& fallback) {
  LineSettings s = fallback;
  const speed_t speed = cfgetospeed(&tio);
  for (const auto& entry : kSpeeds) {
    if (entry.code == speed) s.baud = entry.baud;
  }
  switch (tio.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
  }
  if (!(tio.c_cflag & PARENB)) {
    s.parity = Parity::kNone;
  } else if (tio.c_cflag & CMSPAR) {
    s.parity = (tio.c_cflag & PARODD) ? Parity::kMark : Parity::kSpace;
  } else {
    s.parity = (tio.c_cflag & PARODD) ? Parity::kOdd : Parity::kEven;
  }
  // There is one flag for stop bits, so one and a half never results, even when the fallback has
  // it.
  s.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::kTwo : StopBits::kOne;
  return s;
}

}  // namespace sim::line
