// Runs a test on a compressed clock and puts real time back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace platform_test {

class CompressedClockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetTimeCompression(1000); }
  void TearDown() override { platform::SetTimeCompression(1); }
};

}  // namespace platform_test
