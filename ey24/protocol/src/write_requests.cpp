#include "ey24/protocol/write_requests.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ey24/message_ids.h"
#include "ey24/protocol/address.h"

namespace ey24 {

namespace {

constexpr int kDebug = frame::kClassDebug;

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
#pragma GCC diagnostic pop
  if (n < 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

// Maps 0 to 15 onto '@' to 'O' and ignores higher bits, so a caller can pass a whole byte for its
// low half and the byte shifted by 4 for its high half.
char NibbleLetter(unsigned v) { return static_cast<char>(64 + (v & 0x0F)); }

// Lives for a single BuildWriteRequest call; it keeps references to the target, inputs and
// reporter, which must outlive it.
class Builder {
 public:
  Builder(const WriteTarget& t, const WriteInputs& in, frame::Reporter& r, int nn)
      : t_(t), in_(in), r_(r), nn_(nn), gate_(t.gate.substr(0, 255)) {
    const unsigned station = static_cast<unsigned>(t.station);
    // A broadcast has no station number of its own to format, so the first three characters of the
    // gate name take its place.
    head_ = t.station == kBroadcastStation ? "P" + std::string(t.gate.substr(0, 3))
                                           : Format("P%03u", station);
    head_ += Format("%02u", static_cast<unsigned>(t.address));
  }

  int Refuse(int id) {
    r_.Report(id, kDebug, nn_, gate_.c_str());
    return kWriteRefused;
  }
  int OutOfRange(int id) {
    r_.Report(id, kDebug, nn_, static_cast<unsigned>(in_.value), gate_.c_str());
    return kWriteRefused;
  }
  bool High43() const { return t_.address >= 40 && t_.address <= 43; }

  int Build(std::string& out);

 private:
  const WriteTarget& t_;
  const WriteInputs& in_;
  frame::Reporter& r_;
  int nn_;
  std::string gate_;
  std::string head_;
};

int Builder::Build(std::string& out) {
  const int m = t_.memoryType;
  const int32_t v = in_.value;
  switch (m) {
    case 'A':
    case 'j':
    case 'k':
    case 'n':
    case 'o':
    case 'r':
    case 's':
    case 'v':
    case 'w':
      if (t_.address == 40 || t_.address == 41)
        return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor4041);
      [[fallthrough]];
    case 'I':
      if (v < -4000 || v > 4000) return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate5);
      out = head_ + Format("%c @%04u/", static_cast<char>(m), static_cast<unsigned>(v + 4000));
      return kWriteOk;
    case 'G':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor40439);
      // The value goes out as four digits: anything else would make a group the station refuses.
      if (v < 0 || v > 9999) return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate6);
      out = head_ + Format("G @%04u/", static_cast<unsigned>(v));
      return kWriteOk;
    case 'V':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor40438);
      if (v < 0 || v > 9999) return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate6);
      out = head_ + Format("C @%04u/", static_cast<unsigned>(v));
      return kWriteOk;
    case 'F':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor40434);
      if (v < 0 || v > 9999) return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate6);
      out = head_ + Format("F @%04u/", static_cast<unsigned>(v));
      return kWriteOk;
    case 'e':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor40435);
      if (v < -4000 || v > 5999) return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate7);
      out = head_ + Format("e @%04u/", static_cast<unsigned>(v + 4000));
      return kWriteOk;
    case 'B':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor40432);
      if (static_cast<uint32_t>(v) > 255)
        return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate3);
      if (v != 0 && v != 1) return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate4);
      out = head_ + (v == 0 ? "H @D@--/" : "H @A@--/");
      return kWriteOk;
    case 'C': {
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor4043);
      if (static_cast<uint32_t>(v) > 255)
        return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate);
      static constexpr const char* kCodes[] = {"D@--/", "H@--/", "B@--/", "@A--/",
                                               "@B--/", "@H--/", "@D--/", "A@--/"};
      const char* code = v >= 0 && v <= 7 ? kCodes[v] : (v == 12 ? "J@--/" : nullptr);
      if (code == nullptr) return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate2);
      out = head_ + "H @" + code;
      return kWriteOk;
    }
    case 'D':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor404310);
      if (static_cast<uint32_t>(v) > 99999999u)
        return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate10);
      out = head_ + Format("D @%04u @%04u/", static_cast<unsigned>(v) / 10000,
                           static_cast<unsigned>(v) % 10000);
      return kWriteOk;
    case 'E':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor40433);
      if (v < 0 || v > 3) return OutOfRange(msg::kBuildWriteRequestValueOutOfRange03);
      out = head_ + Format("@ @---%d/", v);
      return kWriteOk;
    case 'K':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor40436);
      if (static_cast<uint32_t>(v) > 255)
        return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate8);
      out = head_ + Format("h @%c%c--/", NibbleLetter(static_cast<unsigned>(v)),
                           NibbleLetter(static_cast<unsigned>(v) >> 4));
      return kWriteOk;
    case 'L':
      if (High43()) return Refuse(msg::kBuildWriteRequestWriteOperationForbidenFor40437);
      if (static_cast<uint32_t>(v) > 255)
        return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate9);
      out = head_ + Format("b @--%c%c/", NibbleLetter(static_cast<unsigned>(v)),
                           NibbleLetter(static_cast<unsigned>(v) >> 4));
      return kWriteOk;
    case 'T': {
      if (!in_.localTime) return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate11);
      const std::tm& tm = *in_.localTime;
      unsigned weekday = tm.tm_wday == 0 ? 7u : static_cast<unsigned>(tm.tm_wday);
      if (v >= 101 && v <= 107) weekday = static_cast<unsigned>(v - 100);
      const std::string station = t_.station == kBroadcastStation
                                      ? "P" + std::string(t_.gate.substr(0, 3))
                                      : Format("P%03u", static_cast<unsigned>(t_.station));
      out = station +
            Format("40B @%02u%02u @%04u @%02u%1u%1u @%02u%02u/", static_cast<unsigned>(tm.tm_mday),
                   static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_year + 1900),
                   static_cast<unsigned>(tm.tm_sec), weekday, weekday,
                   static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min));
      return kWriteOk;
    }
    case 'Z': {
      // Two groups of four digits.
      if (static_cast<uint32_t>(v) > 99999999u)
        return OutOfRange(msg::kBuildWriteRequestValueOutOfRangeGate10);
      const int number = t_.address - 1;
      const int k = ((number % 16) + 16) % 16;
      const int g = number >= 0 ? number / 16 : 0;
      const std::string station = t_.station == kBroadcastStation
                                      ? "P" + std::string(t_.gate.substr(0, 3))
                                      : Format("P%03u", static_cast<unsigned>(t_.station));
      std::string text =
          station + Format("%02u%c @%04u @%04u/", static_cast<unsigned>(40 + 2 * k),
                           static_cast<char>(104 + g), static_cast<unsigned>(v) / 10000,
                           static_cast<unsigned>(v) % 10000);
      text[4] = static_cast<char>(text[4] + 8);
      out = text;
      return kWriteOk;
    }
    case kMemCommandText: {
      out.assign(in_.text);
      for (char& c : out)
        if (c == '#') c = 6;
      return kWriteOk;
    }
    case kMemWrite: {
      if (v == 0) {
        r_.Report(msg::kBuildWriteRequestValueWrittenPleaseWrite1Gate, kDebug, nn_,
                  static_cast<unsigned>(v), gate_.c_str());
        return kWriteRefused;
      }
      std::string text(in_.prefix);
      for (const std::string& word : in_.dataWords) {
        if (word.empty() || word.find_first_not_of(' ') == std::string::npos) break;
        text += "@" + word;
      }
      if (!text.empty()) text.pop_back();
      text += in_.suffix;
      out = text;
      return kWriteOk;
    }
    case kMemStatus: {
      std::optional<std::string> bytes = DecodeByteGroups(in_.text.substr(0, 80));
      if (!bytes) return kWriteRefused;
      out = *bytes;
      return kWriteOk;
    }
    default:
      r_.Report(msg::kBuildWriteRequestInternalErrorFile, frame::kClassInfo, nn_);
      return kWriteInternal;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Returns kWriteOk, kWriteRefused or kWriteInternal. The inputs must not refer to the characters
