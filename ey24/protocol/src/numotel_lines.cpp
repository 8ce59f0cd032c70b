/*
 * Collects the bytes of a Numotel link into lines and works out what each line means. LineFramer
 * gathers one line up to LF CR, and CheckResponse sorts it by type and picks out station and
 * address. Lines that start with "E" or "M" are explained by AnalyseErrorMsg with the help of two
 * tables, which supply a code, a message and an alarm bit. GetActionTypeFromErrCode maps that code
 * to the kind of reaction.
 */
#include "ey24/protocol/numotel_lines.h"

#include <algorithm>
#include <string>

#include "ey24/message_ids.h"

namespace ey24 {

namespace {

constexpr int kClass = frame::kClassInfo;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strict, unlike ScanNumber: every position must hold a digit. On failure value may hold the
// digits read so far and must not be used.
bool Digits(std::string_view s, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > s.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsDigit(s[pos + i])) return false;
    value = value * 10 + (s[pos + i] - '0');
  }
  return true;
}

// Reads a number as "%d" would at pos: blanks skipped, a sign, at most width characters.
bool ScanNumber(std::string_view s, std::size_t pos, std::size_t width, int& value) {
  std::size_t i = pos;
  // Blanks and the sign use up the width too, so "  7" with a width of 3 gives 7, but with a width
  // of 2 there is no digit left.
  const std::size_t end = std::min(s.size(), pos + width);
  while (i < end && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < end && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::size_t digits = 0;
  value = 0;
  while (i < end && IsDigit(s[i])) {
    value = value * 10 + (s[i++] - '0');
    ++digits;
  }
  if (negative) value = -value;
  // A sign or blanks alone do not count as a number.
  return digits > 0;
}

struct CodeEntry {
  int code;
  int message;
  int invalidStation;  // -1: the code names no station
  uint32_t bit;
};

// Codes up to 27 name a station and have a message for a bad one; 51 to 53 have -1 there.
// AnalyseErrorMsg relies on this split with its test for 27, so a new row must fit it. Each row
// has a bit of its own.
constexpr CodeEntry kErrorCodes[] = {
    {7, msg::kNumotel1NoPowerOnTelephoneLine, msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber,
     0x1},
    {8, msg::kNumotel1TelephoneLineVoltageLess,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber2, 0x2},
    {9, msg::kNumotel1AllPhoneNumbersAreBlocked,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber3, 0x4},
    {10, msg::kNumotel1NoDialtoneStation, msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber4,
     0x8},
    {11, msg::kNumotel1TargetIsNotNumotelStation,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber5, 0x10},
    {12, msg::kNumotel1ChecksumErrorBetween2Numotels,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber6, 0x20},
    {13, msg::kNumotel1TelephoneNoCallingStationIsBlocked,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber7, 0x40},
    {14, msg::kNumotel1TelephoneNoCallingStationIsTemporarily,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber8, 0x80},
    {15, msg::kNumotel2InfoTelephoneNoCallingNumotel1,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber9, 0x100},
    {16, msg::kNumotel2InfoTelephoneNoCallingNumotel1Temporarily,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber10, 0x200},
    {19, msg::kNumotel1TelephoneLineCanT, msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber11,
     0x400},
    {20, msg::kNumotel1NoTone1MinuteAfter, msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber12,
     0x800},
    {21, msg::kNumotel1DirectTone6SecAfter, msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber13,
     0x1000},
    {22, msg::kNumotel1LineIsBusyAfter2, msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber14,
     0x2000},
    {23, msg::kNumotel1NoResponseAfterDialingStation,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber15, 0x4000},
    {24, msg::kNumotel1Response2100MhzIsCorrupt,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber16, 0x8000},
    {25, msg::kNumotel1CommunicationsDisconnectedDuringTransmission450,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber17, 0x10000},
    {26, msg::kNumotel1ProblemWithCharactersFromNm2,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber18, 0x20000},
    {27, msg::kNumotel1NonAsciiCharacterReceivedfromNm2,
     msg::kAnalyseErrorMsgErrorMessageInvalidStationNumber19, 0x40000},
    {51, msg::kNumotel1FormatErrorBetweenPc, -1, 0x80000},
    {52, msg::kNumotel1InfoNonInterpretableCallReceived, -1, 0x100000},
    {53, msg::kNumotel1NoCharactersReceivedFromNm2, -1, 0x200000},
};

// Belongs to an "M" line, which carries only the character; the code comes from this table.
struct StatusEntry {
  char character;
  int code;
  int message;
  uint32_t bit;
};

// The bits go on where kErrorCodes ends, from 0x400000, so one 32-bit alarm word can hold both
// tables.
constexpr StatusEntry kStatusCharacters[] = {
    {' ', 110, msg::kNumotel2InfoNoResponseFromStation, 0x800000},
    {'*', 100, msg::kNumotel2InfoPowerReturnStation, 0x400000},
    {'-', 120, msg::kNumotel2InfoNoResponseDetected, 0x1000000},
    {'+', 130, msg::kNumotel2StationIsRespondingAgain, 0x2000000},
    {'"', 140, msg::kNumotel2InfoPowerFailRunning, 0x4000000},
    {'.', 150, msg::kNumotel2InfoStationNoResponse, 0x8000000},
};

}  // namespace

