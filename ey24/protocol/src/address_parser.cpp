/*
 * Turns the address text of a gate into station, memory type, address, bit and block limit, and
 * refuses text that breaks the rules of its form. Parse runs a short-lived Parser that tries the
 * history forms, then the "D" data words, then the "!" driver gates, and last the station
 * addresses, where the letter at position 3 picks the method that checks the rest. The two later
 * checks read the filled words, so they belong after a successful Parse: CheckSingleGateType
 * matches block limit and bit with the gate type, CheckBlock matches start address and length with
 * the letter. Refusals are reported with the address text, except where the gate type does not fit
 * during parsing or a "!" gate is unknown, which return the refusal code alone.
 */
#include <cstring>
#include <string>

#include "ey24/message_ids.h"
#include "ey24/protocol/address.h"

namespace ey24 {

namespace {

constexpr int kClass = frame::kClassInfo;

// Compares with the ASCII digits directly, so the result depends neither on the locale nor on the
// sign of char.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to width digits at pos as the C library's "%0Nu" would (no blanks can stand there after
// the character check); false when no digit stands at pos.
bool ReadNumber(std::string_view text, std::size_t pos, std::size_t width, unsigned& value) {
  // The value is zeroed before the first digit is looked at, so a caller that ignores the result
  // works with 0. Fewer digits than width are accepted: "7" with width 2 gives 7, which is why
  // callers needing an exact digit count test the length or use AllDigits.
  value = 0;
  std::size_t n = 0;
  while (n < width && pos + n < text.size() && IsDigit(text[pos + n])) {
    value = value * 10 + static_cast<unsigned>(text[pos + n] - '0');
    ++n;
  }
  return n > 0;
}

// Unlike ReadNumber this demands exactly count digits; text that ends too early counts as a
// failure.
bool AllDigits(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!IsDigit(text[pos + i])) return false;
  return true;
}

// Past the end it yields a null character, which equals none of the expected separators, letters
// or digits. Short text therefore fails the normal comparison and needs no length test of its own.
char At(std::string_view text, std::size_t pos) { return pos < text.size() ? text[pos] : '\0'; }

// Two address bands exist, 0 to 31 and 40 to 55; 32 to 39 belong to neither. The longer address
// forms depend on the band, so they ask IsHigh as well.
bool InRangeGeneral(unsigned aa) { return aa <= 31 || (aa >= 40 && aa <= 55); }
bool IsHigh(unsigned aa) { return aa >= 40 && aa <= 55; }

// Entry i holds the characters that may stand at position i in any of the station address forms,
// so an entry mixes the needs of several forms. Position 6, for example, takes a bit digit as in
// "012H053" or the colon of "012H05:@2". Whether the characters fit together is left to the method
// of the letter.
constexpr const char* kAllowed[10] = {
    "?!D0123456789", "?SWIATR0123456789",
    "?0123456789",   "HYCBAIDZTSREVGKLFejknorswvlmpqtu",
    "0123456789",    "0123456789",
    "0123456789:",   " @:",
    " @0123",        " 0123:",
};

// Holds one parse of one text. The words are written while parsing goes on, so after a refusal
// they may be partly filled and only the return code tells whether they count. The method chains
// test a step's result as a condition, which needs kParseOk to be zero and the refusal code to be
// nonzero.
class Parser {
 public:
  Parser(std::string_view text, int gateType, AddressWords& words, frame::Reporter& reporter,
         int nn)
      : text_(text),
        buffer_(text.substr(0, 255)),
        gateType_(gateType),
        w_(words),
        reporter_(reporter),
        nn_(nn) {}

  int Run();

 private:
  int Fail(int id) {
    reporter_.Report(id, kClass, nn_, buffer_.c_str());
    return kParseRefused;
  }
  // Passes the offending number ahead of the address text, so it fits only messages that take
  // their arguments in this order; Fail is for those that take the text alone.
  int FailValue(int id, unsigned value) {
    reporter_.Report(id, kClass, nn_, value, buffer_.c_str());
    return kParseRefused;
  }

