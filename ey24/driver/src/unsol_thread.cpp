/*
 * Runs the start-up of the link and the regular polling, and keeps the thread set and counts that
 * both rely on. UnsolThread waits for its turn, resets the link, checks and initialises the
 * stations and then starts PollingAndCheckingSubSt, which runs until a stop or a reset. Two counts
 * steer this: running lets shutdown wait for all counted threads, and commThreads lets a restarted
 * start-up wait for the older communication threads.
 */
#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "ey24/protocol/requests.h"
#include "frame/serial_library.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int kInfo = frame::kClassInfo;
constexpr int64_t kPollPauseMs = 200;

// While a history read, a timed connection or a station start-up is active, the regular polling
// sends nothing.
bool Busy(const NumotelState& n) {
  return n.historyCounter.load() != 0 || n.timedConnectionRunning.load() ||
         n.startUpsRunning.load() != 0;
}

}  // namespace

// Called by the starter before the thread exists, so there is no moment in which a started thread
// is not yet counted. It must be matched by one CountOut with the same flag, made by the thread
// or, if the start fails, by the starter.
void CountIn(DriverInstance& instance, bool communication) {
  instance.running.Enter();
  if (communication) ++instance.numotel.commThreads;
}

void CountOut(DriverInstance& instance, bool communication) {
  if (communication) --instance.numotel.commThreads;
  instance.running.Leave();
}

int ThreadSet::Start(std::function<void()> body, std::size_t stackBytes) {
  std::lock_guard lock(mutex_);
  // Finished threads are joined and removed here, so the list does not grow with each start. Done
  // is set after the body has returned, so the join waits only for the thread's last steps.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->done->load()) {
      it->thread.Join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  Entry& entry = entries_.emplace_back();
  // The flag is shared with the thread's closure, so it stays valid for whichever of the two lives
  // longer.
  entry.done = std::make_shared<std::atomic<bool>>(false);
  auto done = entry.done;
  if (!entry.thread.Start(
          [body = std::move(body), done] {
            body();
            *done = true;
          },
          stackBytes)) {
    // The error is fetched before the entry holding it is removed. A failure without a code
    // becomes -1, because callers take 0 as started.
    const int err = entry.thread.StartError();
    entries_.pop_back();
    return err != 0 ? err : -1;
  }
  return 0;
}

void ThreadSet::JoinAll() {
  std::list<Entry> entries;
  {
    // The list is taken out under the lock and joined without it. A thread being joined may itself
    // call Start, which needs this lock, and would otherwise never finish.
    std::lock_guard lock(mutex_);
    entries.swap(entries_);
  }
  for (Entry& e : entries) e.thread.Join();
}

int StartUnsolThread(DriverInstance& instance) {
  // Not counted as a communication thread: UnsolThread waits for that count to reach 0 and would
  // wait for itself.
  CountIn(instance, false);
  DriverInstance* self = &instance;
  const int err = instance.numotel.threads.Start([self] { UnsolThread(*self); }, kThreadStack);
  if (err != 0) CountOut(instance, false);
  return err;
}