// Takes one byte at a time and returns the state after it. Once a line has ended, well or badly,
// further bytes are dropped and the same state is returned until Reset is called.
LineFramer::State LineFramer::Feed(uint8_t byte) {
  if (state_ != State::kIncomplete) return state_;
  line_.push_back(static_cast<char>(byte));
  // Only a CR directly after the LF completes the line. Both end characters are kept in the line,
  // and WithoutLineEnd can take them off.
  if (afterLf_) {
    state_ = byte == '\r' ? State::kLine : State::kBadEnd;
    return state_;
  }
  if (byte == '\n') {
    afterLf_ = true;
  } else if (line_.size() >= kReceiveBufferSize) {
    state_ = State::kOverlong;
  }
  return state_;
}

// Clears all three members together: a leftover afterLf_ would make the first byte of the next
// line count as its end.
void LineFramer::Reset() {
  line_.clear();
  afterLf_ = false;
  state_ = State::kIncomplete;
}

// A "U" line must have a readable station and an acceptable address, or it is reported and
// returned without ok being set. Bare line ends and lines with another first letter are accepted
// at once, with their type and no station.
CheckedResponse CheckResponse(std::string_view line, frame::Reporter& reporter) {
  CheckedResponse r;
  const std::string text(line);
  if (line.size() >= 2 && line[0] == '\n' && line[1] == '\r') {
    r.ok = true;
    r.type = kTypeEmpty;
    return r;
  }
  if (line.empty() || line[0] != 'U') {
    r.ok = true;
    r.type = kTypeOther;
    return r;
  }
  int station = 0;
  if (!Digits(line, 1, 3, station)) {
    reporter.Report(msg::kCheckResponseResponseInvalidStationNumber, kClass, text.c_str());
    return r;
  }
  if (station >= 1000) {
    reporter.Report(msg::kCheckResponseResponseStationNumberTooBig, kClass, text.c_str());
    return r;
  }
  int address = 0;
  // "<0" after the station addresses the station as a whole, so the address stays 0. It has to be
  // kept out of the raised groups, where it would read as 40.
  const bool stationLevel = line.size() >= 6 && line[4] == '<' && line[5] == '0';
  // A time-program group echoes its address with the tens digit raised by 8 ("<6", "?0").
  const bool raisedGroup = line.size() >= 6 && line[4] >= ':' && line[4] <= '?' &&
                           IsDigit(line[5]) && !stationLevel;
  if (raisedGroup) {
    // "<" is 12 above "0", and less 8 that leaves 4, so "<6" gives 46; "?0" gives 70. These
    // addresses skip the range check below.
    address = (line[4] - '0' - 8) * 10 + (line[5] - '0');
  } else if (!stationLevel) {
    if (!Digits(line, 4, 2, address)) {
      reporter.Report(msg::kCheckResponseResponseInvalidAddress, kClass, text.c_str());
      return r;
    }
    // Accepts 0 to 32, 40 to 55 and 80; 33 to 39, for example, are refused.
    if (!(address == 80 || address <= 32 || (address >= 40 && address <= 55))) {
      reporter.Report(msg::kCheckResponseResponseAddressOutOfRange, kClass, text.c_str());
      return r;
    }
  }
  r.ok = true;
  r.station = static_cast<uint16_t>(station);
  r.address = static_cast<uint16_t>(address);
  // A digit from 0 to 7 at position 6 marks a spontaneous line. An "8" or a missing character
  // makes it a data line.
  r.type = line.size() > 6 && line[6] >= '0' && line[6] <= '7' ? kTypeSpontaneous : kTypeData;
  return r;
}

