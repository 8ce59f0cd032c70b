// The host program: configuration, drivers, scanning, operator commands,
// re-reading on SIGHUP and the orderly end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver_runner.hpp"
#include "host_configuration.hpp"
#include "host_options.hpp"
#include "log.hpp"
#include "operator_command.hpp"
#include "pid_file.hpp"
#include "service_notify.hpp"

namespace qibhost_program {

class HostApp {
 public:
  explicit HostApp(const HostOptions& options);
  ~HostApp();
  int Run();

 private:
  using Clock = std::chrono::steady_clock;
  using RunnerPtr = std::shared_ptr<DriverRunner>;

  struct Pending {  // a driver waiting for its next start
    Clock::time_point due;
    Clock::duration delay;
  };

  int Check(const HostConfiguration& config, const ConfigProblems& problems);
  // Loads the libraries of the given slots; false when one cannot be used.
  bool LoadDrivers(const HostConfiguration& config, const std::vector<size_t>& slotIndexes,
                   std::vector<RunnerPtr>& loaded);
  void DefineGates(const HostConfiguration& config, uint32_t driverNumber);
  // Cold start, gate parse, scans; false (logged) when the cold start failed.
  bool StartDriver(const RunnerPtr& runner);
  // "file:line: ..." for each line of its own configuration the driver found fault with.
  static std::vector<std::string> TakeLineProblems(const qibcore::DriverSlot& slot);
  void Schedule(uint32_t driverNumber, Clock::duration delay);
  void RetryDue();
  // Ends each driver on its own thread, so that slow ones cost once.
  void StopDrivers(const std::vector<RunnerPtr>& runners);
  void StopDriver(uint32_t driverNumber);
  void Reload();
  bool AnyStarted();
  std::string Status();

  void ScanLoop();
  // false when the command ends the program
  bool Execute(const OperatorCommand& cmd);
  int32_t ReadGate(uint32_t gateId, bool print, bool* answeredInBuffer = nullptr);
  void PrintValue(uint32_t gateId);
  void Show();
  void Shutdown();
  RunnerPtr RunnerOf(uint32_t driverNumber);

  HostOptions options_;
  Logger log_;
  ServiceNotifier notifier_;
  PidFile pidFile_;
  HostConfiguration config_;

  std::mutex runnersMutex_;
  std::vector<RunnerPtr> runners_;
  std::map<uint32_t, Pending> pending_;   // main thread only
  std::map<uint32_t, std::string> keys_;  // main thread only
  size_t lineProblems_ = 0;               // main thread only
  // Each driver's own configuration files as they were at its start (nullopt: missing), main
  // thread only: a reload starts the driver again when one changed.
  std::map<uint32_t, std::map<std::string, std::optional<std::string>>> ownFiles_;
  // The first of the driver's own configuration files that differs from its start, or "".
  std::string ChangedOwnFile(uint32_t driverNumber) const;

  struct ScanEntry {
    uint32_t gateId;
    uint32_t driverNumber;
    Clock::duration period;
    Clock::time_point due;
    Clock::duration retry;  // after a refused read: how soon to ask again
    // The last read was taken and its answer is not stored yet: the gate's store count then.
    bool unanswered = false;
    // The driver has answered this gate in the read itself: a read that leaves the value as it
    // was is answered too, not awaited.
    bool answersInRead = false;
    uint64_t storesAtRead = 0;
    Clock::time_point readAt{};
  };
  std::vector<ScanEntry> scans_;
  std::mutex scanMutex_;
  std::condition_variable scanWake_;
  bool stopScan_ = false;
  std::thread scanThread_;
  std::mutex rcMutex_;
  std::map<uint32_t, int32_t> lastRc_;
};

}  // namespace qibhost_program
