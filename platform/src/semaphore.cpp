/*
 * A counting semaphore whose count_ stays between 0 and maximum_: Wait takes one unit or times
 * out, and Release adds units and wakes waiters under the same mutex.
 */
#include <algorithm>

#include "platform/clock.h"
#include "platform/sync.h"

namespace platform {

Semaphore::Semaphore(long initialCount, long maximumCount)
    : count_(0), maximum_(std::max(maximumCount, 1L)) {
  // Out-of-range starts are pulled in: 5 with a maximum of 3 starts at 3.
  count_ = std::clamp(initialCount, 0L, maximum_);
}

bool Semaphore::Wait(int64_t timeoutMs) {
  int64_t deadline = DeadlineAfterMs(timeoutMs);
  std::unique_lock lock(mutex_);
  while (count_ == 0) {
    if (deadline != kNoDeadline && NowMs() >= deadline) return false;
    if (deadline == kNoDeadline) {
      available_.wait(lock);
    } else {
      available_.wait_until(lock, NextWakeUp(deadline));
    }
  }
  --count_;
  return true;
}

bool Semaphore::Release(long count, long* previousCount) {
  if (count < 1) return false;
  // Notified under the lock: a waiter that wakes may destroy the semaphore at once.
  std::lock_guard lock(mutex_);
  if (previousCount != nullptr) *previousCount = count_;
  // Subtracting avoids overflow. With 4 of 5 present, releasing 2 fails and adds nothing, though
  // previousCount has been filled.
  if (count > maximum_ - count_) return false;
  count_ += count;
  if (count == 1) {
    available_.notify_one();
  } else {
    available_.notify_all();
  }
  return true;
}

long Semaphore::Count() {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace platform
