#include "runtime.hpp"

namespace qibcore {

namespace {

// Takes the entries told by one driver number (0: every one) out of what the runtime keeps.
template <typename T>
std::vector<T> TakeOf(std::vector<std::pair<uint32_t, T>>& entries, uint32_t driverNumber) {
  std::vector<T> taken;
  std::vector<std::pair<uint32_t, T>> kept;
  for (auto& [n, entry] : entries) {
    if (driverNumber == 0 || n == driverNumber)
      taken.push_back(std::move(entry));
    else
      kept.emplace_back(n, std::move(entry));
  }
  entries = std::move(kept);
  return taken;
}

}  // namespace

Runtime& Runtime::Instance() {
  // never destroyed: driver threads may still call in while the process exits
  static Runtime* runtime = new Runtime;
  return *runtime;
}

// Returns a reference so that DriverCall can set and restore it.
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
  return TakeOf(files_, driverNumber);
}

void Runtime::AddConfigLineProblem(uint32_t driverNumber, qibhost::ConfigLineProblem problem) {
  std::lock_guard lock(problemsMutex_);
  problems_.emplace_back(driverNumber, std::move(problem));
}

std::vector<qibhost::ConfigLineProblem> Runtime::TakeConfigLineProblems(uint32_t driverNumber) {
  std::lock_guard lock(problemsMutex_);
  return TakeOf(problems_, driverNumber);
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
    // The copied pointer keeps the listener alive if it is replaced during the call, which runs
    // unlocked.
    listener = listener_;
  }
  if (listener) (*listener)(*change);
}

}  // namespace qibcore
