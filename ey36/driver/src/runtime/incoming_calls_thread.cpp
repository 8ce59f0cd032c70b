#include <cerrno>
#include <memory>
#include <string>

#include "ey36/link/routel_link.h"
#include "ey36/message_ids.h"
#include "ey36/registry/station_registry.h"
#include "ey36/runtime/instance_table.h"
#include "ey36/runtime/modem_link.h"
#include "ey36/runtime/runtime.h"
#include "frame/serial_library.h"
#include "instance_report.h"
#include "instance_views.h"
#include "platform/clock.h"
#include "qibcore.h"
#include "stop_pause.h"

namespace ey36 {

namespace {

constexpr int64_t kStartPauseMs = 1000;
// Sixty steps of 1000 ms give the master about a minute to load.
constexpr int kMasterWaitSteps = 60;
constexpr int64_t kMasterWaitStepMs = 1000;
constexpr int64_t kStartWaitStepMs = 250;
constexpr int64_t kWatchStepMs = 100;
constexpr int kCarrierChecks = 100;
constexpr int64_t kCarrierCheckMs = 40;
// 50 hundredths are half a second; a read that stays empty for that long ends the modem text.
constexpr int32_t kModemTextTimeout = 50;  // hundredths
constexpr std::size_t kModemTextPiece = 8;
// The hang-up of a call in progress at shutdown is awaited this long at most.
constexpr int64_t kReadyToStopWaitMs = 15000;
constexpr int kNoIsland = 0xFFFF;

// The exchange lets one caller win, so the host client is removed once even if two threads get
// here.
void LeaveHost(DriverInstance& instance) {
  if (instance.clientMade.exchange(false)) QibRmClient(instance.clientId);
}

// Leave comes last because the thread does not touch the instance after it. leaveHost is false on
// the shutdown paths, where the client stays registered as far as this thread is concerned.
void EndThread(DriverInstance& instance, bool leaveHost) {
  instance.routel.incomingRunning = false;
  if (leaveHost) LeaveHost(instance);
  instance.running.Leave();
}

// Goes field by field because atomics cannot be copied as a whole, so the result is no common
// snapshot if the master changes a station meanwhile. The station number is not copied;
// CreateStation has already been given it.
void CopyStation(const StationRecord& from, StationRecord& to) {
  to.stationCode = from.stationCode.load();
  to.mfas = from.mfas;
  to.statusWord = from.statusWord.load();
  to.commFailed = from.commFailed.load();
  to.answered = from.answered.load();
  to.stationStatus = from.stationStatus.load();
}

// The islands with their stations, the Routels and the tag table of the master.
bool CopyMasterConfiguration(DriverInstance& instance, const DriverInstance& master) {
  for (int i = 0; i < kIslandCount; ++i) {
    const IslandRecord* from = master.model.Island(i);
    if (!from) continue;
    IslandRecord* to = instance.model.CreateIsland(i);
    if (!to) {
      Report(instance, msg::kCheckIncomingCallsThreadFailedToAllocateMemoryForIsland, i);
      return false;
    }
    bool ok = true;
    from->ForEachStation([&](StationRecord& s) {
      if (!ok) return;
      StationRecord* copy = to->CreateStation(s.station);
      if (!copy) {
        Report(instance, msg::kCheckIncomingCallsThreadFailedToAllocateMemoryForIsland2, i,
               int(s.station));
        ok = false;
        return;
      }
      CopyStation(s, *copy);
    });
    if (!ok) return false;
    to->hasStations = from->hasStations.load();
    to->hostReadingCounter = from->hostReadingCounter.load();
    to->firstUnprocessedPage = from->firstUnprocessedPage;
  }
  for (int r = 1; r < kRoutelSlots; ++r) {
    const ROUTEL_PARAMS* from = master.config.routels[r].get();
    if (!from) continue;
    auto copy = std::make_unique<ROUTEL_PARAMS>(*from);
    copy->connected = 0;
    instance.config.routels[r] = std::move(copy);
    instance.model.routelDefined[r] = true;
  }
  const TagInfoTable& tags = master.model.tagTable;
  for (std::size_t i = 0; i < tags.Count(); ++i) {
    const TAG_INFO entry = tags.Entry(i);
    if (instance.model.tagTable.Register(entry.gateId, entry.address) == TagRegistration::kFull) {
      Report(instance, msg::kCheckIncomingCallsThreadFailedToAllocateMemoryForTag);
      return false;
    }
  }
  // The master's gates are this instance's: parsed once they are.
  if (master.parseCompleted.load()) instance.parseCompleted = true;
  return true;
}

bool WaitFor(DriverInstance& instance, const std::atomic<bool>& flag) {
  while (!flag.load()) {
    if (!PauseUnlessStopping(instance, kStartWaitStepMs)) return false;
  }
  return true;
}

// Every station of every island not communicating, no Routel on the line.
void MarkAllStationsFailed(DriverInstance& instance) {
  RegistryEnv env = RegistryEnvOf(instance);
  for (int i = 0; i < kIslandCount; ++i) {
    if (!instance.model.Island(i)) continue;
    // SetIslandStationsFailed is given no island number, so currentIsland is moved to each defined
    // island before its call and set to kNoIsland once the walk is over.
    instance.model.currentIsland = i;
    SetIslandStationsFailed(env, false);
  }
  instance.model.currentIsland = kNoIsland;
  WriteToStatusTag(env, RoutelStatus{});
}

bool ReadStatus(DriverInstance& instance, platform::ModemStatus& status) {
  frame::PortPtr port = instance.com.port.Get();
  if (!port) {
    // The caller reports errno after a failure, so a missing port has to leave a meaningful value
    // there too.
    errno = ENOTCONN;
    return false;
  }
  return port->GetModemStatus(status);
}

// The RING and CONNECT texts of the call, read while they come.
void ReadCallText(DriverInstance& instance) {
  frame::PortPtr port = instance.com.port.Get();
  if (!port || !instance.link.port) return;
  frame::SetReadTimeout(*port, kModemTextTimeout);
  std::string text;
  for (;;) {
    uint8_t piece[kModemTextPiece];
    std::size_t want = sizeof piece;
    const auto connec = text.rfind("CONNEC");
    // Once CONNEC has been seen, one last read of at most three bytes fetches the end of the word
    // and its line end. If the first piece is CR LF and "CONNEC", eight bytes, the next read asks
    // for "T", CR and LF. The small size limits how much of the data after the text is taken
    // along.
    if (connec != std::string::npos) want = 3;
    const std::size_t got = instance.link.port->Read({piece, want});
    text.append(reinterpret_cast<const char*>(piece), got);
    if (got == 0 || connec != std::string::npos) break;
  }
  // The short timeout was meant for the modem text; telegram reads on this port need the usual one
  // back.
  frame::SetReadTimeout(*port, instance.com.timeout);
  if (!text.empty()) instance.com.Trace("RX", ModemTextForTrace(text));
}

}  // namespace

void CheckIncomingCallsThread(DriverInstance& instance) {
  instance.running.Enter();
  PauseUnlessStopping(instance, kStartPauseMs);
  if (instance.config.incomingCallsOnly) {
    const int masterNumber = instance.config.masterVpi;
    DriverInstance* master = nullptr;
    for (int i = 0; i < kMasterWaitSteps && !Stopping(instance); ++i) {
      master = Instances().Get(masterNumber);
      if (master) break;
      PauseUnlessStopping(instance, kMasterWaitStepMs);
    }
    if (!master) {
      Report(instance, msg::kCheckIncomingCallsThreadMasterVpiNotLoadedExiting, masterNumber);
      return EndThread(instance, true);
    }
    if (master->config.incomingCallsOnly) {
      Report(instance, msg::kCheckIncomingCallsThreadVpiIsNotMasterVpiExiting, masterNumber);
      return EndThread(instance, true);
    }
    if (!WaitFor(instance, master->routel.started)) return EndThread(instance, false);
    if (!CopyMasterConfiguration(instance, *master)) return EndThread(instance, true);
  }
  if (!WaitFor(instance, instance.routel.started)) return EndThread(instance, false);

  MarkAllStationsFailed(instance);
  Report(instance, msg::kCheckIncomingCallsThreadStarted);
  instance.routel.incomingRunning = true;

  for (;;) {
    if (Stopping(instance)) {
      Report(instance, msg::kShuttingDownCheckIncomingCallsThread);
      const int64_t deadline = platform::DeadlineAfterMs(kReadyToStopWaitMs);
      while (!instance.routel.readyToStop.load() && platform::RemainingMs(deadline) > 0)
        platform::SleepMs(kWatchStepMs);
      return EndThread(instance, false);
    }
    // The carrier is watched every 100 ms; a stop need not wait for the next look.
    if (!PauseUnlessStopping(instance, kWatchStepMs)) continue;
    platform::ModemStatus status;
    if (!ReadStatus(instance, status)) {
      Report(instance, msg::kCheckIncomingCallsThreadErrorGettingModemControlSignalsStatus,
             unsigned(errno));
      continue;
    }
    if (!status.carrier || ModemConnected(instance) || instance.responsesRunning.load()) continue;
    // A carrier that does not last 4 s is no call.
    bool stays = true;
    for (int i = 0; i < kCarrierChecks && stays && !Stopping(instance); ++i) {
      if (!PauseUnlessStopping(instance, kCarrierCheckMs)) break;
      if (!ReadStatus(instance, status)) {
        Report(instance, msg::kCheckIncomingCallsThreadCdFoundActiveErrorGettingModem,
               unsigned(errno));
        stays = false;
      } else {
        stays = status.carrier;
      }
    }
    if (!stays || Stopping(instance)) continue;
    ReadCallText(instance);
    Report(instance, msg::kCheckIncomingCallsThreadIncomingCallCarrierDetectOnDetected);
    instance.routel.readyToStop = false;
    instance.routelIncomingCall = true;
    if (!StartCallResponses(instance)) {
      Report(instance, msg::kCheckIncomingCallsThreadFailedToStartResponsesThread);
      instance.routelIncomingCall = false;
      return EndThread(instance, true);
    }
  }
}

}  // namespace ey36
