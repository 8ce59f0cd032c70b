#include "runtime.hpp"

namespace qibcore {

Runtime& Runtime::Instance() {
  // never destroyed: driver threads may still call in while the process exits
  static Runtime* runtime = new Runtime;
  return *runtime;
}

uint32_t& Runtime::CurrentDriver() {
  thread_local uint32_t driverNumber = 0;
  return driverNumber;
}

void Runtime::AddConfigFile(uint32_t driverNumber, std::string fileName) {
  std::lock_guard lock(problemsMutex_);
  for (const auto& [n, name] : files_)
    if (n == driverNumber && name == fileName) return;
  files_.emplace_back(driverNumber, std::move(fileName));
}

std::vector<std::string> Runtime::TakeConfigFiles(uint32_t driverNumber) {
  std::lock_guard lock(problemsMutex_);
  std::vector<std::string> taken;
  std::vector<std::pair<uint32_t, std::string>> kept;
  for (auto& [n, name] : files_) {
    if (driverNumber == 0 || n == driverNumber)
      taken.push_back(std::move(name));
    else
      kept.emplace_back(n, std::move(name));
  }
  files_ = std::move(kept);
  return taken;
}

void Runtime::AddConfigLineProblem(uint32_t driverNumber, qibhost::ConfigLineProblem problem) {
  std::lock_guard lock(problemsMutex_);
  problems_.emplace_back(driverNumber, std::move(problem));
}

std::vector<qibhost::ConfigLineProblem> Runtime::TakeConfigLineProblems(uint32_t driverNumber) {
  std::lock_guard lock(problemsMutex_);
  std::vector<qibhost::ConfigLineProblem> taken;
  std::vector<std::pair<uint32_t, qibhost::ConfigLineProblem>> kept;
  for (auto& [n, problem] : problems_) {
    if (driverNumber == 0 || n == driverNumber)
      taken.push_back(std::move(problem));
    else
      kept.emplace_back(n, std::move(problem));
  }
  problems_ = std::move(kept);
  return taken;
}

void Runtime::SetChangeListener(qibhost::ChangeListener listener) {
  std::lock_guard lock(listenerMutex_);
  if (listener)
    listener_ = std::make_shared<const qibhost::ChangeListener>(std::move(listener));
  else
    listener_.reset();
}

void Runtime::Notify(const std::optional<qibhost::GateChange>& change) const {
  if (!change) return;
  std::shared_ptr<const qibhost::ChangeListener> listener;
  {
    std::lock_guard lock(listenerMutex_);
    listener = listener_;
  }
  if (listener) (*listener)(*change);
}

}  // namespace qibcore