// of request, because it is cleared before they are read.
int BuildWriteRequest(const WriteTarget& target, const WriteInputs& inputs,
                      frame::Reporter& reporter, int driverNumber, std::string& request) {
  request.clear();
  return Builder(target, inputs, reporter, driverNumber).Build(request);
}

// Copies plain characters and replaces each <h> or <hh> by the byte with that hex value: "<0A>x"
// gives byte 10 and 'x'. An empty text gives an empty string, which differs from no value.
std::optional<std::string> DecodeByteGroups(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Closing brackets of valid groups are skipped with their group, so one met here has no
    // opening partner.
    if (text[i] == '>') return std::nullopt;
    if (text[i] != '<') {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t close = text.find('>', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::size_t digits = close - i - 1;
    if (digits < 1 || digits > 2) return std::nullopt;
    int value = 0;
    for (std::size_t d = i + 1; d < close; ++d) {
      const int h = HexDigit(text[d]);
      if (h < 0) return std::nullopt;
      value = value * 16 + h;
    }
    out.push_back(static_cast<char>(value));
    i = close;
  }
  return out;
}

// Accepts "12" for one station, "5.20" for a range with both ends included, and "1000" for all of
// 0 to 999. Seven characters are the longest valid form, three digits on each side of the dot.
std::optional<StationRange> ParseStationRange(std::string_view text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  const std::size_t dot = text.find('.');
  auto number = [](std::string_view s, std::size_t maxDigits) -> std::optional<int> {
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  if (dot == std::string_view::npos) {
    // Four digits are allowed here just to let 1000 through; the digit limit also keeps the sum
    // far from overflow.
    const std::optional<int> n = number(text, 4);
    if (!n) return std::nullopt;
    if (*n == 1000) return StationRange{0, 999};
    if (*n >= 1000) return std::nullopt;
    return StationRange{*n, *n};
  }
  if (text.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  const std::optional<int> a = number(text.substr(0, dot), 3);
  const std::optional<int> b = number(text.substr(dot + 1), 3);
  if (!a || !b || *a > *b) return std::nullopt;
  return StationRange{*a, *b};
}

std::optional<TimedConnection> ParseTimedConnection(std::string_view text) {
  // sscanf needs a terminating null, which a string_view does not promise, hence the copy.
  const std::string s(text);
  int station = 0;
  int minutes = 0;
  if (std::sscanf(s.c_str(), "%d %d", &station, &minutes) != 2) return std::nullopt;
  if (station < 0 || station > 999 || minutes < 0 || minutes > 100) return std::nullopt;
  return TimedConnection{station, minutes};
}

}  // namespace ey24
