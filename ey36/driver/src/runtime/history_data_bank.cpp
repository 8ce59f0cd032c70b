// Reading a station's history data bank after its status word said new history is there: one
// request per kind of history and MFA, each from the MFA's last stored history time on.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/read/read_request.h"
#include "ey36/runtime/runtime.h"
#include "ey36/write/write_request.h"
#include "instance_report.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "qibcore.h"
#include "stop_pause.h"
#include "threads_switch.h"

namespace ey36 {

namespace {

// Serves both as the polling step while waiting for the enabling to start and as the pause before
// each history request.
constexpr int64_t kWaitStepMs = 100;
constexpr int64_t kEndPauseMs = 1000;
constexpr int64_t kRingWaitStepMs = 10;
constexpr int kMaxUnreadPages = 992;
// Selects the binary tags when it is the order's request type, and goes out as the request type of
// their history read.
constexpr uint8_t kOrderBinary = 0x60;
// Counter history goes out with this type even though the order names another one.
constexpr uint8_t kRequestCounterHistory = 0x63;
constexpr uint32_t kAlarmHistoryRead = 0x100;


struct HistoryTag {
  const char* suffix;
  int dataType;
};

// In the order the tags are looked for; within one kind the last found counts.
constexpr HistoryTag kBinaryTags[] = {
    {"BI_HI", kMemBiHistory}, {"DO_HI", kMemDoHistory}, {"BN_HI", kMemBnHistory}};
constexpr HistoryTag kAnalogTags[] = {{"AI_HI", kMemAiHistory}, {"AO_HI", kMemAoHistory}};
constexpr HistoryTag kCounterTags[] = {{"CI_HI", kMemCiHistory},
                                       {"HR_HI", kMemHrHistory},
                                       {"TO_HI", kMemToHistory},
                                       {"CIV_HI", kMemCivHistory}};

// What one request needs, gathered before ThreadsSwitch is taken so that the database lookups do
// not lengthen the hold.
struct PendingKind {
  std::string tag;
  int dataType = 0;
  uint8_t requestType = 0;
  int message = 0;
};

template <std::size_t N>
std::optional<PendingKind> FindKind(DriverInstance& instance, int island, int station, int mfa,
                                    const HistoryTag (&tags)[N], uint8_t requestType,
                                    int message) {
  // During an incoming call the gates are looked up under the master's driver number instead of
  // the instance's own.
  const uint32_t driver =
      instance.incomingCall ? instance.masterDriverNumber : instance.driverNumber;
  std::optional<PendingKind> found;
  for (const HistoryTag& t : tags) {
    char address[64];
    // Island 1, station 5, MFA 2 and suffix BI_HI give "001:5_2_BI_HI".
    std::snprintf(address, sizeof address, "%03d:%d_%d_%s", island, station, mfa, t.suffix);
    uint32_t id = 0;
    // A tag counts as present when its address is found. There is no break, so with both BI_HI and
    // DO_HI defined the request is made for DO_HI.
    if (QibGetGateIdByAddressStr(instance.clientId, driver, address, &id) == QIB_OK)
      found = PendingKind{address, t.dataType, requestType, message};
  }
  return found;
}

// The start is written into the shared historyPeriod as text and read back as a tm, so it replaces
// a start the host has set. The caller must hold ThreadsSwitch, because the request and its
// acknowledgement share the link.
void SendHistoryRequest(DriverInstance& instance, int island, uint16_t station, uint8_t mfa,
                        const PendingKind& kind) {
  Report(instance, kind.message, kind.tag.c_str());
  const StationRecord* record = instance.model.Station(island, station);
  const char* date = record ? record->mfas[mfa].lastHistoryDate.data() : "";
  const char* time = record ? record->mfas[mfa].lastHistoryTime.data() : "";
  const WriteEnv env{Catalogue(), instance.driverNumber};
  // Date and time fall back to their defaults separately, so an MFA with no stored history is read
  // from the default start on.
  SetDate(env, instance.historyPeriod, *date ? date : "1/1/1996", kMemStartDate);
  SetTime(env, instance.historyPeriod, *time ? time : "00:00:00", kMemStartTime);
  const ReadEnv readEnv{Catalogue(), instance.driverNumber};
  std::tm start{}, end{};
  GetDateTime(readEnv, instance.historyPeriod, start, kHistoryStart);
  GetDateTime(readEnv, instance.historyPeriod, end, kHistoryEnd);
  // WriteHistory sets this to true, so it has to be cleared before the request for its answer not
  // to be taken as one the host asked for.
  instance.response.history.requestedByWrite = false;
  RequestRecord r;
  r.station = station;
  r.mfa = mfa;
  r.dw = 0;
  r.requestType = kind.requestType;
  r.itemCount = 1;
  r.dataType = uint16_t(kind.dataType);
  if (SendReadHistoryRequest(instance.commands, r, start, end)) ReadAcknowledgement(instance.link);
}

}  // namespace

void ReadHistoryDataBankThread(DriverInstance& instance) {
  platform::SetCurrentThreadName("ReadHistoryDataBankThread");
  instance.running.Enter("ReadHistoryDataBankThread");
  const auto leave = [&instance] {
    --instance.serviceThreads;
    instance.running.Leave();
  };
  if (instance.historyDataBankReading.load()) {
    Report(instance, msg::kReadHistoryDataBankThreadAlreadyReadingHistory);
    return leave();
  }
  const int island = instance.config.routelMode ? instance.model.currentIsland.load() : 1;
  while (!instance.spontanEnablingStarted.load() && !Stopping(instance))
    platform::SleepMs(kWaitStepMs);
  instance.historyDataBankReading = true;
  Report(instance, msg::kStartReadHistoryDataBankThread);
  const HistoryOrder order = instance.historyOrder;
  for (int m = order.first; m <= order.last; ++m) {
    if (Stopping(instance)) {
      platform::SleepMs(kEndPauseMs);
      Report(instance, msg::kShuttingDownReadHistoryDataBankThread);
      instance.historyDataBankReading = false;
      return leave();
    }
    if (instance.config.routelMode) {
      const ROUTEL_PARAMS* routel =
          island > 0 && island < kRoutelSlots ? instance.config.routels[island].get() : nullptr;
      if (routel && RoutelConnected(*routel) == 0) {
        platform::SleepMs(kEndPauseMs);
        Report(instance, msg::kReadHistoryDataBankThreadShutdownRoutelWasDisconected, island);
        instance.historyDataBankReading = false;
        return leave();
      }
    }
    std::vector<PendingKind> pending;
    if (order.requestType == kOrderBinary) {
      if (auto k = FindKind(instance, island, order.station, m, kBinaryTags, kOrderBinary,
                            msg::kReadingHistoryForTag))
        pending.push_back(*k);
    } else {
      if (auto k = FindKind(instance, island, order.station, m, kAnalogTags, order.requestType,
                            msg::kReadingHistoryForTag2))
        pending.push_back(*k);
      if (auto k = FindKind(instance, island, order.station, m, kCounterTags,
                            kRequestCounterHistory,
                            msg::kReadingHistoryForTag3))
        pending.push_back(*k);
    }
    if (pending.empty()) continue;
    if (instance.UnreadPagesSeen() >= kMaxUnreadPages) {
      Report(instance, msg::kReadHistoryDataBankThreadWaitThatNumberOfRemainingMessages);
      while (instance.UnreadPagesSeen() >= kMaxUnreadPages && !Stopping(instance))
        platform::SleepMs(kRingWaitStepMs);
    }
    SwitchHold hold(instance, kThreadsSwitchWaitMs);
    if (!hold.Held()) {
      Report(instance, msg::kReadHistoryDataBankThreadMainThreadIsBusy);
      continue;
    }
    for (const PendingKind& kind : pending) {
      platform::SleepMs(kWaitStepMs);
      SendHistoryRequest(instance, island, order.station, uint8_t(m), kind);
    }
  }
  instance.historyDataBankReading = false;
  Report(instance, msg::kReadHistoryDataBankThreadCompletedSuccessfullyRoutel, island,
         int(order.station));
  instance.alarmWord.Pulse(kAlarmHistoryRead);
  leave();
}

}  // namespace ey36
