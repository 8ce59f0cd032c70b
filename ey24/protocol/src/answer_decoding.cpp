/*
 * Turns the text answers of a station into numbers by reading fields at fixed positions.
 * DecodeSingle and DecodeBlock first compare the answer's size with ExpectedAnswerLength, then
 * choose positions and conversion by the memory type letter. Values come either as decimal digits
 * or as letters from "@" to "O" that carry four bits each. Lines a station sends unasked go
 * through DecodeSpontaneous, where the length alone decides which fields exist. Bad input is
 * reported through the frame::Reporter and ends in 1 or an empty optional.
 */
#include "ey24/protocol/answer_decoding.h"

#include <string>

#include "ey24/message_ids.h"

namespace ey24 {

namespace {

constexpr int kDebug = frame::kClassDebug;
constexpr int kInfo = frame::kClassInfo;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The range check comes first, so a short answer gives false instead of a read past its end.
// NumberAt checks nothing itself and relies on a successful call of this with the same position
// and count.
bool DigitsAt(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!IsDigit(s[pos + i])) return false;
  return true;
}

// Requires DigitsAt to have passed for the same range. Used with four digits, so the result stays
// within 0 to 9999.
int NumberAt(std::string_view s, std::size_t pos, std::size_t count) {
  int v = 0;
  for (std::size_t i = 0; i < count; ++i) v = v * 10 + (s[pos + i] - '0');
  return v;
}

bool NibblesAt(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!IsNibbleLetter(s[pos + i])) return false;
  return true;
}

// The low four bits are the value: "@" (0x40) gives 0, "A" gives 1 and "O" (0x4F) gives 15.
int Nibble(char c) { return static_cast<unsigned char>(c) & 0x0F; }

bool IsMeasureLetter(int m) {
  return m == 'A' || m == 'G' || m == 'I' || m == 'V' || (m >= 'j' && m <= 'w');
}

// Analog letters carry 4000 as zero, except the setpoints "V" and "G" and the letter "F".
bool Offset4000(int m) { return m != 'V' && m != 'G' && m != 'F'; }

// Carries what a failure report needs, so that a decoding step can report and leave in one
// statement. The answer is held as a view and must outlive the object, while the gate is copied to
// get a zero-terminated string for c_str().
class Decoder {
 public:
  Decoder(std::string_view answer, std::string_view gate, frame::Reporter& reporter, int nn)
      : answer_(answer), gate_(gate), reporter_(reporter), nn_(nn) {}

  // Returns 1 so that callers can write "return d.Fail(...)". The position is capped at the
  // answer's size because substr throws beyond it; width is the number of characters quoted in the
  // report.
  int Fail(int id, std::size_t pos, std::size_t width = 4, int msgClass = kDebug) {
    const std::string data(answer_.substr(std::min(pos, answer_.size()), width));
    reporter_.Report(id, msgClass, nn_, data.c_str(), gate_.c_str());
    return 1;
  }

  std::string_view answer_;
  std::string gate_;
  frame::Reporter& reporter_;
  int nn_;
};

struct AnalogIds {
  int digits;
  int read;
};

// "F" and "e" have message ids of their own; all other analog letters share the last pair.
AnalogIds SingleAnalogIds(int m) {
  if (m == 'F')
    return {msg::kStoreDataErrorIllegalDataInReplyGate10,
            msg::kStoreDataErrorReadingDataInReplyGate2};
  if (m == 'e')
    return {msg::kStoreDataErrorIllegalDataInReplyGate11,
            msg::kStoreDataErrorReadingDataInReplyGate3};
  return {msg::kStoreDataErrorIllegalDataInReplyGate9, msg::kStoreDataErrorReadingDataInReplyGate};
}

