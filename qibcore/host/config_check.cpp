// qibcore --check: every file, every driver's own configuration and every
// gate address through its driver, without touching a real port.
#include <sys/stat.h>

#include <thread>

#include "exit_status.hpp"
#include "host_app.hpp"
#include "platform/port_map.h"
#include "qibcore_host.hpp"
#include "scan_load.hpp"

namespace qibhost_program {

namespace {

// What the scan periods ask of each driver's line: an overload is a warning, since the host runs
// all the same, only with values older than their periods.
void ReportScanLoad(const HostConfiguration& config, Logger& log) {
  for (const auto& load : qibcore::EstimateScanLoad(config.slots, config.gates)) {
    int line = 0;
    for (const auto& slot : config.slots)
      if (slot.slot == load.driverNumber) line = slot.line;
    const std::string text = std::string(qibcore::kDefinitionsFileName) + ":" +
                             std::to_string(line) + ": scan load: " + load.Describe();
    if (load.Overloaded())
      log.Warning(text);
    else
      log.Out(text);
  }
}

}  // namespace

int HostApp::Check(const HostConfiguration& config, const ConfigProblems& problems) {
  std::vector<std::string> errors = problems.errors;
  errors.insert(errors.end(), problems.unavailable.begin(), problems.unavailable.end());
  for (const auto& w : problems.warnings) log_.Warning(w);

  // Each driver reads its configuration during the cold start on this
  // thread; what its own threads say afterwards is about the line, not the
  // files, and is left out.
  const auto checker = std::this_thread::get_id();
  std::mutex said;
  std::vector<std::pair<int32_t, std::string>> messages;
  qibhost::SetErrSink([&](int32_t msgClass, std::string_view text) {
    if (std::this_thread::get_id() != checker) return;
    std::lock_guard lock(said);
    messages.emplace_back(msgClass, std::string(text));
  });

  size_t gateCount = 0;
  for (size_t i = 0; i < config.slots.size(); ++i) {
    const auto& slot = config.slots[i];
    if (config.libraryPaths[i].empty()) continue;
    const std::string at =
        std::string(qibcore::kDefinitionsFileName) + ":" + std::to_string(slot.line);
    if (slot.usePort != 0) {
      auto target = platform::ResolvePortNameInMap(slot.port, config.portMapText);
      struct stat st {};
      if (target && target->kind == platform::PortTarget::Kind::kDevice &&
          ::stat(target->path.c_str(), &st) != 0)
        log_.Warning(at + ": port " + DescribePort(slot, config.portMapText) +
                     " does not exist now");
    }
    DefineGates(config, slot.slot);
    auto runner = std::make_shared<DriverRunner>(slot, config.libraryPaths[i], log_);
    std::string error;
    if (!runner->Load(error)) {
      errors.push_back(at + ": driver library " + error);
      continue;
    }
    {
      std::lock_guard lock(said);
      messages.clear();
    }
    qibhost::TakeConfigLineProblems(slot.slot);
    const int32_t rc = runner->ColdStartWithoutPort();
    for (auto& p : TakeLineProblems(slot)) errors.push_back(std::move(p));
    qibhost::TakeConfigFiles(slot.slot);
    std::vector<std::pair<uint32_t, int32_t>> refused;
    if (rc != VPI_OK) {
      errors.push_back(at + ": driver " + std::to_string(slot.slot) + " (" + slot.library +
                       ") refused its configuration: cold start answered " + std::to_string(rc));
    } else {
      std::vector<uint32_t> ids;
      for (const auto& gate : qibhost::Gates(slot.slot)) ids.push_back(gate.gateId);
      gateCount += ids.size();
      runner->ParseGates(ids, &refused);
    }
    {
      std::lock_guard lock(said);
      for (const auto& [msgClass, text] : messages) {
        const int priority = PriorityOfClass(msgClass);
        if (priority <= kPrioErr)
          errors.push_back(at + ": driver " + std::to_string(slot.slot) + ": " + text);
        else
          log_.Log(priority, "driver " + std::to_string(slot.slot) + ": " + text);
      }
    }
    for (const auto& [id, code] : refused) {
      auto gate = qibhost::Gate(id);
      int line = 0;
      for (const auto& g : config.gates)
        if (g.driverNumber == slot.slot && gate && g.address == gate->spec.address) line = g.line;
      errors.push_back(std::string(qibcore::kGatesFileName) + ":" + std::to_string(line) +
                       ": driver " + std::to_string(slot.slot) + " (" + slot.library +
                       ") refuses address '" + (gate ? gate->spec.address : "?") + "' (rc " +
                       std::to_string(code) + ")");
    }
    qibhost::PostEndToDriver(slot.slot);
    StopDrivers({runner});
    qibhost::RemoveGates(slot.slot);
  }
  qibhost::SetErrSink({});
  ReportScanLoad(config, log_);

  for (const auto& e : errors) log_.Error(e);
  log_.Finish();
  if (!errors.empty()) {
    log_.Out("configuration has " + std::to_string(errors.size()) + " problems");
    return kExitConfig;
  }
  log_.Out("configuration OK: " + std::to_string(config.slots.size()) + " drivers, " +
           std::to_string(gateCount) + " gates");
  return kExitOk;
}

}  // namespace qibhost_program
