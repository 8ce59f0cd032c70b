// Faults an operator orders by name, from the command line or as a line on standard input:
//   system-status BYTE [N|pointer|pc-number]   sticky, for the next N answers, or until the PC
//                                              writes P1 or its PC number
//   silence [N]                                no answer
//   missing-groups G [N]                       the last G groups left off
//   short-group KEEP [N]                       the last group with only KEEP (0-4) of its bytes
//   bad-delimiter D BYTE [N]                   delimiter D (from 1) replaced
//   garbled-header FIELD BYTE [N]              FIELD function|dw|page-lo|page-hi of the copy
//   bad-starter BYTE [N]                       the starter replaced
// BYTE is hex (10 or 0x10); N answers, 1 when left out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/router291/router291.h"

namespace sim::router291 {

struct FaultOrder {
  enum class Kind { kStickyStatus, kQueuedStatus, kAnswerFault };
  Kind kind = Kind::kAnswerFault;
  uint8_t status = 0x10;                          // status kinds
  StatusRelease release = StatusRelease::kNever;  // kStickyStatus
  Fault fault;                                    // kAnswerFault
  int answers = 1;                                // kQueuedStatus, kAnswerFault

  bool operator==(const FaultOrder&) const = default;
};

struct FaultParse {
  std::optional<FaultOrder> order;
  std::string error;  // set when order is not
};

// True when name is one of the fault commands above.
bool IsFaultCommand(const std::string& name);
// words[0] is the command name.
FaultParse ParseFaultCommand(const std::vector<std::string>& words);
void ApplyFaultOrder(Router291& router, const FaultOrder& order);
// Parses and applies one; the operator's reply, "ok" or "error: ...".
std::string ExecuteFaultCommand(Router291& router, const std::vector<std::string>& words);

// Splits an operator line, or a command-line value, at blanks and commas.
std::vector<std::string> SplitFaultWords(const std::string& text);

// A hex byte with or without 0x; false when text is anything else.
bool ParseHexByte(const std::string& text, uint8_t& value);
// A decimal number in [low, high]; false when text is anything else.
bool ParseDecimal(const std::string& text, long long low, long long high, long long& value);

}  // namespace sim::router291
