/*
 * A recursive mutex with a time-out: depth_ counts the owner's nested locks, and the inner mutex
 * guards depth_ and owner_ only during each call.
 */
#include "platform/clock.h"
#include "platform/sync.h"

namespace platform {

bool TimedMutex::Lock(int64_t timeoutMs) {
  const std::thread::id self = std::this_thread::get_id();
  int64_t deadline = DeadlineAfterMs(timeoutMs);
  std::unique_lock lock(mutex_);
  // The owner never waits for itself, even past the deadline; each nested Lock needs its own
  // Unlock.
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return true;
  }
  while (depth_ > 0) {
    if (deadline != kNoDeadline && NowMs() >= deadline) return false;
    if (deadline == kNoDeadline) {
      released_.wait(lock);
    } else {
      released_.wait_until(lock, NextWakeUp(deadline));
    }
  }
  owner_ = self;
  depth_ = 1;
  return true;
}

bool TimedMutex::Unlock() {
  // Notified under the lock: a waiter that wakes may destroy the mutex at once.
  std::lock_guard lock(mutex_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
  if (--depth_ > 0) return true;
  owner_ = std::thread::id();
  released_.notify_one();
  return true;
}

}  // namespace platform
