#include <cstdio>
#include <optional>
#include <vector>

#include "ey36/link/next_page.h"
#include "ey36/link/response_page_cursor.h"
#include "ey36/message_ids.h"
#include "ey36/registry/station_registry.h"
#include "ey36/response/response_evaluation.h"
#include "ey36/response/response_routing.h"
#include "ey36/runtime/modem_link.h"
#include "ey36/runtime/runtime.h"
#include "instance_report.h"
#include "instance_views.h"
#include "platform/clock.h"
#include "qibcore.h"
#include "stop_pause.h"
#include "threads_switch.h"

namespace ey36 {

namespace {

constexpr int kInitAttempts = 3;
constexpr int kReadAttempts = 3;
constexpr int64_t kStartPauseMs = 1000;
constexpr int64_t kParseWaitStepMs = 250;
constexpr int64_t kStationsWaitStepMs = 100;
constexpr int64_t kFailedReadPauseMs = 1000;
// A coupler that gives no pointers is asked again after this pause instead of at once, so a
// port that fails at once does not spin.
constexpr int64_t kPointerRetryPauseMs = 250;
constexpr uint32_t kAlarmNoComms = 0x1;
constexpr uint32_t kAlarmNovanet = 0x2;
constexpr uint32_t kAlarmNoStations = 0x80;
constexpr int32_t kNovanetValueKind = 2;
constexpr int kNoRoutelIsland = 0xFFFF;
constexpr int64_t kRoutelStartPauseMs = 250;
constexpr int64_t kRoutelInitRetryMs = 2000;
constexpr int64_t kHangUpRetryMs = 20;
constexpr int64_t kFailedHangUpRetryMs = 10;
// A shutdown waits this long for the Routel's unread pages before it hangs up regardless.
constexpr int64_t kShutdownReadingMs = 10000;

void LeaveLoop(DriverInstance& instance) {
  // A call's end: no island is connected until the next call.
  if (instance.config.routelMode) instance.model.currentIsland = kNoRoutelIsland;
  // Cleared after the island: from here WriteConnectTag may start a new call, whose island must
  // not be overwritten by this one's end.
  instance.responsesRunning = false;
  instance.running.Leave();
}

bool IslandHasStations(const DriverInstance& instance, int island) {
  const IslandRecord* record = instance.model.Island(island);
  return record && record->hasStations.load() != 0;
}

// Runs at the first page read after a start or a router failure. It takes back the failed state of
// the stations before the thread begins to enable their reports.
void StartEnableMultiSpontan(DriverInstance& instance) {
  ClearRouterCommsFail(instance);
  Report(instance, msg::kResponsesThreadStartingEnableMultiSpontanThread);
  if (!instance.enableMultiSpontanRunning.load()) {
    instance.enableMultiSpontanThread.Join();
    // Set before the start, so that the new thread finds it set, and taken back if the start
    // fails.
    instance.enableMultiSpontanRunning = true;
    if (!instance.enableMultiSpontanThread.Start(
            [&instance] { EnableMultiSpontanThread(instance); }, kThreadStack)) {
      instance.enableMultiSpontanRunning = false;
      Report(instance, msg::kResponsesThreadFailedToStartEnableMultiSpontanThreadThread);
    }
  }
  // Set even when the thread could not be started, so that the loop does not try again with each
  // page.
  instance.spontanEnablingStarted = true;
  // The link is ready: reads and parses may use it from now on.
  instance.initialised = true;
}

// Ends a pending alive check once the semaphore telegram came or its wait timed out; until then it
// does nothing. Either way the waiting thread is woken and the island's stations are passed to
// SetIslandStationsFailed.
void CompleteAliveCheck(DriverInstance& instance) {
  AliveCheckState& check = instance.aliveCheck;
  if (!check.active.load()) return;
  const bool received = check.semaphoreReceived.load();
  const bool timedOut = check.semaphoreTimedOut.load();
  if (!received && !timedOut) return;
  if (instance.semaphoreTelegramRespRcvd) instance.semaphoreTelegramRespRcvd->Set();
  RegistryEnv env = RegistryEnvOf(instance);
  SetIslandStationsFailed(env, true);
  // A timeout leaves the check active, so a telegram that comes late can still complete it on a
  // later turn. If both flags are set, the timeout is handled first and the telegram on the next
  // turn.
  if (timedOut) {
    Report(instance, msg::kResponsesThreadNoSemaphoreTelegramReceivedIgnoring);
    check.semaphoreTimedOut = false;
  } else {
    check.active = false;
    check.semaphoreReceived = false;
  }
}

// The router stopped answering or came back from power-up: stations failed, the router set up
// again, every station queued for its initialisation. The loop goes on with its first
// unprocessed page unless the coupler lost its page memory: its P2 reads 0, or it lost its
// set-up (`memory`, or seen by InitRouter when not known yet).
void ReinitialiseRouter(DriverInstance& instance, ResponsePageCursor& cursor, int lastResult,
                        uint8_t lastStatus, RouterMemory memory) {
  if (lastResult != 0) instance.alarmWord.SetBits(kAlarmNoComms);
  if (lastStatus == kStatusNovanetFail) instance.alarmWord.SetBits(kAlarmNovanet);
  instance.spontanEnablingStarted = false;
  instance.allStationsEnabled = false;
  SetRouterCommsFail(instance);
  instance.afterPowerFail = memory == RouterMemory::kLost;
  instance.checkRouterMemory = memory == RouterMemory::kUnknown;
  InitRouterLoop(instance);
  instance.aliveCheck.active = true;
  RegistryEnv env = RegistryEnvOf(instance);
  if (const IslandRecord* island = instance.model.Island(instance.model.currentIsland.load()))
    island->ForEachStation([&env](StationRecord& s) { AddStationToQueue(env, s.station); });
  if (instance.couplerMemoryLost.load()) {
    cursor.Restart(instance.response.current.NextPagePtr);
  } else {
    cursor.SeeNextPagePtr(instance.response.current.NextPagePtr);
  }
}

// What other threads see of the loop's place in the ring.
void Publish(DriverInstance& instance, const ResponsePageCursor& cursor) {
  instance.responseBacklog = cursor.Backlog();
  instance.firstUnprocessedPage = cursor.FirstUnprocessed();
  instance.seenNextPagePtr = instance.response.current.NextPagePtr;
  instance.seenLastPageFound = instance.response.current.LastPageFound;
  if (instance.model.routelConfiguration)
    if (IslandRecord* island = instance.model.Island(instance.model.currentIsland))
      island->firstUnprocessedPage->store(cursor.FirstUnprocessed());
}

// Hangs up once TryDisconnect finds no new page; it does once the link is gone. Outside the
// loop's turn the line is taken first, so that no request runs into the hang-up.
void HangUpRoutel(DriverInstance& instance, int64_t retryMs, bool takeSwitch) {
  std::optional<SwitchHold> hold;
  if (takeSwitch) hold.emplace(instance, kThreadsSwitchWaitMs);
  while (!TryDisconnect(instance, instance.response.current.NextPagePtr))
    platform::SleepMs(retryMs);
}

// The start of a Routel call: the Routel initialised, or the call given up.
bool StartRoutelCall(DriverInstance& instance) {
  PauseUnlessStopping(instance, kRoutelStartPauseMs);
  if (instance.link.port) instance.link.port->DiscardInput();
  for (int attempt = 0; attempt < kInitAttempts; ++attempt) {
    bool ready;
    {
      // Requests of an earlier call's link wait until this one is set up.
      SwitchHold hold(instance, kThreadsSwitchWaitMs, SwitchUser::kResponses);
      ready = InitRoutel(instance, attempt);
    }
    if (ready) {
      if (!instance.novanetFail.load()) {
        instance.alarmWord.Set(0);
        const int island = instance.model.currentIsland.load();
        if (island != 0) WriteNovanetStatusTag(instance, island, 1);
      }
      return true;
    }
    PauseUnlessStopping(instance, kRoutelInitRetryMs);
  }
  PauseUnlessStopping(instance, kStartPauseMs);
  Report(instance, msg::kInitRoutelFailedShutdownResponsesThread);
  instance.alarmWord.Set(0);
  HangUpRoutel(instance, kHangUpRetryMs, true);
  LeaveLoop(instance);
  ReportClass0(instance, msg::kReturningFromResponsesThreadRoutelInitFailed);
  return false;
}

// After the hang-up every station shows whether it sent something during the call.
void SetStationsToReplied(DriverInstance& instance, int island) {
  const IslandRecord* record = instance.model.Island(island);
  if (!record) return;
  RegistryEnv env = RegistryEnvOf(instance);
  record->ForEachStation([&env](StationRecord& s) {
    SetStationStatus(env, {}, s.station, s.answered.load() != 0 ? 1 : 0);
  });
}

}  // namespace

// Writes 1 for a working Novanet and 0 for a failed one; number 7 gives the tag 007:NOVANET. A tag
// the host does not have is skipped silently, a failed write is reported.
void WriteNovanetStatusTag(DriverInstance& instance, int number, double value) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "%03d:NOVANET", number);
  // An instance for incoming calls uses the tags of its master driver, not its own.
  const uint32_t driver =
      instance.incomingCall ? instance.masterDriverNumber : instance.driverNumber;
  uint32_t gate = 0;
  if (QibGetGateIdByAddressStr(instance.clientId, driver, tag, &gate) != QIB_OK) return;
  const QibStatus rc = QibPutGateVal(instance.clientId, gate, kNovanetValueKind, value, 0, 0);
  if (rc != QIB_OK) Report(instance, msg::kWriteToStatusTagWritingToTagFailedRc2, tag, int(rc));
}

