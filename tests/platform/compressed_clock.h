// Runs a test on a compressed clock and puts real time back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/clock.h"

namespace platform_test {

class CompressedClockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetTimeCompression(1000); }
  void TearDown() override { platform::SetTimeCompression(1); }
};

// Waits up to a real-time deadline for a condition; true once it holds.
template <typename Condition>
bool WaitFor(Condition condition, int64_t realMs = 10000) {
  int64_t end = platform::RealNowMs() + realMs;
  while (!condition()) {
    if (platform::RealNowMs() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace platform_test
