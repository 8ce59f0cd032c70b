#include "sim/line/line_timing.h"

#include <gtest/gtest.h>

#include <numeric>

namespace sim::line {
namespace {

const LineSettings k8N1{19200, 8, Parity::kNone, StopBits::kOne};
const LineSettings k8E1{9600, 8, Parity::kEven, StopBits::kOne};

std::vector<uint8_t> Bytes(std::size_t count, uint8_t first = 0) {
  std::vector<uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST(WireDirectionTest, ATelegramArrivesWhenItsLastStopBitIsOver) {
  WireDirection wire;
  const int64_t t0 = 1'000'000'000;
  wire.Put(Bytes(106), t0, k8N1);
  EXPECT_EQ(wire.BatchEndNs(), t0 + 55'208'334);
  EXPECT_EQ(wire.IdleAtNs(), t0 + 55'208'334);
  EXPECT_EQ(wire.ArrivalNs(0), t0 + 520'834);
  EXPECT_EQ(wire.ArrivalNs(106), kNever);

  std::vector<uint8_t> out;
  // One nanosecond before its stop bit ends the first byte is still on the wire.
  EXPECT_EQ(wire.TakeArrived(t0 + 520'833, out), 0u);
  // 55 ms: 105.6 character times, 105 bytes complete
  EXPECT_EQ(wire.TakeArrived(t0 + 55'000'000, out), 105u);
  EXPECT_EQ(wire.LastTakenNs(), t0 + 54'687'500);
  EXPECT_EQ(wire.Pending(), 1u);
  EXPECT_EQ(wire.TakeArrived(t0 + 55'208'334, out), 1u);
  EXPECT_EQ(out, Bytes(106));
  EXPECT_TRUE(wire.Empty());
  EXPECT_EQ(wire.BatchEndNs(), kNever);
}

TEST(WireDirectionTest, BytesPutWhileTheWireIsBusyWaitForIt) {
  WireDirection wire;
  wire.Put(Bytes(9), 0, k8N1);            // 4.6875 ms
  wire.Put(Bytes(2, 9), 1'000'000, k8N1);  // queued behind them
  EXPECT_EQ(wire.BatchEndNs(), 4'687'500);
  EXPECT_EQ(wire.IdleAtNs(), 4'687'500 + 1'041'667);
  EXPECT_EQ(wire.ArrivalNs(9), 4'687'500 + 520'834);
  std::vector<uint8_t> out;
  EXPECT_EQ(wire.TakeArrived(wire.IdleAtNs(), out), 11u);
  EXPECT_EQ(out, Bytes(11));

  // After an idle gap the next batch starts when it is put, at the settings then in force.
  wire.Put(Bytes(10), 100'000'000, k8E1);
  EXPECT_EQ(wire.BatchEndNs(), 100'000'000 + 11'458'334);
}

TEST(WireDirectionTest, ClearDropsWhatIsOnItsWayAndFreesTheWire) {
  WireDirection wire;
  wire.Put(Bytes(51), 0, k8N1);
  wire.Clear();
  EXPECT_TRUE(wire.Empty());
  wire.Put(Bytes(1), 10, k8N1);
  EXPECT_EQ(wire.BatchEndNs(), 10 + 520'834);
}

}  // namespace
}  // namespace sim::line
