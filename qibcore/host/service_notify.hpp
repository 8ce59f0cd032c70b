// The service manager's notification socket: READY, RELOADING, STOPPING,
// STATUS and the watchdog's keep-alive, as datagrams to $NOTIFY_SOCKET.
// Without the variable every call does nothing.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qibhost_program {

class ServiceNotifier {
 public:
  // Takes NOTIFY_SOCKET and WATCHDOG_USEC from the environment and removes
  // them, so that no driver or child process answers in our name.
  static ServiceNotifier FromEnvironment();
  ServiceNotifier() = default;
  explicit ServiceNotifier(std::string socketPath,
                           std::optional<std::chrono::microseconds> watchdog = std::nullopt);

  bool Enabled() const { return !path_.empty(); }
  // False when the datagram could not be sent.
  bool Send(std::string_view state) const;
  // How often to send "WATCHDOG=1": half the manager's time-out.
  std::optional<std::chrono::microseconds> WatchdogInterval() const;

 private:
  std::string path_;  // '@' first: the abstract namespace
  std::optional<std::chrono::microseconds> watchdog_;
};

}  // namespace qibhost_program
