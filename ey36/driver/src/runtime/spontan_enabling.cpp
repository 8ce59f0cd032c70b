// Switching the stations' spontaneous responses on, station by station from the initialisation
// queue or one MFA at once, and off again for MFAs whose telegrams are not wanted.
#include "ey36/commands/spontan_enabling.h"

#include <vector>

#include "ey36/message_ids.h"
#include "ey36/runtime/runtime.h"
#include "instance_report.h"
#include "instance_views.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "stop_pause.h"
#include "threads_switch.h"

namespace ey36 {

namespace {

constexpr int64_t kWaitStepMs = 100;
constexpr int64_t kEndPauseMs = 1000;
constexpr int kEnableAttempts = 3;
// Page pointers that far apart are not valid yet.
constexpr uint16_t kMaxUnreadPages = 2000;
constexpr uint16_t kResponsePages = 1984;

int IslandOf(const DriverInstance& instance) {
  return instance.config.routelMode ? instance.model.currentIsland.load() : 1;
}

// Distance from the last page read to the next one written, on a ring of 1984 pages. With next 10
// and last 1980 the subtraction wraps to 63566, and adding 1984 wraps it back to 14. Two pointers
// inside the ring give less than 1984, so a result above kMaxUnreadPages means at least one lies
// outside it.
uint16_t UnreadPages(uint16_t nextPagePtr, uint16_t lastPageFound) {
  uint16_t unread = uint16_t(nextPagePtr - lastPageFound);
  if (nextPagePtr < lastPageFound) unread = uint16_t(unread + kResponsePages);
  return unread;
}

// The station being enabled: its MFAs with tags that want spontaneous responses, in MFA order,
// and the batch that goes next.
struct StationInProgress {
  bool active = false;
  uint16_t station = 0;
  std::vector<MfaDataTypes> mfas;
  std::vector<EnableBatch> batches;
  std::size_t next = 0;
};

// Drops the old progress and copies the station's MFAs, so that the batches, which are index
// ranges into work.mfas, fit the list for as long as the station is in progress. A station the
// model does not know leaves the list empty.
void TakeNextStation(DriverInstance& instance, RegistryEnv& registry, StationInProgress& work) {
  int station = 0;
  TakeStationFromQueue(registry, &station);
  work = StationInProgress{};
  work.active = true;
  work.station = uint16_t(station);
  if (const StationRecord* record = instance.model.Station(IslandOf(instance), station)) {
    for (const MfaEntry& e : record->mfas) {
      // An MFA with neither type known still goes into the list, marked as not determined.
      if (e.spontaneous == 0) continue;
      const bool determined = e.typeA != 0 || e.typeB != 0;
      work.mfas.push_back({e.mfa, e.typeA, e.typeB, determined});
    }
  }
  work.batches = EnableBatches(work.mfas.size());
}

// One command of the station in progress; a failed one goes again next turn.
void EnableNextBatch(DriverInstance& instance, StationInProgress& work) {
  // A station without batches ends here without a command, so the caller can go on to its check
  // for the end in the same turn.
  if (work.next >= work.batches.size()) {
    work.active = false;
    return;
  }
  const EnableBatch& b = work.batches[work.next];
  const std::span<const MfaDataTypes> entries(work.mfas.data() + b.first, b.count);
  // Leaving next where it is keeps the station active and makes the same batch due again.
  if (EnableUnsolResponsesFromMFAs(instance.commands, work.station, entries) != kCommandOk) return;
  if (++work.next >= work.batches.size()) work.active = false;
}

void EndThread(DriverInstance& instance) {
  instance.enableMultiSpontanRunning = false;
  instance.running.Leave();
}

}  // namespace

void EnableMultiSpontanThread(DriverInstance& instance) {
  platform::SetCurrentThreadName("EnableMultiSpontanThread");
  instance.running.Enter();
  int island = IslandOf(instance);
  // A stop also ends this wait; the loop below then sees it after its first pause and leaves by
  // the normal way out.
  while (!instance.spontanEnablingStarted.load() && !Stopping(instance))
    platform::SleepMs(kWaitStepMs);
  // The exchange lets one thread through. A second one returns without EndThread, because the
  // flags that clears belong to the thread already at work.
  if (instance.enableMultiSpontanWorking.exchange(true)) {
    Report(instance, msg::kEnableMultiSpontanThreadAlreadyRunning);
    instance.running.Leave();
    return;
  }
  Report(instance, msg::kStartingEnableMultiSpontanThread);

  RegistryEnv registry = RegistryEnvOf(instance);
  StationInProgress work;
  for (;;) {
    // Standing at the head of the loop, the pause spaces the commands and also keeps each continue
    // below from spinning. The switch is free meanwhile, since the hold of the previous turn has
    // ended with its scope.
    PauseUnlessStopping(instance, instance.config.stationsInitDelayMs);
    if (Stopping(instance)) {
      platform::SleepMs(kEndPauseMs);
      Report(instance, msg::kShuttingDownEnableMultiSpontanThread);
      break;
    }
    if (instance.config.routelMode) {
      // An island outside the slots, such as the 0xFFFF set by InitInstanceDefaults, gives no
      // parameters and skips the test for a lost connection.
      const ROUTEL_PARAMS* routel =
          island > 0 && island < kRoutelSlots ? instance.config.routels[island].get() : nullptr;
      if (routel && RoutelConnected(*routel) == 0) {
        platform::SleepMs(kEndPauseMs);
        Report(instance, msg::kEnableMultiSpontanThreadShutdownRoutelWasDisconected, island);
        break;
      }
    }
    // Held for the rest of this turn, command included; each continue or break releases it through
    // the destructor.
    SwitchHold hold(instance, kThreadsSwitchWaitMs);
    if (!hold.Held()) {
      Report(instance, msg::kEnableMultiSpontanThreadIsSuspended);
      continue;
    }
    const uint16_t next = instance.seenNextPagePtr.load();
    const uint16_t last = instance.seenLastPageFound.load();
    if (UnreadPages(next, last) > kMaxUnreadPages) {
      ReportClass0(instance, msg::kEnableMultiSpontanThreadUsNextPagePtrUsLastPageFound, int(next),
                   int(last));
      continue;
    }
    const bool queued = !IsStationQueueEmpty(registry);
    // The station in progress has already left the queue, so an empty queue alone does not mean
    // that the work is done.
    if (queued || work.active) {
      if (instance.config.routelMode) island = instance.model.currentIsland.load();
      instance.spontanEnabling = true;
      if (!work.active) TakeNextStation(instance, registry, work);
      // Must be read before EnableNextBatch, which moves next: after the last batch the same
      // comparison would say that no command was due. A turn with a command goes round again, so
      // the end is judged only in a turn that had none to send.
      const bool commandDue = work.next < work.batches.size();
      EnableNextBatch(instance, work);
      if (commandDue) continue;
    } else {
      instance.spontanEnabling = false;
    }
    // Only once every queued station has had its commands are all of them enabled.
    if (instance.spontanEnablingStarted.load() && !work.active &&
        IsStationQueueEmpty(instance.model))
      instance.allStationsEnabled = true;
  }
  instance.spontanEnabling = false;
  instance.enableMultiSpontanWorking = false;
  EndThread(instance);
}

// Tries up to three times, one straight after the other, and stops at the first success. False
// means that all three attempts failed.
bool EnableSpontanResponse(DriverInstance& instance, uint16_t station, uint8_t mfa, uint8_t typeA,
                           uint8_t typeB) {
  const int island = IslandOf(instance);
  Report(instance, msg::kEnableSpontanResponseCalledIleAsDw, island, int(station), int(mfa));
  for (int attempt = 0; attempt < kEnableAttempts; ++attempt) {
    if (EnableUnsolResponseFromMFA(instance.commands, mfa, station, typeA, typeB) == kCommandOk) {
      Report(instance, msg::kEnableSpontanResponseSpontanResponseEnabledIleAsMfa, island,
             int(station), int(mfa));
      return true;
    }
  }
  Report(instance, msg::kEnableSpontanResponseFailedToEnSpontanResponse, island, int(station),
         int(mfa));
  return false;
}

// Returns true on each path, so the result does not tell whether the station was reached.
bool DisableSpontanResponse(DriverInstance& instance, uint16_t station, uint8_t mfa,
                            uint8_t selector) {
  // A router 291 has no way to switch a single MFA off.
  if (!instance.config.routelMode) return true;
  const int island = IslandOf(instance);
  Report(instance, msg::kDisableSpontanResponseCalledIleAsMfa, island, int(station), int(mfa));
  // Stays 0 for a station the model does not know; the write is still built and sent.
  uint8_t mask = 0;
  if (const StationRecord* record = instance.model.Station(island, station))
    mask = record->mfas[mfa].nBitMask;
  const DisableWrite write = DisableSpontanWrite(selector, mask, instance.commands.pcNumber);
  RequestRecord r;
  r.station = station;
  r.mfa = mfa;
  r.dw = write.dw;
  r.requestType = 0;
  r.itemCount = 1;
  r.value = write.value;
  // The selector changes only the message here; its effect on the telegram is already in write.
  if (selector == kDisableNBits)
    Report(instance, msg::kDisablingIndividualBitsInIleAsMfa, island, int(station), int(mfa));
  else
    Report(instance, msg::kDisablingSpontanResponseFromIleAsMfa, island, int(station), int(mfa));
  // Its acknowledgement is read but not judged.
  if (SendWriteItems(instance.commands, r, kDisableSpontanDataType))
    ReadAcknowledgement(instance.link);
  return true;
}

}  // namespace ey36
