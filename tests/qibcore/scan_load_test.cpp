/*
 * Checks the estimate of how many gate reads per second a driver is asked for against how many its
 * serial line can carry. Slot and Gates build the two inputs, a driver's line settings and its
 * gate list, which EstimateScanLoad joins by driver number. The first test works through the
 * arithmetic with a table of cases, the second pins the wording made from the same figures, and
 * the last shows which drivers get no entry.
 */
#include "scan_load.hpp"

#include <gtest/gtest.h>

namespace qibcore {
namespace {

DriverSlot Slot(uint32_t n, const char* library, uint16_t baud, uint16_t bits, uint16_t parity,
                uint16_t stop) {
  DriverSlot s;
  s.slot = n;
  s.library = library;
  s.baud = baud;
  s.byteSize = bits;
  s.parity = parity;
  s.stopBits = stop;
  return s;
}

// A gate line counts as one read whatever its block length: 8 gates of 4 values at 1000 ms ask for
// 8 reads/s, not 32. The block length makes the read longer instead.
std::vector<GateLine> Gates(uint32_t driver, int count, uint32_t periodMs, uint32_t block = 1) {
  std::vector<GateLine> gates;
  for (int i = 0; i < count; ++i) {
    GateLine g;
    g.driverNumber = driver;
    g.address = "001:5_" + std::to_string(i) + "_AI";
    g.scanPeriodMs = periodMs;
    g.blockLength = block;
    gates.push_back(g);
  }
  return gates;
}

TEST(ScanLoadTest, ReadsAskedBesideWhatTheLineCarries) {
  struct Case {
    DriverSlot slot;
    int gates;
    uint32_t periodMs;
    uint32_t block;
    double readsPerSecond;
    double msPerRead;  // (106 + 11 + 9 + 51 + 5 per further value) bytes x bits / baud + 30 ms
    bool overloaded;
  };
  // The verdict compares two rates. At 122.19 ms a read the line carries 1000 / 122.19 = 8.18
  // reads/s, so 1000 gates every 10 s (100 reads/s) overload it and 50 gates (5 reads/s) do not.
  // With four values a read takes 192 x 10 / 19200 = 100 ms plus 30, which gives 7.69 reads/s
  // against the 8 asked.
  const Case cases[] = {
      // 177 bytes x 10 bits / 19200 = 92.19 ms
      {Slot(1, "EY36LINK", 19200, 8, 0, 0), 1000, 10'000, 1, 100, 122.19, true},
      {Slot(1, "libey36link.so", 19200, 7, 2, 0), 1000, 10'000, 1, 100, 122.19, true},
      {Slot(2, "EY36LINK", 19200, 8, 0, 0), 50, 10'000, 1, 5, 122.19, false},
      // 8E1 at 9600: 11 bits, 202.81 ms + 30
      {Slot(3, "EY36LINK", 9600, 8, 2, 0), 10, 1000, 1, 10, 232.81, true},
      // four values a read: 15 bytes more
      {Slot(4, "EY36LINK", 19200, 8, 0, 0), 8, 1000, 4, 8, 130.0, true},
      // baud 0 is the driver's 19 200
      {Slot(5, "EY36LINK", 0, 0, 0, 0), 1, 1000, 1, 1, 122.19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot.library + " " + std::to_string(c.slot.baud));
    const auto loads =
        EstimateScanLoad({c.slot}, Gates(c.slot.slot, c.gates, c.periodMs, c.block));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].scannedGates, std::size_t(c.gates));
    EXPECT_NEAR(loads[0].readsPerSecond, c.readsPerSecond, 1e-9);
    EXPECT_NEAR(loads[0].msPerRead, c.msPerRead, 0.01);
    EXPECT_NEAR(loads[0].lineReadsPerSecond, 1000.0 / c.msPerRead, 0.01);
    EXPECT_EQ(loads[0].Overloaded(), c.overloaded);
  }
}

TEST(ScanLoadTest, DescribesTheFigures) {
  const auto loads = EstimateScanLoad({Slot(1, "EY36LINK", 19200, 8, 0, 0)},
                                      Gates(1, 1000, 10'000));
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].Describe(),
            "driver 1 (EY36LINK): 1000 scanned gates ask for 100.0 reads/s; a read takes 122.2 ms "
            "of its 19200 8N1 line (command, acknowledgement, page read, answer and two 15 ms "
            "pauses), so the line carries 8.2 reads/s: the scan periods need more than the line "
            "can carry");
}

TEST(ScanLoadTest, OnlyScannedGatesOfDriversWithAKnownLine) {
  // Period 0 means not scanned, which leaves out driver 1 although its line is known. Driver 2 has
  // scanned gates, but its library is not one the estimate covers.
  std::vector<GateLine> gates = Gates(1, 3, 0);
  const auto other = Gates(2, 3, 1000);
  gates.insert(gates.end(), other.begin(), other.end());
  EXPECT_TRUE(EstimateScanLoad({Slot(1, "EY36LINK", 19200, 8, 0, 0),
                                Slot(2, "EY24LINK", 9600, 7, 2, 0)},
                               gates)
                  .empty());
}

}  // namespace
}  // namespace qibcore
