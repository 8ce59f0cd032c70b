/*
 * Implements a waitable flag: Set and Reset change it under the mutex, and Wait sleeps on the
 * condition variable until the flag is up or the deadline has passed.
 */
#include "platform/clock.h"
#include "platform/sync.h"

namespace platform {

Event::Event(bool initiallySignalled, bool manualReset)
    : signalled_(initiallySignalled), manualReset_(manualReset) {}

void Event::Set() {
  // Notified under the lock: a waiter that wakes may destroy the event at once.
  std::lock_guard lock(mutex_);
  signalled_ = true;
  if (manualReset_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool Event::Wait(int64_t timeoutMs) {
  int64_t deadline = DeadlineAfterMs(timeoutMs);
  std::unique_lock lock(mutex_);
  while (!signalled_) {
    if (deadline != kNoDeadline && NowMs() >= deadline) return false;
    if (deadline == kNoDeadline) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, NextWakeUp(deadline));
    }
  }
  // Taken down under the lock that saw it up, so without manual reset one Set lets a single Wait
  // through.
  if (!manualReset_) signalled_ = false;
  return true;
}

}  // namespace platform
