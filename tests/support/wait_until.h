// Waiting in real time for a condition that offers no notification of its own, always with a
// deadline.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// True once condition holds; false when the deadline passed first.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds within = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testing_support
