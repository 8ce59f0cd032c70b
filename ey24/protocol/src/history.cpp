/*
 * Covers a history readout from the operator's selection to timed samples. ParseMfaList turns the
 * selection text into a bit set, HistoryRequests builds the request texts for one number, and
 * IsHistoryAnswer recognises the replies. WalkHistory then goes through the collected replies,
 * taking the time from the last line, which holds "<0g", and stepping back one interval per
 * sample.
 */
#include "ey24/protocol/history.h"

#include <cstdio>

namespace ey24 {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as the list reads it: leading blanks skipped, digits up to the first other character.
int ReadListNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  int v = 0;
  while (i < s.size() && IsDigit(s[i])) {
    v = v * 10 + (s[i] - '0');
    // Stops a long run of digits from overflowing; the result never exceeds 10009.
    if (v > 1000) break;
    ++i;
  }
  return v;
}

// Lenient: a character that is not a digit counts as 0, so "1 5" gives 105, and a field cut off by
// the end yields only the digits present.
int Number(std::string_view s, std::size_t pos, std::size_t count) {
  int v = 0;
  for (std::size_t i = 0; i < count && pos + i < s.size(); ++i)
    v = v * 10 + (IsDigit(s[pos + i]) ? s[pos + i] - '0' : 0);
  return v;
}

}  // namespace

// Takes numbers and ranges separated by commas, as in "1-3,5". One bad token rejects the whole
// list, while a number named twice just sets its bit again.
std::optional<std::bitset<32>> ParseMfaList(std::string_view text) {
  std::bitset<32> selected;
  std::size_t start = 0;
  if (text.empty()) return std::nullopt;
  for (;;) {
    std::size_t end = text.find(',', start);
    const std::string_view token =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (token.size() > 9) return std::nullopt;
    const std::size_t dash = token.find('-');
    // Has to pass before set is called, since a bitset throws for a position beyond its size.
    auto inRange = [](int n) { return n >= kFirstHistoryMfa && n <= kLastHistoryMfa; };
    if (dash == std::string_view::npos) {
      const int n = ReadListNumber(token);
      if (!inRange(n)) return std::nullopt;
      selected.set(static_cast<std::size_t>(n));
    } else {
      // Only the first dash splits the token. An empty side reads as 0 and then has to pass the
      // range check.
      const int x = ReadListNumber(token.substr(0, dash));
      const int y = ReadListNumber(token.substr(dash + 1));
      if (!inRange(x) || !inRange(y) || x > y) return std::nullopt;
      for (int n = x; n <= y; ++n) selected.set(static_cast<std::size_t>(n));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return selected;
}

// For station 12 and number 5 this gives "P012058/", three times "P01205:/" and last "P012<0g/".
// The last one asks for the line WalkHistory needs as its time reference.
std::vector<std::string> HistoryRequests(int station, int mfa) {
  const int count = mfa <= 19 ? 5 : (mfa <= 27 ? 9 : 17);
  std::vector<std::string> requests;
  char text[32];
  for (int i = 0; i < count; ++i) {
    if (i == 0)
      std::snprintf(text, sizeof text, "P%03d%02d8/", station, mfa);
    else if (i == count - 1)
      std::snprintf(text, sizeof text, "P%03d<0g/", station);
    else
      std::snprintf(text, sizeof text, "P%03d%02d:/", station, mfa);
    requests.emplace_back(text);
  }
  return requests;
}

// Position 6 echoes the request character of HistoryRequests: "8", ":" or "g".
bool IsHistoryAnswer(std::string_view answer) {
  return answer.size() > 6 && answer[0] == 'U' &&
         (answer[6] == 'g' || answer[6] == ':' || answer[6] == '8');
}

std::optional<HistoryWalk> WalkHistory(std::string_view buffer, int mfa, const std::tm& now) {
  const std::size_t marker = buffer.find("<0g");
  // The marker follows "U" and three station digits, so the line starts four characters earlier.
  if (marker == std::string_view::npos || marker < 4) return std::nullopt;
  const std::string_view line = buffer.substr(marker - 4);
  HistoryWalk walk;
  const int stored = Number(line, 13, 4);
  // Any stored value other than 15 is taken as one minute.
  walk.intervalMinutes = stored == 15 ? (mfa <= 19 ? 15 : 2) : 1;
  // The year and the daylight saving flag come from now; day, month, hour and minute are replaced
  // below.
  std::tm t = now;
  t.tm_mday = Number(line, 18, 2);
  t.tm_mon = Number(line, 20, 2) - 1;
  t.tm_hour = Number(line, 23, 2);
  // The integer division rounds down to a full interval: minute 37 at 15 minutes gives 30.
  t.tm_min = Number(line, 25, 2) / walk.intervalMinutes * walk.intervalMinutes;
  t.tm_sec = 0;
  std::time_t stamp = std::mktime(&t);
  walk.newest = stamp;
  const std::time_t step = static_cast<std::time_t>(walk.intervalMinutes) * 60;
  const std::size_t end = marker;
  for (std::size_t p = 13; p < end;) {
    const std::string_view group = buffer.substr(p, 4);
    // A "U" means the group has run into the next line. When it stands two characters in, after a
    // line end, the jump of 15 lands on position 13 of that line, the same offset the walk began
    // with.
    if (group.find('U') != std::string_view::npos) {
      p += 15;
      continue;
    }
    // Invalid samples move the time back as well, otherwise all older samples would get a wrong
    // stamp.
    auto add = [&](bool valid, int value) {
      walk.samples.push_back({valid, value, stamp});
      stamp -= step;
    };
    if (mfa <= 19) {
      bool digits = group.size() == 4;
      for (char c : group) digits = digits && IsDigit(c);
      add(digits, digits ? Number(group, 0, 4) - 4000 : 0);
    } else if (mfa <= 27) {
      // One character is one sample, four to a group. The value is filled in even when the
      // character is invalid, so valid must be looked at first.
      for (char c : group) add(c >= '@' && c <= 'O', static_cast<unsigned char>(c) - 64);
    } else {
      for (std::size_t i = 0; i + 1 < 4 && i + 1 < group.size() + 1; i += 2) {
        if (i + 1 >= group.size()) break;
        // Two letters make one sample, low nibble first: "BA" gives 1 * 16 + 2 = 18.
        const int first = static_cast<unsigned char>(group[i]) - 64;
        const int second = static_cast<unsigned char>(group[i + 1]) - 64;
        const bool valid = first >= 0 && first < 16 && second >= 0 && second < 16;
        add(valid, second * 16 + first);
      }
    }
    p += 5;
  }
  return walk;
}

}  // namespace ey24
