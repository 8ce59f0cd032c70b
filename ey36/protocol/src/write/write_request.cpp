/*
 * Checks what is written to the gates before it becomes a command, and sorts memory types into
 * kinds of write. Dates and times go into a shared history period, station lists are handed on one
 * by one through a callback, and parameter writes are gathered from several string gates. For
 * those, gate "!0" holds the header and "!1" onwards hold the words. Each text is checked when it
 * is written, and the whole set again just before the write. Refused input is mostly reported
 * through the environment with the text or gate concerned.
 */
#include "ey36/write/write_request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"

namespace ey36 {

namespace {

constexpr int kMaxStation = 32000;
constexpr int kMaxParamFirstDw = 128;
constexpr int kMaxParamWords = 32;
constexpr int kWordsPerParamGate = 8;
constexpr std::size_t kDateTextMax = 10;
constexpr std::size_t kTimeTextMax = 8;
constexpr std::size_t kEnableTextMax = 98;
constexpr int kMaxListedStations = 10;
// "%d %d,%d,…": the Routel and up to twelve stations, so that too many can be told.
constexpr int kListFields = 13;
// The host's string buffers are no longer than an address.
constexpr std::size_t kMaxGateText = 256;

bool In(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

// A bounded, terminated copy for the scanf family.
std::string Terminated(std::string_view text, std::size_t max = kMaxGateText) {
  // A string_view need not end in a zero, but sscanf needs one. Text beyond max is cut off without
  // a report.
  return std::string(text.substr(0, std::min(text.size(), max)));
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// The tests have no overlap to resolve by a report: the first match decides, and a type that
// matches nothing is kInvalid.
WriteKind WriteKindOf(int memoryType) {
  const int t = memoryType;
  if (In(t, {kMemDo, kMemDoN, kMemAo, kMemAoN, kMemCfb, kMemCfbN})) return WriteKind::kValue;
  if (In(t, {kMemCi, kMemCiN, kMemHr, kMemHrN, kMemTo, kMemToN})) return WriteKind::kCounter;
  if (In(t, {kMemCiv, kMemCivN})) return WriteKind::kCiv;
  if (t == kMemDataWord) return WriteKind::kDataWord;
  if (t == kMemTimeSync) return WriteKind::kTimeSync;
  if ((t >= kMemAiHistory && t <= kMemToHistory) || t == kMemBnHistory || t == kMemCivHistory ||
      (t >= kMemAiHistoryN && t <= kMemBnHistoryN))
    return WriteKind::kHistory;
  if (t == kMemStringCommand) return WriteKind::kStringCommand;
  if (In(t, {kMemDa, kMemDaN, kMemNda, kMemNdaN})) return WriteKind::kDaNda;
  return WriteKind::kInvalid;
}

// Returns 0 for the kinds that have no such message.
int IslandMessageOf(WriteKind kind) {
  switch (kind) {
    case WriteKind::kValue:
      return msg::kBlockWriteFailedTagIslandNotConnected;
    case WriteKind::kCounter:
      return msg::kBlockWriteFailedTagIslandNotConnected2;
    case WriteKind::kCiv:
      return msg::kBlockWriteFailedTagIslandNotConnected3;
    case WriteKind::kDataWord:
      return msg::kBlockWriteFailedTagIslandNotConnected4;
    case WriteKind::kHistory:
      return msg::kBlockWriteFailedTagIslandNotConnected5;
    default:
      return 0;
  }
}

// Both limits are open: 0.0009 becomes 0, while 0.001 is kept.
double ZeroNearZero(double value) { return value > -0.001 && value < 0.001 ? 0.0 : value; }

// The text is stored just as it was entered, and on failure the period keeps its old date. A value
// of which other than kMemStartDate sets the end date.
bool SetDate(const WriteEnv& env, HistoryPeriod& period, std::string_view text, int which) {
  const std::string t = Terminated(text);
  // Ten characters are enough for a full date such as "31/12/2001". The length is tested first,
  // because sscanf would ignore text behind the third number.
  if (t.size() > kDateTextMax) {
    env.Report(msg::kSetDateDateStringTooLongOrToo, t.c_str());
    return false;
  }
  int day = 0, month = 0, year = 0;
  if (std::sscanf(t.c_str(), "%d/%d/%d", &day, &month, &year) != 3 || day < 1 || day > 31 ||
      month < 1 || month > 12 || year < 1970) {
    env.Report(msg::kSetDateInvalidDateEntered, t.c_str());
    return false;
  }
  if (which == kMemStartDate) {
    period.startDate = t;
    env.Report(msg::kSetDateStartDateForHistoryReadSet, t.c_str());
  } else {
    period.endDate = t;
    env.Report(msg::kSetDateEndDateForHistoryReadSet, t.c_str());
  }
  return true;
}

// Works like SetDate, but stores the time in a fixed form: "7:5:0" becomes "07:05:00".
bool SetTime(const WriteEnv& env, HistoryPeriod& period, std::string_view text, int which) {
  const std::string t = Terminated(text);
  if (t.size() > kTimeTextMax) {
    env.Report(msg::kSetTimeTimeStringTooLongOrToo, t.c_str());
    return false;
  }
  int h = 0, m = 0, s = 0;
  // A negative field would be stored as a time that no reading can use.
  if (std::sscanf(t.c_str(), "%d:%d:%d", &h, &m, &s) != 3 || h < 0 || h >= 24 || m < 0 ||
      m >= 60 || s < 0 || s >= 60) {
    env.Report(msg::kSetTimeInvalidTimeEntered, t.c_str());
    return false;
  }
  char stored[16];
  std::snprintf(stored, sizeof stored, "%02d:%02d:%02d", h, m, s);
  if (which == kMemStartTime) {
    period.startTime = stored;
    env.Report(msg::kSetTimeStartTimeForHistoryReadSet, stored);
  } else {
    period.endTime = stored;
    env.Report(msg::kSetTimeEndTimeForHistoryReadSet, stored);
  }
  return true;
}

// Accepts three forms, each starting with the Routel number: a range "1 5 8" for stations 5 to 8,
// a list "1 5,7,9", and a single station "1 5". The forms are tried in this order, and the first
// that fits decides, even if its numbers are then refused. The Routel must be the connected one
// before a station is added.
bool UpdEnMultiSpontanData(const WriteEnv& env, std::string_view tag, std::string_view text,
                           int connectedRoutel, const std::function<void(int station)>& addStation) {
  const std::string t = Terminated(text, kEnableTextMax);
  const std::string name = Terminated(tag);
  const char* g = name.c_str();
  // A negative station would be queued as a number far beyond the last one.
  const auto validStation = [](int s) { return s >= 0 && s <= kMaxStation; };

  int routel = 0, first = 0, last = 0;
  // A list does not pass for a range: in "1 5,7,9" the third %d meets the comma, so just two
  // numbers are read.
  if (std::sscanf(t.c_str(), "%d %d %d", &routel, &first, &last) == 3) {
    if (routel != connectedRoutel) {
      env.Report(msg::kTagUpdEnMultiSpontanDataFailedRoutelNotDefined, g, routel);
      return false;
    }
    // Both ends are checked before the loop, so a bad range adds no station at all. The range
    // includes last.
    if (last < first || !validStation(first) || !validStation(last)) {
      env.Report(msg::kTagUpdEnMultiSpontanDataFailed1stAsLast, g, first, last);
      return false;
    }
    for (int s = first; s <= last; ++s) addStation(s);
    return true;
  }

  int v[kListFields] = {};
  const int n = std::sscanf(t.c_str(), "%d %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                            &v[11], &v[12]);
  // The first number read is the Routel: "1 5,7,9" gives n = 4 and 3 stations. Empty text gives a
  // negative n, which falls through to the last report.
  const int stations = n - 1;
  if (stations > kMaxListedStations) {
    env.Report(msg::kTagUpdEnMultiSpontanDataFailedMoreThan10Station, g);
    return false;
  }
  // A single station is left to the last form, so a list starts at two.
  if (stations >= 2) {
    if (v[0] != connectedRoutel) {
      env.Report(msg::kTagUpdEnMultiSpontanDataFailedRoutelNotDefined2, g, v[0]);
      return false;
    }
    for (int i = 1; i <= stations; ++i) {
      if (!validStation(v[i])) {
        env.Report(msg::kTagUpdEnMultiSpontanDataFailedInvalidAsNumberEntered, g, v[i]);
        return false;
      }
      addStation(v[i]);
    }
    return true;
  }

  int station = 0;
  if (std::sscanf(t.c_str(), "%d %d", &routel, &station) == 2) {
    if (routel != connectedRoutel) {
      env.Report(msg::kTagUpdEnMultiSpontanDataFailedRoutelNotDefined3, g, routel);
      return false;
    }
    if (!validStation(station)) {
      env.Report(msg::kTagUpdEnMultiSpontanDataFailedInvalidAsNumberEntered, g, station);
      return false;
    }
    addStation(station);
    return true;
  }
  env.Report(msg::kTagUpdEnMultiSpontanDataFailedInvalidEntry, g, t.c_str());
  return false;
}

// Reads five numbers, the first of them hexadecimal: "0 12 5 3 10" means type 0, station 12, mfa
// 5, first data word 3 and 10 words. A missing number or one out of range gives no result. It
// reports nothing itself; the callers do that with their own message.
std::optional<ParamWriteHeader> ScanParamWriteHeader(std::string_view text) {
  const std::string t = Terminated(text);
  unsigned type = 0;
  ParamWriteHeader h;
  if (std::sscanf(t.c_str(), "%x %d %d %d %d", &type, &h.station, &h.mfa, &h.firstDw, &h.count) !=
      5)
    return std::nullopt;
  // Out of these ranges the fields would wrap in the command's bytes.
  if (type != 0 || h.station < 0 || h.station > kMaxStation || h.mfa < 0 || h.mfa > 255 ||
      h.firstDw < 0 || h.firstDw > kMaxParamFirstDw || h.count < 1 || h.count > kMaxParamWords)
    return std::nullopt;
  return h;
}

// Gate "!0" must hold a valid header. Other gates must hold words of exactly eight hex digits with
// one blank between them, so "0000000A 000001" is refused because its second word has six
// characters.
bool CheckDataToStringTag(const WriteEnv& env, std::string_view tag, std::string_view text) {
  const std::string name = Terminated(tag);
  const std::string written = Terminated(text);
  if (name == "!0") {
    if (ScanParamWriteHeader(written)) return true;
    env.Report(msg::kCheckDataToStringTagInvalidStringWrittenToTag0, written.c_str());
    return false;
  }
  if (written.empty()) {
    env.Report(msg::kCheckDataToStringTagNoStringWasWrittenToTag, name.c_str());
    return false;
  }
  std::string t = written;
  // With a blank at the end, the last word is measured by the same search as the others. One that
  // is already there is not doubled.
  if (t.back() != ' ') t += ' ';
  for (std::size_t p = 0; p < t.size();) {
    const std::size_t blank = t.find(' ', p);
    int id = 0;
    if (blank == std::string::npos)
      id = msg::kCheckDataToStringTagInvalidStringWasWrittenToTag;
    else if (blank - p != 8)
      id = msg::kCheckDataToStringTagInvalidStringWasWrittenToTag2;
    else
      for (std::size_t i = p; i < blank && id == 0; ++i)
        if (!IsHexDigit(t[i])) id = msg::kCheckDataToStringTagInvalidStringWasWrittenToTag3;
    if (id != 0) {
      env.Report(id, written.c_str(), name.c_str());
      return false;
    }
    p = blank + 1;
  }
  return true;
}

// Counts the words that can be read from the start of the text, up to eight. A blank in the format
// matches any run of white space, so words with one blank between them are read too.
int CountParamWords(std::string_view text) {
  const std::string t = Terminated(text);
  unsigned w[kWordsPerParamGate] = {};
  const int n = std::sscanf(t.c_str(), "%08x  %08x  %08x  %08x  %08x  %08x  %08x  %08x  ", &w[0],
                            &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7]);
  // sscanf returns a negative value when the text ends before the first word; that counts as no
  // words.
  return n < 0 ? 0 : n;
}

// Reads the header first, because its count tells how many data gates must follow. The first gate
// that is undefined, cannot be read or holds a wrong number of words is reported and ends the
// check. The header is returned only when all of them pass.
std::optional<ParamWriteHeader> CheckDataBeforeParamWrite(const WriteEnv& env,
                                                          const ReadGateText& readGate) {
  const GateText header = readGate("!0");
  switch (header.status) {
    case GateText::Status::kNotDefined:
      env.Report(msg::kCheckDataBeforeParamWriteWriteFailedTag0NotDefined);
      return std::nullopt;
    case GateText::Status::kLookupFailed:
      env.Report(msg::kCheckDataBeforeParamWriteWriteFailedGetgateIdFailedTag0);
      return std::nullopt;
    case GateText::Status::kReadFailed:
      env.Report(msg::kCheckDataBeforeParamWriteWriteFailedFailedToReadStringFrom0);
      return std::nullopt;
    case GateText::Status::kOk:
      break;
  }
  const std::optional<ParamWriteHeader> h = ScanParamWriteHeader(header.text);
  if (!h) {
    env.Report(msg::kCheckDataBeforeParamWriteInvalidStringEnteredInTag0,
               Terminated(header.text).c_str());
    return std::nullopt;
  }
  // Rounds up: 10 words need (10 + 7) / 8 = 2 gates, with a rest of 2.
  const int gates = (h->count + kWordsPerParamGate - 1) / kWordsPerParamGate;
  const int rest = h->count % kWordsPerParamGate;
  for (int k = 1; k <= gates; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "!%0d", k);
    const GateText data = readGate(name);
    switch (data.status) {
      case GateText::Status::kNotDefined:
        env.Report(msg::kCheckDataBeforeParamWriteWriteFailedTagNotDefined, name);
        return std::nullopt;
      case GateText::Status::kLookupFailed:
        env.Report(msg::kCheckDataBeforeParamWriteWriteFailedGetgateIdFailedTag, name);
        return std::nullopt;
      case GateText::Status::kReadFailed:
        env.Report(msg::kCheckDataBeforeParamWriteWriteFailedFailedToReadString, name);
        return std::nullopt;
      case GateText::Status::kOk:
        break;
    }
    const int words = CountParamWords(data.text);
    // With a count of 10 a gate passes with 8 words or with 2. With 16 the rest is 0 and 8 is
    // needed; the test on rest keeps an empty gate from matching it.
    if (words != kWordsPerParamGate && !(rest != 0 && words == rest)) {
      env.Report(msg::kCheckDataBeforeParamWriteInvalidStringWrittenToTag,
                 Terminated(data.text).c_str(), name);
      return std::nullopt;
    }
  }
  return h;
}

std::string ParamWriteResultText(bool done, int station) {
  char text[16];
  // A failed write gives "ST99999", which no accepted station can produce, since these end at
  // kMaxStation.
  std::snprintf(text, sizeof text, "ST%d", done ? station : 99999);
  return text;
}

}  // namespace ey36