void UnsolThread(DriverInstance& instance) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  // A restarted start-up waits for the old polling threads and for the start-up thread before it.
  bool turn = false;
  while (!instance.stop.load()) {
    // Set afresh on each pass, because a failed compare_exchange_strong writes the value it found
    // into it.
    int none = 0;
    if (n.commThreads.load() == 0 && n.startUpThreads.compare_exchange_strong(none, 1)) {
      turn = true;
      break;
    }
    platform::SleepMs(100);
  }
  // A reset written after this point is handed over to the start-up thread it starts.
  const unsigned resetsHandled = n.resetRequests.load();
  const auto superseded = [&] { return n.resetRequests.load() != resetsHandled; };
  Catalogue().Report(msg::kUnsolThreadStartedInitialisingCommsPleaseWait, kInfo, nn);

  if (PauseUnlessStopping(instance, 10'000)) {
    if (frame::PortPtr port = instance.com.port.Get()) port->PurgeInput();
    DisconnectNumotel(instance);
    n.linkState = kLinkNoConnection;
    PauseUnlessStopping(instance, 1500);
    // From here on DoBlockWrite lets writes to the stations through; before this it refuses them.
    n.commInitialised = true;
    n.statusFile.ClearFlag();

    // The station checks run only when reports, a refresh or a reset ask for them; otherwise the
    // thread goes straight on to polling.
    const bool check = n.initSpRes.load() || n.settings.refresh || n.reset.load();
    if (check) {
      for (int station = 0; station < kStationCount && !instance.stop.load() && !superseded();
           ++station) {
        if (!n.hasGates[station].load()) continue;
        n.linkError = 0;
        Catalogue().Report(msg::kUnsolThreadCheckingIfStationIsOnLine, kInfo, nn, station);
        NumotelExchange x;
        x.request = StationCheckRequest(station);
        x.kind = kKindStation;
        const int rc = DoNumotelReadWrite(instance, x);
        if (rc != 0) {
          Catalogue().Report(msg::kUnsolicThreadCheckStationsRequestToStationFailed, kInfo, nn,
                             station, rc);
          if (rc == 2) {
            Catalogue().Report(msg::kUnsolicThreadCommunicationsFailWithNumotel1, kInfo, nn);
            break;
          }
          Catalogue().Report(msg::kUnsolThreadStationNotConnected, kInfo, nn, station);
          continue;
        }
        // A good return code is not enough: the station must also have been marked online before
        // it is initialised.
        if (!n.online[station].load()) continue;
        Catalogue().Report(msg::kUnsolThreadStationIsOnLine, kInfo, nn, station);
        // The kind is character 9 of the answer. An answer shorter than 11 characters gives 32, a
        // blank, for which only the low address blocks are read.
        n.stationKind[station] = x.response.size() < 11 ? 32 : static_cast<uint8_t>(x.response[9]);
        // The reset these checks run for stays set until they are done, for the old loops to see;
        // the start-ups run here must not end on it, or a reset would initialise no station.
        const StartUpRun run{station, station, n.settings.refresh, n.initSpRes.load(),
                             resetsHandled};
        ReadAndInitSeveralStations(instance, run);
      }
      // Also covers the stations that were not reached when the loop above ended early.
      for (int station = 0; station < kStationCount && !superseded(); ++station) {
        if (!n.hasGates[station].load() || n.online[station].load()) continue;
        Catalogue().Report(msg::kUnsolThreadSettingCommsFailForStationNumber, kInfo, nn, station);
        QibSetPlcCommStatus(instance.clientId, instance.driverNumber, station, 0, 1);
      }
    }
    // A newer reset stays set for the start-up thread it started, which polls instead of this one.
    if (!superseded()) n.reset = false;
    if (PauseUnlessStopping(instance, 5000) && !superseded()) {
      CountIn(instance, true);  // the polling thread's count, taken over by it
      DriverInstance* self = &instance;
      const int err = n.threads.Start([self] { PollingAndCheckingSubSt(*self); }, kThreadStack);
      if (err != 0) {
        CountOut(instance, true);
        Catalogue().Report(
            msg::kPollingAndCheckingSubStErrorCallingPollingAndCheckingSubStThreadErr, kInfo, nn,
            static_cast<unsigned>(err));
      }
      Catalogue().Report(msg::kUnsolThreadNormalMode, kInfo, nn);
    }
  }
  CountOut(instance, false);
  Catalogue().Report(msg::kUnsolThreadInfoClosingThread, kInfo, nn);
  // Only the thread that took the turn gives it back, as one stopped while waiting would release
  // another's. The polling thread was counted in before this, so the next start-up waits for it.
  if (turn) n.startUpThreads = 0;
}

// Polls until a stop or a reset. UnsolThread clears the reset flag before starting this thread, so
// a flag seen here is a newer one.
void PollingAndCheckingSubSt(DriverInstance& instance) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  // Counted in by the thread that started it, so that a restarting start-up waits for it.
  Catalogue().Report(msg::kPollingAndCheckingSubStThreadStarted, kInfo, nn);
  bool failed = false;
  for (;;) {
    if (instance.stop.load()) {
      Catalogue().Report(msg::kPollingAndCheckingSubStWasTerminated, kInfo, nn);
      break;
    }
    if (n.reset.load()) {
      Catalogue().Report(msg::kPollingAndCheckingSubStResetCommsExiting, kInfo, nn);
      break;
    }
    PauseUnlessStopping(instance, kPollPauseMs);
    if (Busy(n) || instance.stop.load()) continue;
    NumotelExchange x;
    x.request = kPollRequest;
    x.kind = kKindPoll;
    const int rc = DoNumotelReadWrite(instance, x);
    if (rc == 2) {
      // The stations are marked as failed once per outage: results 2, 2, 0 mark them at the first,
      // do nothing at the second and report the link restored at the third. Any code other than 2
      // counts as restored.
      if (failed) continue;
      failed = true;
      Catalogue().Report(msg::kPollingAndCheckingSubStCommunicationErrorWithNumotel, kInfo, nn);
      for (int station = 0; station < kStationCount && !instance.stop.load(); ++station) {
        if (!n.hasGates[station].load()) continue;
        Catalogue().Report(msg::kPollingAndCheckingSubStSettingCommsFailForStation, kInfo, nn,
                           station);
        MarkStationFailed(instance, station);
        n.stationKind[station] = 0;
        PauseUnlessStopping(instance, 1500);
      }
    } else if (failed) {
      Catalogue().Report(msg::kPollingAndCheckingSubStCommsRestoredWithModem, kInfo, nn);
      failed = false;
    }
  }
  CountOut(instance, true);
  Catalogue().Report(msg::kPollingAndCheckingSubStThreadExiting, kInfo, nn);
}

}  // namespace ey24