AnalogIds BlockAnalogIds(int m) {
  if (m == 'F')
    return {msg::kStoreDataErrorIllegalDataInReplyGate17,
            msg::kStoreDataErrorReadingDataInReplyGate6};
  if (m == 'e')
    return {msg::kStoreDataErrorIllegalDataInReplyGate18,
            msg::kStoreDataErrorReadingDataInReplyGate7};
  return {msg::kStoreDataErrorIllegalDataInReplyBlock6,
          msg::kStoreDataErrorReadingDataInReplyBlock};
}

// Builds a negative code from two letters: the first gives the low four bits, the second only its
// low two bits as the sixteens. "K" and "A" give -(10 + 16 * 1) = -26.
int16_t CodeOf(char c8, char c9) {
  return static_cast<int16_t>(-((CodeLetterValue(c8) & 0x0F) + 16 * (CodeLetterValue(c9) & 0x03)));
}

}  // namespace

// These sixteen characters are 0x40 to 0x4F, which is what lets Nibble simply mask the low bits.
bool IsNibbleLetter(char c) { return c >= '@' && c <= 'O'; }

// The value is the position in the alphabet, which has no "J". So "K" gives 10 here but 11 through
// Nibble, and a letter that is not listed gives 0. The two conversions are not interchangeable.
int CodeLetterValue(char c) {
  static constexpr std::string_view kAlphabet = "@ABCDEFGHIKLMNO";
  const std::size_t pos = kAlphabet.find(c);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos);
}

// An element takes five characters, or ten for "Z", plus ten for the rest of the line. Four
// ordinary elements make 10 + 5 * 4 = 30.
std::size_t ExpectedAnswerLength(const ReadTarget& t) {
  if (t.count > 1) return t.memoryType == 'Z' ? 10 + 10 * t.count : 10 + 5 * t.count;
  if (t.memoryType == 'D') return 30;
  if (t.memoryType == 'Z') {
    // A single "Z" answer runs from the address to the end of its group of sixteen. Address 1
    // gives k = 0 and 170 characters, address 16 gives k = 15 and 20. Adding 16 before the second
    // remainder keeps k in 0 to 15 when address - 1 is negative.
    const int k = (((t.address - 1) % 16) + 16) % 16;
    return static_cast<std::size_t>(10 + 10 * (16 - k));
  }
  return 15;
}

// "D" and "Z" hold up to eight decimal digits and need 32 bits. Letters without a case here count
// as 16 bits.
int BlockElementBits(int m) {
  if (m == 'B' || m == 'D' || m == 'Z') return 32;
  if (m == 'E' || m == 'H' || m == 'K' || m == 'L') return 8;
  return 16;
}

