/*
 * Holds the one runtime of the process, each thread's current driver number and the delivery of
 * gate changes to the host's listener.
 */
#include "runtime.hpp"

namespace qibcore {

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
