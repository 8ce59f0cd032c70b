/*
 * Turns fault commands, already split into words, into a FaultOrder or an error text, and carries
 * orders out on a Router291. ParseFaultCommand branches on the first word and checks the
 * arguments; the optional number of answers at the end is left to Answers, or to SystemStatus for
 * the command that sets a status byte instead of spoiling an answer. Parsing touches no router, so
 * an order can be kept and applied later, while ExecuteFaultCommand does both at once.
 */
#include "sim/router291/fault_command.h"

#include <array>
#include <cctype>
#include <cstdlib>

namespace sim::router291 {
namespace {

// Low enough for the later casts to int to lose nothing. A queued status order also builds a
// vector with one byte for each answer.
constexpr long long kMaxAnswers = 1000000;
// Far beyond the last delimiter of a whole page; a larger number is a typing error.
constexpr long long kMaxGroups = 128;

struct Syntax {
  const char* name;
  const char* usage;
};

// IsFaultCommand looks names up here, so a command that is missing from the table is refused
// before ParseFaultCommand tries its branches.
constexpr std::array kSyntax = {
    Syntax{"system-status", "system-status BYTE [N|pointer|pc-number]"},
    Syntax{"silence", "silence [N]"},
    Syntax{"missing-groups", "missing-groups G [N]"},
    Syntax{"short-group", "short-group KEEP [N]"},
    Syntax{"bad-delimiter", "bad-delimiter D BYTE [N]"},
    Syntax{"garbled-header", "garbled-header function|dw|page-lo|page-hi BYTE [N]"},
    Syntax{"bad-starter", "bad-starter BYTE [N]"},
};

const char* UsageOf(const std::string& name) {
  for (const Syntax& s : kSyntax)
    if (name == s.name) return s.usage;
  // IsFaultCommand tells an unknown name by this result, so each entry of the table needs a usage
  // text.
  return "";
}

FaultParse Error(const std::string& name, const std::string& why) {
  return {std::nullopt, why + " (" + UsageOf(name) + ")"};
}

// fixed is the number of words before the optional number of answers, the name included.
// "bad-delimiter 2 41 3" has fixed 3, so w[3] asks for 3 answers; without it the fault holds for
// 1. Callers must have checked that the fixed words are there.
FaultParse Answers(const std::vector<std::string>& w, std::size_t fixed, const Fault& fault) {
  if (w.size() > fixed + 1) return Error(w[0], "too many words");
  long long answers = 1;
  if (w.size() == fixed + 1 && !ParseDecimal(w[fixed], 1, kMaxAnswers, answers))
    return Error(w[0],
                 "answers must be 1-" + std::to_string(kMaxAnswers) + ", not '" + w[fixed] + "'");
  FaultOrder order;
  order.kind = FaultOrder::Kind::kAnswerFault;
  order.fault = fault;
  order.answers = int(answers);
  return {order, {}};
}

// The third word chooses the kind of order: none leaves a sticky status with the default release,
// pointer or pc-number a sticky one with that release, and a number a queued one. "system-status
// 10 3" thus queues the byte 0x10 for 3 answers.
FaultParse SystemStatus(const std::vector<std::string>& w) {
  uint8_t status = 0;
  if (w.size() < 2) return Error(w[0], "status byte missing");
  if (!ParseHexByte(w[1], status)) return Error(w[0], "'" + w[1] + "' is not a hex byte");
  if (w.size() > 3) return Error(w[0], "too many words");
  FaultOrder order;
  order.kind = FaultOrder::Kind::kStickyStatus;
  order.status = status;
  if (w.size() == 2) return {order, {}};
  long long answers = 0;
  if (w[2] == "pointer") {
    order.release = StatusRelease::kOnCommandPagePointer;
  } else if (w[2] == "pc-number") {
    order.release = StatusRelease::kOnPcNumber;
  } else if (ParseDecimal(w[2], 1, kMaxAnswers, answers)) {
    order.kind = FaultOrder::Kind::kQueuedStatus;
    order.answers = int(answers);
  } else {
    return Error(w[0], "'" + w[2] + "' is neither a number of answers nor pointer|pc-number");
  }
  return {order, {}};
}

}  // namespace

// Takes one or two hex digits after an optional 0x: "10" and "0x10" both give 16, while "0x" and
// "100" fail. value is written only on success.
bool ParseHexByte(const std::string& text, uint8_t& value) {
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::size_t start = prefixed ? 2 : 0;
  if (text.size() == start || text.size() - start > 2) return false;
  unsigned v = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    const char c = char(std::tolower(static_cast<unsigned char>(text[i])));
    v = v * 16 + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  value = uint8_t(v);
  return true;
}

bool ParseDecimal(const std::string& text, long long low, long long high, long long& value) {
  // 18 digits fit in a long long, so strtoll cannot overflow and the range check below sees the
  // real number.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  value = v;
  return true;
}

std::vector<std::string> SplitFaultWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      // Separators in a row add no empty words. The clear is needed because a moved-from string
      // has no defined content.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool IsFaultCommand(const std::string& name) { return *UsageOf(name) != '\0'; }

FaultParse ParseFaultCommand(const std::vector<std::string>& w) {
  if (w.empty()) return {std::nullopt, "empty fault command"};
  const std::string& name = w[0];
  if (!IsFaultCommand(name)) return {std::nullopt, "unknown fault '" + name + "'"};
  if (name == "system-status") return SystemStatus(w);
  if (name == "silence") return Answers(w, 1, Fault::Silence());

  long long number = 0;
  uint8_t byte = 0;
  if (name == "bad-starter") {
    if (w.size() < 2 || !ParseHexByte(w[1], byte))
      return Error(name,
                   w.size() < 2 ? "starter byte missing" : "'" + w[1] + "' is not a hex byte");
    return Answers(w, 2, Fault::BadStarter(byte));
  }
  if (w.size() < 2) return Error(name, "too few words");
  if (name == "missing-groups") {
    if (!ParseDecimal(w[1], 1, kMaxGroups, number))
      return Error(name, "groups must be 1-" + std::to_string(kMaxGroups) + ", not '" + w[1] + "'");
    return Answers(w, 2, Fault::MissingGroups(int(number)));
  }
  if (name == "short-group") {
    if (!ParseDecimal(w[1], 0, 4, number))
      return Error(name, "bytes kept must be 0-4, not '" + w[1] + "'");
    return Answers(w, 2, Fault::ShortLastGroup(int(number)));
  }
  // Only bad-delimiter and garbled-header get this far, and both have their byte as the third
  // word.
  if (w.size() < 3) return Error(name, "too few words");
  if (!ParseHexByte(w[2], byte)) return Error(name, "'" + w[2] + "' is not a hex byte");
  if (name == "bad-delimiter") {
    if (!ParseDecimal(w[1], 1, kMaxGroups, number))
      return Error(name,
                   "delimiter must be 1-" + std::to_string(kMaxGroups) + ", not '" + w[1] + "'");
    return Answers(w, 3, Fault::BadDelimiter(int(number), byte));
  }
  // garbled-header
  static constexpr std::array<const char*, 4> kFields = {"function", "dw", "page-lo", "page-hi"};
  // The index follows the order of the header bytes in a request, so "garbled-header dw 41" puts
  // 41 in byte 1 of the header copy.
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (w[1] == kFields[i]) return Answers(w, 3, Fault::GarbledHeader(int(i), byte));
  }
  return Error(name, "'" + w[1] + "' is not a header field");
}

// A sticky order replaces the status and release in force, while queued statuses and answer faults
// line up behind those already waiting.
void ApplyFaultOrder(Router291& router, const FaultOrder& order) {
  switch (order.kind) {
    case FaultOrder::Kind::kStickyStatus:
      router.SetSystemStatus(order.status, order.release);
      break;
    case FaultOrder::Kind::kQueuedStatus:
      router.QueueSystemStatuses(std::vector<uint8_t>(std::size_t(order.answers), order.status));
      break;
    case FaultOrder::Kind::kAnswerFault:
      router.InjectFault(order.fault, order.answers);
      break;
  }
}

// A command that does not parse leaves the router as it was.
std::string ExecuteFaultCommand(Router291& router, const std::vector<std::string>& words) {
  const FaultParse parse = ParseFaultCommand(words);
  if (!parse.order) return "error: " + parse.error;
  ApplyFaultOrder(router, *parse.order);
  return "ok";
}

}  // namespace sim::router291
