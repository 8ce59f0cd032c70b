/*
 * Turns a gate's record into the request that reads it, and puts the values read into the caller's
 * buffer. The memory type steers both ways: it picks the kind of read, the data word and request
 * type, and later the width of the slot. Period texts are kept as entered and become a calendar
 * time only in GetDateTime. Block reads derive the address of each further gate from the first
 * one. Where a function can fail, it says so by its return value, and some also report the reason.
 */
#include "ey36/read/read_request.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/split_fields.h"

namespace ey36 {

namespace {

bool In(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

constexpr int kMaxStation = 32000;
constexpr int kMaxStringItems = 32;
// The host's string buffers are no longer than an address.
constexpr std::size_t kMaxStringGateText = 256;

// "%x %d %d %d %d" as scanf reads it; false unless all five are there.
bool ScanStringCommand(const char* text, long (&values)[5]) {
  const char* p = text;
  for (int i = 0; i < 5; ++i) {
    char* end = nullptr;
    // Only the first field is hexadecimal. The parse skips leading blanks by itself, so p may stay
    // on the blank behind the previous number.
    values[i] = std::strtol(p, &end, i == 0 ? 16 : 10);
    // No digits were found, so a field is missing or is not a number.
    if (end == p) return false;
    p = end;
  }
  return true;
}

// Integer part, held inside the slot's range.
template <typename T>
T IntegerPart(double value) {
  // The limits are tested before the cast, because casting a double outside the target's range is
  // undefined. For 16 bits, 40000.7 becomes 32767 and -1.9 becomes -1; NaN becomes 0.
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (t >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(t);
}

// Takes the leading number and ignores what follows it, so "12x" gives 12. An empty field, one
// without digits or a value outside 0 to 65535 clears ok. Each call overwrites ok, so test it
// before parsing the next field.
int ParseInt(const std::string& field, bool& ok) {
  char* end = nullptr;
  const long v = std::strtol(field.c_str(), &end, 10);
  ok = !field.empty() && end != field.c_str() && v >= 0 && v <= 0xFFFF;
  return static_cast<int>(v);
}

}  // namespace

ReadKind ReadKindOf(int memoryType) {
  if (memoryType == kMemNovanet) return ReadKind::kNovanet;
  if (HistoryRequestType(memoryType) != 0) return ReadKind::kHistory;
  if (In(memoryType,
         {kMemAi,   kMemAiN, kMemBi,  kMemBiN, kMemBn,   kMemBnN, kMemDo,  kMemDoN,      kMemCi,
          kMemCiN,  kMemHr,  kMemHrN, kMemTo,  kMemToN,  kMemAo,  kMemAoN, kMemDataWord, kMemCiv,
          kMemCivN, kMemDa,  kMemDaN, kMemCfb, kMemCfbN, kMemNda, kMemNdaN}))
    return ReadKind::kPlain;
  if (memoryType == kMemStationStatus) return ReadKind::kStationStatus;
  if (memoryType >= kMemStartDate && memoryType <= kMemEndTime) return ReadKind::kPeriodText;
  if (memoryType == kMemVarList) return ReadKind::kVarList;
  return ReadKind::kOther;
}

// Returns 0 for a type that is not a history; ReadKindOf relies on that to tell histories from
// other reads.
uint8_t HistoryRequestType(int memoryType) {
  if (In(memoryType, {kMemAiHistory, kMemAiHistoryN, kMemAoHistory, kMemAoHistoryN}))
    return kRequestHistory62;
  if (In(memoryType, {kMemCiHistory, kMemCiHistoryN, kMemHrHistory, kMemHrHistoryN, kMemToHistory,
                      kMemToHistoryN, kMemCivHistory, kMemCivHistoryN}))
    return kRequestHistory63;
  if (In(memoryType, {kMemBiHistory, kMemBiHistoryN, kMemDoHistory, kMemDoHistoryN, kMemBnHistory,
                      kMemBnHistoryN}))
    return kRequestHistory60;
  return 0;
}

// Clears out first and fills it step by step, so after a false return its contents must not be
// used. A semaphore read goes before the memory type: it asks for one item at data word 2,
// whatever the gate holds.
bool RequestParams(const ReadEnv& env, const GateIoRecord& record, bool semaphoreRead,
                   RequestRecord& out) {
  out = RequestRecord{};
  out.station = static_cast<uint16_t>(record.station);
  out.mfa = static_cast<uint8_t>(record.address);
  out.itemCount = static_cast<uint16_t>(record.count);
  out.dataType = static_cast<uint16_t>(record.memoryType);
  out.requestType = kRequestReadItemPerMfa;
  if (semaphoreRead) {
    out.dw = 2;
    out.itemCount = 1;
    out.requestType = kRequestReadDws;
    return true;
  }
  const int type = record.memoryType;
  if ((type >= kMemAiHistory && type <= kMemToHistory) || type == kMemBnHistory) {
    out.dw = 23;
  } else if (In(type, {kMemAi, kMemAiN, kMemCfb, kMemCfbN})) {
    out.dw = 3;
  } else if (In(type, {kMemBi, kMemBiN, kMemBn, kMemBnN})) {
    out.dw = 2;
    out.bitWord = static_cast<uint32_t>(record.bit);
  } else if (In(type, {kMemDo, kMemDoN})) {
    out.dw = 2;
    out.itemCount = 1;
    out.requestType = kRequestReadDws;
  } else if (In(type, {kMemCi, kMemCiN, kMemHr, kMemHrN, kMemTo, kMemToN, kMemCiv, kMemCivN})) {
    out.dw = 6;
  } else if (In(type, {kMemAo, kMemAoN, kMemDa, kMemDaN, kMemNda, kMemNdaN})) {
    out.dw = 2;
    out.itemCount = 4;
    out.requestType = kRequestReadDws;
  } else if (type == kMemDataWord) {
    std::vector<std::string> fields;
    const std::string_view text = record.text ? record.text : "";
    const std::size_t colon = text.find(':');
    // The data word is the third field behind the colon: "ABC:5_20_3" splits into 5, 20 and 3 and
    // gives data word 3. Without a colon the whole text is split.
    SplitFields(colon == std::string_view::npos ? text : text.substr(colon + 1), &fields, '_');
    bool ok = fields.size() >= 3;
    const int dw = ok ? ParseInt(fields[2], ok) : 0;
    // A data word that does not read would silently fetch DW 0.
    if (!ok) {
      env.Report(msg::kBlockReadTagInvalidDataType, record.text ? record.text : "");
      return false;
    }
    out.dw = static_cast<uint8_t>(dw);
    out.requestType = kRequestReadDws;
  } else if (type == kMemStringCommand) {
    // One byte longer than the copy and zeroed, so the text stays terminated even when strncpy
    // fills its whole limit.
    char text[kMaxStringGateText + 1] = {};
    if (record.value)
      std::strncpy(text, static_cast<const char*>(record.value), kMaxStringGateText);
    long v[5] = {};
    // The fields are request type, station, mfa, data word and item count. "40 12 5 3 8" thus asks
    // with type 0x40 for 8 items of station 12, mfa 5, from data word 3. The ranges are tested
    // before the casts below, which would otherwise wrap the station and count.
    const bool ok = ScanStringCommand(text, v) && (v[0] == 0x40 || v[0] == 0x41) && v[1] >= 0 &&
                    v[1] <= kMaxStation && v[4] >= 0 && v[4] <= kMaxStringItems;
    if (!ok) {
      env.Report(msg::kInvalidStringWrittenToTag, text, record.text ? record.text : "");
      return false;
    }
    out.requestType = static_cast<uint8_t>(v[0]);
    out.station = static_cast<uint16_t>(v[1]);
    out.mfa = static_cast<uint8_t>(v[2] & 0xFF);
    out.dw = static_cast<uint8_t>(v[3]);
    out.itemCount = static_cast<uint16_t>(v[4]);
    out.bitWord = 0xFF;
  } else {
    env.Report(msg::kRequestParamsErrorReadNotSupported, type);
    return false;
  }
  return true;
}

// The pages form a ring of 1984. Pointer 70 and last page 65 leave 5 waiting; pointer 66 and last
// page 2047 give -1981 + 1984 = 3. Equal values count as a full ring of 1984, not as none.
int PagesWaiting(uint16_t nextPagePtr, uint16_t lastPageFound) {
  int waiting = int(nextPagePtr) - int(lastPageFound);
  if (waiting <= 0) waiting += 1984;
  return waiting;
}

// Leaves out untouched unless both date and time are usable. The two ends differ: a start time
// that is missing or unreadable means midnight, but an end needs a time other than 00:00:00.
bool GetDateTime(const ReadEnv& env, const HistoryPeriod& period, std::tm& out, int which) {
  if (which != kHistoryStart && which != kHistoryEnd) {
    env.Report(msg::kGetDateTimeErrorInvalidType);
    return false;
  }
  const bool start = which == kHistoryStart;
  const std::string& date = start ? period.startDate : period.endDate;
  const std::string& time = start ? period.startTime : period.endTime;
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(date.c_str(), "%d/%d/%d", &day, &month, &year) != 3 || day == 0 || month == 0 ||
      year == 0) {
    env.Report(start ? msg::kGetDateTimeStartDateForReadingHistoryNotEntered
                     : msg::kGetDateTimeEndDateForReadingHistoryNotEntered);
    return false;
  }
  if (std::sscanf(time.c_str(), "%d:%d:%d", &hour, &minute, &second) != 3)
    hour = minute = second = 0;
  if (!start && hour == 0 && minute == 0 && second == 0) {
    env.Report(msg::kGetDateTimeEndTimeForReadingHistoryNotEntered);
    return false;
  }
  out = std::tm{};
  out.tm_sec = second;
  out.tm_min = minute;
  out.tm_hour = hour;
  out.tm_mday = day;
  // A tm counts months from 0 and years from 1900, so 3/2/2001 is stored as month 1, year 101.
  out.tm_mon = month - 1;
  out.tm_year = year - 1900;
  // A negative value leaves it to mktime to find out whether daylight saving time applies.
  out.tm_isdst = -1;
  return true;
}

std::optional<std::string> PeriodText(const HistoryPeriod& period, int memoryType) {
  switch (memoryType) {
    case kMemStartDate:
      return period.startDate;
    case kMemStartTime:
      return period.startTime;
    case kMemEndDate:
      return period.endDate;
    case kMemEndTime:
      return period.endTime;
    default:
      return std::nullopt;
  }
}

// The bit types take 16 bits on a bit gate and 32 otherwise; for the other types bitGate has no
// effect. kNone means that StoreSlot writes nothing.
SlotKind SlotKindOf(int memoryType, bool bitGate) {
  if (In(memoryType, {kMemBi, kMemBiN, kMemBn, kMemBnN}))
    return bitGate ? SlotKind::kInteger16 : SlotKind::kInteger32;
  if (In(memoryType, {kMemDo, kMemDoN, kMemDa, kMemDaN, kMemNda, kMemNdaN}))
    return SlotKind::kInteger16;
  if (In(memoryType, {kMemAi, kMemAiN, kMemCi, kMemCiN, kMemHr, kMemHrN, kMemTo, kMemToN, kMemAo,
                      kMemAoN, kMemCiv, kMemCivN, kMemCfb, kMemCfbN, kMemDataWord}))
    return SlotKind::kRaw32;
  return SlotKind::kNone;
}

// kRaw32 stores raw and ignores engineering; the integer kinds do the reverse. The bytes are
// copied with memcpy, so the buffer need not be aligned. It must have room for slot i at the width
// of the kind.
void StoreSlot(void* buffer, uint32_t count, uint32_t i, SlotKind kind, uint32_t raw,
               double engineering) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (kind == SlotKind::kRaw32 || kind == SlotKind::kInteger32) {
    const uint32_t v =
        kind == SlotKind::kRaw32 ? raw : static_cast<uint32_t>(IntegerPart<int32_t>(engineering));
    std::memcpy(bytes + 4 * std::size_t(i), &v, sizeof v);
  } else if (kind == SlotKind::kInteger16) {
    const auto v = static_cast<uint16_t>(IntegerPart<int16_t>(engineering));
    // A single 16-bit value goes into the second half of a 32-bit slot, at bytes 2 and 3. With
    // several values they are packed from the start, so i = 3 lands at bytes 6 and 7.
    std::memcpy(bytes + 2 * std::size_t(count == 1 ? 1 : i), &v, sizeof v);
  }
}

void MarkStarted(void* buffer) {
  const uint16_t one = 1;
  std::memcpy(static_cast<unsigned char*>(buffer) + 2, &one, sizeof one);
}

void CopyPeriodText(void* buffer, std::string_view text) {
  // Longer text is cut to leave room for the terminator; the buffer must hold kPeriodTextSize
  // bytes.
  const std::size_t n = std::min(text.size(), kPeriodTextSize - 1);
  std::memcpy(buffer, text.data(), n);
  static_cast<char*>(buffer)[n] = '\0';
}

// Gives the address of gate i of a block. With a fourth field the bit counts up: "ABC:5_20_BI_3"
// and i = 2 give "ABC:5_20_BI_5". With three fields the mfa does: "ABC:5_20_AI" gives
// "ABC:5_22_AI". There is no result without a colon, with fewer than three fields, or when station
// or mfa does not parse.
std::optional<std::string> BlockGateAddress(std::string_view text, int32_t bit, uint32_t i) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view prefix = text.substr(0, colon + 1);
  std::vector<std::string> fields;
  const int count = SplitFields(text.substr(colon + 1), &fields, '_');
  if (count < 3) return std::nullopt;
  bool ok = true;
  const int station = ParseInt(fields[0], ok);
  if (!ok) return std::nullopt;
  const int mfa = ParseInt(fields[1], ok);
  if (!ok) return std::nullopt;
  char out[128];
  if (count >= 4) {
    bool bitOk = true;
    const int fieldBit = ParseInt(fields[3], bitOk);
    // A fourth field that is not a number gives way to the bit passed in by the caller.
    const int first = bitOk ? fieldBit : bit;
    std::snprintf(out, sizeof out, "%.*s%d_%d_%s_%d", int(prefix.size()), prefix.data(), station,
                  mfa, fields[2].c_str(), first + int(i));
  } else {
    std::snprintf(out, sizeof out, "%.*s%d_%d_%s", int(prefix.size()), prefix.data(), station,
                  mfa + int(i), fields[2].c_str());
  }
  return std::string(out);
}

}  // namespace ey36
