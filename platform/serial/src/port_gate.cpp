/*
 * Counts the calls running on a port under one mutex and refuses new ones once it is marked closed
 * or has no eventfd.
 */
#include "port_gate.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

PortGate::PortGate() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PortGate::~PortGate() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool PortGate::Enter() {
  std::lock_guard lock(mutex_);
  if (closed_ || wakeFd_ < 0) return false;
  ++inside_;
  return true;
}

void PortGate::Leave() {
  std::lock_guard lock(mutex_);
  // Only the last call out can satisfy Drain, so earlier ones wake nobody.
  if (--inside_ == 0) idle_.notify_all();
}

bool PortGate::MarkClosed() {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  closed_ = true;
  if (wakeFd_ >= 0) {
    // The counter is not read back here, so WakeFd stays readable for later polls too.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  }
  return true;
}

bool PortGate::IsClosed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void PortGate::Drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return inside_ == 0; });
}

bool PortGate::CloseAndDrain() {
  if (!MarkClosed()) return false;
  Drain();
  return true;
}

}  // namespace platform
