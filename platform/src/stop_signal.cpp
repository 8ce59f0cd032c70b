#include "platform/clock.h"
#include "platform/sync.h"

namespace platform {

void StopSignal::Set() {
  // Notified under the lock: a pause that ends may let its owner destroy the signal at once.
  std::lock_guard lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void StopSignal::Clear() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool StopSignal::Pause(int64_t ms) {
  const int64_t deadline = DeadlineAfterMs(ms);
  std::unique_lock lock(mutex_);
  while (!set_.load()) {
    if (deadline == kNoDeadline) {
      changed_.wait(lock);
    } else {
      if (NowMs() >= deadline) return true;
      changed_.wait_until(lock, NextWakeUp(deadline));
    }
  }
  return false;
}

}  // namespace platform
