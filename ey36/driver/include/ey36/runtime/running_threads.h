// The count of an instance's running threads, under the named mutex
// "NbOfRunningThreadsSynchro%2d".
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "frame/reporter.h"
#include "platform/sync.h"

namespace ey36 {

inline constexpr int64_t kRunningThreadsLockMs = 1000;

class RunningThreads {
 public:
  // Message 638 when the mutex cannot be made; the count is 0 either way.
  void Create(int driverNumber, frame::Reporter& reporter);
  // A thread counts itself in and out even when the mutex is busy past its wait: a count that
  // missed a thread would let EndVpi free the instance under it.
  void Enter(const char* name);
  void Leave();
  // Message 639 and a 10 s wait when the mutex was never made.
  int Get(frame::Reporter& reporter);
  // The count without the mutex, for EndVpi's wait.
  int Peek() const { return count_.load(); }
  void Close() { mutex_.reset(); }

 private:
  std::shared_ptr<platform::TimedMutex> mutex_;
  std::atomic<int> count_{0};
  int driverNumber_ = 0;
};

}  // namespace ey36
