// Parsers of the special address forms and of the history and bit fields.
#include <cctype>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/split_fields.h"
#include "parse_context.h"

namespace ey36::parse {
namespace {

constexpr int kStringTagStation = 32500;
constexpr int kVarListAddress = 10000;
constexpr int kStationStatusOffset = 1000;
// Holiday gates may only name the MFAs 72 to 75, both included.
constexpr int kHolidayFirstMfa = 72;
constexpr int kHolidayLastMfa = 75;

std::string Upper(std::string_view s) {
  std::string u(s);
  // toupper is undefined for negative values, which a plain char above 127 can have, hence the
  // cast.
  for (char& ch : u) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return u;
}

}  // namespace

// The list number is kept as the station, and all lists share one address: "#12" gives station 12
// and address 10000.
int ParseVarListTag(ParseContext& c) {
  c.record.blockLimit = 32;
  c.record.bit = 255;
  c.record.address = kVarListAddress;
  const std::string_view number = std::string_view(c.text).substr(1);
  // An empty list number names no list.
  if (number.empty() || !AllDigits(number)) return c.Refuse(msg::kParseVarListTagInvalidTagAddress);
  if (!c.GateTypeIs(kGateDigital)) return c.Refuse(msg::kParseVarListTagTagAddressMustBeDigital);
  // Limited so that a number above INT32_MAX does not turn negative in the signed field.
  c.record.station = int32_t(std::min<uint32_t>(LeadingNumber(number), INT32_MAX));
  c.record.memoryType = kMemVarList;
  return kParseAccepted;
}

// The command texts all get the same station, address and kind, so only the gate's text tells "!0"
// from "!1".
int ParseStringTag(ParseContext& c) {
  c.record.address = 0;
  c.record.bit = 255;
  c.record.station = kStringTagStation;
  if (!c.GateTypeIs(kGateString)) return c.Refuse(msg::kParseStringTagTagTypeShouldBeString);
  c.record.memoryType = kMemStringCommand;
  return kParseAccepted;
}

int ParseTimeSyncTag(ParseContext& c) {
  c.record.bit = 255;
  // The caller has matched "!TM" already, so fewer than four characters means exactly that text.
  if (c.text.size() >= 4) return c.Refuse(msg::kParseTimeSyncTagTagAddressTooLong);
  c.record.memoryType = kMemTimeSync;
  return kParseAccepted;
}

int ParseEnableSpontanTag(ParseContext& c) {
  c.record.bit = 255;
  if (!c.GateTypeIs(kGateString)) return c.Refuse(msg::kParseEnableSpontanTagTagTypeShouldBeString);
  c.record.memoryType = kMemEnableSpontan;
  return kParseAccepted;
}

int ParseHolidayTriggerTag(ParseContext& c) {
  c.record.address = 0;
  c.record.bit = 255;
  // "!HO_" takes four characters, which leaves room for a station of five digits.
  if (c.text.size() > 9) return c.Refuse(msg::kParseHolidayTriggerTagTagAddressTooLong);
  std::vector<std::string> fields;
  if (SplitFields(c.text, &fields, '_') < 2)
    return c.Refuse(msg::kParseHolidayTriggerTagInvalidTagAddress);
  if (fields[1].empty() || !AllDigits(fields[1]))
    return c.Refuse(msg::kParseHolidayTriggerTagInvalidTagAddress2);
  const uint32_t station = LeadingNumber(fields[1]);
  if (station > uint32_t(kMaxStationNumber))
    return c.Refuse(msg::kParseHolidayTriggerTagInvalidPlcAddressTag);
  c.record.station = int32_t(station);
  c.record.memoryType = kMemHolidayTrigger;
  return kParseAccepted;
}

// Takes texts of four fields: "HO_5_72_VAL" gives station 5, MFA 72 and the value kind.
int ParseHolidayTag(ParseContext& c) {
  c.record.bit = 255;
  if (!c.GateTypeIs(kGateUnsigned16, kGateSigned16))
    return c.Refuse(msg::kParseHolidayTagTagTypeShouldBeSignedUnsigned16);
  std::vector<std::string> fields;
  // Texts too long to split are refused like any other malformed one.
  if (SplitFields(c.text, &fields, '_') != 4) return c.Refuse(msg::kParseHolidayTagTagIsInvalid);
  if (fields[1].empty() || !AllDigits(fields[1]))
    return c.Refuse(msg::kParseHolidayTagInvalidStationAddressTag);
  const uint32_t station = LeadingNumber(fields[1]);
  if (station > uint32_t(kMaxStationNumber))
    return c.Refuse(msg::kParseHolidayTagInvalidPlcAddressTag);
  c.record.station = int32_t(station);
  if (fields[2].empty() || !AllDigits(fields[2]))
    return c.Refuse(msg::kParseHolidayTagInvalidFineAddressTag);
  const uint32_t mfa = LeadingNumber(fields[2]);
  if (mfa < uint32_t(kHolidayFirstMfa) || mfa > uint32_t(kHolidayLastMfa))
    return c.Refuse(msg::kParseHolidayTagInvalidFineAddressTag2);
  c.record.address = int32_t(mfa);
  const std::string& kind = fields[3];
  // Year, month and day go by their first letter alone, whatever follows it. An empty field reads
  // as a null character here, matches no case and is refused below.
  switch (kind[0]) {
    case 'y':
    case 'Y':
      c.record.memoryType = kMemHolidayYear;
      return kParseAccepted;
    case 'm':
    case 'M':
      c.record.memoryType = kMemHolidayMonth;
      return kParseAccepted;
    case 'd':
    case 'D':
      c.record.memoryType = kMemHolidayDay;
      return kParseAccepted;
    default:
      break;
  }
  if (Upper(kind) != "VAL") return c.Refuse(msg::kParseHolidayTagInvalidTagTypeTag);
  c.record.memoryType = kMemHolidayValue;
  return kParseAccepted;
}

// Called by ParseTag for four fields of which the last begins with "HI". Unlike in the general
// form, the type may be in lower case. "001:5_10_AI_HI" gives station 5, MFA 10 and kMemAiHistory.
int ParseHistoryTag(ParseContext& c, const std::vector<std::string>& fields, int island) {
  struct HistoryKind {
    const char* type;
    int code;
    int polledOnlyCode;
  };
  static constexpr HistoryKind kHistoryKinds[] = {
      {"AI", kMemAiHistory, kMemAiHistoryN}, {"AO", kMemAoHistory, kMemAoHistoryN},
      {"CI", kMemCiHistory, kMemCiHistoryN}, {"HR", kMemHrHistory, kMemHrHistoryN},
      {"TO", kMemToHistory, kMemToHistoryN}, {"CIV", kMemCivHistory, kMemCivHistoryN},
      {"BI", kMemBiHistory, kMemBiHistoryN}, {"DO", kMemDoHistory, kMemDoHistoryN},
      {"BN", kMemBnHistory, kMemBnHistoryN},
  };
  c.record.bit = 255;
  c.record.blockLimit = 16;
  if (!c.GateTypeIs(kGateUnsigned16, kGateSigned16))
    return c.Refuse(msg::kParseHistoryTagTagTypeShouldBeSignedUnsigned16);
  if (fields[0].empty() || !AllDigits(fields[0]))
    return c.Refuse(msg::kParseHistoryTagInvalidStationAddressTag);
  const uint32_t station = LeadingNumber(fields[0]);
  if (station > uint32_t(kMaxStationNumber))
    return c.Refuse(msg::kParseHistoryTagInvalidPlcAddressTag);
  c.record.station = int32_t(station);
  if (fields[1].empty() || !AllDigits(fields[1]))
    return c.Refuse(msg::kParseHistoryTagInvalidFineAddressTag);
  const uint32_t mfa = LeadingNumber(fields[1]);
  if (mfa > 255) return c.Refuse(msg::kParseHistoryTagInvalidFineAddressTag2);
  c.record.address = int32_t(mfa);
  const std::string type = Upper(fields[2]);
  // The types in the table have no suffix, so "AI:N" as the third field would be refused. The ":N"
  // belongs at the end, as in "001:5_10_AI_HI:N".
  const bool polledOnly = Contains(c.text, ":N");
  int code = 0;
  for (const auto& kind : kHistoryKinds)
    if (type == kind.type) code = polledOnly ? kind.polledOnlyCode : kind.code;
  if (code == 0) return c.Refuse(msg::kParseHistoryTagInvalidTagTypeTag);
  c.record.memoryType = code;
  // Done last, so that a refused history gate creates no station.
  if (!c.model.Station(island, int(station)) && !AddStationToIsland(c, island))
    return kParseRefused;
  return kParseAccepted;
}

int ParseCommsTestTag(ParseContext& c, std::string_view rest) {
  // rest begins with "$"
  if (rest.substr(1, 2) != "ST") return c.Refuse(msg::kParseCommsTestTagInvalidAddress);
  if (!c.GateTypeIs(kGateDigital))
    return c.Refuse(msg::kParseCommsTestTagAddressTagTypeMustBeDigital);
  // The island prefix takes four characters and "$ST" three, so eight guarantee at least one digit
  // for the number below.
  if (c.text.size() < 8) return c.Refuse(msg::kParseCommsTestTagInvalidAddress2);
  const std::string_view number = rest.substr(3);
  if (!AllDigits(number)) return c.Refuse(msg::kParseCommsTestTagInvalidAddress3);
  // The island has no slot for a higher station.
  const uint32_t station = LeadingNumber(number);
  if (station > uint32_t(kMaxStationNumber))
    return c.Refuse(msg::kParseCommsTestTagInvalidAddress3);
  c.record.station = int32_t(station) + kStationStatusOffset;
  c.record.address = 0;
  // AddStationToIsland relies on this kind to take the offset off the station again.
  c.record.memoryType = kMemStationStatus;
  return kParseAccepted;
}

// Accepts one or two digits with an optional ":N", and the count of digits chooses the range: one
// digit names 1 to 8, two name 24 to 31. "8" therefore passes, while "08" is refused as a
// two-digit number below 24.
int ParseBitNoField(ParseContext& c, std::string_view field) {
  std::size_t counted = field.size();
  // A field that contains ":N" has at least two characters, so the unsigned count cannot wrap.
  // "24:N" counts 2, and ":N" alone counts 0 and is refused.
  if (Contains(field, ":N")) counted -= 2;
  if (counted < 1 || counted > 2) return c.Refuse(msg::kParseBitNoFieldInvalidBitFieldTag);
  for (std::size_t i = 0; i < counted; ++i) {
    if (!IsDigit(field[i])) return c.Refuse(msg::kParseBitNoFieldInvalidBitNumberTag);
    if (!c.GateTypeIs(kGateDigital)) return c.Refuse(msg::kParseBitNoFieldTagTypeMustBeDigitalTag);
  }
  const int bit = int(LeadingNumber(field.substr(0, counted)));
  c.record.bit = bit;
  if (counted == 1 && (bit < 1 || bit > 8))
    return c.Refuse(msg::kParseBitNoFieldInvalidBitNumberTag2);
  // Two-digit numbers below 24 name none of the eight bits of the MFA's binary word.
  if (counted == 2 && (bit < 24 || bit > 31))
    return c.Refuse(msg::kParseBitNoFieldInvalidBitNumberTag3);
  return kParseAccepted;
}

}  // namespace ey36::parse
