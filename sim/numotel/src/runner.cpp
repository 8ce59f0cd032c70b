/*
 * Runs two background threads around the simulator: one moves its time forward at each tick, the
 * other reads command lines from a descriptor and writes the handler's answers. Both destructors
 * call Stop, which wakes the thread and joins it.
 */
#include "sim/numotel/runner.h"

#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"

namespace sim::numotel {

ScheduleRunner::ScheduleRunner(Numotel1& numotel, int64_t tickMs)
    : numotel_(numotel), tickMs_(tickMs) {
  thread_ = std::thread([this] { Run(); });
}

ScheduleRunner::~ScheduleRunner() { Stop(); }

void ScheduleRunner::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ScheduleRunner::Run() {
  int64_t last = platform::NowMs();
  std::unique_lock lock(mutex_);
  while (!stop_) {
    const int64_t deadline = platform::DeadlineAfterMs(tickMs_);
    // Waits again after an early or spurious wake-up, until the deadline has passed or Stop has
    // set the flag.
    while (!stop_ && platform::RemainingMs(deadline) > 0)
      wake_.wait_until(lock, platform::NextWakeUp(deadline));
    if (stop_) break;
    const int64_t now = platform::NowMs();
    // Advance runs without the mutex, so Stop can set its flag meanwhile. It gets the measured
    // time, not tickMs_: a tick of 100 ms that took 130 advances by 130.
    lock.unlock();
    numotel_.Advance(now - last);
    last = now;
    lock.lock();
  }
}

CommandReader::~CommandReader() { Stop(); }

bool CommandReader::Start(int fd, std::FILE* out, Handler handler) {
  if (reader_.joinable() || ::pipe(stopPipe_) != 0) return false;
  handler_ = std::move(handler);
  reader_ = std::thread([this, fd, out] { ReadLoop(fd, out); });
  return true;
}

void CommandReader::Stop() {
  // The byte ends a poll that has no timeout. The pipe is closed only after the join, as the
  // thread still polls it until then.
  if (stopPipe_[1] >= 0) {
    const char wake = 0;
    [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], &wake, 1);
  }
  if (reader_.joinable()) reader_.join();
  for (int& fd : stopPipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void CommandReader::ReadLoop(int fd, std::FILE* out) {
  std::string pending;
  char buffer[512];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return;
    if (fds[1].revents) return;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    // A line may arrive in pieces; the incomplete rest stays in pending for the next read.
    pending.append(buffer, std::size_t(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      std::fprintf(out, "%s\n", handler_(line).c_str());
      std::fflush(out);
    }
  }
}

}  // namespace sim::numotel
