// State of one address parse, shared by the parser files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ey36/address_parser.h"
#include "frame/reporter.h"

namespace ey36::parse {

struct ParseContext {
  Ey36Model& model;
  GateParseRecord& record;
  const ParseEnv& env;
  std::string text;  // the address, at most 255 characters
  bool blockMode;
  bool stationGate = false;  // set when the address is left for ParseStationGate

  // Every refusal of the parsers: class 32 with the driver number and the address text.
  int Refuse(int id) const {
    env.reporter.Report(id, frame::kClassInfo, env.driverNumber, text.c_str());
    return kParseRefused;
  }
  // Gate-type tests are skipped for the first gate of a block.
  bool GateTypeIs(uint32_t a) const { return blockMode || record.gateType == a; }
  bool GateTypeIs(uint32_t a, uint32_t b) const {
    return blockMode || record.gateType == a || record.gateType == b;
  }
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool AllDigits(std::string_view s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Value of the leading decimal digits, saturating instead of wrapping.
inline uint32_t LeadingNumber(std::string_view s) {
  uint64_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) break;
    v = v * 10 + uint64_t(c - '0');
    if (v > UINT32_MAX) return UINT32_MAX;
  }
  return uint32_t(v);
}

inline bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Creates the record of the gate's station (message 195; 196 when that fails) and, for a router,
// queues the station for initialisation.
bool AddStationToIsland(ParseContext& c, int island);

// The parsers of the special forms; each returns 0 or 1.
int ParseVarListTag(ParseContext& c);
int ParseStringTag(ParseContext& c);
int ParseTimeSyncTag(ParseContext& c);
int ParseHolidayTriggerTag(ParseContext& c);
int ParseHolidayTag(ParseContext& c);
int ParseEnableSpontanTag(ParseContext& c);
int ParseHistoryTag(ParseContext& c, const std::vector<std::string>& fields, int island);
int ParseCommsTestTag(ParseContext& c, std::string_view rest);
int ParseBitNoField(ParseContext& c, std::string_view field);

}  // namespace ey36::parse
