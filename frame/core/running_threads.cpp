/*
 * Counts the running threads of a driver number, guarding the count with a named mutex when the
 * profile gives a pattern for one. Enter, Leave and Get take it through CountLock, which waits
 * only a limited time.
 */
#include "frame/running_threads.h"

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"

namespace frame {

namespace {

constexpr int64_t kNoMutexWaitMs = 10000;

// Holds the mutex for the scope when it can be had in time.
class CountLock {
 public:
  // After a time-out mutex_ is null: the caller goes on without the lock and the destructor
  // releases nothing.
  explicit CountLock(platform::TimedMutex* mutex)
      : mutex_(mutex && mutex->Lock(kRunningThreadsLockMs) ? mutex : nullptr) {}
  ~CountLock() {
    if (mutex_) mutex_->Unlock();
  }
  CountLock(const CountLock&) = delete;
  CountLock& operator=(const CountLock&) = delete;

 private:
  platform::TimedMutex* mutex_;
};

}  // namespace

void RunningThreads::Create(const DriverProfile& profile, int driverNumber, Reporter& reporter) {
  profile_ = &profile;
  driverNumber_ = driverNumber;
  count_ = 0;
  if (profile.runningThreadsMutex == nullptr) return;
  char name[96];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(name, sizeof name, profile.runningThreadsMutex, driverNumber);
#pragma GCC diagnostic pop
  mutex_ = platform::OpenMutex(name);
  if (!mutex_)
    ReportNumbered(reporter, {profile.runningThreadsNoMutex, kClassInfo}, driverNumber, EEXIST);
}

void RunningThreads::Enter(const char*) {
  // Declared before the lock, so this reference is dropped after the unlock and keeps the mutex
  // alive until then.
  std::shared_ptr<platform::TimedMutex> mutex = mutex_;
  CountLock lock(mutex.get());
  ++count_;
}

void RunningThreads::Leave() {
  std::shared_ptr<platform::TimedMutex> mutex = mutex_;
  CountLock lock(mutex.get());
  --count_;
}

int RunningThreads::Get(Reporter& reporter) {
  std::shared_ptr<platform::TimedMutex> mutex = mutex_;
  if (!mutex) {
    // Without a pattern no mutex is expected, so the plain count is the answer; otherwise the
    // caller is held for ten seconds and gets 0.
    if (profile_ == nullptr || profile_->runningThreadsMutex == nullptr) return count_.load();
    ReportNumbered(reporter, {profile_->runningThreadsMutexMissing, kClassInfo}, driverNumber_);
    platform::SleepMs(kNoMutexWaitMs);
    return 0;
  }
  CountLock lock(mutex.get());
  return count_.load();
}

}  // namespace frame
