/*
 * Reads station descriptions from text and translates between the letters of a point and the
 * fields that store them. Parsing goes line by line: a "station" line opens a station, and the
 * lines after it fill in that station. Bad lines are collected as numbered errors while parsing
 * continues, so the result can hold both stations and errors. Point values go in through
 * SetLetterValue, and LetterRange sets the limits for storing and reading alike.
 */
#include "sim/numotel/station.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/numotel/lines.h"

namespace sim::numotel {
namespace {

// These letters have signed values, stored with 4000 added so that -4000 to 5999 fits 0 to 9999 in
// an unsigned register.
bool OffsetLetter(char letter) {
  return letter == 'A' || letter == 'I' || letter == 'e' || (letter >= 'j' && letter <= 'w');
}

// With the default base 0 the prefix decides, so 0x1F is taken as hexadecimal. Empty text,
// trailing characters and values out of range all give nullopt.
std::optional<long long> Integer(const std::string& text, long long low, long long high,
                                 int base = 0) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, base);
  if (*end != '\0' || v < low || v > high) return std::nullopt;
  return v;
}

// A register that was not set reads as a value of zero: plain 0 for F, G and C, and 4000 for the
// offset letters, from which LetterValue takes 4000 off again.
uint16_t Register(const Point& point, char command) {
  const auto it = point.numbers.find(command);
  if (it != point.numbers.end()) return it->second;
  return command == 'F' || command == 'G' || command == 'C' ? 0 : 4000;
}

}  // namespace

// Gives the key in Point::numbers for a letter. V is kept under 'C', because the letter C itself
// means the status byte. 0 means that the letter has no such register.
char NumberCommand(char letter) {
  if (OffsetLetter(letter) || letter == 'F' || letter == 'G') return letter;
  if (letter == 'V') return 'C';
  return 0;
}

// Returns false for an unknown letter; low is then 0 and high is left as it was.
bool LetterRange(char letter, long long& low, long long& high) {
  low = 0;
  switch (letter) {
    case 'H': case 'Y': case 'C': case 'K': case 'L': high = 255; return true;
    case 'B': high = 1; return true;
    case 'E': high = 3; return true;
    case 'F': case 'G': case 'V': high = 9999; return true;
    case 'D': high = 99999999; return true;
    default: break;
  }
  if (OffsetLetter(letter)) {
    low = -4000;
    high = 5999;
    return true;
  }
  return false;
}

// The range check comes first, so the narrowing casts below lose nothing. H, Y and C share one
// status byte: setting one changes what the others read.
bool SetLetterValue(Point& point, char letter, long long value) {
  long long low = 0;
  long long high = 0;
  if (!LetterRange(letter, low, high) || value < low || value > high) return false;
  switch (letter) {
    case 'H': case 'Y': case 'C': point.status = uint8_t(value); return true;
    case 'B': point.commandOn = value != 0; return true;
    case 'E': point.mode = uint8_t(value); return true;
    case 'K': point.kByte = uint8_t(value); return true;
    case 'L': point.lByte = uint8_t(value); return true;
    case 'D': point.counter = uint32_t(value); return true;
    default: break;
  }
  const char command = NumberCommand(letter);
  // Only F, G, V and the offset letters get this far, so command is not 0. A value of -100 for A
  // is stored as 3900.
  point.numbers[command] = uint16_t(OffsetLetter(letter) ? value + 4000 : value);
  return true;
}

// The inverse of SetLetterValue: a stored 3900 for A comes back as -100. An unknown letter gives
// nullopt.
std::optional<long long> LetterValue(const Point& point, char letter) {
  long long low = 0;
  long long high = 0;
  if (!LetterRange(letter, low, high)) return std::nullopt;
  switch (letter) {
    case 'H': case 'Y': case 'C': return point.status;
    case 'B': return point.commandOn ? 1 : 0;
    case 'E': return point.mode;
    case 'K': return point.kByte;
    case 'L': return point.lByte;
    case 'D': return point.counter;
    default: break;
  }
  const uint16_t n = Register(point, NumberCommand(letter));
  return OffsetLetter(letter) ? (long long)n - 4000 : (long long)n;
}

