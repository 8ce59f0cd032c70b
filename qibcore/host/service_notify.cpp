/*
 * Sends each state as one datagram on a socket opened and closed within the call, so no connection
 * is kept between calls. The address and watchdog time are copied out of the environment once, and
 * a second FromEnvironment in the same process finds nothing and gives a disabled notifier. As it
 * changes the environment, it belongs before other threads start.
 */
#include "service_notify.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace qibhost_program {

ServiceNotifier ServiceNotifier::FromEnvironment() {
  ServiceNotifier notifier;
  if (const char* path = std::getenv("NOTIFY_SOCKET")) notifier.path_ = path;
  if (const char* usec = std::getenv("WATCHDOG_USEC")) {
    // the watchdog is ours only when no other pid was named
    const char* pid = std::getenv("WATCHDOG_PID");
    long long value = 0;
    const char* end = usec + std::strlen(usec);
    auto [ptr, ec] = std::from_chars(usec, end, value);
    // Text after the number, zero or a negative value leaves the watchdog off.
    if (ec == std::errc() && ptr == end && value > 0 &&
        (pid == nullptr || std::atoll(pid) == static_cast<long long>(::getpid())))
      notifier.watchdog_ = std::chrono::microseconds(value);
  }
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");
  ::unsetenv("WATCHDOG_PID");
  return notifier;
}

ServiceNotifier::ServiceNotifier(std::string socketPath,
                                 std::optional<std::chrono::microseconds> watchdog)
    : path_(std::move(socketPath)), watchdog_(watchdog) {}

bool ServiceNotifier::Send(std::string_view state) const {
  // Reports success, so callers need not ask Enabled() first.
  if (path_.empty()) return true;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The size limit leaves room for the end mark of a file path.
  if (path_.size() >= sizeof addr.sun_path || (path_[0] != '/' && path_[0] != '@')) return false;
  std::memcpy(addr.sun_path, path_.data(), path_.size());
  // An abstract name is compared by its exact length, so the end mark must not be counted for it:
  // "@ab" adds 3 bytes to the offset, "/ab" adds 4.
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path_.size());
  if (path_[0] == '@') {
    addr.sun_path[0] = '\0';
  } else {
    ++len;  // with its end mark
  }
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&addr), len);
  ::close(fd);
  return sent == static_cast<ssize_t>(state.size());
}

std::optional<std::chrono::microseconds> ServiceNotifier::WatchdogInterval() const {
  // Without a socket there is nowhere to send the keep-alive, so no interval is given even when a
  // time-out is set.
  if (!watchdog_ || path_.empty()) return std::nullopt;
  return *watchdog_ / 2;
}

}  // namespace qibhost_program