  // The part ":@E" with E at ePos; returns the message-free E or a refusal.
  int CheckColonAtE(std::size_t ePos, int digitMsg, int partMsg) {
    // The digit is tested first, so a missing number and a wrong separator or a number above 3
    // give different messages. E is only validated here and not stored in the words. Callers pass
    // 8 or 9 as ePos, so the two subtractions stay inside the text.
    if (!IsDigit(At(text_, ePos))) return Fail(digitMsg);
    if (At(text_, ePos - 2) != ':' || At(text_, ePos - 1) != '@' || At(text_, ePos) > '3')
      return Fail(partMsg);
    return kParseOk;
  }
  int CheckBit(std::size_t pos, int digitMsg, int rangeMsg) {
    // Only 0 to 7 are bits of a point: '8' and '9' are digits but get the range message with their
    // value. The bit is stored only once it has passed, so until then it keeps the -1 that means a
    // whole value.
    const char c = At(text_, pos);
    if (!IsDigit(c)) return Fail(digitMsg);
    if (c > '7') return FailValue(rangeMsg, static_cast<unsigned>(c - '0'));
    w_.bit = c - '0';
    return kParseOk;
  }
  int CheckSuffix(std::size_t pos, int msg) {
    // Expects four characters such as ":bA@", with A, B or C in third place. The letter is checked
    // but not stored.
    const char x = At(text_, pos + 2);
    if (At(text_, pos) != ':' || At(text_, pos + 1) != 'b' || (x != 'A' && x != 'B' && x != 'C') ||
        At(text_, pos + 3) != '@')
      return Fail(msg);
    return kParseOk;
  }
  // aa at positions 4 and 5: not a number or outside 0..31 / 40..55.
  int ReadAddress(int notNumberMsg, int rangeMsg) {
    unsigned aa = 0;
    // The address is stored only when it lies in one of the two bands. A single digit such as "5"
    // would be read as 5, so the exact length is left to the caller.
    if (!ReadNumber(text_, 4, 2, aa)) return Fail(notNumberMsg);
    if (!InRangeGeneral(aa)) return FailValue(rangeMsg, aa);
    w_.address = static_cast<int32_t>(aa);
    return kParseOk;
  }

  int History();
  int DigitalSignalH();
  int DigitalSignalY();
  int CommandB();
  int CommandE();
  int PointC();
  int AnalogA();
  int CounterD();
  int TimeProgramZ();
  int Simple(int notNumberMsg, int rangeMsg, int lengthMsg);

