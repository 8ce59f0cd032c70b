// The count of an instance's running threads, under a named mutex where the driver's profile
// names one. EndVpi waits for it to fall to 0 before it frees the instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "frame/driver_profile.h"
#include "frame/reporter.h"
#include "platform/sync.h"

namespace frame {

inline constexpr int64_t kRunningThreadsLockMs = 1000;

class RunningThreads {
 public:
  // Counts the thread that makes it in, and out again at the end of its scope.
  class Guard {
   public:
    explicit Guard(RunningThreads& count) : count_(count) { count_.Enter(); }
    ~Guard() { count_.Leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    RunningThreads& count_;
  };

  // Makes the profile's mutex (runningThreadsNoMutex when it cannot be had); the count is 0
  // either way.
  void Create(const DriverProfile& profile, int driverNumber, Reporter& reporter);
  // A thread counts itself in and out even when the mutex is busy past its wait: a count that
  // missed a thread would let EndVpi free the instance under it. The name only tells a reader
  // which thread counts itself in.
  void Enter(const char* threadName = nullptr);
  void Leave();
  // The count under the mutex. Where the profile names a mutex that was never made:
  // runningThreadsMutexMissing, a 10 s wait and 0.
  int Get(Reporter& reporter);
  // The count without the mutex, for EndVpi's wait.
  int Peek() const { return count_.load(); }
  void Close() { mutex_.reset(); }

 private:
  std::shared_ptr<platform::TimedMutex> mutex_;
  std::atomic<int> count_{0};
  const DriverProfile* profile_ = nullptr;
  int driverNumber_ = 0;
};

}  // namespace frame
