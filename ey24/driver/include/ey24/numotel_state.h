// What an EY2400 instance keeps for its Numotel link, its stations and its threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "ey24/driver_profile.h"
#include "ey24/protocol/address.h"
#include "ey24/protocol/init_file.h"
#include "frame/station_status_file.h"
#include "platform/thread.h"

namespace ey24 {

// Threads started while the instance runs (station start-ups, one-shot parse threads, polling),
// owned so that none outlives the instance; finished ones are joined when the next one starts.
class ThreadSet {
 public:
  ~ThreadSet() { JoinAll(); }
  // 0, or the system error when the thread could not be started.
  int Start(std::function<void()> body, std::size_t stackBytes);
  void JoinAll();

 private:
  struct Entry {
    platform::Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Entry> entries_;
};

// Link states.
inline constexpr int kLinkStarted = 0;
inline constexpr int kLinkNoConnection = 1;
inline constexpr int kLinkConnected = 2;

// Port read time-out outside the long receive window, in hundredths of a second.
inline constexpr int32_t kReadTimeout = 24000;

struct NumotelState {
  explicit NumotelState(int driverNumber)
      : statusFile(kDriverProfile.stationFile, driverNumber) {}

  // Configuration, set by ColdStart.
  InitSettings settings;
  std::string initFileName;
  std::atomic<std::time_t> startTime{0};
  int32_t longReceiveTimeout = 6000;
  int32_t longReceiveRounds = 10;

  // The reporting-set-up option: from the configuration file, changed by "!A".
  std::atomic<bool> initSpRes{false};
  std::atomic<bool> reset{false};
  // Resets written so far: a start-up thread handles the ones up to the count it saw at its
  // start, and hands a newer one over to the start-up thread that reset started.
  std::atomic<unsigned> resetRequests{0};
  // 1 while a start-up thread (UnsolThread) runs: they run one after another.
  std::atomic<int> startUpThreads{0};
  std::atomic<bool> commInitialised{false};
  std::atomic<int> linkState{kLinkStarted};
  std::atomic<int> linkError{0};
  std::atomic<int> lastErrorCode{0};
  std::atomic<int> lastErrorStation{0};

  std::array<std::atomic<uint8_t>, kStationCount> online{};
  std::array<std::atomic<uint8_t>, kStationCount> hasGates{};
  std::array<std::atomic<uint8_t>, kStationCount> stationKind{};

  // One Numotel exchange at a time.
  std::mutex exchangeLock;
  // The parsers fill the table while the start-up threads read it.
  std::mutex pointsLock;
  std::unique_ptr<ReportPointTable> points;

  // The driver text area (5-character data words) and the command texts of the text gates.
  std::mutex textsLock;
  std::string textArea = std::string(512, '\0');
  std::string commandPrefix;
  std::string commandSuffix;
  // A write suppresses the automatic disconnect on an empty answer.
  std::atomic<bool> writeInProgress{false};
  std::atomic<int> timedStation{0};
  std::atomic<int> timedMinutes{0};
  std::atomic<bool> timedConnectionPolling{false};

  std::atomic<int> commThreads{0};
  // Station start-ups running now; several may run at once.
  std::atomic<int> startUpsRunning{0};
  std::atomic<bool> timedConnectionRunning{false};
  std::atomic<int> historyCounter{0};
  std::atomic<bool> historyReadRunning{false};
  // The history request text of each station, written by the history string gate.
  std::mutex historyLock;
  std::array<std::string, kStationCount> historyRequests;

  frame::StationStatusFile statusFile;
  ThreadSet threads;
};

}  // namespace ey24
