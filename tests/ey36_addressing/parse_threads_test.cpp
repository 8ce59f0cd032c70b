// Parses on several host threads while the response side looks gates and stations up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ey36/station_tag_store.h"
#include "parser_fixture.h"
#include "platform/sync.h"

namespace ey36_test {
namespace {

using namespace ey36;

// Each parser thread works on its own station, 0 to 3, but they share the model, the table and the
// token. The final count of 4 * 300 = 1200 shows that no registration was lost.
TEST_F(ParserFixture, ConcurrentParsesAndLookups) {
  platform::Event token(true);
  threadsSwitch = &token;
  constexpr int kThreads = 4;
  constexpr int kGatesPerThread = 300;
  // Counts the parsers still at work; the reader ends when it reaches 0.
  std::atomic<int> running{kThreads};

  std::thread reader([&] {
    while (running.load() > 0) {
      for (int s = 0; s < kThreads; ++s) {
        uint32_t id = 0;
        // The result is ignored because the gate may not be registered yet. Only the concurrent
        // access matters here.
        FindGateIdByAddress(model, "001:" + std::to_string(s) + "_7_AI", &id);
        if (const StationRecord* r = model.Station(1, s)) (void)r->answered.load();
      }
      // Holders of the token on the response side take it like this.
      if (token.Wait(1000)) token.Set();
    }
  });
  std::vector<std::thread> parsers;
  for (int t = 0; t < kThreads; ++t) {
    parsers.emplace_back([&, t] {
      const ParseEnv env = Env();
      for (int i = 0; i < kGatesPerThread; ++i) {
        // i = 0 to 255 gives AI gates on MFA 0 to 255, i = 256 to 299 gives AO gates on MFA 0 to
        // 43. MFA 7 is thus parsed twice, at i = 7 and i = 263.
        const std::string text = "001:" + std::to_string(t) + "_" + std::to_string(i % 256) + "_" +
                                 (i < 256 ? "AI" : "AO");
        GateParseRecord r = MakeRecord(text.c_str(), 3, uint32_t(t * 1000 + i + 1));
        EXPECT_EQ(SingleAddressParser(model, r, env, &token), 0) << text;
      }
      running.fetch_sub(1);
    });
  }
  for (auto& p : parsers) p.join();
  reader.join();

  EXPECT_EQ(model.tagTable.Count(), size_t(kThreads * kGatesPerThread));
  for (int t = 0; t < kThreads; ++t) {
    uint32_t id = 0;
    ASSERT_EQ(FindGateIdByAddress(model, "001:" + std::to_string(t) + "_7_AI", &id), 0);
    // The AI gate of MFA 7 has i = 7, so its id is t * 1000 + 7 + 1, for example 2008 for thread
    // 2.
    EXPECT_EQ(id, uint32_t(t * 1000 + 8));
    ASSERT_NE(model.Station(1, t), nullptr);
    EXPECT_EQ(model.Station(1, t)->mfas[7].typeA, 131);  // the AO gate came last
  }
  // The token is free again after 1200 parses and the reader's own waits.
  EXPECT_TRUE(token.Wait(0));
}

}  // namespace
}  // namespace ey36_test
