// The state of one EY3600 driver number, built in the host's block.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ey36/commands/command_senders.h"
#include "ey36/config/init_file.h"
#include "ey36/driver_profile.h"
#include "ey36/ey36_model.h"
#include "ey36/link/telegram_link.h"
#include "ey36/read/read_request.h"
#include "ey36/read/var_lists.h"
#include "ey36/registry/alive_check_state.h"
#include "ey36/response/response_env.h"
#include "ey36/runtime/modem_link.h"
#include "ey36/station_service.h"
#include "frame/instance_core.h"
#include "frame/station_status_file.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace ey36 {

inline constexpr std::size_t kThreadStack = 64 * 1024;

struct DriverInstance : frame::InstanceCore {
  DriverInstance(int number, frame::Reporter* reporter)
      : frame::InstanceCore(kDriverProfile, number, reporter) {}
  // The core's threads end first, while the fields below live.
  ~DriverInstance() { JoinThreads(); }

  // An incoming-call instance publishes its alarms under its master's number.
  bool incomingCall = false;
  uint16_t masterDriverNumber = 0;

  Ey36Model model;
  std::shared_ptr<platform::Event> threadsSwitch;
  // Threads waiting for ThreadsSwitch: the response loop lets them have it between two pages.
  // A waiter leaving the wait tells switchWaitersLeft (under turnMutex).
  std::atomic<int> switchWaiters{0};
  std::shared_ptr<platform::Event> semaphoreTelegramRespRcvd;
  std::atomic<bool> initialised{false};

  // Set from the configuration file at cold start, read-only afterwards.
  InitConfig config;
  std::string initFileName;

  // The link and what rides on it; used only while ThreadsSwitch is held.
  std::unique_ptr<LinkPort> linkPort;
  TelegramLink link;
  CommandContext commands;
  ResponseState response;
  AliveCheckState aliveCheck;
  std::unique_ptr<frame::StationStatusFile> statusFile;
  std::string routerIdentification;

  HistoryPeriod historyPeriod;
  VarLists varLists;
  std::atomic<bool> parseCompleted{false};
  std::atomic<bool> varListsReady{false};
  std::atomic<bool> historyReadInProgress{false};
  std::atomic<bool> historyDataBankReading{false};
  std::atomic<bool> spontanEnabling{false};

  // Routel configuration: a call coming in, and a disconnection asked for by a write of 0 to
  // "M_CONNECT"; station writes wait for neither.
  std::atomic<bool> routelIncomingCall{false};
  std::atomic<bool> disconnectRequested{false};
  // A write of "M_CONNECT" after its message 483; result 1 while there is no modem handling.
  std::function<frame::EntryResult(DriverInstance&, GateIoRecord&)> modemConnectWrite;

  std::atomic<bool> responsesRunning{false};
  std::atomic<bool> novanetFail{false};
  std::atomic<bool> spontanEnablingStarted{false};
  std::atomic<bool> enableMultiSpontanRunning{false};  // started and not yet ended
  std::atomic<bool> enableMultiSpontanWorking{false};  // past its start, emptying the queue
  // Every station that came into the queue has had its enable commands; cleared at a router
  // re-initialisation.
  std::atomic<bool> allStationsEnabled{false};

  // Station supervision: the history reading a status change asked for, the router's count of
  // stations alive, and the threads started per status change and per alive check.
  HistoryOrder historyOrder;
  std::atomic<uint32_t> aliveStationCount{0};
  std::atomic<bool> waitForSemaphoreRunning{false};
  std::mutex serviceThreadsLock;
  std::atomic<bool> afterPowerFail{false};
  // Set before a re-initialisation after failed reads: InitRouter reads page 0 before it writes
  // the PC number, and a router without it is taken as freshly powered.
  std::atomic<bool> checkRouterMemory{false};
  // Set by the router initialisation when the coupler's P2 read 0 or it reported power-up: its
  // page memory is gone and the response loop starts again at page 64; otherwise it goes on
  // where it was.
  std::atomic<bool> couplerMemoryLost{false};
  // The response loop's place: written pages it has not processed, and the first of them.
  std::atomic<int> responseBacklog{0};
  std::atomic<uint16_t> firstUnprocessedPage{0};
  // The page pointers of the newest page answer, for the threads that pace themselves by the
  // pages waiting and read them without the line.
  std::atomic<uint16_t> seenNextPagePtr{0};
  std::atomic<uint16_t> seenLastPageFound{0};
  // Unread answer pages as those threads count them: NextPagePtr is taken a ring (1984 pages)
  // further on when it is not above LastPageFound.
  int UnreadPagesSeen() const {
    const int next = seenNextPagePtr.load();
    const int last = seenLastPageFound.load();
    return next > last ? next - last : next + 1984 - last;
  }
  // The response loop's turn at ThreadsSwitch is due: requests wait for it (turnMutex and
  // turnChanged), so that host reads cannot outrun the pages their answers fill.
  std::atomic<bool> responsesTurn{false};
  std::mutex turnMutex;
  std::condition_variable turnChanged;
  std::condition_variable switchWaitersLeft;
  std::atomic<int> serviceThreads{0};

  RoutelCallState routel;

  // Declared last: destroyed (joined) first, while the fields above live.
  struct ServiceThread {
    platform::Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<ServiceThread> serviceThreadList;
  platform::Thread waitForSemaphoreThread;
  platform::Thread checkStationsThread;
  platform::Thread enableMultiSpontanThread;
  platform::Thread responsesThread;
  platform::Thread checkIncomingCallsThread;
  platform::Thread readVarListThread;
};

}  // namespace ey36
