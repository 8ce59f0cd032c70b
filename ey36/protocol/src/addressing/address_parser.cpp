// SingleParse dispatch, the general parser ParseTag and the block check.
#include "ey36/address_parser.h"

#include <cstring>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/mfa_types.h"
#include "ey36/split_fields.h"
#include "parse_context.h"

namespace ey36 {
namespace parse {
namespace {

// A station status gate keeps its station number plus 1000 in the record, so "001:$ST12" is stored
// as station 1012. Code that needs the real station has to subtract this offset first.
constexpr int kStationStatusOffset = 1000;
constexpr int kNovanetStation = 32500;
// Upper bound on the characters taken from a gate's text. Longer texts are cut to this length
// before parsing.
constexpr std::size_t kParseCopySize = 255;
constexpr int kMaxDataWord = 95;

// Takes exactly three digits and a colon, so "012:" gives island 12 while "12:" is refused.
// Without a router only island 1 passes. With one, the number must be from 1 to kIslandCount - 1
// and marked in routelDefined. The output is written before these checks, so it counts only when
// the result is true.
bool ParseIslandPrefix(ParseContext& c, int* island) {
  const std::string& t = c.text;
  if (t.size() < 4 || !IsDigit(t[0]) || !IsDigit(t[1]) || !IsDigit(t[2]) || t[3] != ':') {
    c.Refuse(msg::kParseingTagFailedAddressShouldStart);
    return false;
  }
  *island = (t[0] - '0') * 100 + (t[1] - '0') * 10 + (t[2] - '0');
  if (!c.model.routelConfiguration) {
    if (*island != 1) {
      c.Refuse(msg::kParsingTagFailedIslandNoInRouter);
      return false;
    }
    return true;
  }
  // The range is tested first, so that routelDefined is only asked about numbers below
  // kIslandCount.
  if (*island < 1 || *island >= kIslandCount || !c.model.routelDefined.test(std::size_t(*island))) {
    c.env.reporter.Report(msg::kParseTagFailedTagRoutelIslandNotDefined, frame::kClassInfo,
                          c.env.driverNumber, c.text.c_str(), *island);
    return false;
  }
  return true;
}

// Station and MFA fields: digits, no leading zero, an upper bound. An empty field is refused
// with the digit message, since it names no number.
bool CheckNumberField(ParseContext& c, std::string_view field, int digitMsg, int zeroMsg,
                      int rangeMsg, uint32_t max, uint32_t* value) {
  if (field.empty()) return c.Refuse(digitMsg), false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (!IsDigit(field[i])) return c.Refuse(digitMsg), false;
    // Tested on the first character only, and only when more follow: "0" is a valid number, "05"
    // is refused.
    if (i == 0 && field.size() >= 2 && field[0] == '0') return c.Refuse(zeroMsg), false;
  }
  *value = LeadingNumber(field);
  if (*value > max) return c.Refuse(rangeMsg), false;
  return true;
}

// The binary kinds: the whole word with three fields, a bit with four.
int ParseBinaryKind(ParseContext& c, const std::vector<std::string>& fields) {
  const std::string& type = fields[2];
  if (fields.size() == 3) {
    int code = 0;
    if (type == "BI") code = kMemBi;
    if (type == "BI:N") code = kMemBiN;
    if (type == "BN") code = kMemBn;
    if (type == "BN:N") code = kMemBnN;
    // The spelling must match exactly: "BI:N" passes, "BIX" leaves the code at 0 and is refused.
    if (code == 0) return c.Refuse(msg::kParseTagInvalidTagAddress3);
    if (!c.GateTypeIs(kGateSigned32, kGateUnsigned32))
      return c.Refuse(msg::kParseTagQibronTagTypeMustBeSignedUnsigned32Tag);
    // BN words are recognised above only so that they get their own message. They are readable bit
    // by bit, through the four-field form.
    if (code == kMemBn || code == kMemBnN)
      return c.Refuse(msg::kParseTagFailedTagNotSupportedWithoutBits);
    c.record.memoryType = code;
    return kParseAccepted;
  }
  if (c.blockMode) return c.Refuse(msg::kParseTagBlocksNotSupportedForBits);
  // Checks that the gate is digital and puts the bit number in the record.
  if (ParseBitNoField(c, fields[3]) != kParseAccepted) return kParseRefused;
  // With four fields ParseTag lets only a plain "BI" or "BN" through as the type, so the suffix
  // stands behind the bit number: "001:5_10_BI_24:N" becomes kMemBiN with bit 24. That is why the
  // whole text is searched and not the type field.
  const bool polledOnly = Contains(c.text, ":N");
  if (type == "BI")
    c.record.memoryType = polledOnly ? kMemBiN : kMemBi;
  else
    c.record.memoryType = polledOnly ? kMemBnN : kMemBn;
  return kParseAccepted;
}

// Handles a type field that begins with a digit. Numbers 0 to 59 and 68 to 95 are accepted. The
// number itself is not put in the record, which only gets the kind.
int ParseDataWordKind(ParseContext& c, const std::string& type) {
  const uint32_t dw = LeadingNumber(type);
  if ((dw >= 60 && dw <= 67) || dw > uint32_t(kMaxDataWord))
    return c.Refuse(msg::kParseTagTagDatawordOutOfRange);
  // The value is cooked by the host from a 32-bit raw: float and both 32-bit types serve.
  if (!c.GateTypeIs(kGateFloat, kGateSigned32) && !c.GateTypeIs(kGateUnsigned32))
    return c.Refuse(msg::kParseTagQibronTagTypeMustBeSignedUnsigned32Tag2);
  // A lone "0" is data word 0, but "07" is refused although its number is in range.
  if (type.size() >= 2 && type[0] == '0')
    return c.Refuse(msg::kParseTagFailedLeadingZeroInTypeField);
  c.record.memoryType = kMemDataWord;
  return kParseAccepted;
}

// Finds the first row whose prefix begins the type field, and that row alone decides: a wrong
// spelling or gate type is refused there and no later row is tried. CIV therefore has to stand
// before CI, since "CIV" also begins with "CI" and would be refused as a misspelt counter input.
int ParseTypeField(ParseContext& c, const std::vector<std::string>& fields) {
  // spellings and codes run in parallel, and a null spelling ends the list early. gateA and gateB
  // are the two gate types accepted; a kind with a single type repeats it. Binary rows only route
  // to ParseBinaryKind, so their other columns are not read.
  struct KindRow {
    const char* prefix;
    bool binary;
    const char* spellings[4];
    int codes[4];
    int invalidMsg;
    uint32_t gateA;
    uint32_t gateB;
    int gateMsg;
    int blockLimit;
  };
  static constexpr KindRow kRows[] = {
      {"CFB",
       false,
       {"CFB", "CFB:N"},
       {kMemCfb, kMemCfbN},
       msg::kParseTagInvalidTagAddress,
       kGateFloat,
       kGateFloat,
       msg::kParseTagQibronTagTypeMustBeFloat,
       32},
      {"AI",
       false,
       {"AI", "AI:N"},
       {kMemAi, kMemAiN},
       msg::kParseTagInvalidTagAddress2,
       kGateFloat,
       kGateFloat,
       msg::kParseTagQibronTagTypeMustBeFloat2,
       32},
      {"BI", true, {}, {}, msg::kParseTagInvalidTagAddress3, 0, 0, 0, 32},
      {"BN", true, {}, {}, msg::kParseTagInvalidTagAddress3, 0, 0, 0, 32},
      {"DO",
       false,
       {"DO", "DO:N"},
       {kMemDo, kMemDoN},
       msg::kParseTagInvalidTagAddress4,
       kGateUnsigned16,
       kGateSigned16,
       msg::kParseTagTagTypeShouldBeSignedUnsigned16,
       16},
      {"CIV",
       false,
       {"CIV", "CIV:N"},
       {kMemCiv, kMemCivN},
       msg::kParseTagInvalidTagAddress6,
       kGateFloat,
       kGateFloat,
       msg::kParseTagQibronTagTypeMustBeFloat3,
       32},
      {"CI",
       false,
       {"CI", "CI:N"},
       {kMemCi, kMemCiN},
       msg::kParseTagInvalidTagAddress7,
       kGateFloat,
       kGateFloat,
       msg::kParseTagQibronTagTypeMustBeFloat4,
       32},
      {"HR",
       false,
       {"HR", "HR:N"},
       {kMemHr, kMemHrN},
       msg::kParseTagInvalidTagAddress8,
       kGateFloat,
       kGateFloat,
       msg::kParseTagQibronTagTypeMustBeFloat5,
       32},
      {"TO",
       false,
       {"TO", "TO:N"},
       {kMemTo, kMemToN},
       msg::kParseTagInvalidTagAddress9,
       kGateFloat,
       kGateFloat,
       msg::kParseTagQibronTagTypeMustBeFloat6,
       32},
      {"AO",
       false,
       {"AO", "AO:N"},
       {kMemAo, kMemAoN},
       msg::kParseTagInvalidTagAddress11,
       kGateFloat,
       kGateFloat,
       msg::kParseTagQibronTagTypeMustBeFloat8,
       32},
      {"DA",
       false,
       {"DA", "DA:N", "NDA", "NDA:N"},
       {kMemDa, kMemDaN, kMemNda, kMemNdaN},
       msg::kParseTagInvalidTagAddress12,
       kGateUnsigned16,
       kGateUnsigned16,
       msg::kParseTagQibronTagTypeMustBeUnsigned,
       32},
      {"ND",
       false,
       {"DA", "DA:N", "NDA", "NDA:N"},
       {kMemDa, kMemDaN, kMemNda, kMemNdaN},
       msg::kParseTagInvalidTagAddress12,
       kGateUnsigned16,
       kGateUnsigned16,
       msg::kParseTagQibronTagTypeMustBeUnsigned,
       32},
  };
  const std::string& type = fields[2];
  // A field beginning with "A" but not "AO" counts as a misspelt AI.
  const bool analogInput = type.size() >= 1 && type[0] == 'A' && type.rfind("AO", 0) != 0;
  for (const auto& row : kRows) {
    const bool isAi = row.prefix[0] == 'A' && row.prefix[1] == 'I';
    // "AX" lands in the AI row this way, matches neither spelling there and gets the AI message.
    if (type.rfind(row.prefix, 0) != 0 && !(isAi && analogInput)) continue;
    if (row.binary) return ParseBinaryKind(c, fields);
    int code = 0;
    // The prefix only chose the row; the full spelling gives the code. "AI:N" gives kMemAiN, while
    // "AI5" leaves 0 and is refused. Since 0 means no match, no kind in the table may have the
    // code 0.
    for (int i = 0; i < 4 && row.spellings[i]; ++i)
      if (type == row.spellings[i]) code = row.codes[i];
    if (code == 0) return c.Refuse(row.invalidMsg);
    if (!c.GateTypeIs(row.gateA, row.gateB)) return c.Refuse(row.gateMsg);
    c.record.blockLimit = row.blockLimit;
    c.record.memoryType = code;
    return kParseAccepted;
  }
  if (!type.empty() && IsDigit(type[0])) return ParseDataWordKind(c, type);
  return kParseAccepted;  // memoryType stays "none": refused by the caller
}

// Parses the texts SingleParse did not recognise. The forms are tried from the most special to the
// general one: period gates, which have no island prefix, then the fixed names behind the prefix,
// then the fields separated by "_". A station is created only after its address has passed the
// checks, so a refused address leaves no new station in the model.
int ParseTag(ParseContext& c) {
  GateParseRecord& r = c.record;
  r.blockLimit = 32;
  // 255 stands for "no bit"; only the four-field bit form replaces it.
  r.bit = 255;
  r.memoryType = kMemNone;

  static constexpr struct {
    const char* text;
    int code;
    int msg;
  } kPeriodGates[] = {{"START_DATE", kMemStartDate, msg::kParseTagFailedTagTypeMustBeString},
                      {"START_TIME", kMemStartTime, msg::kParseTagFailedTagTypeMustBeString2},
                      {"END_DATE", kMemEndDate, msg::kParseTagFailedTagTypeMustBeString3},
                      {"END_TIME", kMemEndTime, msg::kParseTagFailedTagTypeMustBeString4}};
  // This has to come before the island prefix is read, which would refuse these texts.
  for (const auto& gate : kPeriodGates) {
    if (c.text != gate.text) continue;
    if (!c.GateTypeIs(kGateString)) return c.Refuse(gate.msg);
    r.memoryType = gate.code;
    return kParseAccepted;
  }

  int island = 0;
  if (!ParseIslandPrefix(c, &island)) return kParseRefused;
  // The prefix check has proved at least four characters, so this cannot throw. "001:" alone gives
  // an empty rest.
  const std::string_view rest = std::string_view(c.text).substr(4);

  if (!rest.empty() && rest[0] == '$') {
    if (ParseCommsTestTag(c, rest) != kParseAccepted)
      return c.Refuse(msg::kSingleParseFailedInvalidTagAddress);
    // The record holds the station plus 1000, while the model is asked for the real one:
    // "001:$ST7" is stored as 1007 and looked up as 7. AddStationToIsland makes the same
    // correction itself.
    if (!c.model.Station(island, r.station - kStationStatusOffset) &&
        !AddStationToIsland(c, island))
      return kParseRefused;
    return kParseAccepted;
  }
  if (rest == "NUMCALLS") {
    if (!c.model.routelConfiguration) return c.Refuse(msg::kParseTagTagCanOnlyBeDefined);
    if (!c.GateTypeIs(kGateUnsigned32)) return c.Refuse(msg::kParseTagTagMustBeDefinedAsUnsigned32);
    r.station = 1000;
    r.address = 1000;
    r.memoryType = kMemNumCalls;
    return kParseAccepted;
  }
  if (rest == "NOVANET") {
    if (!c.GateTypeIs(kGateDigital)) return c.Refuse(msg::kParseTagTagMustBeDefinedAsDigital);
    // Each island gets its own number, for example 32503 for island 3. No station is looked up or
    // created for it.
    r.station = kNovanetStation + island;
    r.address = 1000;
    r.bit = 255;
    r.memoryType = kMemNovanet;
    return kParseAccepted;
  }

  std::vector<std::string> fields;
  const int count = SplitFields(rest, &fields, '_');
  if (count != 3 && count != 4) return c.Refuse(msg::kParseTagTagIsInvalid);
  if (count == 4) {
    // History gates have their own checks and also create their station, so nothing below applies
    // to them.
    if (fields[3].rfind("HI", 0) == 0) return ParseHistoryTag(c, fields, island);
    // Any other fourth field is a bit number, which only the binary kinds have.
    if (fields[2] != "BI" && fields[2] != "BN") return kParseRefused;
  }

  uint32_t station = 0;
  if (!CheckNumberField(c, fields[0], msg::kParseTagInvalidStationAddressTag,
                        msg::kParseTagFailedLeadingZeroInStationAddress,
                        msg::kParseTagInvalidPlcAddressTag, kMaxStationNumber, &station))
    return kParseRefused;
  r.station = int32_t(station);
  uint32_t mfa = 0;
  if (!CheckNumberField(c, fields[1], msg::kParseTagInvalidFineAddressTag,
                        msg::kParseTagFailedLeadingZeroInFineAddress,
                        msg::kParseTagInvalidFineAddressTag2, kMfaCount - 1, &mfa))
    return kParseRefused;
  r.address = int32_t(mfa);

  if (ParseTypeField(c, fields) != kParseAccepted) return kParseRefused;
  // ParseTypeField accepts a field that matches no row and leaves the kind unset, so the unknown
  // type is caught here.
  if (r.memoryType == kMemNone) return c.Refuse(msg::kParseTagInvalidTagTypeTag);
  // Data word gates end here: they neither create a station nor register a type for the MFA.
  if (r.memoryType == kMemDataWord) return kParseAccepted;

  bool stationQueued = false;
  if (!c.model.Station(island, r.station)) {
    if (!AddStationToIsland(c, island)) return kParseRefused;
    // AddStationToIsland queues a new station only without a router, so the flag tells
    // RegisterMfaTypes whether this call has just queued it.
    stationQueued = !c.model.routelConfiguration;
  }
  RegisterMfaTypes(c.model, r, c.text, island, c.env, stationQueued);
  return kParseAccepted;
}

// Recognises the texts that need no island prefix by their whole text or their first characters.
// Everything else is accepted with stationGate set, which means only that no fixed form matched:
// the text still has to go through ParseStationGate, and the record is not filled yet.
int SingleParse(ParseContext& c) {
  const std::string& t = c.text;
  GateParseRecord& r = c.record;
  if (c.model.incomingCallsOnly && t != "M_STATUS" && t != "M_STATUS_ID")
    return c.Refuse(msg::kSingleParseFailedTagThisDriverIsConfigured);
  if (t == "$ALARM") {
    if (!c.GateTypeIs(kGateUnsigned32)) return c.Refuse(msg::kSingleParseFailedTagTagTypeMust);
    // Only the station marks the alarm gate; the kind in the record is left as it was.
    r.station = int32_t(-1);
    return kParseAccepted;
  }
  if (!t.empty() && t[0] == '#') return ParseVarListTag(c);
  if (!t.empty() && t[0] == '!') {
    if (t.rfind("!EN", 0) == 0) return ParseEnableSpontanTag(c);
    // The length keeps "!T" apart from "!TM", which is handled below. strchr would also find the
    // terminator of its list, but the text was cut at its first null character, so t[1] is a real
    // character.
    if (t.size() == 2 && std::strchr("01234TW", t[1])) return ParseStringTag(c);
    if (t.rfind("!TM", 0) == 0) return ParseTimeSyncTag(c);
    if (t.rfind("!HO", 0) == 0) return ParseHolidayTriggerTag(c);
    return c.Refuse(msg::kSingleParseInvalidTagAddress);
  }
  if (t.rfind("HO", 0) == 0) return ParseHolidayTag(c);

  static constexpr struct {
    const char* text;
    int routelMsg;
    uint32_t gateType;
    int gateMsg;
    int station;
    int code;
  } kRoutelGates[] = {{"M_CONNECT", msg::kSingleParseFailedTagOnlyValidForRoutel, kGateUnsigned16,
                       msg::kSingleParseTagAddressTagTypeMust, 1000, kMemModemConnect},
                      {"M_STATUS", msg::kSingleParseFailedTagOnlyValidForRoutel2, kGateUnsigned16,
                       msg::kSingleParseTagAddressTagTypeMust2, 3000, kMemRoutelStatus},
                      {"M_STATUS_ID", msg::kSingleParseFailedTagOnlyValidForRoutel3, kGateString,
                       msg::kSingleParseTagAddressTagTypeMust3, 3000, kMemRoutelStatusId}};
  // Whole texts are compared, so "M_STATUS_ID" does not stop at the "M_STATUS" row.
  for (const auto& gate : kRoutelGates) {
    if (t != gate.text) continue;
    if (!c.model.routelConfiguration) return c.Refuse(gate.routelMsg);
    if (!c.GateTypeIs(gate.gateType)) return c.Refuse(gate.gateMsg);
    r.station = gate.station;
    r.memoryType = gate.code;
    return kParseAccepted;
  }
  c.stationGate = true;
  return kParseAccepted;
}

}  // namespace

// Creates the station named by the record, or finds it if it exists already. memoryType must be
// set before the call, since it decides whether the station number carries the status offset.
// False when the island has no record, the number is out of range or memory runs out.
bool AddStationToIsland(ParseContext& c, int island) {
  const int station = c.record.memoryType == kMemStationStatus
                          ? c.record.station - kStationStatusOffset
                          : c.record.station;
  c.env.reporter.Report(msg::kAddStationToIslandForAsInIsland, frame::kClassInfo,
                        c.env.driverNumber, station, island);
  IslandRecord* islandRecord = c.model.Island(island);
  StationRecord* created = islandRecord ? islandRecord->CreateStation(station) : nullptr;
  if (!created) {
    c.env.reporter.Report(msg::kAddStationToIslandFailedToAllocateMemory, frame::kClassInfo,
                          c.env.driverNumber, station, island);
    return false;
  }
  // Set after the station is in its slot, so a thread that reads 1 here can find it.
  islandRecord->hasStations.store(1);
  if (!c.model.routelConfiguration)
    AddStationToQueue(c.model, c.env.reporter, c.env.driverNumber, station);
  return true;
}

}  // namespace parse

