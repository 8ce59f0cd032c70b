/*
 * Turns station description text into StationConfig records and a list of error messages. A
 * station line opens a record and later lines fill the newest one, so order matters: a station
 * comes before its MFAs, and an MFA before its dw, history and schedule lines. The number helpers
 * return an empty optional for bad input; the parser turns that into an error with the line number
 * and goes on, so one pass can report several mistakes. Nothing is shared between calls.
 */
#include "sim/router291/station_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/router291/station_words.h"

namespace sim::router291 {
namespace {

struct KindName {
  MfaKind kind;
  const char* name;
};
// Searched in both directions, text to kind and kind to text, so a kind needs just this one entry.
// Names match exactly: "ai" is not found.
constexpr KindName kKinds[] = {
    {MfaKind::kAi, "AI"}, {MfaKind::kAo, "AO"},   {MfaKind::kCfb, "CFB"}, {MfaKind::kBi, "BI"},
    {MfaKind::kBn, "BN"}, {MfaKind::kDo, "DO"},   {MfaKind::kCi, "CI"},   {MfaKind::kHr, "HR"},
    {MfaKind::kTo, "TO"}, {MfaKind::kCiv, "CIV"},
};

// Base 0 lets strtoll take decimal, 0x hex and leading-0 octal: "0x10" gives 16 and "010" gives 8.
// The bounds are inclusive; callers pick them to fit the field, so the later cast loses nothing.
std::optional<long long> Integer(const std::string& text, long long low, long long high) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  // The whole word must be the number: a NUL inside it ends c_str() early.
  if (end != text.c_str() + text.size() || errno == ERANGE || v < low || v > high)
    return std::nullopt;
  return v;
}

// Numbers too small for a double are accepted as the zero or tiny value strtod returns, since
// errno is not looked at.
std::optional<double> Real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // inf, nan and numbers beyond double (1e999) have no station encoding.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<uint32_t> Time(const std::string& date, const std::string& time) {
  StationTime t;
  // Catches text after the last number: "12:30:00x" fills four conversions instead of three and is
  // refused.
  char extra = 0;
  if (std::sscanf(date.c_str(), "%d-%d-%d%c", &t.year, &t.month, &t.day, &extra) != 3 ||
      std::sscanf(time.c_str(), "%d:%d:%d%c", &t.hour, &t.minute, &t.second, &extra) != 3)
    return std::nullopt;
  if (t.year < 1996 || t.year > 2059 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour > 23 || t.minute > 59 || t.second > 59 || t.hour < 0 || t.minute < 0 || t.second < 0)
    return std::nullopt;
  return StationTimeWord(t);
}

// The pointer goes into station.mfas and is good until the next push_back, so the parser uses it
// within the same line.
MfaConfig* FindMfa(StationConfig& station, long long mfa) {
  for (auto& m : station.mfas)
    if (m.mfa == mfa) return &m;
  return nullptr;
}

}  // namespace

std::optional<MfaKind> MfaKindOf(std::string_view text) {
  for (const auto& k : kKinds)
    if (text == k.name) return k.kind;
  return std::nullopt;
}

