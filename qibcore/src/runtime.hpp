// The one runtime of the process, shared by the C calls and the host API.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client_registry.hpp"
#include "err_channel.hpp"
#include "gate_database.hpp"
#include "vpi_definitions.hpp"

namespace qibcore {

class Runtime {
 public:
  static Runtime& Instance();

  ClientRegistry clients;
  GateDatabase gates;
  ErrChannel err;
  VpiDefinitions definitions;

  void AddConfigFile(uint32_t driverNumber, std::string fileName);
  std::vector<std::string> TakeConfigFiles(uint32_t driverNumber);
  void AddConfigLineProblem(uint32_t driverNumber, qibhost::ConfigLineProblem problem);
  std::vector<qibhost::ConfigLineProblem> TakeConfigLineProblems(uint32_t driverNumber);

  void SetChangeListener(qibhost::ChangeListener listener);
  void Notify(const std::optional<qibhost::GateChange>& change) const;

  // the driver number whose VpiMain call runs on this thread, 0 for none
  static uint32_t& CurrentDriver();

 private:
  mutable std::mutex listenerMutex_;
  std::shared_ptr<const qibhost::ChangeListener> listener_;
  std::mutex problemsMutex_;
  std::vector<std::pair<uint32_t, qibhost::ConfigLineProblem>> problems_;
  std::vector<std::pair<uint32_t, std::string>> files_;
};

}  // namespace qibcore
