// Threads with a requested stack size and priority.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

enum class ThreadPriority {
  kIdle,
  kLowest,
  kBelowNormal,
  kNormal,
  kAboveNormal,
  kHighest,
  kTimeCritical
};

// The stack size a thread really gets for a request. On the drivers' home platform the requested
// size is only what is committed at first and the stack grows on demand, while a POSIX stack is
// fixed and also holds the thread's static TLS. So a request is raised to at least kMinimumStack
// (and PTHREAD_STACK_MIN) and rounded up to the page size. Under AddressSanitizer or
// ThreadSanitizer the instrumented frames are several times larger, so the floor there is
// kSanitizerMinStack. 0 means the system default.
inline constexpr std::size_t kMinimumStack = 64 * 1024;
inline constexpr std::size_t kSanitizerMinStack = 512 * 1024;
std::size_t EffectiveStackSize(std::size_t requested);

// Changes the calling thread's priority. Raising a priority needs privileges that a driver process
// usually lacks; then the request degrades quietly to the nearest permitted level and still counts
// as done. Returns 0 when done, else the system error code.
int SetCurrentThreadPriority(ThreadPriority priority);

// Names the calling thread for the system's tools (ps, top, /proc), cut to the 15 characters they
// show.
void SetCurrentThreadName(const char* name);

class Thread {
 public:
  Thread();
  // Joins a thread that was neither joined nor detached, so no thread outlives its owner.
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts body on a new thread. stackBytes 0 takes the system default. A priority other than
  // kNormal is applied by the new thread itself before body runs (degrading as above). Returns
  // false when the thread could not be created (StartError() then holds the system error) or when
  // this object still holds a joinable thread.
  bool Start(std::function<void()> body, std::size_t stackBytes = 0,
             ThreadPriority priority = ThreadPriority::kNormal);
  int StartError() const { return startError_; }

  bool Joinable() const;
  // Waits for the thread to end. Calling it from the thread itself does nothing.
  void Join();
  // Lets the thread run on by itself; only for threads whose lifetime their owner counts.
  void Detach();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int startError_ = 0;
};

}  // namespace platform
