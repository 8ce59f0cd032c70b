// The host program: configuration, drivers, scanning, operator commands
// and the orderly end.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console.hpp"
#include "driver_runner.hpp"
#include "host_config.hpp"
#include "host_options.hpp"
#include "operator_command.hpp"

namespace qibhost_program {

// The checked configuration: nothing is started unless both files are sound.
struct HostConfiguration {
  std::vector<qibcore::DriverSlot> slots;  // by slot number
  std::vector<std::string> libraryPaths;   // per slot
  std::vector<qibcore::GateLine> gates;
};

// Reads both files from the current directory; false with every problem
// in errors ("file:line: text", or "file: text").
bool LoadConfiguration(const SearchPlaces& places, HostConfiguration& config,
                       std::vector<std::string>& errors);

class HostApp {
 public:
  explicit HostApp(const HostOptions& options);
  ~HostApp();
  int Run();

 private:
  void StartDrivers(const HostConfiguration& config);
  void ScanLoop();
  // false when the command ends the program
  bool Execute(const OperatorCommand& cmd);
  void ReadGate(uint32_t gateId, bool print);
  void PrintValue(uint32_t gateId);
  void Show();
  void Shutdown();
  DriverRunner* RunnerOf(uint32_t driverNumber);

  HostOptions options_;
  Console console_;
  std::vector<std::unique_ptr<DriverRunner>> runners_;

  struct ScanEntry {
    uint32_t gateId;
    DriverRunner* runner;
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
  };
  std::vector<ScanEntry> scans_;
  std::mutex scanMutex_;
  std::condition_variable scanWake_;
  bool stopScan_ = false;
  std::thread scanThread_;
};

}  // namespace qibhost_program
