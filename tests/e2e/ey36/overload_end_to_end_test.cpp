// More reads than a 19 200-baud line carries, on the compressed clock: host threads read gates
// as fast as the driver takes them while the response loop fetches the answers. The loop gets a
// turn after every command while pages wait, so the unread pages stay few, none is overrun and
// every answer reaches its own gate.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "router_fixture.h"

namespace ey36_e2e {
namespace {

constexpr int kStations = 4;
constexpr int kMfas = 10;
constexpr int kReaders = 4;
// Written pages the driver has not read: the loop's bound plus what the commands in flight add.
constexpr int kBacklogBound = 40;

int RingDistance(int from, int to) { return ((to - from) % 1984 + 1984) % 1984; }

class OverloadEndToEndTest : public RouterFixture {
 protected:
  static std::string Address(int station, int mfa) {
    return "001:" + std::to_string(10 + station) + "_" + std::to_string(mfa) + "_AI";
  }
  // Each gate's own value, so that an answer stored at another gate shows.
  static double ValueOf(int station, int mfa) { return 100.0 * (station + 1) + mfa; }

  void SetUp() override {
    RouterFixture::SetUp();
    for (int s = 0; s < kStations; ++s) {
      stationText += "station " + std::to_string(10 + s) + "\ncode 32\n";
      for (int m = 1; m <= kMfas; ++m) {
        stationText += "mfa " + std::to_string(m) + " AI " + std::to_string(ValueOf(s, m)) + "\n";
        gates.push_back({Address(s, m), 3});
      }
    }
    lineBaud = 19200;
    Start();
  }

  int32_t ReadGate(const std::string& address) {
    uint8_t value[64] = {};
    return Read(address, value);
  }

  // Written pages not yet read by the driver, from what the router saw.
  int Backlog() const {
    int lastRead = -1;
    for (const auto& r : router->Requests())
      if (r.function == 0xF7 && r.page >= 64) lastRead = r.page;
    if (lastRead < 0) return 0;
    return std::max(0, RingDistance(lastRead, router->NextPagePtr()) - 1);
  }
};

TEST_F(OverloadEndToEndTest, EveryAnswerReachesItsGateAndTheUnreadPagesStayFew) {
  // A gate that ever takes another gate's value got a foreign answer.
  std::map<std::string, double> own;
  std::set<double> values;
  for (int s = 0; s < kStations; ++s)
    for (int m = 1; m <= kMfas; ++m) {
      own[Address(s, m)] = ValueOf(s, m);
      values.insert(ValueOf(s, m));
    }
  std::mutex foreignMutex;
  std::vector<std::string> foreign;
  qibhost::SetChangeListener([&](const qibhost::GateChange& c) {
    const auto gate = own.find(c.address);
    if (c.isText || gate == own.end() || std::fabs(c.value - gate->second) < 0.01) return;
    if (values.count(c.value) == 0) return;
    std::lock_guard lock(foreignMutex);
    foreign.push_back(c.address + " took " + std::to_string(c.value));
  });
  ReadUntilAccepted(Address(0, 1));
  std::atomic<bool> stop{false};
  std::atomic<long> accepted{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; !stop.load(); ++i) {
        const int gate = (t * 7 + i) % (kStations * kMfas);
        if (ReadGate(Address(gate / kMfas, gate % kMfas + 1)) == 0) ++accepted;
      }
    });
  }
  // 40 s of line time: the readers ask for far more than the line carries.
  const int64_t until = platform::DeadlineAfterMs(40'000);
  int worst = 0;
  while (platform::RemainingMs(until) > 0) {
    worst = std::max(worst, Backlog());
    platform::SleepMs(200);
  }
  stop = true;
  for (auto& r : readers) r.join();
  const std::size_t commands = Commands();
  EXPECT_GT(accepted.load(), 200);
  EXPECT_LE(worst, kBacklogBound) << "unread pages grew while the reads went on";

  // Every page written is read in the end, and each gate holds its own station value. How many
  // reads the full queue turned away depends on how fast the readers ran, so a gate still without
  // its answer is asked again.
  ASSERT_TRUE(WaitUntil([&] { return Backlog() == 0; }, kWithin));
  for (const auto& [address, value] : own) {
    const bool stored = WaitUntil(
        [&] {
          if (ValueIs(address, value)) return true;
          ReadGate(address);
          return false;
        },
        kWithin);
    EXPECT_TRUE(stored) << address;
  }
  qibhost::SetChangeListener({});
  for (const std::string& f : foreign) ADD_FAILURE() << f;
  EXPECT_FALSE(HasMessage(120)) << "a page was overrun";
  EXPECT_GE(Commands(), commands);
}

}  // namespace
}  // namespace ey36_e2e