// A null text gives an empty string. At most 255 characters are looked at, so a text that fills
// its buffer without a terminator is not read past that length.
std::string AddressText(const GateParseRecord& record) {
  const char* text = record.text ? record.text : "";
  return std::string(text, strnlen(text, parse::kParseCopySize));
}

// First parsing step, working on its own copy of the text. Fields are written to the record as
// they are recognised, so a refused record may be partly filled and must not be used.
AddressParse ParseGateAddress(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
                              bool blockMode) {
  parse::ParseContext c{model, record, env, AddressText(record), blockMode};
  const int result = parse::SingleParse(c);
  return {result, c.stationGate};
}

// Second step, for gates that ParseGateAddress returned with stationGate set. It starts by
// resetting the block limit, bit and kind.
int ParseStationGate(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
                     bool blockMode) {
  parse::ParseContext c{model, record, env, AddressText(record), blockMode};
  return parse::ParseTag(c);
}

// Needs a record that has been parsed already, since it goes by its kind and address. The :N forms
// and bits of BN are not in the list and are refused.
int CheckBlockGate(const GateParseRecord& record, const ParseEnv& env) {
  static constexpr int kBlockKinds[] = {kMemAi, kMemBi,  kMemDo, kMemCi,  kMemHr, kMemTo,
                                        kMemAo, kMemCiv, kMemDa, kMemCfb, kMemNda};
  const std::string shown = AddressText(record);
  bool blockKind = false;
  for (int kind : kBlockKinds) blockKind = blockKind || record.memoryType == kind;
  if (!blockKind) {
    env.reporter.Report(msg::kBlockReadFailedNoBlockSupport, frame::kClassInfo, env.driverNumber,
                        shown.c_str());
    return kParseRefused;
  }
  // A block must be shorter than the number of MFAs from its first one to the end. Starting at
  // kMfaCount - 10, a length of 9 passes and 10 is refused, and 9 is also the maximum the message
  // gives. The 64-bit arithmetic keeps a very large length from wrapping into the accepted range.
  if (int64_t(record.blockLength) >= int64_t(kMfaCount) - record.address) {
    env.reporter.Report(msg::kBlockAddressParserFailedMaxBlockSizeForTag, frame::kClassInfo,
                        env.driverNumber, shown.c_str(), int(kMfaCount - 1 - record.address));
    return kParseRefused;
  }
  return kParseAccepted;
}

}  // namespace ey36
