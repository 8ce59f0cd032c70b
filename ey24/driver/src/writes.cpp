/*
 * Carries out writes from the host: some change only the driver's own state, some start a thread,
 * and the rest become a request to a station or to Numotel. SingleWrite finds the instance and
 * hands the record to DoBlockWrite, which sorts by gate name and memory type. Local settings come
 * first, then refusals, then the work that needs an initialised link. The text area, prefix and
 * suffix are shared under textsLock and gathered into one command by a later write.
 * TimerControlledPolling is the thread behind a timed connection and takes its station and minutes
 * from the instance.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ey24/driver_library.h"
#include "ey24/host_store.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "ey24/protocol/address.h"
#include "ey24/protocol/numotel_lines.h"
#include "ey24/protocol/requests.h"
#include "ey24/protocol/write_requests.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int kInfo = frame::kClassInfo;
constexpr int kDebug = frame::kClassDebug;
constexpr int64_t kNotInitialisedWaitMs = 2500;
// A string gate's value is at most this long.
constexpr std::size_t kTextLimit = 255;

// A null pointer gives an empty string, and the length limit ends the scan even when no terminator
// is found.
std::string TextOf(const char* text) {
  return text != nullptr ? std::string(text, strnlen(text, kTextLimit)) : std::string();
}

std::string ValueText(const GateIoRecord& record) {
  return TextOf(static_cast<const char*>(record.value));
}

bool IsUnsignedLetter(int m) { return m == 'B' || m == 'C' || m == 'E' || m == 'K' || m == 'L'; }

// Takes four bytes for "D" and "Z" and otherwise the word in bytes 2 and 3, where
// ReadOneAddressPoint also finds it. A word of 0xFFFF is 65535 for "K" but -1 for "A". A missing
// value counts as 0.
int32_t NumberOf(const GateIoRecord& record) {
  if (record.value == nullptr) return 0;
  const auto* bytes = static_cast<const uint8_t*>(record.value);
  if (record.memoryType == 'D' || record.memoryType == 'Z') {
    int32_t v = 0;
    std::memcpy(&v, bytes, 4);
    return v;
  }
  uint16_t word = 0;
  std::memcpy(&word, bytes + 2, 2);
  return IsUnsignedLetter(record.memoryType) ? static_cast<int32_t>(word)
                                             : static_cast<int32_t>(static_cast<int16_t>(word));
}

// The answer of "!T" fills the command prefix and the driver text area.
void UpdateStringTagBuffers(DriverInstance& instance, const std::string& answer) {
  NumotelState& n = instance.numotel;
  std::lock_guard lock(n.textsLock);
  // The prefix is replaced even when the answer turns out too short for the text area below.
  n.commandPrefix = answer.substr(0, 80);
  if (answer.size() <= 10) {
    Catalogue().Report(msg::kUpdateStringTagBuffersResponseStringTooShort, kInfo,
                       static_cast<int>(instance.driverNumber));
    return;
  }
  // Clearing the whole area first keeps old words from surviving behind a shorter answer. Eight
  // characters at the front and two at the end are dropped, so an answer of 30 gives 20; the cut
  // at 512 keeps the area at its fixed size.
  n.textArea.assign(512, '\0');
  const std::string words = answer.substr(8, answer.size() - 10);
  n.textArea.replace(0, std::min(words.size(), n.textArea.size()), words.substr(0, 512));
}

int Exchange(DriverInstance& instance, const std::string& request, std::string* answer = nullptr) {
  NumotelExchange x;
  x.request = request;
  x.kind = kKindStation;
  const int rc = DoNumotelReadWrite(instance, x);
  // The answer is handed over even when the exchange failed, so callers must look at the code
  // first.
  if (answer != nullptr) *answer = x.response;
  return rc;
}

// Reads a value back from the station into its "I" gate. Station 7, address 3 sends "P00703g/".
void ReadAnalogValueG(DriverInstance& instance, int station, int address) {
  const int nn = static_cast<int>(instance.driverNumber);
  char request[32];
  std::snprintf(request, sizeof request, "P%03u%02ug/", static_cast<unsigned>(station),
                static_cast<unsigned>(address));
  std::string answer;
  if (const int rc = Exchange(instance, request, &answer); rc != 0) {
    Catalogue().Report(msg::kDoBlockWriteFailedRc2, kInfo, nn, rc);
    return;
  }
  if (answer.size() < 12) return;
  // The four characters from position 8 carry the value raised by 4000, so "4125" is stored as
  // 125. The length check above guarantees that all four are there.
  const int value = std::atoi(answer.substr(8, 4).c_str()) - 4000;
  if (auto gate = FindPointGate(instance, station, 'I', address, -1))
    CookAndStore(instance, *gate, value, false, PointName(station, 'I', address),
                 msg::kReadAnalogValueGQib5PutGateValRc, msg::kReadAnalogValueGQib5PutGateValRc,
                 kDebug);
}

// Reads the command state back into the "B" gate: 'A' stores 1 and 'D' stores 0. Anything else,
// including an answer too short to hold a state, is reported and leaves the gate as it was.
void ReadAnalogValueD(DriverInstance& instance, int station, int address) {
  const int nn = static_cast<int>(instance.driverNumber);
  char request[32];
  std::snprintf(request, sizeof request, "P%03u%02ud/", static_cast<unsigned>(station),
                static_cast<unsigned>(address));
  std::string answer;
  if (const int rc = Exchange(instance, request, &answer); rc != 0) {
    Catalogue().Report(msg::kReadAnalogValueDFailedRc, kInfo, nn, rc);
    return;
  }
  // The command state stands where the single "B" read finds it, in the 15-character answer.
  const char state = answer.size() > 8 ? answer[8] : '\0';
  if (state != 'A' && state != 'D') {
    Catalogue().Report(msg::kReadAnalogValueDFailedResponseIsDifferent, kInfo, nn);
    return;
  }
  if (auto gate = FindPointGate(instance, station, 'B', address, -1))
    StoreDirect(instance, *gate, state == 'A' ? 1 : 0, PointName(station, 'B', address),
                msg::kReadAnalogValueGQib5PutGateValRc2, kInfo);
}

}  // namespace

// Returns 0 when the write was done or handed on, 1 when it was refused, and otherwise the code of
// the exchange. The order of the branches matters: those before the commInitialised test work
// while the link is still being set up. A thread that cannot be started is reported, but the write
// still returns 0.
int DoBlockWrite(DriverInstance& instance, GateIoRecord& record) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  const std::string gate = TextOf(record.text);
  const int m = record.memoryType;
  if (n.linkState.load() == kLinkStarted) {
    Catalogue().Report(msg::kDoBlockWriteFailedTagNumotelNotFound, kInfo, nn, gate.c_str());
    return 1;
  }
  // This gate is recognised by its name, not by its memory type, so it has to be tested before the
  // types.
  if (gate == "NM_CONNECT") {
    const std::string text = ValueText(record);
    if (n.timedConnectionRunning.load()) {
      int value = -1;
      int extra = 0;
      // During a timed connection only a lone 0 is accepted, which asks for its end. The second
      // conversion is there to notice extra input: "0 5" converts two numbers and is refused.
      if (std::sscanf(text.c_str(), "%d %d", &value, &extra) != 1 || value != 0) {
        Catalogue().Report(msg::kDoBlockWriteFailedTagInvalidInputString, kInfo, nn, gate.c_str(),
                           text.c_str());
        return 1;
      }
      n.timedMinutes = 0;
      return 0;
    }
    const std::optional<TimedConnection> timed = ParseTimedConnection(text);
    if (!timed) {
      Catalogue().Report(msg::kDoBlockWriteFailedTagInvalidInputString, kInfo, nn, gate.c_str(),
                         text.c_str());
      return 1;
    }
    // Station and minutes are set before the thread starts, since it reads them at once. The
    // running flag also silences the regular polling, so it has to be taken back if the start
    // fails.
    n.timedStation = timed->station;
    n.timedMinutes = timed->minutes;
    n.timedConnectionRunning = true;
    CountIn(instance, true);
    DriverInstance* self = &instance;
    const int err = n.threads.Start([self] { TimerControlledPolling(*self); }, kThreadStack);
    if (err != 0) {
      n.timedConnectionRunning = false;
      CountOut(instance, true);
      Catalogue().Report(msg::kDoBlockWriteFailedToStartTimerControlledPollingThreadErr, kInfo, nn,
                         static_cast<unsigned>(err));
    }
    return 0;
  }
  if (m >= kMemDataWord0 && m <= kMemDataWord31) {
    const std::string text = ValueText(record);
    if (text.size() != 4) {
      Catalogue().Report(msg::kDoBlockWriteErrorLengthOfStringValueMust, kDebug, nn, gate.c_str());
      return 1;
    }
    std::lock_guard lock(n.textsLock);
    // Each word takes five characters, its four plus a blank, so word 3 fills positions 15 to 19.
    // The exact length check above keeps the later words in place.
    n.textArea.replace(5 * static_cast<std::size_t>(m - kMemDataWord0), 5, text + " ");
    return 0;
  }
  // These types write 80-character slices of the same area that the data words use: the first
  // slice covers words 0 to 15. A value that is given must have 80 readable bytes, whatever its
  // text length; a null one clears the slice.
  if (m >= kMemText1 && m <= kMemText4 - 1) {
    std::string slice(80, '\0');
    if (record.value != nullptr) std::memcpy(slice.data(), record.value, 80);
    std::lock_guard lock(n.textsLock);
    n.textArea.replace(80 * static_cast<std::size_t>(m - kMemText1), 80, slice);
    return 0;
  }
  if (m == kMemText4 || m == kMemCommandPrefix) {
    const std::string text = ValueText(record).substr(0, 80);
    std::lock_guard lock(n.textsLock);
    (m == kMemText4 ? n.commandSuffix : n.commandPrefix) = text;
    return 0;
  }
  if (m == kMemReportSetUp) {
    // Only the low byte is looked at, so 256 switches the set-up off. UnsolThread reads the
    // setting when it next runs its station checks.
    n.initSpRes = (NumberOf(record) & 0xFF) != 0;
    return 0;
  }
  // Only addresses 0 to 31 are read-only for this letter; other addresses go on to the request
  // builder.
  if (m == 'A' && record.address >= 0 && record.address <= 31) {
    Catalogue().Report(msg::kDoWriteErrorNoWriteSupportedForAnalog, kDebug, nn, gate.c_str());
    return 1;
  }
  if (m == 'H' || m == 'Y') {
    Catalogue().Report(msg::kDoBlockWriteErrorNoWriteSupportedForDigital, kDebug, nn, gate.c_str());
    return 1;
  }
  if (m == 'l' || m == 'm' || m == 'p' || m == 'q' || m == 't' || m == 'u') {
    Catalogue().Report(msg::kDoBlockWriteErrorNoWriteSupportedForAnalog, kDebug, nn, gate.c_str());
    return 1;
  }
  if (m == 'S') {
    Catalogue().Report(msg::kDoBlockWriteErrorNoWriteSupportedForStatus, kDebug, nn, gate.c_str());
    return 1;
  }
  const bool substationLetter =
      m == 'A' || m == 'j' || m == 'k' || m == 'n' || m == 'o' || m == 'r' || m == 's' ||
      m == 'v' || m == 'w' || m == 'I' || m == 'G' || m == 'V' || m == 'F' || m == 'e' ||
      m == 'B' || m == 'C' || m == 'D' || m == 'E' || m == 'K' || m == 'L' || m == 'T' || m == 'Z';
  const bool commandGate = m == kMemCommandText || m == kMemWrite || m == kMemStatus;
  if (m == 'R') {
    Catalogue().Report(msg::kDoBlockWriteResettingCommunicationRestartingUnsolThread, kInfo, nn);
    // The count goes up before the flag is set, so a start-up that sees the flag from this write
    // also sees the new count and can tell it from the reset it is already handling.
    ++n.resetRequests;
    n.reset = true;
    // The new thread waits until the older communication threads have seen the flag and left. This
    // branch stands before the commInitialised test, so a reset is accepted during start-up too.
    if (const int err = StartUnsolThread(instance); err != 0)
      Catalogue().Report(msg::kDoBlockWriteRestartingUnsolThreadFailedErr, kInfo, nn,
                         static_cast<unsigned>(err));
    return 0;
  }
  if (!substationLetter && !commandGate && m != kMemInit && m != kMemReset &&
      m != kMemHistoryString) {
    Catalogue().Report(msg::kDoBlockWriteFailedWritingToTypeHNotSupported, kInfo, nn,
                       static_cast<unsigned>(m));
    return 1;
  }
  if (!n.commInitialised.load()) {
    Catalogue().Report(msg::kDoBlockWriteWaitCommunicationNotInitialisedYetTag, kInfo, nn,
                       gate.c_str());
    // The pause holds the caller back but does not retry: the write is refused even if the link
    // becomes ready meanwhile.
    PauseUnlessStopping(instance, kNotInitialisedWaitMs);
    return 1;
  }
  if (m == kMemInit || m == kMemReset) {
    const std::string text = ValueText(record);
    const std::optional<StationRange> range = ParseStationRange(text);
    if (!range) {
      Catalogue().Report(m == kMemInit
                             ? msg::kDoBlockWriteErrorCheckStringWriteDataTagWithWrongWrite
                             : msg::kDoBlockWriteErrorCheckStringWriteDataTagWithWrongWrite2,
                         kInfo, nn, gate.c_str(), text.c_str());
      return 1;
    }
    // Both types read the points again, but only kMemInit also sets up the reports. Without a
    // handled reset count, any reset that is set ends the run.
    const StartUpRun run{range->first, range->last, true, m == kMemInit, std::nullopt};
    if (const int err = StartStationStartUp(instance, run); err != 0)
      Catalogue().Report(m == kMemInit
                             ? msg::kDoBlockWriteFailedToStartReadAndInitSeveralStationsThreadErr
                             : msg::kDoBlockWriteFailedToStartReadAndInitSeveralStationsThreadErr2,
                         kInfo, nn, static_cast<unsigned>(err));
    return 0;
  }

  // The station number travels in the address field. The request text, at most 99 characters, is
  // stored before the thread starts, so that History can find it there.
  if (m == kMemHistoryString) {
    const int station = record.address;
    if (station < 0 || station >= kStationCount) return 1;
    {
      std::lock_guard lock(n.historyLock);
      n.historyRequests[station] = ValueText(record).substr(0, 99);
    }
    // Counted for shutdown but not as communication, so a restarted UnsolThread does not wait for
    // it.
    CountIn(instance, false);
    DriverInstance* self = &instance;
    const int err = n.threads.Start(
        [self, station] {
          History(*self, station);
          CountOut(*self, false);
        },
        kThreadStack);
    if (err != 0) {
      CountOut(instance, false);
      Catalogue().Report(msg::kDoBlockWriteErrorCallingHistoryThreadErr, kInfo, nn,
                         static_cast<unsigned>(err));
    }
    return 0;
  }

  // A write to a substation, or a free text to Numotel 1.
  double consulted = 0;
  if (m == 'C')
    if (const QibStatus rc =
            QibGetGateVal(instance.clientId, QIB_VAL_RAW, record.writeWord, &consulted, 0, 0);
        rc != QIB_OK)
      Catalogue().Report(msg::kDoBlockWriteErrorQibGetGateValRc, kInfo, nn, static_cast<int>(rc));
  // The former state is remembered and not simply cleared at the end, so a write running inside
  // another does not end the outer one's mark. Each return from here on has to restore it.
  const bool wasWriting = n.writeInProgress.exchange(true);
  std::optional<uint32_t> switchGate;
  // Before an "I" value is written, the "B" gate at the same address is set to 0 and the matching
  // command is sent; station 7, address 3 gives "P00703H @D@--/". A failure here is reported and
  // the write goes on. Without such a gate the step is left out.
  if (m == 'I') {
    switchGate = FindPointGate(instance, record.station, 'B', record.address, -1);
    const std::string switchName = PointName(record.station, 'B', record.address);
    if (switchGate) {
      StoreDirect(instance, *switchGate, 0, switchName, msg::kDoBlockWriteQib5PutGateValRc, kDebug);
      char off[32];
      std::snprintf(off, sizeof off, "P%03u%02uH @D@--/", static_cast<unsigned>(record.station),
                    static_cast<unsigned>(record.address));
      if (const int rc = Exchange(instance, off); rc != 0)
        Catalogue().Report(msg::kDoBlockWriteFailedRc3, kInfo, nn, rc);
    } else {
      Catalogue().Report(msg::kDoBlockWriteQib5GetGateIdByAddressRc, kDebug, nn, switchName.c_str(),
                         0u);
    }
  }
  WriteInputs in;
  in.value = NumberOf(record);
  const std::string text = commandGate && m != kMemWrite ? ValueText(record) : std::string();
  in.text = text;
  if (m == 'T') in.localTime = platform::LocalTime(platform::WallNow());
  std::string prefix;
  std::string suffix;
  if (m == kMemWrite) {
    // Everything is copied under the lock, so that the exchange below can run without it.
    std::lock_guard lock(n.textsLock);
    prefix = n.commandPrefix;
    suffix = n.commandSuffix;
    for (std::size_t w = 0; w + 5 <= n.textArea.size(); w += 5) {
      std::string word = n.textArea.substr(w, 5);
      // The first word starting with a zero byte ends the list: with words 0 and 2 set and word 1
      // empty, only word 0 is sent. An area of 512 characters gives at most 102 whole words.
      if (word[0] == '\0') break;
      in.dataWords.push_back(word);
    }
  }
  in.prefix = prefix;
  in.suffix = suffix;
  std::string request;
  if (BuildWriteRequest({record.station, m, record.address, gate}, in, Catalogue(), nn, request) !=
      kWriteOk) {
    Catalogue().Report(msg::kDoBlockWriteBuildWriteRequestFailed, kInfo, nn);
    n.writeInProgress = wasWriting;
    return 1;
  }
  std::string answer;
  const int rc = Exchange(instance, request, &answer);
  if (rc != 0) {
    Catalogue().Report(msg::kDoBlockWriteFailedRc, kInfo, nn, rc);
    n.writeInProgress = wasWriting;
    return rc;
  }
  if (m == kMemCommandText) UpdateStringTagBuffers(instance, answer);
  if (m == 'C' && record.value != nullptr) {
    // The fraction is cut off, so 12.9 becomes 12, and the word goes into bytes 2 and 3, the place
    // where NumberOf reads it.
    const auto word = static_cast<uint16_t>(static_cast<int32_t>(std::trunc(consulted)));
    std::memcpy(static_cast<uint8_t*>(record.value) + 2, &word, 2);
  }
  // After a command the value and the state are read back, so that the gates show what the station
  // reports. This happens while the write is still marked as in progress, and a failed read-back
  // does not change the result.
  if (m == 'B' || (m == 'I' && switchGate)) {
    ReadAnalogValueG(instance, record.station, record.address);
    ReadAnalogValueD(instance, record.station, record.address);
  } else if (m == 'I') {
    Catalogue().Report(msg::kDoBlockWriteQib5GetGateIdByAddressRc2, kDebug, nn,
                       PointName(record.station, 'B', record.address).c_str(), 0u);
  }
  n.writeInProgress = wasWriting;
  return 0;
}

// The record stays the caller's, and a "C" write changes its value. A missing instance or record
// counts as not done.
frame::EntryResult SingleWrite(VpiRequest* request) {
  DriverInstance* instance = Blocks().Find<DriverInstance>(request->instance);
  auto* record = static_cast<GateIoRecord*>(request->data);
  if (instance == nullptr || record == nullptr) return frame::kEntryNotDone;
  const int rc = DoBlockWrite(*instance, *record);
  if (rc != 0)
    Catalogue().Report(msg::kSingleWriteRetValIsGate, kDebug,
                       static_cast<int>(instance->driverNumber), rc, TextOf(record->text).c_str());
  return frame::AsEntryResult(rc);
}

// Polls for a timed connection once the station has answered a first check; if that fails, the
// loop is never entered.
void TimerControlledPolling(DriverInstance& instance) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  // Counted in and marked running by the write that started it.
  Catalogue().Report(msg::kTimerControlledPollingThreadStarted, kInfo, nn);
  NumotelExchange check;
  check.request = StationCheckRequest(n.timedStation.load());
  check.kind = kKindStation;
  if (DoNumotelReadWrite(instance, check) != 0) {
    Catalogue().Report(msg::kTimerControlledPollingCheckSubstationFailedExiting, kInfo, nn);
  } else {
    const int64_t started = platform::NowMs();
    n.timedConnectionPolling = true;
    int lastType = check.responseType;
    bool failed = false;
    for (;;) {
      platform::SleepMs(200);
      if (instance.stop.load()) {
        Catalogue().Report(msg::kTimerControlledPollingWasTerminated, kInfo, nn);
        break;
      }
      if (n.reset.load()) {
        Catalogue().Report(msg::kTimerControlledPollingResetCommsExiting, kInfo, nn);
        break;
      }
      // Waits while a start-up or a history read is active. The time limit keeps running
      // meanwhile, as it is measured from the start.
      if (n.startUpsRunning.load() != 0 || n.historyCounter.load() != 0) continue;
      // Read again on each pass, so that writing 0 to the connection gate takes effect while the
      // loop runs.
      const int minutes = n.timedMinutes.load();
      const bool dataAnswer = lastType == kTypeData || lastType == kTypeSpontaneous;
      // A setting of 100 means no time limit. With 5 minutes the time is up after 300,000 ms.
      const bool timeUp =
          minutes != 100 && platform::NowMs() - started >= static_cast<int64_t>(minutes) * 60'000;
      // The connection ends only after an answer without data, so data still arriving is fetched
      // even when the time is up.
      if (!dataAnswer && (minutes == 0 || timeUp)) break;
      NumotelExchange x;
      x.request = dataAnswer ? "P???002/" : "P???006/";
      x.kind = dataAnswer ? kKindTimedData : kKindTimedIdle;
      const int rc = DoNumotelReadWrite(instance, x);
      lastType = x.responseType;
      if (rc == 2) {
        if (!failed) {
          failed = true;
          Catalogue().Report(msg::kTimerControlledPollingCommunicationErrorWithNumotel, kInfo, nn);
          for (int station = 0; station < kStationCount && !instance.stop.load(); ++station) {
            if (!n.hasGates[station].load()) continue;
            Catalogue().Report(msg::kTimerControlledPollingSettingCommsFailForStation, kInfo, nn,
                               station);
            MarkStationFailed(instance, station);
            n.stationKind[station] = 0;
          }
        }
        break;
      }
      if (rc == 10) {
        Catalogue().Report(msg::kTimerControlledPollingErrorConditionExistsExiting, kInfo, nn);
        break;
      }
      if (failed) {
        Catalogue().Report(msg::kTimerControlledPollingCommsRestoredWithModem, kInfo, nn);
        failed = false;
      }
    }
  }
  // Both flags are cleared before counting out, so a start-up waiting for this thread finds them
  // clear. A running flag left set would keep the regular polling idle.
  n.timedConnectionPolling = false;
  n.timedConnectionRunning = false;
  CountOut(instance, true);
  Catalogue().Report(msg::kTimerControlledPollingThreadExiting, kInfo, nn);
}

}  // namespace ey24
