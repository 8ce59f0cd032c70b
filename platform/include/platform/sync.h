// Events, mutexes, semaphores and critical sections, with per-process named objects. Every timed
// wait runs on the compressed clock (clock.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// Time-out value that waits without limit; any negative time-out does the same.
inline constexpr int64_t kInfinite = -1;

// An event wakes one waiter and resets itself (auto-reset) unless made manual-reset, when it stays
// signalled until Reset() and wakes every waiter.
class Event {
 public:
  explicit Event(bool initiallySignalled = false, bool manualReset = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when signalled within timeoutMs (0 only tests); an auto-reset event is then reset.
  bool Wait(int64_t timeoutMs);
  bool IsManualReset() const { return manualReset_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
  const bool manualReset_;
};

// A flag that, once set, ends every pause waiting on it at once, so that a thread that pauses
// wakes at the end of its pause or when told to stop, never earlier to look at the flag.
class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Set();
  void Clear();
  // Named like std::atomic's, which the loops that read the flag were written against.
  bool load() const { return set_.load(); }
  // Waits ms on the compressed clock: true when the whole pause went by, false as soon as the
  // signal is set (at once when it already is).
  bool Pause(int64_t ms);

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// A mutex owned by one thread, which may lock it again (recursive, counted), with a timed Lock.
class TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  bool Lock(int64_t timeoutMs);
  // False when the calling thread does not own the mutex.
  bool Unlock();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  unsigned depth_ = 0;
};

// A counting semaphore with a maximum count.
class Semaphore {
 public:
  // The initial count is clamped to 0..maximum; a maximum below 1 is taken as 1.
  Semaphore(long initialCount, long maximumCount);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Takes one count; true when one was available within timeoutMs.
  bool Wait(int64_t timeoutMs);
  // Adds count (at least 1). False, and the count unchanged, when it would exceed the maximum.
  bool Release(long count = 1, long* previousCount = nullptr);
  long Count();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  long count_;
  const long maximum_;
};

// A plain recursive lock without time-outs. Also usable with std::lock_guard and
// std::unique_lock, hence the lower-case members.
class CriticalSection {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  bool TryLock() { return mutex_.try_lock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return TryLock(); }

 private:
  std::recursive_mutex mutex_;
};

// Named objects of this process. One name names one object while anyone holds it: opening it again
// returns the same object (its creation arguments are then ignored and *existed is set); when the
// last holder lets go the name is free again. Events, mutexes and semaphores share one name space:
// a name held by an object of another kind gives nullptr. An empty name always makes a new,
// unnamed object.
std::shared_ptr<Event> OpenEvent(const std::string& name, bool initiallySignalled,
                                 bool manualReset = false, bool* existed = nullptr);
std::shared_ptr<TimedMutex> OpenMutex(const std::string& name, bool* existed = nullptr);
std::shared_ptr<Semaphore> OpenSemaphore(const std::string& name, long initialCount,
                                         long maximumCount, bool* existed = nullptr);

}  // namespace platform