  std::string_view text_;
  std::string buffer_;
  int gateType_;
  AddressWords& w_;
  frame::Reporter& reporter_;
  int nn_;
  bool broadcast_ = false;
};

// Returns -1 when the text has none of the history shapes, which tells Run to go on; other results
// are final. The shape is decided by length and by "HI" at the end: 5 characters give the string
// gate of a station, 8 a value, 9 a single bit of it.
int Parser::History() {
  const std::size_t n = text_.size();
  if (n == 5 && text_.substr(3, 2) == "HI") {
    w_.memoryType = kMemHistoryString;
    if (gateType_ != kGateString) return kParseRefused;
    unsigned station = 0;
    if (!ReadNumber(text_, 0, 3, station)) return Fail(msg::kParseErrorIllegalDigSignalAddress);
    w_.address = static_cast<int32_t>(station);
    w_.station = static_cast<int32_t>(station);
    return kParseOk;
  }
  const bool value8 = n == 8 && text_.substr(6, 2) == "HI";
  const bool value9 = n == 9 && text_.substr(7, 2) == "HI";
  if (!value8 && !value9) return -1;
  w_.memoryType = kMemHistoryValue;
  // The 8-character form needs a signed 16-bit gate and the 9-character form a digital one.
  if (gateType_ != (value8 ? kGateSigned16 : kGateDigital)) return kParseRefused;
  unsigned station = 0;
  unsigned mfa = 0;
  // The station stands at positions 0 to 2 and the MFA at 4 and 5, so "012H07HI" gives station 12
  // and address 7. In the longer form position 6 is the bit: "012H075HI" adds bit 5.
  ReadNumber(text_, 0, 3, station);
  ReadNumber(text_, 4, 2, mfa);
  w_.station = static_cast<int32_t>(station);
  w_.address = static_cast<int32_t>(mfa);
  if (value9 && IsDigit(text_[6])) w_.bit = text_[6] - '0';
  return kParseOk;
}

// The length of the text selects the form, and the address band has to fit it. With 6 or 7
// characters both bands are allowed; ":@E" alone needs 0 to 31, and the 13- and 14-character forms
// need 40 to 55.
int Parser::DigitalSignalH() {
  if (broadcast_) return Fail(msg::kParseErrorCanTBeBroadcastPlcAddressForTypeH);
  if (int rc = ReadAddress(msg::kParseErrorIllegalDigSignalAddress2,
                           msg::kParseErrorDigSignalAddressOut))
    return rc;
  const unsigned aa = static_cast<unsigned>(w_.address);
  w_.blockLimit = 8;
  int rc = kParseOk;
  switch (text_.size()) {
    case 6:
      return kParseOk;
    case 7:
      // The colon is the one character other than a digit that the character check lets through at
      // position 6, and it gets its own message here.
      if (text_[6] == ':') return Fail(msg::kParseErrorIllegalChar);
      return CheckBit(6, msg::kParseErrorIllegalBitNumber, msg::kParseErrorBitNumberDigSignalOut);
    case 9:
      if (aa > 31) return Fail(msg::kParseErrorIllegalAddress0031);
      return CheckColonAtE(8, msg::kParseErrorIllegalEParameter03,
                           msg::kParseErrorIllegalParametersE);
    case 10:
      // In "012H053:@2" the address is 5, the bit 3 and E is 2. E is checked before the bit, so
      // when both are wrong the message is about E.
      if (aa > 31) return Fail(msg::kParseErrorIllegalAddress00312);
      if ((rc = CheckColonAtE(9, msg::kParseErrorIllegalEParameter032,
                              msg::kParseErrorIllegalParametersE2)))
        return rc;
      return CheckBit(6, msg::kParseErrorIllegalBitNumber2, msg::kParseErrorBitNumberDigSignalOut2);
    case 13:
      // "012H45:@2:bA@" is such a text: E stands at position 8 and the suffix starts at 9.
      if (!IsHigh(aa)) return Fail(msg::kParseErrorIllegalAddress4055);
      if ((rc = CheckColonAtE(8, msg::kParseErrorIllegalEParameter033,
                              msg::kParseErrorIllegalParametersE3)))
        return rc;
      return CheckSuffix(9, msg::kParseErrorIllegalParametersBLL);
    case 14:
      if (!IsHigh(aa)) return Fail(msg::kParseErrorIllegalAddress40552);
      if ((rc = CheckColonAtE(9, msg::kParseErrorIllegalEParameter034,
                              msg::kParseErrorIllegalParametersE4)))
        return rc;
      return CheckBit(6, msg::kParseErrorIllegalBitNumber3, msg::kParseErrorBitNumberDigSignalOut3);
    default:
      return Fail(msg::kParseErrorIllegalGateAddressStringLength);
  }
}

// Works like DigitalSignalH but accepts only forms that name a bit, so a plain "012Y05" is refused
// for its length.
int Parser::DigitalSignalY() {
  if (broadcast_) return Fail(msg::kParseErrorCanTBeBroadcastPlcAddressForTypeY);
  if (int rc = ReadAddress(msg::kParseErrorIllegalDigSignalAddress3,
                           msg::kParseErrorDigSignalAddressOut2))
    return rc;
  const unsigned aa = static_cast<unsigned>(w_.address);
  w_.blockLimit = 8;
  int rc = kParseOk;
  switch (text_.size()) {
    case 7:
      if (text_[6] == ':') return Fail(msg::kParseErrorIllegalChar2);
      return CheckBit(6, msg::kParseErrorIllegalBitNumber4, msg::kParseErrorBitNumberDigSignalOut4);
    case 10:
      if (aa > 31) return Fail(msg::kParseErrorIllegalAddress00313);
      if ((rc = CheckColonAtE(9, msg::kParseErrorIllegalEParameter035,
                              msg::kParseErrorIllegalParametersE5)))
        return rc;
      return CheckBit(6, msg::kParseErrorIllegalBitNumber5, msg::kParseErrorBitNumberDigSignalOut5);
    case 14:
      if (!IsHigh(aa)) return Fail(msg::kParseErrorIllegalAddress40553);
      if ((rc = CheckColonAtE(9, msg::kParseErrorIllegalEParameter036,
                              msg::kParseErrorIllegalParametersE6)))
        return rc;
      return CheckBit(6, msg::kParseErrorIllegalBitNumber6, msg::kParseErrorBitNumberDigSignalOut6);
    default:
      return Fail(msg::kParseErrorIllegalGateAddressStringLength2);
  }
}

int Parser::CommandB() {
  unsigned aa = 0;
  if (!ReadNumber(text_, 4, 2, aa)) return Fail(msg::kParseErrorIllegalDigCommandAddress2);
  if (text_.size() > 6) return Fail(msg::kParseErrorIllegalParameter);
  if (aa > 31) return FailValue(msg::kParseErrorDigCommandAddressOut2, aa);
  w_.address = static_cast<int32_t>(aa);
  // Block limit 1 marks a purely digital point, and CheckSingleGateType later accepts nothing but
  // a digital gate for it.
  w_.blockLimit = 1;
  if (gateType_ != kGateDigital) return kParseRefused;
  return kParseOk;
}

int Parser::CommandE() {
  // Keeps the block limit of 16 set in Run and leaves the bit at -1, so the single-gate check
  // treats this letter as a 16-bit value, unlike "B".
  return Simple(msg::kParseErrorIllegalDigCommandAddress, msg::kParseErrorDigCommandAddressOut,
                msg::kParseErrorIllegalGateAddressStringLength3);
}

int Parser::PointC() {
  // A broadcast may use only the plain 6-character form; the forms with E need one definite
  // station.
  if (broadcast_ && text_.size() != 6) return Fail(msg::kParseErrorIllegalStationNumber2);
  if (int rc = ReadAddress(msg::kParseErrorIllegalDigCommandAddress3,
                           msg::kParseErrorDigCommandAddressOut3))
    return rc;
  const unsigned aa = static_cast<unsigned>(w_.address);
  int rc = kParseOk;
  switch (text_.size()) {
    case 6:
      return kParseOk;
    case 9:
      if (aa > 31) return Fail(msg::kParseErrorIllegalAddress00314);
      return CheckColonAtE(8, msg::kParseErrorIllegalEParameter037,
                           msg::kParseErrorIllegalParametersE7);
    case 13:
      if (!IsHigh(aa)) return Fail(msg::kParseErrorIllegalAddress40554);
      if ((rc = CheckColonAtE(8, msg::kParseErrorIllegalEParameter037,
                              msg::kParseErrorIllegalParametersE7)))
        return rc;
      return CheckSuffix(9, msg::kParseErrorIllegalParameters);
    default:
      return Fail(msg::kParseErrorIllegalGateAddressStringLength4);
  }
}

int Parser::AnalogA() {
  if (broadcast_) return Fail(msg::kParseErrorCanTBeBroadcastPlcAddressForType);
  if (int rc = ReadAddress(msg::kParseErrorIllegalAnalogMeasurementAddress,
                           msg::kParseErrorAnalogMeasurementAddressOut))
    return rc;
  const unsigned aa = static_cast<unsigned>(w_.address);
  const std::size_t n = text_.size();
  // The plain form takes either band. The 15-character form "012A05:@1:C0150" needs 0 to 31, and
  // the 19-character form with a suffix such as ":bA@" needs 40 to 55.
  if (n == 6) return kParseOk;
  if (n != 15 && n != 19) return Fail(msg::kParseErrorIllegalGateAddressStringLength5);
  const bool longForm = n == 19;
  if (!longForm && aa > 31) return Fail(msg::kParseErrorIllegalAddress00315);
  if (longForm && !IsHigh(aa)) return Fail(msg::kParseErrorIllegalAddress40555);
  if (int rc = CheckColonAtE(8, msg::kParseErrorIllegalEParameter038,
                             msg::kParseErrorIllegalParametersE8))
    return rc;
  // The digits are tested before the separators in front of them, so text with both wrong gets the
  // digit message. The length is already known to be 15 or 19, which keeps the direct indexing
  // below inside the text.
  if (!AllDigits(text_, 11, 4))
    return Fail(longForm ? msg::kParseErrorIllegalVvvvParameter3
                         : msg::kParseErrorIllegalVvvvParameter);
  unsigned vvvv = 0;
  if (!ReadNumber(text_, 11, 4, vvvv) || vvvv >= 10000)
    return Fail(longForm ? msg::kParseErrorIllegalVvvvParameter4
                         : msg::kParseErrorIllegalVvvvParameter2);
  if (text_[9] != ':' || text_[10] != 'C')
    return Fail(longForm ? msg::kParseErrorIllegalParameters3 : msg::kParseErrorIllegalParameters2);
  if (longForm) return CheckSuffix(15, msg::kParseErrorIllegalParameters3);
  return kParseOk;
}

int Parser::CounterD() {
  if (broadcast_ && text_.size() != 6) return Fail(msg::kParseErrorIllegalStationNumber3);
  if (int rc = ReadAddress(msg::kParseErrorIllegalCounterValueAddress,
                           msg::kParseErrorCounterValueAddressOut))
    return rc;
  const unsigned aa = static_cast<unsigned>(w_.address);
  // Limit 32 makes CheckSingleGateType ask for a 32-bit gate.
  w_.blockLimit = 32;
  const std::size_t n = text_.size();
  if (n == 6) return kParseOk;
  // "012D05:@2:F0600:G12" is the 19-character form: F takes 0600, which must not exceed 6000, and
  // the two G digits are 1, at most 8, and 2, at most 6. The 23-character form appends the suffix
  // at position 19.
  if (n != 19 && n != 23) return Fail(msg::kParseErrorIllegalGateAddressStringLength9);
  const bool longForm = n == 23;
  if (!longForm && aa > 31) return Fail(msg::kParseErrorIllegalAddress00316);
  if (longForm && !IsHigh(aa)) return Fail(msg::kParseErrorIllegalAddress40556);
  if (int rc = CheckColonAtE(8, msg::kParseErrorIllegalEParameter039,
                             msg::kParseErrorIllegalParametersE9))
    return rc;
  if (!AllDigits(text_, 11, 4))
    return Fail(longForm ? msg::kParseErrorIllegalVvvvParameter5
                         : msg::kParseErrorIllegalFfffParameter);
  unsigned ffff = 0;
  if (!ReadNumber(text_, 11, 4, ffff) || ffff > 6000)
    return Fail(longForm ? msg::kParseErrorIllegalVvvvParameter6
                         : msg::kParseErrorIllegalFfffParameter2);
  if (!IsDigit(text_[17]) || text_[17] > '8')
    return Fail(longForm ? msg::kParseErrorIllegalGgParameter3
                         : msg::kParseErrorIllegalGgParameter);
  if (!IsDigit(text_[18]) || text_[18] > '6')
    return Fail(longForm ? msg::kParseErrorIllegalGgParameter4
                         : msg::kParseErrorIllegalGgParameter2);
  if (text_[9] != ':' || text_[10] != 'F' || text_[15] != ':' || text_[16] != 'G')
    return Fail(longForm ? msg::kParseErrorIllegalParameters5 : msg::kParseErrorIllegalParameters4);
  if (longForm) return CheckSuffix(19, msg::kParseErrorIllegalParameters5);
  return kParseOk;
}

int Parser::TimeProgramZ() {
  unsigned nnn = 0;
  if (!ReadNumber(text_, 4, 3, nnn)) return Fail(msg::kParseErrorIllegalTimeProgramNumber);
  // Time programs count from 1, so 0 is refused, and they have three digits at positions 4 to 6
  // instead of the two-digit address of the other letters.
  if (nnn < 1 || nnn > 128) return FailValue(msg::kParseErrorTimeProgramNumberOut, nnn);
  if (text_.size() != 7) return Fail(msg::kParseErrorIllegalGateAddressStringLength10);
  w_.address = static_cast<int32_t>(nnn);
  w_.blockLimit = 32;
  return kParseOk;
}

int Parser::Simple(int notNumberMsg, int rangeMsg, int lengthMsg) {
  // The address is judged before the length, so "012F995" is reported as out of range and not as
  // too long.
  if (int rc = ReadAddress(notNumberMsg, rangeMsg)) return rc;
  if (text_.size() != 6) return Fail(lengthMsg);
  return kParseOk;
}

int Parser::Run() {
  // History comes first because its texts would fail further down: in "012HI" the letter at
  // position 3 is 'H', but the 'I' after it is not a digit and would be refused by the character
  // check.
  if (int rc = History(); rc >= 0) return rc;
  // Defaults for a 16-bit point without a bit. The methods of the letters change them only where
  // they differ, so both must be set before the dispatch.
  w_.blockLimit = 16;
  w_.bit = -1;

  if (At(text_, 0) == 'D') {
    if (text_.size() > 3) return Fail(msg::kParseErrorIllegalLengthDwTagD00);
    unsigned number = 0;
    // Both digits are required, since ReadNumber alone would take "D7" as 7. "D07" gives
    // kMemDataWord0 + 7; "D32" is refused and reported with 32, and a text without two digits is
    // reported with 0.
    const bool read = AllDigits(text_, 1, 2) && ReadNumber(text_, 1, 2, number);
    if (!read || number > 31) {
      reporter_.Report(msg::kParseErrorIllegalDwNumber, kClass, nn_,
                       read ? static_cast<int>(number) : 0, buffer_.c_str());
      return kParseRefused;
    }
    w_.memoryType = kMemDataWord0 + static_cast<int32_t>(number);
    if (gateType_ != kGateString) return kParseRefused;
    w_.station = kDriverStation;
    return kParseOk;
  }

  if (At(text_, 0) == '!') {
    struct DriverGate {
      char second;
      int memoryType;
      int gateType;
    };
    static constexpr DriverGate kGates[] = {
        {'I', kMemInit, kGateString},
        {'R', kMemReset, kGateString},
        {'S', kMemStatus, kGateString},
        {'T', kMemCommandText, kGateString},
        {'1', 2, kGateString},
        {'2', 3, kGateString},
        {'3', 4, kGateString},
        {'4', 5, kGateString},
        {'0', kMemCommandPrefix, kGateString},
        {'A', kMemReportSetUp, kGateDigital},
        {'W', kMemWrite, kGateDigital},
    };
    // The character after "!" selects the row. Memory type and station are stored before the gate
    // type is compared, so they are set even when the gate type leads to a refusal.
    for (const DriverGate& gate : kGates) {
      if (At(text_, 1) != gate.second) continue;
      w_.memoryType = gate.memoryType;
      if (gate.gateType == kGateDigital) w_.blockLimit = 1;
      w_.station = kDriverStation;
      return gateType_ == gate.gateType ? kParseOk : kParseRefused;
    }
    return kParseRefused;
  }

  // Data-word and driver gates are told apart before the character check, which is about
  // station addresses.
  for (std::size_t i = 0; i < 10 && i < text_.size(); ++i) {
    // strchr also finds the terminating null of the list, so without the first test a null
    // character inside the text would pass as allowed. The reported position counts from 1.
    if (text_[i] == '\0' || std::strchr(kAllowed[i], text_[i]) == nullptr) {
      reporter_.Report(msg::kParseErrorIllegalCharacter, kClass, nn_, static_cast<int>(i + 1),
                       buffer_.c_str());
      return kParseRefused;
    }
  }
  // A question mark in any of the first three places makes the whole address a broadcast; the
  // digits beside it are not evaluated. The flag has to be set before the dispatch because several
  // letters refuse broadcasts.
  broadcast_ = At(text_, 0) == '?' || At(text_, 1) == '?' || At(text_, 2) == '?';
  if (broadcast_) {
    w_.station = kBroadcastStation;
  } else {
    unsigned station = 0;
    // Empty text ends here: it matches none of the earlier forms, skips the character loop and has
    // no digit to read.
    if (!ReadNumber(text_, 0, 3, station)) return Fail(msg::kParseErrorIllegalStationNumber);
    w_.station = static_cast<int32_t>(station);
  }

  const char letter = At(text_, 3);
  // The letter's own character code serves as the memory type, which is why later checks compare
  // it with literals such as 'A'. Text that ends after the station gives 0 and falls to the
  // default branch.
  w_.memoryType = static_cast<unsigned char>(letter);
  switch (letter) {
    case 'H':
      return DigitalSignalH();
    case 'Y':
      return DigitalSignalY();
    case 'B':
      return CommandB();
    case 'E':
      return CommandE();
    case 'C':
      return PointC();
    case 'A':
      return AnalogA();
    case 'D':
      return CounterD();
    case 'Z':
      return TimeProgramZ();
    case 'F':
    case 'e':
    case 'j':
    case 'k':
    case 'n':
    case 'o':
    case 'r':
    case 's':
    case 'v':
    case 'w':
      return Simple(msg::kParseErrorIllegalAnalogMeasurementAddress2,
                    msg::kParseErrorAnalogMeasurementAddressOut2,
                    msg::kParseErrorIllegalGateAddressStringLength6);
    case 'G':
    case 'I':
    case 'L':
    case 'V':
      return Simple(msg::kParseErrorIllegalAnalogSetpointAddress,
                    msg::kParseErrorAnalogSetpointAddressOut2,
                    msg::kParseErrorIllegalGateAddressStringLength7);
    case 'K': {
      if (int rc = ReadAddress(msg::kParseErrorIllegalAnalogSetpointAddress,
                               msg::kParseErrorAnalogSetpointAddressOut2))
        return rc;
      // This letter allows only 0 to 31, although ReadAddress also lets 40 to 55 through. So 35 is
      // refused inside ReadAddress and 45 here, each with its own message.
      if (w_.address > 31)
        return FailValue(msg::kParseErrorAnalogSetpointAddressOut,
                         static_cast<unsigned>(w_.address));
      if (text_.size() != 6) return Fail(msg::kParseErrorIllegalGateAddressStringLength7);
      return kParseOk;
    }
    case 'l':
    case 'm':
    case 'p':
    case 'q':
    case 't':
    case 'u': {
      if (broadcast_)
        return Fail(msg::kParseErrorCanTBeBroadcastPlcAddressForTypeL +
                    static_cast<int>(std::string_view("lmpqtu").find(letter)));
      return Simple(msg::kParseErrorIllegalAnalogSetpointAddress2,
                    msg::kParseErrorAnalogSetpointAddressOut3,
                    msg::kParseErrorIllegalGateAddressStringLength8);
    }
    case 'T':
      if (text_.size() != 4) return Fail(msg::kParseErrorIllegalGateAddressStringLength11);
      return kParseOk;
    case 'S':
      if (broadcast_) return Fail(msg::kParseErrorCanTBeBroadcastPlcAddressForTypeS);
      if (text_.size() != 4) return Fail(msg::kParseErrorIllegalGateAddressStringLength12);
      // The station number moves into the address before the driver station replaces it; in the
      // opposite order it would be lost. "012S" ends with address 12.
      w_.address = w_.station;
      w_.station = kDriverStation;
      return kParseOk;
    case 'R':
      if (broadcast_) return Fail(msg::kParseErrorCanTBeBroadcastPlcAddressForTypeR);
      if (text_.size() != 4) return Fail(msg::kParseErrorIllegalGateAddressStringLength13);
      w_.address = 0;
      w_.station = kDriverStation;
      return kParseOk;
    default:
      reporter_.Report(msg::kParseErrorIllegalMemoryType, kClass, nn_,
                       static_cast<int>(static_cast<unsigned char>(letter)), buffer_.c_str());
      return kParseRefused;
  }
}

}  // namespace