const char* MfaKindName(MfaKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

StationFile ParseStationText(std::string_view text) {
  StationFile file;
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  // Indexes of repeated stations, which stay in the list during parsing to collect their lines and
  // are erased at the end.
  std::vector<std::size_t> duplicates;
  while (std::getline(in, line)) {
    ++number;
    // A '#' cuts the line wherever it stands, even inside a word.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const auto fail = [&](const std::string& why) {
      file.errors.push_back("line " + std::to_string(number) + ": " + why);
    };
    if (w[0] == "station") {
      const auto n = w.size() == 2 ? Integer(w[1], 0, 32000) : std::nullopt;
      if (!n) {
        fail("station needs a number 0-32000");
        continue;
      }
      bool twice = false;
      for (const auto& other : file.stations) twice = twice || other.station == *n;
      if (twice) {
        fail("station " + std::to_string(*n) + " defined twice");
        // Its lines up to the next station belong to nobody.
        file.stations.push_back(StationConfig{});
        file.stations.back().station = uint16_t(*n);
        duplicates.push_back(file.stations.size() - 1);
        continue;
      }
      file.stations.push_back(StationConfig{});
      file.stations.back().station = uint16_t(*n);
      continue;
    }
    if (file.stations.empty()) {
      fail("'" + w[0] + "' before the first station");
      continue;
    }
    StationConfig& station = file.stations.back();
    if (w[0] == "code" || w[0] == "eprom" || w[0] == "index_soft" || w[0] == "status") {
      const auto n = w.size() == 2 ? Integer(w[1], 0, 255) : std::nullopt;
      if (!n) {
        fail(w[0] + " needs a byte");
        continue;
      }
      uint8_t& field = w[0] == "code"     ? station.code
                       : w[0] == "eprom"  ? station.eprom
                       : w[0] == "status" ? station.status
                                          : station.indexSoft;
      field = uint8_t(*n);
    } else if (w[0] == "target") {
      const auto n = w.size() == 2 ? Integer(w[1], 0, 0x7FFF) : std::nullopt;
      if (!n) {
        fail("target needs a PC address 0-0x7FFF");
        continue;
      }
      station.target = uint16_t(*n);
    } else if (w[0] == "failed") {
      station.failed = true;
    } else if (w[0] == "mfa") {
      const auto mfa = w.size() >= 4 ? Integer(w[1], 0, 255) : std::nullopt;
      const auto kind = w.size() >= 4 ? MfaKindOf(w[2]) : std::nullopt;
      const auto value = w.size() >= 4 ? Real(w[3]) : std::nullopt;
      if (!mfa || !kind || !value) {
        fail("mfa needs a number 0-255, a kind and a value");
        continue;
      }
      if (FindMfa(station, *mfa)) {
        fail("mfa " + w[1] + " defined twice");
        continue;
      }
      MfaConfig m;
      m.mfa = uint8_t(*mfa);
      m.kind = *kind;
      m.value = *value;
      // The loop goes on after a bad option so that the others are checked too; the MFA is then
      // dropped, and later lines naming it fail as well.
      bool ok = true;
      for (std::size_t i = 4; i < w.size(); ++i) {
        if (w[i] == "manual") {
          m.manual = true;
        } else if (w[i] == "da") {
          m.da = true;
        } else if (w[i] == "spontaneous") {
          m.spontaneous = true;
        } else {
          fail("unknown mfa option '" + w[i] + "'");
          ok = false;
        }
      }
      if (ok) station.mfas.push_back(m);
    } else if (w[0] == "dw" || w[0] == "history" || w[0] == "schedule") {
      const auto mfaNumber = w.size() >= 2 ? Integer(w[1], 0, 255) : std::nullopt;
      MfaConfig* m = mfaNumber ? FindMfa(station, *mfaNumber) : nullptr;
      if (!m) {
        fail(w[0] + " needs an MFA defined before");
        continue;
      }
      if (w[0] == "dw") {
        const auto dw = w.size() == 4 ? Integer(w[2], 0, 31) : std::nullopt;
        const auto value = w.size() == 4 ? Integer(w[3], 0, 0xFFFFFFFFLL) : std::nullopt;
        if (!dw || !value) {
          fail("dw needs a DW 0-31 and a 32-bit value");
          continue;
        }
        // Repeated DWs are kept in file order; StationSet applies them in that order, so the last
        // one wins.
        m->rawWords.emplace_back(uint8_t(*dw), uint32_t(*value));
      } else if (w[0] == "history") {
        const auto time = w.size() == 5 ? Time(w[2], w[3]) : std::nullopt;
        const auto value = w.size() == 5 ? Real(w[4]) : std::nullopt;
        if (!time || !value) {
          fail("history needs YYYY-MM-DD HH:MM:SS and a value");
          continue;
        }
        m->history.push_back({*time, *value});
      } else {
        const auto step = w.size() == 4 ? Real(w[2]) : std::nullopt;
        // The lower bound of 1 matters: StationSet steps by this period in a loop and treats 0 as
        // no schedule.
        const auto period = w.size() == 4 ? Integer(w[3], 1, 86400000) : std::nullopt;
        if (!step || !period) {
          fail("schedule needs a step and a period in ms");
          continue;
        }
        m->step = *step;
        m->periodMs = *period;
      }
    } else {
      fail("unknown keyword '" + w[0] + "'");
    }
  }
  // Back to front, since erasing shifts what follows: with duplicates at 1 and 3, removing 1 first
  // would move 3 to 2.
  for (auto at = duplicates.rbegin(); at != duplicates.rend(); ++at)
    file.stations.erase(file.stations.begin() + static_cast<std::ptrdiff_t>(*at));
  return file;
}

StationFile LoadStationFile(const std::string& path) {
  // Binary mode keeps line ends as they are; a carriage return counts as white space when a line
  // is split into words.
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

}  // namespace sim::router291
