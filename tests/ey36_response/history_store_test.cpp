// History telegrams: their values with their own time stamps, the end of a reading and the
// MFA's last-history date and time.
#include <gtest/gtest.h>

#include "ey36/memory_type.h"
#include "ey36/response/response_evaluation.h"
#include "ey36/response/response_routing.h"
#include "ey36/response/station_data_store.h"
#include "ey36/station_date_time.h"
#include "ey36/station_local_time.h"
#include "calendar_time.h"
#include "response_fixture.h"

namespace ey36_response_test {
namespace {

using namespace ey36;

Group Stamp(int year, int month, int day, int hour, int minute, int second) {
  return DataWordBytesOf(
      EncodeStationDateTime(testing_support::CalendarTime(year, month, day, hour, minute, second)));
}

// Prepares a history request for station 12, MFA 10, with a period starting on 1 March 2026. The
// telegrams built by Telegram() fit this request unless a test changes it.
class HistoryStore : public ResponseFixture {
 protected:
  HistoryStore() {
    Gate("001:$ST12", 6);
    ai = Gate("001:12_10_AI");
    RequestRecord& r = Request(5);
    r.station = 12;
    r.mfa = 10;
    r.requestType = kRequestHistory62;
    r.itemCount = 1;
    r.dataType = kMemAiHistory;
    historyPeriod.startDate = "1/3/2026";
    historyPeriod.startTime = "0:0:0";
    // Drops messages from the set-up, so tests see those of the telegram alone.
    reporter.Clear();
  }
  PageSpec Telegram(std::vector<Group> items, uint8_t mark = 0) {
    PageSpec p;
    p.type = 0x22;
    p.mfa = 10;
    // 0x800C is station 12 with the top bit set.
    p.station = 0x800C;
    p.historyMark = mark;
    p.items = std::move(items);
    return p;
  }
  // Evaluates the parameters before storing, both on the same env, and returns whether the
  // telegram ended the reading.
  bool Store(const PageSpec& p, bool first) {
    reporter.Clear();
    const auto bytes = p.Bytes();
    EXPECT_EQ(EvaluateResponseParameters(*env, bytes), 0x22);
    bool last = false;
    StoreHistoryData(*env, bytes, &last, first);
    return last;
  }
  uint32_t ai = 0;
};

// Telegrams run from newest to oldest, so the first entry of the first telegram gives the last
// history, while the gate ends with the value and time of the entry stored last, 19.0 at 08:00.
TEST_F(HistoryStore, EntriesCarryTheirOwnTimeAndTheFirstMovesTheLastHistory) {
  const Group newest = Stamp(2026, 3, 5, 9, 7, 30);
  EXPECT_FALSE(
      Store(Telegram({newest, Float(20.5), Stamp(2026, 3, 5, 8, 0, 0), Float(19.0)}), true));
  EXPECT_EQ(Value(ai), 19.0);
  EXPECT_EQ(qibhost::Gate(ai)->timeStamp,
            DecodeStationDateTime(DataWordValue(Stamp(2026, 3, 5, 8, 0, 0))));
  const MfaEntry& entry = Station(12).mfas[10];
  EXPECT_STREQ(entry.lastHistoryDate.data(), "05/03/2026");
  EXPECT_STREQ(entry.lastHistoryTime.data(), "09:07:30");
  EXPECT_EQ(IdsWithoutStores(), (std::vector<int>{61, 62}));
  EXPECT_EQ(Texts()[0],
            "VPIS3605: StoreHistoryData() Tag '001:12_10_AI' Storing Last Hist date "
            "'05/03/2026'");

  // A later telegram of the same reading leaves the last history alone.
  EXPECT_FALSE(Store(Telegram({Stamp(2026, 3, 4, 1, 0, 0), Float(18.0)}), false));
  // Passing false for first keeps the date and time, although the value is still stored.
  EXPECT_STREQ(entry.lastHistoryTime.data(), "09:07:30");
  EXPECT_EQ(Value(ai), 18.0);
}

// Dates are day first. The entries are 2 March, 27 February and 3 March: with a start of 1 March
// the first is stored and the second ends the reading, so the third is skipped although it lies
// inside the period. A start one second after the first entry stores nothing.
TEST_F(HistoryStore, AnEntryBeforeTheInstancesStartEndsTheReading) {
  struct Case {
    const char* date;
    const char* time;
    bool last;
    int stored;  // how many entries were stored: the value is that of the last one
  };
  const Case cases[] = {
      {"1/3/2026", "0:0:0", true, 1},       {"28/02/2026", "12:00:00", true, 1},
      {"02/03/2026", "00:00:01", true, 0},  {"01/01/2026", "00:00:00", false, 3},
      {"01/01/1996", "00:00:00", false, 3},
  };
  double base = 0;
  for (const Case& c : cases) {
    historyPeriod.startDate = c.date;
    historyPeriod.startTime = c.time;
    // Gives each case its own values, so one left from the case before cannot pass: the fourth
    // case stores 41, 42 and 43.
    base += 10;
    // Needed for the case that stores nothing, where the old value has to remain.
    const std::optional<double> before = Value(ai);
    EXPECT_EQ(
        Store(Telegram({Stamp(2026, 3, 2, 0, 0, 0), Float(base + 1), Stamp(2026, 2, 27, 0, 0, 0),
                        Float(base + 2), Stamp(2026, 3, 3, 0, 0, 0), Float(base + 3)}),
              false),
        c.last)
        << c.date << " " << c.time;
    EXPECT_EQ(Value(ai), c.stored == 0 ? before : std::optional<double>(base + c.stored))
        << c.date << " " << c.time;
    const std::vector<std::string> texts = Texts();
    EXPECT_EQ(
        !texts.empty() && texts.back() == "VPIS3605: StoreHistoryData() Reading History completed",
        c.last)
        << c.date;
  }
}

TEST_F(HistoryStore, EndMarksAndShortTelegramsAreTheLast) {
  struct Case {
    std::vector<Group> items;
    uint8_t mark;
    bool last;
    std::vector<int> ids;
  };
  // Marks 0x30 and 0x10 end the reading with message 59, and 0x20 does not. A time stamp without a
  // value, or no items at all, ends it without a message.
  const Case cases[] = {
      {{Stamp(2026, 3, 2, 0, 0, 0), Float(1.0)}, 0x30, true, {59}},
      {{Stamp(2026, 3, 2, 0, 0, 0), Float(1.0)}, 0x10, true, {59}},
      {{Stamp(2026, 3, 2, 0, 0, 0), Float(1.0)}, 0x20, false, {}},
      {{Stamp(2026, 3, 2, 0, 0, 0)}, 0, true, {}},
      {{}, 0, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Store(Telegram(c.items, c.mark), false), c.last) << int(c.mark);
    EXPECT_EQ(IdsWithoutStores(), c.ids) << int(c.mark);
  }
}

TEST_F(HistoryStore, BinaryHistoryGoesThroughTheBinaryStore) {
  const uint32_t bit = Gate("001:12_20_BI_2", 6);
  // Turns the prepared request into a binary one; the telegram's type and MFA are changed to
  // match.
  Request(5).mfa = 20;
  Request(5).dataType = kMemBiHistory;
  PageSpec p = Telegram({Stamp(2026, 3, 2, 0, 0, 0), {0, 0, 0, 0x02}});
  p.type = 0x20;
  p.mfa = 20;
  reporter.Clear();
  const auto bytes = p.Bytes();
  ASSERT_EQ(EvaluateResponseParameters(*env, bytes), 0x20);
  // Starts as true, so the false expected below must have been written by the call.
  bool last = true;
  StoreHistoryData(*env, bytes, &last, false);
  EXPECT_FALSE(last);
  EXPECT_EQ(Value(bit), 1.0);
}

// The flag drops after the first telegram and returns to true at the end, ready for the next
// reading. The second telegram is dated 4 March, yet the last history stays at 5 March because the
// flag was already false.
TEST_F(HistoryStore, ResponseLoopKeepsTheFirstTelegramFlagAndSignalsTheEnd) {
  std::vector<uint32_t> alarms;
  alarm.SetWriter([&](uint32_t w) {
    alarms.push_back(w);
    return true;
  });
  state.history.requestedByWrite = true;
  ProcessResponsePage(*env, Telegram({Stamp(2026, 3, 5, 0, 0, 0), Float(1.0)}).Bytes());
  EXPECT_FALSE(state.history.firstTelegram);
  EXPECT_TRUE(alarms.empty());
  ProcessResponsePage(*env, Telegram({Stamp(2026, 3, 4, 0, 0, 0), Float(1.0)}, 0x30).Bytes());
  EXPECT_TRUE(state.history.firstTelegram);
  // The alarm is raised and then reset, two writes in this order, and neither comes before the end
  // mark.
  EXPECT_EQ(alarms, (std::vector<uint32_t>{0x100, 0}));
  EXPECT_STREQ(Station(12).mfas[10].lastHistoryDate.data(), "05/03/2026");
}

TEST_F(HistoryStore, IncomingCallInstanceWithoutItsMasterDropsHistory) {
  env->masterLoaded = [] { return false; };
  env->masterDriverNumber = 3;
  // Set to false so that the check at the end proves a reset: even a dropped telegram must leave
  // the flag ready for a new reading.
  state.history.firstTelegram = false;
  ProcessResponsePage(*env, Telegram({Stamp(2026, 3, 5, 0, 0, 0), Float(1.0)}).Bytes());
  EXPECT_EQ(Value(ai), std::nullopt);
  EXPECT_EQ(Ids(), std::vector<int>{122});
  EXPECT_TRUE(state.history.firstTelegram);
}

}  // namespace
}  // namespace ey36_response_test
