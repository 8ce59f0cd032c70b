/*
 * Stores the entries of one history telegram under the plain kind of the requested data, each with
 * its own time. The request of the answered command page gives the kind, and env.state.current
 * gives station and MFA, so the response header must be evaluated first. Entries are pairs of
 * groups, a time stamp and then a value, and reading stops at the first entry older than the
 * configured history start. The caller learns through lastTelegram whether the history is
 * finished; the return value is 1 in either case.
 */
#include <cstdio>
#include <ctime>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/response/page_answer.h"
#include "ey36/response/station_data_store.h"
#include "ey36/station_date_time.h"
#include "ey36/station_local_time.h"
#include "ey36/station_tag_store.h"
#include "ey36/type_strings.h"
#include "frame/reporter.h"

namespace ey36 {
namespace {

constexpr int kFirstEntryGroup = 9;
constexpr int kMinHistoryGroups = 11;

void Report(ResponseEnv& env, int id, auto... args) {
  env.Host().reporter.Report(id, frame::kClassInfo, env.DriverNumber(), args...);
}

// The history start of the instance as a calendar time; 0 when its texts do not read.
std::time_t HistoryStart(const HistoryPeriod& history) {
  // The texts are read as day/month/year and hour:minute:second. For example 05/03/2024 gives mday
  // 5, mon 2 and year 124 after the shifts below, since tm counts months from 0 and years from
  // 1900.
  std::tm t{};
  if (std::sscanf(history.startDate.c_str(), "%d/%d/%d", &t.tm_mday, &t.tm_mon, &t.tm_year) != 3)
    return 0;
  if (std::sscanf(history.startTime.c_str(), "%d:%d:%d", &t.tm_hour, &t.tm_min, &t.tm_sec) != 3)
    return 0;
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  t.tm_isdst = -1;
  const std::time_t start = std::mktime(&t);
  return start == std::time_t(-1) ? 0 : start;
}

// The plain kind under which a history kind's values are stored; 0 for none.
int StoredKindOf(int historyType, bool* binary) {
  *binary = false;
  // Kinds found here are stored as numbers. Leaving this switch sets *binary, so an unknown kind
  // returns 0 with *binary true; callers have to test for 0 first.
  switch (historyType) {
    case kMemAiHistory:
    case kMemAiHistoryN:
      return kMemAi;
    case kMemAoHistory:
    case kMemAoHistoryN:
      return kMemAo;
    case kMemCiHistory:
    case kMemCiHistoryN:
      return kMemCi;
    case kMemHrHistory:
    case kMemHrHistoryN:
      return kMemHr;
    case kMemToHistory:
    case kMemToHistoryN:
      return kMemTo;
    case kMemCivHistory:
    case kMemCivHistoryN:
      return kMemCiv;
    default:
      break;
  }
  *binary = true;
  switch (historyType) {
    case kMemBiHistory:
    case kMemBiHistoryN:
      return kMemBi;
    case kMemDoHistory:
    case kMemDoHistoryN:
      return kMemDo;
    case kMemBnHistory:
    case kMemBnHistoryN:
      return kMemBn;
    default:
      return 0;
  }
}

// Keeps the time of one entry as the last history date and time of the MFA and reports both. A
// station that is not in the model is skipped. The date is written day first, the order
// HistoryStart reads.
void RecordLastHistory(ResponseEnv& env, const RequestRecord& request, uint32_t stamp) {
  const CurrentResponse& current = env.state.current;
  StationRecord* record = env.Model().Station(env.Island(), current.station);
  if (!record) return;
  const std::tm t = StationDateTimeFields(stamp);
  char date[kHistoryTextSize];
  char time[kHistoryTextSize];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  MfaEntry& entry = record->mfas[current.mfa];
  CopyToField(entry.lastHistoryDate, date);
  CopyToField(entry.lastHistoryTime, time);
  // The tag is built from the request's own history kind, not from the plain kind under which the
  // values are stored.
  TypeStrings strings{"", ""};
  GetTypeStrings(request.dataType, &strings);
  char tag[kTagAddressSize];
  std::snprintf(tag, sizeof tag, "%03d:%d_%d_%s", env.Island(), int(current.station),
                int(current.mfa), strings.type);
  Report(env, msg::kStoreHistoryDataTagStoringLastHistDate, tag, date);
  Report(env, msg::kStoreHistoryDataTagStoringLastHistTime, tag, time);
}

}  // namespace

int StoreHistoryData(ResponseEnv& env, std::span<const uint8_t> answer, bool* lastTelegram,
                     bool firstTelegram) {
  const PageAnswer page(answer);
  const std::time_t start = HistoryStart(env.History());
  bool last = false;
  const uint8_t category = page.Byte(4, 2);
  // Either category marks the final telegram, but its entries are still stored below.
  if (category == 0x30 || category == 0x10) {
    Report(env, msg::kStoreHistoryDataLastHistoryTelegramHasBeenReceived);
    last = true;
  }
  const int groups = page.GroupCount();
  // The first pair takes groups 9 and 10, so fewer than 11 groups cannot hold an entry, and the
  // history is treated as finished.
  if (groups < kMinHistoryGroups) {
    *lastTelegram = true;
    return 1;
  }
  const uint16_t commandPage = env.state.current.commandPage;
  const RequestRecord* request =
      commandPage < env.Requests().size() ? &env.Requests()[commandPage] : nullptr;
  bool binary = false;
  const int kind = request ? StoredKindOf(request->dataType, &binary) : 0;
  bool firstEntry = true;
  // With 13 groups g takes 9 and 11, giving the pairs 9/10 and 11/12; with 12 groups only the
  // first pair is read.
  for (int g = kFirstEntryGroup; g < groups - 1; g += 2) {
    // An entry whose value group is cut off is not an entry.
    if (!page.HasGroup(g + 1)) break;
    const uint32_t stamp = page.Word(g);
    const std::time_t t = DecodeStationDateTime(stamp);
    // The first entry before the start ends the whole history, so the entries behind it are not
    // looked at. A start of 0 puts no limit on times from 1970 on.
    if (t < start) {
      Report(env, msg::kStoreHistoryDataReadingHistoryCompleted);
      last = true;
      break;
    }
    // Only the first entry of the first telegram is recorded, so later telegrams of the same
    // history leave the date alone.
    if (firstTelegram && firstEntry && request) {
      RecordLastHistory(env, *request, stamp);
      firstEntry = false;
    }
    // Without a kind nothing is stored, but the loop goes on so that an entry before the start can
    // still end the history.
    if (kind == 0) continue;
    const DataWordBytes value = page.Group(g + 1);
    if (binary) {
      StoreBinaryItem(env, env.state.current.station, env.state.current.mfa, value, kind, t);
    } else {
      StationTagKey key;
      key.island = uint16_t(env.Island());
      key.typeCode = uint16_t(kind);
      key.mfa = env.state.current.mfa;
      key.station = env.state.current.station;
      // The plain kind's names include its polled-only partner.
      StoreTagValue(env.Model(), env.Host(), key, StationFloatRaw(value), t);
    }
  }
  *lastTelegram = last;
  return 1;
}

}  // namespace ey36