// Tells the driver's own gates and the history types from station points, whose memory type is a
// letter code. The range tests rely on the order of the constants; the types 2 to 5 given to "!1"
// to "!4" lie in the first range.
bool IsSpecialMemoryType(int memoryType) {
  return (memoryType >= 1 && memoryType <= 6) || memoryType == kMemHistoryString ||
         memoryType == kMemHistoryValue || (memoryType >= kMemInit && memoryType <= kMemStatus) ||
         (memoryType >= kMemDataWord0 && memoryType <= kMemDataWord31);
}

int Parse(std::string_view text, int gateType, AddressWords& words, frame::Reporter& reporter,
          int driverNumber) {
  return Parser(text, gateType, words, reporter, driverNumber).Run();
}

int CheckSingleGateType(std::string_view text, int gateType, const AddressWords& words,
                        frame::Reporter& reporter, int driverNumber) {
  const std::string name(text.substr(0, 255));
  auto refuse = [&](int id) {
    reporter.Report(id, kClass, driverNumber, name.c_str());
    return kParseRefused;
  };
  // The block limit set by Parse stands for the width of the point here: 1 is digital, 8 and 16
  // are 16-bit values or one of their bits, 32 is a 32-bit value. Other limits end as an internal
  // error.
  switch (words.blockLimit) {
    case 1:
      return gateType == kGateDigital ? kParseOk
                                      : refuse(msg::kSingleParseErrorGateTypeShouldBeDigital);
    case 8:
    case 16:
      // A named bit outweighs the width: "012H05" needs a 16-bit gate, while "012H053" needs a
      // digital one.
      if (words.bit >= 0)
        return gateType == kGateDigital ? kParseOk
                                        : refuse(msg::kSingleParseErrorGateTypeShouldBeDigital2);
      if (words.memoryType == 'A' || words.memoryType == 'C')
        return gateType == kGateSigned16
                   ? kParseOk
                   : refuse(msg::kSingleParseErrorGateTypeShouldBeAnalog16BitSigned16);
      return gateType == kGateAnalog16 || gateType == kGateSigned16 || gateType == kGateAnalog16B
                 ? kParseOk
                 : refuse(msg::kSingleParseErrorGateTypeShouldBeAnalog16BitGate);
    case 32:
      return gateType == kGateAnalog32 || gateType == kGateUnsigned32
                 ? kParseOk
                 : refuse(msg::kSingleParseErrorGateTypeShouldBeAnalog32);
    default:
      reporter.Report(msg::kSingleParseInternalErrorFile, kClass, driverNumber);
      return kParseInternal;
  }
}