// Marks each station of island 1 as failed and sets its status to 0. The commFailed mark lets
// ClearRouterCommsFail find them again.
void SetRouterCommsFail(DriverInstance& instance) {
  const IslandRecord* island = instance.model.Island(1);
  if (!island) return;
  RegistryEnv env = RegistryEnvOf(instance);
  island->ForEachStation([&](StationRecord& s) {
    Report(instance, msg::kRouterSettingCommsFailStatusForStation, int(s.station));
    s.commFailed = 1;
    SetStationStatus(env, {}, s.station, 0);
  });
}

void ClearRouterCommsFail(DriverInstance& instance) {
  const IslandRecord* island = instance.model.Island(instance.model.currentIsland.load());
  if (!island) return;
  RegistryEnv env = RegistryEnvOf(instance);
  island->ForEachStation([&](StationRecord& s) {
    // Stations without the mark keep their status, since it was not the router failure that set
    // it.
    if (s.commFailed.load() == 0) return;
    Report(instance, msg::kRouterClearingCommsFailStatusForStation, int(s.station));
    s.commFailed = 0;
    SetStationStatus(env, {}, s.station, 1);
  });
}

// Sets the tag to 0, fails the island's stations and notes the failure. The flag stays until a
// router setup succeeds, and makes SetRoutelPointer look for the failure bit in page 1. Without a
// current island nothing is done.
void TotalNovanetFailure(DriverInstance& instance) {
  const int island = instance.model.currentIsland.load();
  if (island == 0) return;
  WriteNovanetStatusTag(instance, island, 0);
  RegistryEnv env = RegistryEnvOf(instance);
  SetIslandStationsFailed(env, false);
  instance.novanetFail = true;
}

