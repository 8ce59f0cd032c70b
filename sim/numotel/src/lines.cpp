/*
 * Turns the PC's bytes into framed requests, splits those into fields and builds the lines that
 * answer them. Bytes enter one at a time through the framer, which keeps its state between calls;
 * the text of a completed request then suits the parser, which keeps none. The framer goes only by
 * the opening "P", the closing "/", the disconnect byte and the length, so the grammar is checked
 * in the parser alone.
 */
#include "sim/numotel/lines.h"

#include <cstdio>

namespace sim::numotel {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The remainder keeps the field three digits wide: 1012 gives "012", and kAllStations, being
// negative, gives "000".
std::string Three(int station) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", station < 0 ? 0 : station % 1000);
  return text;
}

}  // namespace

std::optional<Request> ParseRequest(std::string_view text, std::string* why) {
  const auto fail = [&](const char* reason) -> std::optional<Request> {
    if (why) *why = reason;
    return std::nullopt;
  };
  // "P", station, address, command and "/" make eight characters, so the fixed positions read
  // below exist.
  if (text.size() < 8 || text.front() != 'P' || text.back() != '/')
    return fail("not P...\"/\" of at least 8 characters");
  Request r;
  r.text = std::string(text);
  const std::string_view sss = text.substr(1, 3);
  if (sss == "???") {
    r.station = kAllStations;
  } else if (Digit(sss[0]) && Digit(sss[1]) && Digit(sss[2])) {
    r.station = (sss[0] - '0') * 100 + (sss[1] - '0') * 10 + (sss[2] - '0');
  } else {
    return fail("station is neither three digits nor \"???\"");
  }
  const char tens = text[4];
  const char ones = text[5];
  r.addressChars = std::string(text.substr(4, 2));
  // "8" and above in the tens place is a digit raised by 8: "80" is block 00, "<0" is 40.
  if (tens >= '0' && tens <= '7') {
    r.address = tens - '0';
  } else if (tens >= '8' && tens <= '?') {
    // "8" to "?" follow one another in ASCII, so this gives 0 to 7: "?5" becomes address 75 with
    // raised set.
    r.address = tens - '8';
    r.raised = true;
  } else {
    return fail("address tens character out of range");
  }
  if (!Digit(ones)) return fail("address units character is not a digit");
  r.address = r.address * 10 + (ones - '0');
  r.command = text[6];
  std::size_t i = 7;
  const std::size_t end = text.size() - 1;
  while (i < end) {
    // A group takes six characters: in "P01205H @4123/" end is 13, and one group moves i from 7 to
    // 13.
    if (end - i < 6 || text[i] != ' ' || text[i + 1] != '@') return fail("group is not \" @xxxx\"");
    r.groups.emplace_back(text.substr(i + 2, 4));
    i += 6;
  }
  return r;
}

// pending_ holds either noise or a request begun, and inRequest_ tells which; a "P" inside a
// request is plain data.
std::optional<RequestFramer::Item> RequestFramer::Feed(uint8_t byte) {
  if (byte == uint8_t(kDisconnect)) {
    // The disconnect byte stands alone; a request it interrupts is lost.
    pending_.clear();
    inRequest_ = false;
    return Item{Item::Kind::kDisconnect, std::string(1, kDisconnect)};
  }
  if (!inRequest_) {
    if (byte == 'P') {
      std::optional<Item> noise;
      // The noise goes out now, while the "P" is already kept as the start of the next request.
      if (!pending_.empty()) noise = Item{Item::Kind::kNoise, pending_};
      pending_.assign(1, 'P');
      inRequest_ = true;
      return noise;
    }
    pending_.push_back(char(byte));
    if (pending_.size() >= kMaxRequest) {
      Item noise{Item::Kind::kNoise, pending_};
      pending_.clear();
      return noise;
    }
    return std::nullopt;
  }
  pending_.push_back(char(byte));
  if (byte == '/') {
    Item request{Item::Kind::kRequest, pending_};
    pending_.clear();
    inRequest_ = false;
    return request;
  }
  // "/" is tested first, so a request of exactly kMaxRequest characters still counts.
  if (pending_.size() >= kMaxRequest) {
    Item noise{Item::Kind::kNoise, pending_};
    pending_.clear();
    inRequest_ = false;
    return noise;
  }
  return std::nullopt;
}

// Also hands out noise gathered outside a request.
std::optional<RequestFramer::Item> RequestFramer::Abandon() {
  inRequest_ = false;
  if (pending_.empty()) return std::nullopt;
  Item noise{Item::Kind::kNoise, pending_};
  pending_.clear();
  return noise;
}

// 0x21 gives "AB".
std::string ByteLetters(uint8_t value) {
  return {NibbleLetter(value & 0x0F), NibbleLetter(value >> 4)};
}

std::string FourDigits(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04u", value % 10000);
  return text;
}

// Groups go in unchecked; the fixed columns hold only when each has four characters.
std::string DataLine(int station, std::string_view addressChars, char command,
                     const std::vector<std::string>& groups) {
  std::string line = "U" + Three(station);
  line += addressChars;
  line += command;
  line += ' ';
  for (const auto& g : groups) {
    line += g;
    line += ' ';
  }
  line += kLineEnd;
  return line;
}

std::string ErrorLine(int code, int station) {
  char text[16];
  if (code >= 51)
    std::snprintf(text, sizeof text, "E%02d", code % 100);
  else
    std::snprintf(text, sizeof text, "E%02d%03d", code % 100, station < 0 ? 0 : station % 1000);
  return std::string(text) + std::string(kLineEnd);
}

std::string StatusLine(int station, char status) {
  return "M" + Three(station) + std::string(1, status) + std::string(kLineEnd);
}

bool IsErrorCode(int code) {
  return (code >= 7 && code <= 16) || (code >= 19 && code <= 27) || (code >= 51 && code <= 53);
}

bool IsStatusCharacter(char c) {
  return c == ' ' || c == '*' || c == '-' || c == '+' || c == '"' || c == '.';
}

}  // namespace sim::numotel