// Returns 0 with the value in out, or 1 after a report. A bit of 0 or more picks one bit of the
// byte types "H", "K", "L" and "Y"; a negative bit asks for the whole byte. The other types ignore
// it.
int DecodeSingle(const ReadTarget& t, int bit, std::string_view answer, std::string_view gate,
                 frame::Reporter& reporter, int nn, SingleValue& out) {
  Decoder d(answer, gate, reporter, nn);
  const std::size_t expected = ExpectedAnswerLength(t);
  if (answer.size() != expected) {
    reporter.Report(msg::kStoreDataErrorIllegalReplyLengthGate, kDebug, nn,
                    static_cast<unsigned>(answer.size()), static_cast<unsigned>(expected),
                    d.gate_.c_str());
    return 1;
  }
  const int m = t.memoryType;
  // Cleared only after the length check, so an answer of the wrong length leaves the caller's
  // earlier value in place, while a later failure leaves the defaults.
  out = SingleValue{};
  if (IsMeasureLetter(m) || m == 'F' || m == 'e') {
    const AnalogIds ids = SingleAnalogIds(m);
    if (!DigitsAt(answer, 8, 4)) return d.Fail(ids.digits, 8);
    int v = NumberAt(answer, 8, 4);
    // With the offset "4250" becomes 250 and "3990" becomes -10. Four digits span -4000 to 5999
    // after it, which fits int16_t.
    if (Offset4000(m)) v -= 4000;
    out.value = static_cast<int16_t>(v);
    return 0;
  }
  switch (m) {
    case 'B':
      if (!NibblesAt(answer, 8, 2)) return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate7, 8);
      // Only the first letter decides the state; the second merely has to be a valid nibble
      // letter.
      if (answer[8] == 'A')
        out.value = 1;
      else if (answer[8] == 'D')
        out.value = 0;
      else
        return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate8, 8);
      return 0;
    case 'C':
      if (!NibblesAt(answer, 8, 2)) return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate6, 8);
      out.value = CodeOf(answer[8], answer[9]);
      return 0;
    case 'D':
      if (!DigitsAt(answer, 18, 4)) return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate12, 18);
      if (!DigitsAt(answer, 23, 4)) return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate13, 23);
      // Two groups of four digits form one number, high group first: "0012" and "3456" give 12 *
      // 10000 + 3456 = 123456.
      out.value = NumberAt(answer, 18, 4) * 10000 + NumberAt(answer, 23, 4);
      out.wide = true;
      return 0;
    case 'E':
      if (!NibblesAt(answer, 8, 4)) return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate, 8);
      // The state is the low two bits of the fourth letter: "G" (0x47) gives 3.
      out.value = static_cast<unsigned char>(answer[11]) & 0x03;
      return 0;
    case 'H':
    case 'K': {
      if (!NibblesAt(answer, 8, 4))
        return d.Fail(m == 'H' ? msg::kStoreDataErrorIllegalDataInReplyGate3
                               : msg::kStoreDataErrorIllegalDataInReplyGate4,
                      8);
      // The low nibble comes first, so "BA" gives 2 + 16 * 1 = 18.
      const int byte = Nibble(answer[8]) + 16 * Nibble(answer[9]);
      if (bit >= 0) {
        out.value = (byte >> bit) & 1;
      } else {
        out.value = byte;
        // Set only when the whole byte was asked for; a read of one bit leaves companionByte at
        // its default.
        if (m == 'H') out.companionByte = byte;
      }
      return 0;
    }
    case 'L': {
      if (!NibblesAt(answer, 8, 4))
        return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate5, 8, 4, kInfo);
      // Here the byte sits in the second pair of letters, at 10 and 11, not at 8 and 9 as for "H"
      // and "K".
      const int byte = Nibble(answer[10]) + 16 * Nibble(answer[11]);
      out.value = bit >= 0 ? (byte >> bit) & 1 : byte;
      return 0;
    }
    case 'Y': {
      if (!NibblesAt(answer, 8, 2)) return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate2, 8);
      const int byte = Nibble(answer[8]) + 16 * Nibble(answer[9]);
      // The bits arrive inverted: "OO" is 255 on the line and gives 0, and a single bit is flipped
      // in the same way.
      out.value = bit >= 0 ? ((byte >> bit) & 1) ^ 1 : byte ^ 0xFF;
      return 0;
    }
    case 'Z':
      if (!DigitsAt(answer, 8, 4)) return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate14, 8);
      if (!DigitsAt(answer, 13, 4)) return d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate15, 13);
      // Checked after both digit groups, so a wrong separator is reported only when the digits
      // themselves are good. The report quotes both groups, nine characters.
      if (answer[12] != ' ') return d.Fail(msg::kStoreDataErrorReadingDataInReplyGate5, 8, 9);
      out.value = NumberAt(answer, 8, 4) * 10000 + NumberAt(answer, 13, 4);
      out.wide = true;
      return 0;
    default:
      reporter.Report(msg::kStoreDataInternalErrorFile, kInfo);
      return 1;
  }
}