StationFile ParseStationText(std::string_view text) {
  StationFile file;
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A comment may start anywhere in a line. The line was counted before, so error numbers match
    // the file even after blank and comment lines.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const auto fail = [&](const std::string& why) {
      file.errors.push_back("line " + std::to_string(number) + ": " + why);
    };
    if (w[0] == "station") {
      const auto n = w.size() == 2 ? Integer(w[1], 0, 999) : std::nullopt;
      if (!n) {
        fail("station needs a number 0-999");
        continue;
      }
      bool twice = false;
      for (const auto& s : file.stations) twice = twice || s.number == *n;
      if (twice) {
        fail("station " + w[1] + " defined twice");
        continue;
      }
      file.stations.emplace_back();
      file.stations.back().number = int(*n);
      continue;
    }
    if (file.stations.empty()) {
      fail("'" + w[0] + "' before the first station");
      continue;
    }
    // Fetched anew for each line, since adding a station can move the vector's elements and leave
    // an older reference dangling.
    Station& station = file.stations.back();
    if (w[0] == "kind") {
      if (w.size() == 2 && w[1] == "blank") {
        station.kind = 0;
      } else if (w.size() == 2 && w[1].size() == 1 && w[1][0] >= '@' && w[1][0] <= 'O') {
        station.kind = w[1][0];
      } else {
        fail("kind needs a letter @ to O, or blank");
      }
    } else if (w[0] == "offline") {
      if (w.size() > 2 || (w.size() == 2 && (w[1].size() != 1 || !IsStatusCharacter(w[1][0])))) {
        fail("offline takes one status character of * - + \" .");
        continue;
      }
      station.reach = Reach::kOffLine;
      // Without a character the station keeps its default offline status.
      if (w.size() == 2) station.offlineStatus = w[1][0];
    } else if (w[0] == "unreachable") {
      const auto code = w.size() == 2 ? Integer(w[1], 7, 53) : std::nullopt;
      if (!code || !IsErrorCode(int(*code))) {
        fail("unreachable needs an error code 7-16, 19-27 or 51-53");
        continue;
      }
      station.reach = Reach::kUnreachable;
      station.errorCode = int(*code);
    } else if (w[0] == "history-interval") {
      const auto n = w.size() == 2 ? Integer(w[1], 0, 9999) : std::nullopt;
      if (!n) {
        fail("history-interval needs minutes 0-9999");
        continue;
      }
      station.historyInterval = int(*n);
    } else if (w[0] == "point") {
      const auto address = w.size() >= 4 ? Integer(w[1], 0, kPoints - 1) : std::nullopt;
      // A malformed letter becomes 0, which LetterRange rejects, so the test of value below covers
      // the letter too.
      const char letter = w.size() >= 4 && w[2].size() == 1 ? w[2][0] : 0;
      long long low = 0;
      long long high = 0;
      const auto value = w.size() >= 4 && LetterRange(letter, low, high)
                             ? Integer(w[3], low, high)
                             : std::nullopt;
      if (!address || !value) {
        fail("point needs an address 0-55, a point letter and a value in its range");
        continue;
      }
      Point& p = station.points[std::size_t(*address)];
      SetLetterValue(p, letter, *value);
      if (letter == 'A') {
        p.hasAnalog = true;
        // The last reported value starts out equal to the current one, both in the stored form
        // with 4000 added.
        p.reportedAnalog = p.numbers['A'];
      }
      // A counter sets both flags, so the point counts as analog too.
      if (letter == 'D') p.hasCounter = p.hasAnalog = true;
      if (letter == 'B' || letter == 'C') p.command = true;
      bool ok = true;
      // Options come in pairs of name and value, hence the step of 2; a name without a value
      // leaves n empty and fails. The point's value and any earlier pairs stay set even then.
      for (std::size_t i = 4; i < w.size() && ok; i += 2) {
        const auto n = i + 1 < w.size() ? Integer(w[i + 1], 0, 9999) : std::nullopt;
        if (w[i] == "report" && n && *n <= 3) {
          // Writes the same field as the letter E, so whichever comes later in the file wins.
          p.mode = uint8_t(*n);
        } else if (w[i] == "threshold" && n) {
          p.threshold = uint16_t(*n);
        } else {
          fail("point options are report 0-3 and threshold 0-9999");
          ok = false;
        }
      }
    } else if (w[0] == "program") {
      const auto program = w.size() == 3 ? Integer(w[1], 1, kPrograms) : std::nullopt;
      // Two four-digit numbers as one, leading zeros and all: decimal.
      const auto value = w.size() == 3 ? Integer(w[2], 0, 99999999, 10) : std::nullopt;
      if (!program || !value) {
        fail("program needs a number 1-128 and a value 0-99999999");
        continue;
      }
      // Programs are numbered from 1 but stored from 0: program 128 goes to index 127. programSet
      // tells a stored 0 from a program that was not given.
      station.programs[std::size_t(*program - 1)] = uint32_t(*value);
      station.programSet[std::size_t(*program - 1)] = true;
    } else if (w[0] == "schedule") {
      const auto address = w.size() == 5 ? Integer(w[1], 0, kPoints - 1) : std::nullopt;
      const char letter = w.size() == 5 && w[2].size() == 1 ? w[2][0] : 0;
      long long low = 0;
      long long high = 0;
      // The step may be negative, to count down. It is not compared with the range of the letter
      // here.
      const auto step = w.size() == 5 ? Integer(w[3], -99999999, 99999999) : std::nullopt;
      const auto period = w.size() == 5 ? Integer(w[4], 1, 86400000) : std::nullopt;
      if (!address || !LetterRange(letter, low, high) || letter == 'E' || !step || !period) {
        fail("schedule needs an address, a point letter (not E), a step and a period in ms");
        continue;
      }
      station.schedules.push_back({int(*address), letter, *step, *period, 0});
    } else if (w[0] == "event") {
      const auto period = w.size() == 4 ? Integer(w[3], 1, 86400000) : std::nullopt;
      const auto code = w.size() == 4 && w[1] == "eline" ? Integer(w[2], 7, 53) : std::nullopt;
      // The blank is written "_" because the line is split at white space. 0 marks a missing or
      // malformed character.
      const char status = w.size() == 4 && w[1] == "mline" && w[2].size() == 1
                              ? (w[2][0] == '_' ? ' ' : w[2][0])
                              : 0;
      // code is filled only for "eline" and status only for "mline", so at most one branch can
      // apply. The finished line, with the station's number in it, is stored here rather than its
      // parts.
      if (period && code && IsErrorCode(int(*code))) {
        station.events.push_back({ErrorLine(int(*code), station.number), *period, 0});
      } else if (period && status && IsStatusCharacter(status)) {
        station.events.push_back({StatusLine(station.number, status), *period, 0});
      } else {
        fail("event needs eline CODE or mline CHAR (_ for a blank) and a period in ms");
      }
    } else {
      fail("unknown keyword '" + w[0] + "'");
    }
  }
  return file;
}

// An unreadable file is reported through the same error list as bad lines. Binary mode keeps
// carriage returns, which the splitting into words then skips as white space.
StationFile LoadStationFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    StationFile file;
    file.errors.push_back("cannot read " + path);
    return file;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseStationText(text.str());
}

}  // namespace sim::numotel
