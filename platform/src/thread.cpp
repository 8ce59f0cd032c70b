#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace platform {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::size_t PageSize() {
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// Nice values standing for the priorities of an ordinary thread.
int NiceFor(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::kIdle:
      return 19;
    case ThreadPriority::kLowest:
      return 10;
    case ThreadPriority::kBelowNormal:
      return 5;
    case ThreadPriority::kNormal:
      return 0;
    case ThreadPriority::kAboveNormal:
      return -5;
    case ThreadPriority::kHighest:
      return -10;
    case ThreadPriority::kTimeCritical:
      return -20;
  }
  return 0;
}

struct StartBlock {
  std::function<void()> body;
  ThreadPriority priority;
};

void* RunThread(void* argument) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(argument));
  if (block->priority != ThreadPriority::kNormal) SetCurrentThreadPriority(block->priority);
  try {
    block->body();
  } catch (...) {
    // An escaping exception would end the whole host process.
  }
  return nullptr;
}

}  // namespace

std::size_t EffectiveStackSize(std::size_t requested) {
  if (requested == 0) return 0;
  std::size_t size = std::max({requested, static_cast<std::size_t>(PTHREAD_STACK_MIN),
                               kSanitized ? kSanitizerMinStack : kMinimumStack});
  std::size_t page = PageSize();
  return (size + page - 1) / page * page;
}

int SetCurrentThreadPriority(ThreadPriority priority) {
  // Only the nice value: a real-time scheduling class would let a polling thread starve the
  // machine, which the highest level of an ordinary process never does.
  const id_t self = static_cast<id_t>(syscall(SYS_gettid));
  // Without the right to raise it, step towards normal until a level is granted; a level that
  // cannot be granted at all leaves the thread where it is.
  for (int nice = NiceFor(priority);; ++nice) {
    if (setpriority(PRIO_PROCESS, self, nice) == 0) return 0;
    int error = errno;
    if (error != EPERM && error != EACCES) return error;
    if (nice >= 0) return 0;
  }
}

void SetCurrentThreadName(const char* name) {
  char shown[16] = {};
  std::snprintf(shown, sizeof shown, "%s", name);
  pthread_setname_np(pthread_self(), shown);
}

struct Thread::Handle {
  pthread_t id{};
  bool joinable = false;
};

Thread::Thread() = default;

Thread::~Thread() {
  // A thread that drops its own handle cannot join itself; it is let go instead.
  if (Joinable() && pthread_equal(handle_->id, pthread_self())) Detach();
  Join();
}

Thread::Thread(Thread&& other) noexcept
    : handle_(std::move(other.handle_)), startError_(other.startError_) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Join();
    handle_ = std::move(other.handle_);
    startError_ = other.startError_;
  }
  return *this;
}

bool Thread::Start(std::function<void()> body, std::size_t stackBytes, ThreadPriority priority) {
  if (Joinable()) {
    startError_ = EBUSY;
    return false;
  }
  if (!body) {
    startError_ = EINVAL;
    return false;
  }
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) {
    startError_ = rc;
    return false;
  }
  if (std::size_t size = EffectiveStackSize(stackBytes); size != 0) {
    rc = pthread_attr_setstacksize(&attr, size);
  }
  auto block = std::make_unique<StartBlock>(StartBlock{std::move(body), priority});
  auto handle = std::make_unique<Handle>();
  if (rc == 0) rc = pthread_create(&handle->id, &attr, RunThread, block.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    startError_ = rc;
    return false;
  }
  block.release();  // the new thread owns it now
  handle->joinable = true;
  handle_ = std::move(handle);
  startError_ = 0;
  return true;
}

bool Thread::Joinable() const { return handle_ && handle_->joinable; }

void Thread::Join() {
  if (!Joinable()) return;
  if (pthread_equal(handle_->id, pthread_self())) return;
  pthread_join(handle_->id, nullptr);
  handle_->joinable = false;
}

void Thread::Detach() {
  if (!Joinable()) return;
  pthread_detach(handle_->id);
  handle_->joinable = false;
}

}  // namespace platform
