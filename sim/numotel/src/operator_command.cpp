/*
 * Turns one line of operator text into calls on the simulated Numotel1 and a one-line reply: ok, a
 * value, or a text that starts with error. ExecuteOperatorCommand splits the line into words,
 * picks a branch by the first one and checks the arguments before it touches the device. Fault
 * commands go through ParseFault, which builds a Fault without applying it, so the command-line
 * options can share the same grammar. Nothing is kept here between calls; the state lives in the
 * Numotel1 passed in.
 */
#include "sim/numotel/operator_command.h"

#include <cstdlib>
#include <sstream>

namespace sim::numotel {
namespace {

// Leaves value untouched on failure, so a caller's default survives. Base 0 lets the text choose
// its notation: 16 and 0x10 give the same number, while 010 is octal and gives 8.
bool Number(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  // strtoll stops at the first character it cannot use, so 12x is refused at the x. A number too
  // big for long long comes back clamped to the type's limit and then fails the range check,
  // because the callers' bounds lie far inside it.
  if (*end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

// A blank cannot arrive as a word of its own, since the line is split at blanks; hence the two
// spellings for it.
bool StatusChar(const std::string& text, char& c) {
  if (text == "blank" || text == "_") {
    c = ' ';
    return true;
  }
  if (text.size() != 1 || !IsStatusCharacter(text[0])) return false;
  c = text[0];
  return true;
}

// The text after the command word, blanks around it removed: a line to send as it is.
std::string RestOfLine(const std::string& line, const std::string& word) {
  // The word must occur in the line. Callers pass the first word, so the first match is the
  // command itself even when the text repeats it: "answer answer 1" gives "answer 1".
  std::string text = line.substr(line.find(word) + word.size());
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// A name listed here also becomes an operator command and a command-line option through
// IsFaultName. It needs a branch in ParseFault too, or it ends there as an unknown fault.
const char* const kFaults[] = {"silence", "bad-end", "short", "in-place", "delay", "eline",
                               "mline"};

}  // namespace

bool IsFaultName(const std::string& name) {
  for (const char* f : kFaults)
    if (name == f) return true;
  return false;
}

// Separators in a row produce no empty words, so "a,,b" gives a and b. Splitting at blanks also
// splits at tabs and carriage returns; with a comma those stay part of the word.
std::vector<std::string> SplitWords(const std::string& text, char separator) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == separator || (separator == ' ' && (c == '\t' || c == '\r'))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::optional<Fault> ParseFault(const std::vector<std::string>& w, std::string& error) {
  Fault f;
  long long n = 0;
  // Reads the optional repeat count at index at, which must be the last word. With at 1, "silence"
  // keeps the default count, "silence 3" sets 3 and "silence 3 4" is an error.
  const auto count = [&](std::size_t at, const char* usage) {
    if (w.size() <= at) return true;
    if (w.size() == at + 1 && Number(w[at], 1, 1000000, n)) {
      f.count = int(n);
      return true;
    }
    error = std::string("usage: ") + usage;
    return false;
  };
  // The conditional yields a temporary string, which this reference keeps alive until the function
  // returns. An empty list therefore ends as an unknown fault instead of reading w[0].
  const std::string& name = w.empty() ? std::string() : w[0];
  if (name == "silence" || name == "bad-end" || name == "short" || name == "in-place") {
    f.kind = name == "silence"   ? Fault::Kind::kSilence
             : name == "bad-end" ? Fault::Kind::kBadEnd
             : name == "short"   ? Fault::Kind::kShort
                                 : Fault::Kind::kInPlace;
    if (!count(1, (name + " [N], N 1-1000000").c_str())) return std::nullopt;
    return f;
  }
  if (name == "delay") {
    f.kind = Fault::Kind::kDelay;
    if (w.size() < 2 || !Number(w[1], 1, 600000, n)) {
      error = "usage: delay MS [N], MS 1-600000";
      return std::nullopt;
    }
    // Must be stored before count runs, which reuses n for the repeat count.
    f.ms = n;
    if (!count(2, "delay MS [N]")) return std::nullopt;
    return f;
  }
  if (name == "eline") {
    f.kind = Fault::Kind::kReplace;
    long long station = 0;
    // 7 to 53 is just the outer frame; IsErrorCode settles the codes within it and relies on
    // Number having filled n first. The station comes before the count, so "eline 12 3" means
    // station 3, and a count needs the station spelled out: "eline 12 3 5".
    if (w.size() < 2 || !Number(w[1], 7, 53, n) || !IsErrorCode(int(n)) ||
        (w.size() >= 3 && !Number(w[2], 0, 999, station))) {
      error = "usage: eline CODE [STATION] [N], CODE 7-16, 19-27 or 51-53";
      return std::nullopt;
    }
    f.line = ErrorLine(int(n), int(station));
    if (!count(3, "eline CODE [STATION] [N]")) return std::nullopt;
    return f;
  }
  if (name == "mline") {
    f.kind = Fault::Kind::kReplace;
    char c = 0;
    if (w.size() < 3 || !Number(w[1], 0, 999, n) || !StatusChar(w[2], c)) {
      error = "usage: mline STATION CHAR [N], CHAR one of blank * - + \" .";
      return std::nullopt;
    }
    f.line = StatusLine(int(n), c);
    if (!count(3, "mline STATION CHAR [N]")) return std::nullopt;
    return f;
  }
  error = "unknown fault '" + name + "'";
  return std::nullopt;
}

// The end pointer may be null; the cts command is the one that uses it. Commands whose branch also
// tests for a single word fall through to the unknown-command reply when more words follow, as
// "state now" does.
std::string ExecuteOperatorCommand(Numotel1& numotel, SerialEnd* end, const std::string& line) {
  const std::vector<std::string> w = SplitWords(line, ' ');
  if (w.empty()) return "error: empty command";
  const std::string& c = w[0];
  std::string error;
  long long station = 0;
  long long address = 0;
  long long n = 0;
  if (IsFaultName(c)) {
    const auto fault = ParseFault(w, error);
    if (!fault) return "error: " + error;
    numotel.InjectFault(*fault);
    return "ok";
  }
  if (c == "answer") {
    // Taken from the raw line, not from the words, so that runs of blanks inside the text reach
    // the PC unchanged.
    const std::string text = RestOfLine(line, c);
    if (text.empty()) return "error: usage: answer TEXT";
    Fault f;
    f.kind = Fault::Kind::kReplace;
    f.line = text + std::string(kLineEnd);
    numotel.InjectFault(f);
    return "ok";
  }
  if (c == "hold-polls") {
    const std::string text = RestOfLine(line, c);
    if (text.empty()) return "error: usage: hold-polls LINE | hold-polls off";
    // The word off clears the held line, so a line reading just "off" cannot be held.
    numotel.HoldPolls(text == "off" ? std::nullopt
                                    : std::optional<std::string>(text + std::string(kLineEnd)));
    return "ok";
  }
  if (c == "clear-faults" && w.size() == 1) {
    numotel.ClearFaults();
    return "ok";
  }
  if (c == "queue-eline") {
    if (w.size() < 2 || w.size() > 3 || !Number(w[1], 7, 53, n) || !IsErrorCode(int(n)) ||
        (w.size() == 3 && !Number(w[2], 0, 999, station)))
      return "error: usage: queue-eline CODE [STATION]";
    numotel.QueueLine(ErrorLine(int(n), int(station)));
    return "ok";
  }
  if (c == "queue-mline") {
    char s = 0;
    if (w.size() != 3 || !Number(w[1], 0, 999, station) || !StatusChar(w[2], s))
      return "error: usage: queue-mline STATION CHAR";
    numotel.QueueLine(StatusLine(int(station), s));
    return "ok";
  }
  if (c == "call") {
    if (w.size() != 2 || !Number(w[1], 0, 999, station)) return "error: usage: call STATION";
    numotel.QueueSilentCall(int(station));
    return "ok";
  }
  if (c == "advance") {
    if (w.size() != 2 || !Number(w[1], 0, 86400000, n)) return "error: usage: advance MS";
    numotel.Advance(n);
    return "ok";
  }
  if (c == "cts") {
    if (w.size() != 2 || (w[1] != "low" && w[1] != "high")) return "error: usage: cts low|high";
    // A missing serial end and one that refuses the change give the same reply.
    if (!end || !end->SetCts(w[1] == "high")) return "error: no CTS line on this port";
    return "ok";
  }
  if (c == "state" && w.size() == 1) {
    const auto connected = numotel.Connected();
    return "ok connected " + (connected ? std::to_string(*connected) : std::string("none")) +
           ", queued " + std::to_string(numotel.QueuedEvents()) + ", requests " +
           std::to_string(numotel.RequestCount()) + ", protocol errors " +
           std::to_string(numotel.ProtocolErrorCount()) + ", disconnects " +
           std::to_string(numotel.Disconnects());
  }
  if (c == "connection" && w.size() == 1) {
    const std::vector<ConnectionRecord> records = numotel.Connections();
    if (records.empty()) return "ok none";
    // Refers into the local records, which must outlive it.
    const ConnectionRecord& last = records.back();
    const std::string station = std::to_string(last.station);
    // A negative end time marks a connection that is still up. Otherwise the times are subtracted:
    // start 1000 and end 4500 report 3500 ms.
    if (last.endMs < 0) return "ok " + station + " up";
    return "ok " + station + " lasted " + std::to_string(last.endMs - last.startMs) + " ms, " +
           last.end;
  }
  if (c == "set" || c == "get") {
    // Counts the command word itself; set has the value as its fifth word.
    const std::size_t words = c == "set" ? 5 : 4;
    if (w.size() != words || !Number(w[1], 0, 999, station) ||
        !Number(w[2], 0, kPoints - 1, address) || w[3].size() != 1 ||
        (c == "set" && !Number(w[4], -99999999, 99999999, n)))
      return "error: usage: " + c + " STATION ADDRESS LETTER" + (c == "set" ? " VALUE" : "");
    if (c == "get") {
      const auto value = numotel.Value(int(station), int(address), w[3][0]);
      if (!value) return "error: no such station or point letter";
      // The bare number is the reply, without ok in front.
      return std::to_string(*value);
    }
    if (!numotel.SetValue(int(station), int(address), w[3][0], n, &error)) return "error: " + error;
    return "ok";
  }
  if (c == "report") {
    if (w.size() != 3 || !Number(w[1], 0, 999, station) || !Number(w[2], 0, kPoints - 1, address))
      return "error: usage: report STATION ADDRESS";
    if (!numotel.Report(int(station), int(address), &error)) return "error: " + error;
    return "ok";
  }
  if (c == "fail" || c == "return" || c == "unreachable") {
    if (w.size() < 2 || !Number(w[1], 0, 999, station))
      return "error: usage: fail STATION | unreachable STATION CODE | return STATION";
    Reach reach = c == "fail" ? Reach::kOffLine : c == "return" ? Reach::kOnLine : Reach::kUnreachable;
    // The code lands in n. For fail and return n stays 0, and that is what SetReach receives.
    if (c == "unreachable" && (w.size() != 3 || !Number(w[2], 0, 99, n)))
      return "error: usage: unreachable STATION CODE";
    if (c != "unreachable" && w.size() > 2) return "error: usage: " + c + " STATION";
    if (!numotel.SetReach(int(station), reach, int(n), &error)) return "error: " + error;
    return "ok";
  }
  return "error: unknown command '" + c + "'";
}

}  // namespace sim::numotel