// Alternates between three setup attempts and a wait for the coupler to give its pointers again.
// It returns on success or on shutdown and has no failure result, so callers check Stopping
// themselves.
void InitRouterLoop(DriverInstance& instance) {
  for (;;) {
    for (int attempt = 0; attempt < kInitAttempts; ++attempt) {
      if (InitRouter(instance, attempt)) {
        instance.novanetFail = false;
        WriteNovanetStatusTag(instance, 1, 1);
        instance.alarmWord.Set(0);
        return;
      }
      // On shutdown this leads into the wait below, which holds the one exit for stopping.
      if (!PauseUnlessStopping(instance, kFailedReadPauseMs)) break;
    }
    for (;;) {
      if (Stopping(instance)) {
        Report(instance, msg::kShuttingDownInitRouterLoopRouter);
        instance.responsesRunning = false;
        return;
      }
      uint8_t p1 = 0, status = 0;
      uint16_t p2 = 0;
      // Pointers without the Novanet failure status show that another round of setup is worth
      // trying.
      if (GetPagePointers(instance.link, p1, p2, status) == 0 && status != kStatusNovanetFail)
        break;
      PauseUnlessStopping(instance, kPointerRetryPauseMs);
    }
  }
}

void ResponsesThread(DriverInstance& instance) {
  if (instance.responsesRunning.exchange(true)) {
    Report(instance, msg::kResponsesThreadAlreadyRunning);
    ReportClass0(instance, msg::kReturningFromResponsesThread);
    return;
  }
  instance.running.Enter("ResponsesThread");
  MarkResponsesThread();
  platform::SetCurrentThreadName("ResponsesThread");
  PauseUnlessStopping(instance, kStartPauseMs);
  Report(instance, msg::kStartResponsesThread);

  const bool routel = instance.config.routelMode;
  if (!routel)
    InitRouterLoop(instance);
  else if (!StartRoutelCall(instance))
    return;
  while (!Stopping(instance) && !instance.parseCompleted.load())
    platform::SleepMs(kParseWaitStepMs);

  const int island = instance.model.currentIsland.load();
  if (!Stopping(instance) && !IslandHasStations(instance, island)) {
    Report(instance, msg::kFailedToStartReponsesThreadPleaseDefine, island);
    instance.alarmWord.SetBits(kAlarmNoStations);
    while (!Stopping(instance) && !IslandHasStations(instance, island)) {
      if (routel && instance.disconnectRequested.load()) {
        HangUpRoutel(instance, kHangUpRetryMs, true);
        Report(instance, msg::kResponsesThreadRoutelWasDisconectedNoStationsDefined, island);
        LeaveLoop(instance);
        ReportClass0(instance, msg::kReturningFromResponsesThread2);
        return;
      }
      platform::SleepMs(kStationsWaitStepMs);
    }
    instance.alarmWord.ClearBits(kAlarmNoStations);
  }

  ResponsePageCursor cursor;
  cursor.Restart(instance.response.current.NextPagePtr);
  Publish(instance, cursor);
  PauseUnlessStopping(instance, kParseWaitStepMs);
  if (routel) instance.disconnectRequested = false;
  if (int error = platform::SetCurrentThreadPriority(platform::ThreadPriority::kTimeCritical))
    Report(instance, msg::kResponsesThreadSetThreadPriorityFailedErrorcode, error);

  CommandResponseActions actions = ResponseActionsOf(instance);
  RegistryEnv registry = RegistryEnvOf(instance);
  ResponseEnv env{registry,
                  instance.response,
                  actions,
                  routel ? instance.commands.pcNumber : instance.config.pcNumber,
                  routel,
                  routel && ModemConnected(instance),
                  &instance,
                  &instance.serviceThreads,
                  std::function<bool()>{},
                  0,
                  &instance.commands.requestRecords,
                  &instance.historyPeriod};
  std::vector<uint8_t> answer(kReceiveBufferSize);
  int64_t shutdownSeenMs = -1;

  for (;;) {
    if (Stopping(instance)) {
      if (!routel) {
        Report(instance, msg::kShuttingDownResponsesdThreadRouter);
        return LeaveLoop(instance);
      }
      // A Routel call is hung up once its pages are read.
      if (shutdownSeenMs < 0) {
        platform::SleepMs(kStartPauseMs);
        Report(instance, msg::kShuttingDownResponsesdThreadRoutel);
        instance.disconnectRequested = true;
        shutdownSeenMs = platform::NowMs();
      }
    }
    LetWaitersTakeSwitch(instance);
    SwitchHold hold(instance, kThreadsSwitchWaitMs);
    if (!hold.Held()) {
      Report(instance, msg::kResponsesThreadMainThreadIsBusy);
      continue;
    }

    cursor.SeeNextPagePtr(instance.link.state.latestNextPagePtr);
    const uint16_t page = cursor.PageToRead();
    std::size_t length = 0;
    int rc = 0;
    uint8_t status = 0;
    bool read = false;
    for (int r = 1; r <= kReadAttempts && !read && (routel || !Stopping(instance)); ++r) {
      uint8_t p1 = 0;
      status = 0;
      rc = ReadPageByPageNumber(instance.link, page, answer, length, status, p1);
      if (rc != 0 && status != kStatusNovanetFail) {
        Report(instance, msg::kResponsesThreadReadingPageFailedRcRetry, int(page), rc, r);
        PauseUnlessStopping(instance, kFailedReadPauseMs);
        Report(instance, msg::kResponsesThreadReadingPageFailedFlushingComPort, int(page));
        instance.link.port->DiscardInput();
      } else if (status == kStatusNovanetFail) {
        Report(instance, msg::kResponsesThreadReadingPageFailedTotalNovanetFail, int(page), r);
        if (routel && ModemConnected(instance)) {
          read = true;
        } else {
          PauseUnlessStopping(instance, kFailedReadPauseMs);
        }
      } else {
        read = true;
      }
    }
    if (Stopping(instance) && !routel) continue;
    if (!read && !routel) {
      ReinitialiseRouter(instance, cursor, rc, status, RouterMemory::kUnknown);
      Publish(instance, cursor);
      continue;
    }
    // A router back from power-up lost its set-up and its pages, also those it may have written
    // since: it is set up as after failed reads, its pages start again at 64, and this answer is
    // not evaluated. One that still holds the PC number kept both.
    if (read && !routel && status == kStatusPowerUp) {
      const RouterMemory memory = CheckRouterMemory(instance);
      if (memory != RouterMemory::kKept) {
        ReinitialiseRouter(instance, cursor, rc, status, memory);
        Publish(instance, cursor);
        continue;
      }
    }
    if (!read) {
      if (rc != 0) instance.alarmWord.SetBits(kAlarmNoComms);
      if (status == kStatusNovanetFail) instance.alarmWord.SetBits(kAlarmNovanet);
      if (rc != 0 || !ModemConnected(instance)) {
        const int island = instance.model.currentIsland.load();
        HangUpRoutel(instance, kFailedHangUpRetryMs, false);
        Report(instance, msg::kResponsesThreadRoutelWasDisconectedF7Failed3, island);
        LeaveLoop(instance);
        ReportClass0(instance, msg::kReturningFromResponsesThread4);
        return;
      }
      continue;
    }

    if (!instance.spontanEnablingStarted.load()) StartEnableMultiSpontan(instance);

    const std::span<const uint8_t> whole(answer.data(), length);
    const uint16_t result = EvaluateResponseParameters(env, whole);
    const uint16_t lastFound = instance.response.current.LastPageFound;
    cursor.SeeNextPagePtr(instance.response.current.NextPagePtr);
    if (cursor.TakeAnswer(page, result == ResponsePageEmpty, lastFound, Catalogue(),
                          instance.driverNumber))
      RouteResponse(env, whole, result);
    Publish(instance, cursor);
    instance.link.state.LastPageFound = lastFound;
    instance.link.state.NextPagePtr = instance.response.current.NextPagePtr;

    if (routel) {
      const uint16_t n = instance.response.current.NextPagePtr;
      const bool allRead = cursor.Backlog() == 0;
      const bool forced =
          shutdownSeenMs >= 0 && platform::NowMs() - shutdownSeenMs > kShutdownReadingMs;
      const bool idle = ModemConnected(instance) && instance.serviceThreads.load() == 0 &&
                        IsStationQueueEmpty(registry);
      if ((instance.disconnectRequested.load() || idle) && (allRead || forced)) {
        const int island = instance.model.currentIsland.load();
        if (TryDisconnect(instance, allRead ? n : 0)) {
          Report(instance, msg::kResponsesThreadRoutelWasDisconected2, island);
          ReportClass0(instance, msg::kReturningFromResponsesThread5);
          SetStationsToReplied(instance, island);
          return LeaveLoop(instance);
        }
      }
    }

    CompleteAliveCheck(instance);
  }
}

}  // namespace ey36
