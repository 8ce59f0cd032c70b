// Decoding of answer lines into values: a read's answer for one gate or a block, and a spontaneous
// data line into the values of the gates it covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ey24/protocol/requests.h"
#include "frame/reporter.h"

namespace ey24 {

// The expected answer length of a read, line end included.
std::size_t ExpectedAnswerLength(const ReadTarget& target);

// Element width of a block of this letter in bits: 8, 16 or 32.
int BlockElementBits(int memoryType);

struct SingleValue {
  int32_t value = 0;
  bool wide = false;       // a 32-bit value ("D", "Z")
  int companionByte = -1;  // "H" without a bit: the byte whose bits go to the bit gates
};

// 0 with the value, 1 after a reported refusal (class 64 unless the Part says otherwise).
int DecodeSingle(const ReadTarget& target, int bit, std::string_view answer, std::string_view gate,
                 frame::Reporter& reporter, int driverNumber, SingleValue& out);

// Elements hold what the host buffer holds (the counter's low digits combine with it); stored
// tells how many elements were written before the end or a failure.
int DecodeBlock(const ReadTarget& target, std::string_view answer, std::string_view gate,
                frame::Reporter& reporter, int driverNumber, std::vector<int32_t>& elements,
                std::size_t& stored);

// Nibble letters "@" to "O".
bool IsNibbleLetter(char c);
// The position of a letter in the "C" points' alphabet "@ABCDEFGHIKLMNO", 0 outside it.
int CodeLetterValue(char c);

// A spontaneous data line, "U", station, address, two characters, data.
struct SpontaneousValues {
  int length = 0;
  uint8_t byte = 0;
  int16_t code = 0;  // the two-letter code of the "C" and "B" points
  std::optional<int16_t> analog;
  std::optional<int32_t> counter;
  bool wantsAck = true;
};

// Checks and decodes by length; nullopt after its message (21, 28, 29, 38, 41 to 44, 54, 57).
std::optional<SpontaneousValues> DecodeSpontaneous(std::string_view line, frame::Reporter& reporter,
                                                   int driverNumber);

}  // namespace ey24
