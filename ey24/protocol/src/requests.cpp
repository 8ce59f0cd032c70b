/*
 * Builds the request texts for reads, report settings and clock setting; sending is left to the
 * caller. The texts share one frame: P, a three-digit station, a two-digit address, a command
 * character, optional groups led by @, and a closing slash. BuildRequest maps a memory type to its
 * command character, while BuildRequestForInitSpRes works from a stored ReportPoint. Both return
 * an empty string when no layout fits, so callers must test for that before sending.
 */
#include "ey24/protocol/requests.h"

#include <cstdio>
#include <string_view>

#include "ey24/message_ids.h"

namespace ey24 {

namespace {

constexpr int kClass = frame::kClassInfo;

bool SendsOwnLetter(int m) {
  return m == 'A' || m == 'F' || m == 'G' || m == 'H' || m == 'I' || m == 'e' ||
         (m >= 'j' && m <= 'w');
}

// The command character of a single read, 0 for none.
char SingleCommand(int m) {
  if (SendsOwnLetter(m)) return static_cast<char>(m);
  switch (m) {
    case 'B':
      return 'd';
    case 'C':
    case 'Y':
      return 'H';
    case 'D':
      return 'N';
    case 'E':
      return '@';
    case 'K':
      return 'h';
    case 'L':
      return 'b';
    case 'V':
      return 'C';
    default:
      return 0;
  }
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
#pragma GCC diagnostic pop
  if (n < 0) return {};
  // snprintf returns the length the full text would have had, so a longer text is cut to the 255
  // characters that are really in the buffer.
  return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

}  // namespace

std::string BuildRequest(const ReadTarget& t, frame::Reporter& reporter) {
  const bool block = t.count > 1;
  const unsigned station = static_cast<unsigned>(t.station);
  std::string text;
  if (t.memoryType == 'Z') {
    const int number = t.address - 1;
    // Number 17 (address 18) gives k 1 and g 1, hence address 42 and command 'i'. Adding 16 before
    // the second modulo keeps k within 0 to 15 when the number is negative.
    const int k = ((number % 16) + 16) % 16;
    const int g = number >= 0 ? number / 16 : 0;
    text = Format("P%03u%02u%c/", station, static_cast<unsigned>(40 + 2 * k),
                  static_cast<char>(104 + g));
  } else {
    char command = SingleCommand(t.memoryType);
    // A block read of D has two commands, chosen by the selector; a single read of D uses 'N'.
    if (block && t.memoryType == 'D') command = t.selector == 0 ? 'D' : 'E';
    // Y can be read singly, as 'H', but not as a block; clearing the command leads to the error
    // report below.
    if (block && t.memoryType == 'Y') command = 0;
    if (command == 0) {
      reporter.Report(
          block ? msg::kBuildRequestInternalErrorFile2 : msg::kBuildRequestInternalErrorFile,
          kClass);
      return {};
    }
    text = Format("P%03u%02u%c/", station, static_cast<unsigned>(t.address), command);
    if (!block) return text;
  }
  // Blocks and time-program groups raise the tens digit of the address by 8.
  const std::size_t tens = text.size() - 4;
  // Counted from the end: units digit, command and slash follow the tens digit. Address 42 becomes
  // "<2", since '4' plus 8 is '<', and address 05 becomes "85".
  text[tens] = static_cast<char>(text[tens] + 8);
  return text;
}

std::string StationCheckRequest(int station) { return Format("P%03d40H/", station); }

// The groups are positional, so the "@----" fillers must stay in place for the later values to
// land in their own group. An H point of form 9 at station 12, address 45, with E 2 gives "P01245@
// @---2/".
std::string BuildRequestForInitSpRes(const ReportPoint& p) {
  const unsigned s = p.station;
  const unsigned a = p.address;
  const int e = p.eParam;
  const char x = p.bLetter;
  switch (p.memoryType) {
    case 'A':
      // The braces widen the 16-bit field to unsigned, which is the type that %u requires.
      if (p.form == 15)
        return Format("P%03u%02u@ @---%1d @---- @---- @%04u/", s, a, e, unsigned{p.vvvv});
      if (p.form == 19)
        return Format(
            "P%03u%02u@ @---%1d @---- @---- @%04u @---- @---- @---- @---- @---- @---- @--%c@/", s,
            a, e, unsigned{p.vvvv}, x);
      return {};
    case 'D':
      if (p.form == 19)
        return Format("P%03u%02u@ @---%1d @---- @---- @---- @---- @---- @%04u @%02u--/", s, a, e,
                      unsigned{p.ffff}, unsigned{p.gg});
      if (p.form == 23)
        return Format(
            "P%03u%02u@ @---%1d @---- @---- @---- @---- @---- @%04u @%02u-- @---- @---- @--%c@/", s,
            a, e, unsigned{p.ffff}, unsigned{p.gg}, x);
      return {};
    case 'B':
    case 'C':
    case 'H':
    case 'Y': {
      // Lengths 10 and 14 count for H and Y alone, matching RegisterPoint, which reads their E
      // digit one place further on.
      const bool shortForm =
          p.form == 9 || (p.form == 10 && (p.memoryType == 'H' || p.memoryType == 'Y'));
      const bool longForm =
          p.form == 13 || (p.form == 14 && (p.memoryType == 'H' || p.memoryType == 'Y'));
      if (shortForm) return Format("P%03u%02u@ @---%1d/", s, a, e);
      if (longForm)
        return Format(
            "P%03u%02u@ @---%1d @---- @---- @---- @---- @---- @---- @---- @---- @---- @--%c@/", s,
            a, e, x);
      return {};
    }
    default:
      return {};
  }
}

std::string AcknowledgeRequest(int station, int address) {
  return Format("P%03u%02u@ @--@-/", static_cast<unsigned>(station),
                static_cast<unsigned>(address));
}

// Sends 3 in the place where BuildRequestForInitSpRes puts the E digit; writing 3 to memory type E
// yields the same text.
std::string DisableReportRequest(int station, int address) {
  return Format("P%03u%02u@ @---3/", static_cast<unsigned>(station),
                static_cast<unsigned>(address));
}

// Month counts from 1 and the year is the full one: 7 March 2024 for station 1 gives "P00140B
// @0703 @2024/".
std::string ClockDateRequest(int station, int day, int month, int year) {
  return Format("P%03u40B @%02u%02u @%04u/", static_cast<unsigned>(station),
                static_cast<unsigned>(day), static_cast<unsigned>(month),
                static_cast<unsigned>(year));
}

std::string ClockTimeRequest(int station, int hour, int minute) {
  return Format("P%03u40O @%02u%02u/", static_cast<unsigned>(station), static_cast<unsigned>(hour),
                static_cast<unsigned>(minute));
}

}  // namespace ey24