// Elements decoded before a failure stay written, and stored says how many leading ones were
// processed, so a return of 1 can still come with usable values.
int DecodeBlock(const ReadTarget& t, std::string_view answer, std::string_view gate,
                frame::Reporter& reporter, int nn, std::vector<int32_t>& elements,
                std::size_t& stored) {
  Decoder d(answer, gate, reporter, nn);
  stored = 0;
  const std::size_t expected = ExpectedAnswerLength(t);
  if (answer.size() != expected) {
    reporter.Report(msg::kStoreDataErrorIllegalReplyLengthGate, kDebug, nn,
                    static_cast<unsigned>(answer.size()), static_cast<unsigned>(expected),
                    d.gate_.c_str());
    return 1;
  }
  const int m = t.memoryType;
  // Grows but never shrinks or clears, because the second pass of a "D" block builds on the values
  // of the first.
  if (elements.size() < t.count) elements.resize(t.count, 0);
  const bool stopsAt56 = IsMeasureLetter(m) || m == 'F' || m == 'e' || m == 'D';
  for (std::size_t i = 0; i < t.count; ++i) {
    // For these letters nothing from address 56 on is taken. A block of four from address 54
    // stores two elements and still returns 0; the remaining elements keep their earlier content.
    if (stopsAt56 && t.address + static_cast<int64_t>(i) >= 56) break;
    const std::size_t pos = m == 'Z' ? 8 + 10 * i : 8 + 5 * i;
    if (IsMeasureLetter(m) || m == 'F' || m == 'e') {
      const AnalogIds ids = BlockAnalogIds(m);
      if (!DigitsAt(answer, pos, 4)) return d.Fail(ids.digits, pos);
      int v = NumberAt(answer, pos, 4);
      if (Offset4000(m)) v -= 4000;
      elements[i] = static_cast<int16_t>(v);
    } else {
      switch (m) {
        // The result of Fail is dropped here, so the loop goes on. The bad element keeps its
        // earlier value, and stored moves past it.
        case 'B':
          // A bad element is reported and the others still count.
          if (!NibblesAt(answer, pos, 2))
            d.Fail(msg::kStoreDataErrorIllegalDataInReplyBlock5, pos);
          else if (answer[pos] == 'A')
            elements[i] = 1;
          else if (answer[pos] == 'D')
            elements[i] = 0;
          else
            d.Fail(msg::kStoreDataErrorIllegalDataInReplyGate16, pos);
          break;
        case 'C':
          if (!NibblesAt(answer, pos, 2))
            return d.Fail(msg::kStoreDataErrorIllegalDataInReplyBlock4, pos);
          elements[i] = CodeOf(answer[pos], answer[pos + 1]);
          break;
        case 'D': {
          if (!DigitsAt(answer, pos, 4))
            return d.Fail(msg::kStoreDataErrorIllegalDataInReplyBlock7, pos);
          const int n = NumberAt(answer, pos, 4);
          // An element is built from two answers. Selector 0 brings the high four digits and
          // overwrites the whole element, another selector replaces the low four: 12 gives 120000,
          // then 3456 gives 123456. The high part must therefore come first, with the same vector
          // passed both times.
          elements[i] = t.selector == 0 ? n * 10000 : (elements[i] / 10000) * 10000 + n;
          break;
        }
        case 'E':
          if (!NibblesAt(answer, pos, 4))
            return d.Fail(msg::kStoreDataErrorIllegalDataInReplyBlock, pos);
          elements[i] = static_cast<unsigned char>(answer[pos + 3]) & 0x03;
          break;
        case 'H':
        case 'K':
        case 'L':
          // Only the two letters that are used get checked, whereas DecodeSingle wants four for
          // these types.
          if (!NibblesAt(answer, pos, 2))
            return m == 'L' ? d.Fail(msg::kStoreDataErrorIllegalDataInReplyBlock3, pos, 4, kInfo)
                            : d.Fail(msg::kStoreDataErrorIllegalDataInReplyBlock2, pos);
          elements[i] = Nibble(answer[pos]) + 16 * Nibble(answer[pos + 1]);
          break;
        case 'Z':
          if (!DigitsAt(answer, pos, 4))
            return d.Fail(msg::kStoreDataErrorIllegalDataInReplyBlock8, pos);
          if (!DigitsAt(answer, pos + 5, 4))
            return d.Fail(msg::kStoreDataErrorIllegalDataInReplyBlock9, pos + 5);
          if (answer[pos + 4] != ' ')
            return d.Fail(msg::kStoreDataErrorReadingDataInReplyBlock3, pos, 9);
          elements[i] = NumberAt(answer, pos, 4) * 10000 + NumberAt(answer, pos + 5, 4);
          break;
        default:
          reporter.Report(msg::kStoreDataInternalErrorFile4, kInfo);
          return 1;
      }
    }
    stored = i + 1;
  }
  return 0;
}

