// Waiting for a condition with a deadline, for state that offers no notification of its own.
#pragma once

#include <poll.h>

#include <chrono>

namespace serial_test {

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    poll(nullptr, 0, 2);
  }
  return true;
}

}  // namespace serial_test