// An "E" line has its code at 1 and 2 and the station from 3 to 5: "E07012" is code 7 for station
// 12. An "M" line has the station first and then a status character. A line that cannot be
// explained is reported and returns a default ErrorLine.
ErrorLine AnalyseErrorMsg(std::string_view line, frame::Reporter& reporter, int nn) {
  ErrorLine result;
  const std::string text(line);
  if (!line.empty() && line[0] == 'E') {
    int code = 0;
    if (!ScanNumber(line, 1, 2, code)) {
      reporter.Report(msg::kAnalyseErrorMsgInvalidErrorMessage, kClass, nn, text.c_str());
      return result;
    }
    const CodeEntry* entry = nullptr;
    for (const CodeEntry& e : kErrorCodes)
      if (e.code == code) entry = &e;
    if (entry == nullptr) {
      reporter.Report(msg::kAnalyseErrorMsgInvalidErrorcodeReceived, kClass, nn, code);
      return result;
    }
    if (code <= 27) {
      int station = 0;
      // A bad station number does not void the error. It is reported, station 0 takes its place,
      // and the code and its alarm bit are still returned.
      if (!ScanNumber(line, 3, 3, station) || station < 0) {
        reporter.Report(entry->invalidStation, kClass, nn, text.c_str());
        station = 0;
      }
      result.station = static_cast<uint16_t>(station);
      reporter.Report(entry->message, kClass, nn, station);
    } else {
      reporter.Report(entry->message, kClass, nn);
    }
    result.code = code;
    result.alarmBit = entry->bit;
    return result;
  }
  if (!line.empty() && line[0] == 'M') {
    int station = 0;
    if (!Digits(line, 1, 3, station)) {
      reporter.Report(msg::kAnalyseErrorMsgInvalidErrorMessage2, kClass, nn, text.c_str());
      return result;
    }
    // A line that ends after the station gives the character 0, which no table row has, so it ends
    // in the report below the loop.
    const char status = line.size() > 4 ? line[4] : '\0';
    for (const StatusEntry& e : kStatusCharacters) {
      // "M012*", for instance, matches the second row and returns code 100, station 12 and the bit
      // 0x400000.
      if (e.character != status) continue;
      reporter.Report(e.message, kClass, nn, station, station);
      result.code = e.code;
      result.station = static_cast<uint16_t>(station);
      result.alarmBit = e.bit;
      return result;
    }
    reporter.Report(msg::kAnalyseErrorMsgInvalidErrorCharacterReceived, kClass, nn,
                    static_cast<int>(static_cast<unsigned char>(status)));
    return result;
  }
  reporter.Report(msg::kAnalyseErrorMsgInvalidErrorMessage3, kClass, nn, text.c_str());
  return result;
}

// Covers every code of both tables. A new row there needs a branch here as well, or its code is
// reported as invalid and gives 0.
int GetActionTypeFromErrCode(int code, frame::Reporter& reporter) {
  if ((code >= 7 && code <= 10) || code == 51) return kActionLinkDown;
  if ((code >= 11 && code <= 14) || (code >= 19 && code <= 27) || code == 110 || code == 150)
    return kActionStation;
  if (code == 15 || code == 16 || code == 52 || code == 100 || code == 120 || code == 140)
    return kActionInfo;
  if (code == 53) return kActionIncomingCall;
  if (code == 130) return kActionStationBack;
  reporter.Report(msg::kGetActionTypeFromErrCodeInvalidErrCode, kClass, code);
  return 0;
}

// Removes only LF followed by CR, the order LineFramer asks for. A line that ends in CR LF or in
// one of the two comes back unchanged.
std::string_view WithoutLineEnd(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\n\r") line.remove_suffix(2);
  return line;
}

bool IsStationStatusLine(std::string_view line) {
  // The length test comes first, because the positions 1 to 6 are read without any further check.
  return line.size() >= 7 && line[0] == 'U' && IsDigit(line[1]) && IsDigit(line[2]) &&
         IsDigit(line[3]) && line.substr(4, 3) == "40H";
}

}  // namespace ey24
