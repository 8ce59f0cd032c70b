// A Numotel 1 with a few substations that hold a point of every kind, on a clock that stands
// still, so that station times and history stamps come out exact.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "sim/numotel/numotel1.h"

namespace numotel_test {

inline const char* const kStations = R"(
station 12
kind A
point 5 H 0x21 report 0
point 6 A 123 report 0 threshold 5
point 7 D 12345678 report 2
point 8 I 50
point 8 B 1
point 9 K 0x12
point 10 L 0x34
point 11 F 1234
point 12 G 77
point 13 V 4321
point 14 e -10
point 15 j 5
point 16 C 0x06
point 17 E 1
point 22 H 0x05
point 30 H 0x21
point 45 A 200
program 1 08001700
program 17 06302200
station 20
offline
station 21
unreachable 23
station 30
kind blank
)";

class NumotelTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetTimeCompression(1e-9);
    auto file = sim::numotel::ParseStationText(kStations);
    ASSERT_TRUE(file.errors.empty()) << file.errors.front();
    // The rest of an answer after a report follows at once here; its turnaround has its own test.
    sim::numotel::Numotel1Config config;
    config.turnaroundMs = 0;
    config.errorTurnaroundMs = 0;
    numotel = std::make_unique<sim::numotel::Numotel1>(std::move(file.stations), config);
  }
  void TearDown() override { platform::SetTimeCompression(1.0); }
  std::string Ask(const std::string& request) { return numotel->Receive(request); }

  std::unique_ptr<sim::numotel::Numotel1> numotel;
};

}  // namespace numotel_test
