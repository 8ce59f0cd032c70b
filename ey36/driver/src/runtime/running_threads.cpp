/*
 * Counts the running threads of one driver instance, guarded by a timed mutex whose name is built
 * from the driver number. The lock is best effort: Enter and Leave change the count even when the
 * mutex is absent or cannot be had in time, so an entry and its exit stay balanced.
 */
#include "ey36/runtime/running_threads.h"

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"

namespace ey36 {

namespace {

constexpr int64_t kNoMutexWaitMs = 10000;

// Holds the mutex for the scope when it can be had in time.
class CountLock {
 public:
  explicit CountLock(platform::TimedMutex* mutex)
      : mutex_(mutex && mutex->Lock(kRunningThreadsLockMs) ? mutex : nullptr) {}
  ~CountLock() {
    if (mutex_) mutex_->Unlock();
  }

 private:
  platform::TimedMutex* mutex_;
};

}  // namespace

void RunningThreads::Create(int driverNumber, frame::Reporter& reporter) {
  driverNumber_ = driverNumber;
  char name[48];
  std::snprintf(name, sizeof name, "NbOfRunningThreadsSynchro%2d", driverNumber);
  mutex_ = platform::OpenMutex(name);
  if (!mutex_) reporter.Report(638, frame::kClassInfo, driverNumber, EEXIST);
  count_ = 0;
}

void RunningThreads::Enter(const char*) {
  std::shared_ptr<platform::TimedMutex> mutex = mutex_;
  CountLock lock(mutex.get());
  ++count_;
}

void RunningThreads::Leave() {
  std::shared_ptr<platform::TimedMutex> mutex = mutex_;
  CountLock lock(mutex.get());
  --count_;
}

// Without a mutex the caller is held for ten seconds and then told 0, whatever the count is.
int RunningThreads::Get(frame::Reporter& reporter) {
  std::shared_ptr<platform::TimedMutex> mutex = mutex_;
  if (!mutex) {
    reporter.Report(639, frame::kClassInfo, driverNumber_);
    platform::SleepMs(kNoMutexWaitMs);
    return 0;
  }
  CountLock lock(mutex.get());
  return count_.load();
}

}  // namespace ey36