// A line of 15 characters carries the byte and the code, 20 adds the analog value, and 30 adds the
// counter. Any other length is reported and gives an empty optional.
std::optional<SpontaneousValues> DecodeSpontaneous(std::string_view line, frame::Reporter& reporter,
                                                   int nn) {
  SpontaneousValues v;
  v.length = static_cast<int>(line.size());
  const std::string text(line);
  auto fail = [&](int id, std::size_t pos, std::size_t width, int msgClass) {
    const std::string data(line.substr(std::min(pos, line.size()), width));
    reporter.Report(id, msgClass, nn, data.c_str(), text.c_str());
    return std::nullopt;
  };
  // The message ids for one line length. A 0 marks a field which that length does not have, and
  // the size checks below keep it from being reported.
  struct Ids {
    int letters;
    int analog;
    int analogClass;
    int counterLow;
  };
  Ids ids{};
  switch (line.size()) {
    case 15:
      ids = {msg::kProcessReceivedDataErrorIllegalDataInMsg, 0, kInfo, 0};
      break;
    case 20:
      ids = {msg::kProcessReceivedDataErrorIllegalDataInMsg2,
             msg::kPollingAndCheckingSubStErrorIllegalDataInMsg, kDebug, 0};
      break;
    case 30:
      ids = {msg::kProcessReceivedDataErrorIllegalDataInMsg3,
             msg::kProcessReceivedDataErrorIllegalDataInMsg4, kInfo,
             msg::kProcessReceivedDataErrorIllegalDataInMsg5};
      break;
    default:
      reporter.Report(msg::kProcessReceivedDataErrorUnknownMessageFormatMsg, kInfo, nn,
                      text.c_str());
      return std::nullopt;
  }
  if (!NibblesAt(line, 8, 4)) return fail(ids.letters, 8, 4, kInfo);
  // The byte and the code share these two letters, but the code keeps only two bits of the second.
  // "AE" gives the byte 1 + 16 * 5 = 81 and the code -(16 + 1) = -17.
  v.byte = static_cast<uint8_t>(Nibble(line[8]) + 16 * Nibble(line[9]));
  // The "C" and "B" code of a spontaneous line comes from the raw letters.
  v.code =
      static_cast<int16_t>(-(((static_cast<unsigned char>(line[9]) * 16) % 64) + Nibble(line[8])));
  // A clear bit 1 in the fourth letter asks for the acknowledgement: "A" does, "B" does not.
  v.wantsAck = (static_cast<unsigned char>(line[11]) & 0x02) == 0;
  if (line.size() >= 20) {
    if (!DigitsAt(line, 13, 4)) return fail(ids.analog, 13, 4, ids.analogClass);
    v.analog = static_cast<int16_t>(NumberAt(line, 13, 4) - 4000);
  }
  // The counter has the same positions as a single "D" answer, high group at 18 and low group at
  // 23.
  if (line.size() == 30) {
    if (!DigitsAt(line, 18, 4)) return fail(ids.counterLow, 18, 4, kInfo);
    if (!DigitsAt(line, 23, 4))
      return fail(msg::kProcessReceivedDataErrorIllegalDataInMsg6, 23, 4, kInfo);
    v.counter = NumberAt(line, 18, 4) * 10000 + NumberAt(line, 23, 4);
  }
  return v;
}

}  // namespace ey24
