// The threads that watch over the stations: the service of a station's status change, the alive
// check once a minute and the bound on its wait for the semaphore telegram.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "ey36/message_ids.h"
#include "ey36/runtime/runtime.h"
#include "ey36/station_code_table.h"
#include "ey36/station_service.h"
#include "instance_report.h"
#include "instance_views.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "qibcore.h"
#include "stop_pause.h"
#include "threads_switch.h"

namespace ey36 {

namespace {

constexpr int64_t kWaitStepMs = 100;
constexpr int64_t kEndPauseMs = 1000;
constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kRingWaitStepMs = 10;
constexpr int kMaxUnreadPages = 992;

// The address is put into the text before the delete, so the second message needs nothing from the
// freed object.
void FreeInfo(DriverInstance& instance, ServiceAddrThread_INFO* info) {
  char text[128];
  std::snprintf(text, sizeof text,
                "VpiS36%02d: Memory allocated at adress : %d for ServiceAddrThread_INFO is freed",
                int(instance.driverNumber), int(reinterpret_cast<uintptr_t>(info)));
  QibErr(frame::kClassInfo, text);
  delete info;
  QibErr(frame::kClassInfo, text);
}

// Puts a known station back into the queue that EnableMultiSpontanThread works off, so its
// spontaneous responses are switched on again. An unknown station is neither reported nor queued.
void RequeueStation(DriverInstance& instance, int island, int station, int message) {
  if (instance.model.Station(island, station) == nullptr) return;
  Report(instance, message, station);
  RegistryEnv env = RegistryEnvOf(instance);
  AddStationToQueue(env, station);
}

}  // namespace

// Serves one status change and then ends. The thread owns info, and each way out goes through
// leave exactly once, which frees it and takes the thread off both counts. StartServiceAddrThread
// does not raise serviceThreads, so that is up to its caller.
void ServiceAddrThread(DriverInstance& instance, ServiceAddrThread_INFO* info) {
  platform::SetCurrentThreadName("ServiceAddrThread");
  instance.running.Enter();
  const int island = instance.config.routelMode ? info->island : 1;
  const uint16_t station = info->station;
  const auto leave = [&] {
    FreeInfo(instance, info);
    --instance.serviceThreads;
    instance.running.Leave();
  };
  while (!instance.spontanEnablingStarted.load() && !Stopping(instance))
    platform::SleepMs(kWaitStepMs);
  Report(instance, msg::kServiceAddrThreadStartedForStation, int(station));
  platform::SleepMs(kWaitStepMs);
  if (Stopping(instance)) {
    platform::SleepMs(kEndPauseMs);
    Report(instance, msg::kShuttingDownServiceAddrThread);
    return leave();
  }
  {
    // The inner block ends the hold before leave runs, so the switch is free again by the time the
    // thread signs off.
    SwitchHold hold(instance, kThreadsSwitchWaitMs);
    if (!hold.Held()) {
      Report(instance, msg::kServiceAddrThreadMainThreadIsBusy);
      return leave();
    }
    const StationRecord* record = instance.model.Station(island, station);
    // A missing record gives code 0 and so takes the undefined station branch below. Its status
    // word is 0 as well, which makes old and now equal and skips the restart handling.
    const int code = record ? record->stationCode.load() : 0;
    const int mfas = code != 0 ? LookupStationCode(code) : 0;
    Report(instance, msg::kServiceAddrThreadStationCodeNoOfMfaS, int(station), code, mfas);
    // One load for both bytes, so old and now belong to the same change. A word of 0x03010000
    // gives old 0x01 and now 0x03.
    const uint32_t word = record ? record->statusWord.load() : 0;
    const uint8_t old = uint8_t(word >> 16);
    const uint8_t now = uint8_t(word >> 24);
    Report(instance, msg::kServiceAddrThreadStationOldStatusB1623, int(station), int(old));
    Report(instance, msg::kServiceAddrThreadStationNewStatusB2431, int(station), int(now));

    if (code == 0 || mfas == 0) {
      Report(instance, msg::kServiceAddrThreadCanTReadHistoryUndefinedStation, code);
    } else if (const std::optional<HistoryOrder> order = HistoryOrderFor(old, now, mfas, station)) {
      Report(instance, msg::kServiceAddrThreadStationReadingHistoryDataBank, int(station));
      // The new thread is handed only the instance, so the order has to be in place before it
      // starts. There is one slot, and a later order overwrites it.
      instance.historyOrder = *order;
      if (StartSupervisionThread(instance, [&instance] { ReadHistoryDataBankThread(instance); }))
        ++instance.serviceThreads;
      else
        Report(instance, msg::kServiceAddressThreadFailedToStartReadHistoryDataBankThread);
    }
    // The exclusive or finds bits that differ, so a bit going off counts as much as one coming on.
    // The restart and power bits are looked at only when this one has changed; power is then
    // judged by its present value, not by a change.
    if ((old ^ now) & kStatusGarbageCollection) {
      Report(instance, msg::kServiceAddrThreadGarbageCollectionBit29, int(station));
      RequeueStation(instance, island, station,
                     msg::kServiceAddrThreadEnablingSpontaneousResponses);
      if ((old ^ now) & kStatusRestart) {
        Report(instance, msg::kServiceAddrThreadStationRestartBitBit30, int(station));
        RequeueStation(instance, island, station,
                       msg::kServiceAddrThreadEnablingSpontaneousResponses2);
      }
      if ((now & kStatusPowerOn) == 0)
        Report(instance, msg::kStationServiceAddrThreadPowerFailureBatteryBit31, int(station));
      else
        Report(instance, msg::kStationServiceAddrThreadPowerIsOnBit31, int(station));
    }
    Report(instance, msg::kServiceAddrThreadsSettingEventBeforeExitingThread);
  }
  Report(instance, msg::kExitingServiceAddrThreadStation, int(station));
  leave();
}

// Runs body on a thread of its own and keeps it in the list for a later join. It can be called
// from such a thread, as ServiceAddrThread does: the caller's own done flag is still false, so it
// never joins itself.
bool StartSupervisionThread(DriverInstance& instance, std::function<void()> body) {
  std::lock_guard lock(instance.serviceThreadsLock);
  // Threads that have ended are joined at once; the others stay until EndVpi.
  std::erase_if(instance.serviceThreadList, [](DriverInstance::ServiceThread& t) {
    // A thread that has set done has left its body and no longer needs serviceThreadsLock, so
    // joining it under the lock is short.
    if (!t.done->load()) return false;
    t.thread.Join();
    return true;
  });
  DriverInstance::ServiceThread t;
  t.done = std::make_shared<std::atomic<bool>>(false);
  // Shared between the list entry and the thread, so the flag lives until both have let go of it.
  std::shared_ptr<std::atomic<bool>> done = t.done;
  if (!t.thread.Start(
          [body = std::move(body), done] {
            body();
            done->store(true);
          },
          kThreadStack))
    return false;
  instance.serviceThreadList.push_back(std::move(t));
  return true;
}

// On false the body has not run, so info has not been freed and still belongs to the caller.
bool StartServiceAddrThread(DriverInstance& instance, ServiceAddrThread_INFO* info) {
  return StartSupervisionThread(instance, [&instance, info] { ServiceAddrThread(instance, info); });
}

// Waits for the semaphore telegram that ends an alive check and notes in semaphoreTimedOut if it
// stays out. Without an event there is nothing to wait for, and no time-out is noted.
void WaitForSemaphoreTelegramThread(DriverInstance& instance) {
  platform::SetCurrentThreadName("WaitForSemaphoreTelegramThread");
  AliveCheckState& check = instance.aliveCheck;
  check.semaphoreTimedOut = false;
  instance.running.Enter();
  Report(instance, msg::kWaitForSemaphoreTelegramThreadThreadEntered);
  // The setting is in minutes: 5 gives 300000 ms. With 0 the loop below breaks before its first
  // wait, which counts as a time-out.
  const int64_t waitMs = int64_t(instance.config.maxWaitTimerSemaphoreTelegram) * kMinuteMs;
  if (instance.semaphoreTelegramRespRcvd) {
    // Slices, so that a shutdown does not wait for the whole time-out.
    const int64_t deadline = platform::DeadlineAfterMs(waitMs);
    bool signalled = false;
    while (!signalled && !Stopping(instance)) {
      const int64_t left = platform::RemainingMs(deadline);
      if (left <= 0) break;
      // With 2500 ms left the slices are 1000, 1000 and 500 ms, so a stop is noticed within about
      // a second.
      signalled = instance.semaphoreTelegramRespRcvd->Wait(std::min<int64_t>(left, kEndPauseMs));
    }
    if (signalled) {
      Report(
          instance,
          msg::
              kWaitForSemaphoreTelegramThreadWaitingForCheckingAliveStationsSemaphoreTelegramTimer);
    } else if (!Stopping(instance)) {
      Report(
          instance,
          msg::
              kWaitForSemaphoreTelegramThreadWaitingForCheckingAliveStationsSemaphoreTelegramTimeout);
      // Set only when the time really ran out; a wait cut short by a stop leaves it false.
      check.semaphoreTimedOut = true;
    }
  }
  Report(instance, msg::kWaitForSemaphoreTelegramThreadThreadExited);
  // Cleared whatever the outcome; CheckStationsThread passes this flag to TakeAskAll when it
  // decides on the next round.
  check.askAllSent = false;
  instance.waitForSemaphoreRunning = false;
  instance.running.Leave();
}

bool StartWaitForSemaphoreTelegramThread(DriverInstance& instance) {
  std::lock_guard lock(instance.serviceThreadsLock);
  // One wait covers the check under way.
  if (instance.waitForSemaphoreRunning.load()) return true;
  // The last check's semaphore left the event set: this wait is for a telegram still to come.
  if (instance.semaphoreTelegramRespRcvd) instance.semaphoreTelegramRespRcvd->Reset();
  // The previous wait has cleared its running flag and does not take this lock, so the join only
  // sees it through its last steps before the thread object is used again.
  instance.waitForSemaphoreThread.Join();
  // Set before the start: a quick thread could otherwise clear the flag first, and setting it
  // afterwards would make later calls believe that a wait is still under way.
  instance.waitForSemaphoreRunning = true;
  if (instance.waitForSemaphoreThread.Start(
          [&instance] { WaitForSemaphoreTelegramThread(instance); }, kThreadStack))
    return true;
  instance.waitForSemaphoreRunning = false;
  return false;
}

// Once a minute reads the number of alive stations and, when the schedule or a forced request
// calls for it, asks all stations to respond. Most obstacles only skip the turn, and the next
// minute tries again.
void CheckStationsThread(DriverInstance& instance) {
  platform::SetCurrentThreadName("CheckStationsThread");
  instance.running.Enter();
  AliveCheckState& check = instance.aliveCheck;
  AliveCheckSchedule schedule(instance.config.asCheckTimeFilter, instance.config.asCheckTimeRefresh,
                              instance.aliveStationCount.load());
  for (;;) {
    if (Stopping(instance)) {
      Report(instance, msg::kShuttingDownResponsesdThreadRouter2);
      break;
    }
    if (!PauseUnlessStopping(instance, kMinuteMs)) continue;
    // Counted before the tests below, so minutes whose turn is skipped still count towards the
    // schedule.
    schedule.MinuteGone();
    // The backlog is waited out before the switch is taken, so this thread does not hold up the
    // line while the pages are being read.
    if (instance.UnreadPagesSeen() >= kMaxUnreadPages) {
      Report(instance, msg::kCheckStationsThreadWaitThatNumberOfRemainingMessages);
      while (instance.UnreadPagesSeen() >= kMaxUnreadPages && !Stopping(instance))
        platform::SleepMs(kRingWaitStepMs);
    }
    if (Stopping(instance)) break;
    // EnableMultiSpontanThread sets this once its queue is empty and no station is in progress.
    if (!instance.allStationsEnabled.load()) {
      QibErr(frame::kClassInfo, "VPIS36: Waiting for each station to be parametered");
      continue;
    }
    SwitchHold hold(instance, kThreadsSwitchWaitMs);
    if (!hold.Held()) {
      Report(instance, msg::kBlockWriteResponsesThreadIsBusy);
      continue;
    }
    uint16_t count = 0;
    uint8_t status = 0;
    if (ReadPage1DW57(instance.link, count, status) != 0) {
      Report(instance, msg::kCheckStationsThreadGetNumberOfSubstationsFailed);
      continue;
    }
    Report(instance, msg::kCheckStationsThreadAliveStationNumber, int(count));
    schedule.CountRead(count, Catalogue(), instance.driverNumber);
    instance.aliveStationCount = schedule.Count();
    // Takes the request and clears it in one step. If the round is not due it is put back, but
    // only if it was set: storing false would wipe out a request raised in the meantime.
    const bool forced = check.forcedAskAll.exchange(false);
    if (!schedule.TakeAskAll(forced, check.askAllSent.load(), Catalogue(), instance.driverNumber)) {
      if (forced) check.forcedAskAll = true;
      continue;
    }
    Report(instance, msg::kCheckStationsThreadNewNumberOfStations, int(schedule.Count()));
    uint16_t page = 0, nextPage = 0;
    if (!GetCommandPagePointers(instance.link, page, nextPage)) {
      Report(instance, msg::kEnableUnsolResponsesFromMFAsGetCommandPagePointersFailed);
      instance.running.Leave();
      return;
    }
    // The state of the new round is set before the telegram goes out, so an answer cannot meet the
    // flags of the previous one.
    check.active = true;
    check.semaphorePending = false;
    check.semaphoreToBeSent = false;
    if (AskAllStationsResponse(instance.commands, page) != kCommandOk)
      Report(instance, msg::kCheckStationsThreadAskAllStationsResponseFailed);
    check.askAllSent = true;
    if (const IslandRecord* island = instance.model.Island(1))
      island->ForEachStation([](StationRecord& s) { s.answered = 0; });
  }
  instance.running.Leave();
}

}  // namespace ey36
