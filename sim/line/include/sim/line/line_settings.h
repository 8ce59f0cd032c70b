// Line settings of an asynchronous serial line and the time its characters take on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct termios;

namespace sim {
struct Rfc2217LineSettings;
}

namespace sim::line {

enum class Parity { kNone, kOdd, kEven, kMark, kSpace };
enum class StopBits { kOne, kOneAndHalf, kTwo };

struct LineSettings {
  uint32_t baud = 19200;
  uint8_t dataBits = 8;  // 5 to 8
  Parity parity = Parity::kNone;
  StopBits stopBits = StopBits::kOne;
  bool operator==(const LineSettings&) const = default;
};

// Bits of one character frame, counted in half bits (1.5 stop bits): start, data, parity, stop.
int CharacterHalfBits(const LineSettings& settings);
// Time from the first bit of the first character to the last bit of the count-th, in nanoseconds,
// rounded up, so that a byte is never taken as arrived before its stop bit is over.
int64_t TransmitNs(const LineSettings& settings, int64_t count);
// "19200 8N1", "9600 7E1.5"
std::string ToString(const LineSettings& settings);
// Parses "19200 8N1" or "19200,8,E,1"; nullopt for anything else.
std::optional<LineSettings> ParseLineSettings(const std::string& text);

// The settings a client asked for over RFC 2217; fields it never set keep those of fallback.
LineSettings FromRfc2217(const Rfc2217LineSettings& requested, const LineSettings& fallback);
// The settings of a terminal (the slave side of a pseudo-terminal as the PC set it up); a speed
// the terminal does not name (B0) keeps the fallback's baud.
LineSettings FromTermios(const termios& tio, const LineSettings& fallback);

}  // namespace sim::line