int CheckBlock(std::string_view text, uint32_t blockLength, const AddressWords& words,
               frame::Reporter& reporter, int driverNumber) {
  const std::string name(text.substr(0, 255));
  auto refuse = [&](int id) {
    reporter.Report(id, kClass, driverNumber, name.c_str());
    return kParseRefused;
  };
  // A block starts at a whole point, so an address with a bit is refused before its letter is
  // considered.
  if (words.bit >= 0) return refuse(msg::kBlockParseErrorNoBlocksAllowedForSpec);
  const int m = words.memoryType;
  static constexpr std::string_view kBlockLetters = "ABCDFGHIKLVejklmnopqrstuvw";
  // The range test comes before the cast because larger memory types could be cut down to the code
  // of a letter: 321, for instance, would become 'A' where char has 8 bits.
  if (m > 0 && m < 128 && kBlockLetters.find(static_cast<char>(m)) != std::string_view::npos) {
    // Blocks of these letters start at the beginning of a band, 0 or 40, and are always 32 long.
    if (words.address != 0 && words.address != 40)
      return refuse(msg::kBlockParseErrorBlockAddressShouldBe0);
    if (blockLength != 32) return refuse(msg::kBlockParseErrorBlockSizeShouldBe32);
    return kParseOk;
  }
  switch (m) {
    case 'Z':
      // Numbers count from 1, so valid starts are 1, 17, 33 and so on: 17 gives 16 % 16 = 0, while
      // 18 leaves 1 and is refused. The first test keeps 0 and negative addresses out of the
      // remainder.
      if (words.address < 1 || (words.address - 1) % 16 != 0)
        return refuse(msg::kBlockParseErrorBlockAddressShouldBe1);
      if (blockLength != 16) return refuse(msg::kBlockParseErrorBlockSizeShouldBe16);
      return kParseOk;
    case 'T':
      return refuse(msg::kBlockParseErrorTimeSyncNotSupported);
    case 'S':
      return refuse(msg::kBlockParseErrorSubstationStatusNotSupported);
    case 'R':
      return refuse(msg::kBlockParseErrorResetGateNotSupported);
    default:
      reporter.Report(msg::kBlockParseInternalErrorFile, kClass, driverNumber);
      return kParseInternal;
  }
}

bool MarksStation(const AddressWords& words) {
  const int m = words.memoryType;
  // After Parse an 'S' or 'R' gate carries the driver station, so its station field does not name
  // a substation. The bounds admit only values from 0 to kStationCount - 1.
  return m != 'R' && m != 'S' && m != 'T' && words.station >= 0 && words.station < kStationCount;
}

}  // namespace ey24
