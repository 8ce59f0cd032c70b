// The history reading a status change asks for and the alive check's minute schedule.
#include "ey36/station_service.h"

#include <gtest/gtest.h>

#include <vector>

#include "ey36/message_catalogue_data.h"
#include "recording_reporter.h"

namespace {

using namespace ey36;
using testing_support::RecordingReporter;

// The last argument, 5 here, comes back as the order's last field. Clearing a bit can ask for
// history as well as setting one: 0x10 to 0x00 with 64 MFAs orders 0x80 to 0xFF, while 0x21 to
// 0x01 orders nothing.
TEST(StationService, HistoryOrderOfAStatusChange) {
  struct Case {
    uint8_t old, now;
    int mfas;
    std::optional<HistoryOrder> order;
  };
  const Case cases[] = {
      {0x00, 0x02, 128, HistoryOrder{0x00, 0x7F, 0x60, 5}},
      {0x00, 0x0E, 128, HistoryOrder{0x00, 0x7F, 0x62, 5}},
      {0x00, 0x04, 64, HistoryOrder{0x00, 0x7F, 0x62, 5}},
      {0x00, 0x08, 64, HistoryOrder{0x80, 0xFF, 0x60, 5}},
      {0x10, 0x00, 64, HistoryOrder{0x80, 0xFF, 0x62, 5}},
      {0x00, 0x40, 128, std::nullopt},  // restart only: no history
      {0x21, 0x01, 128, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HistoryOrderFor(c.old, c.now, c.mfas, 5), c.order) << int(c.old) << " " << int(c.now);
}

class Schedule : public testing::Test {
 protected:
  // Minutes with the counts the router gives; the minutes in which an ask-all went out.
  std::vector<int> Run(AliveCheckSchedule& s, const std::vector<uint32_t>& counts) {
    std::vector<int> asks;
    for (std::size_t m = 0; m < counts.size(); ++m) {
      // The minute is counted before the count is read and the ask-all is taken last, so a wait
      // that ends in this minute shows up in this minute. The index starts at 0, hence the + 1.
      s.MinuteGone();
      s.CountRead(counts[m], reporter, 1);
      if (s.TakeAskAll(false, false, reporter, 1)) asks.push_back(int(m) + 1);
    }
    return asks;
  }
  RecordingReporter reporter{&MessageText};
};

// The first 19 against the starting 20 comes in minute 1, and the filter of 10 runs out in minute
// 11. The twelfth reading shows that the ask-all is given once and not repeated.
TEST_F(Schedule, ChangedCountWaitsForTheFilter) {
  AliveCheckSchedule s(10, 0, 20);
  std::vector<uint32_t> counts(12, 19);
  EXPECT_EQ(Run(s, counts), std::vector<int>{11});
  EXPECT_EQ(reporter.Messages().at(0).text,
            "VPIS3601: CheckStationsThread() The alive Station counter has changed, old value was "
            "20, new one is 19");
  EXPECT_EQ(reporter.Messages().at(1).text,
            "VPIS3601: CheckStationsThread() Driver will check if after 10 minutes, the alive "
            "counter is still set to 19");
}

TEST_F(Schedule, CountBackWithinTheFilterDropsTheChange) {
  AliveCheckSchedule s(10, 0, 20);
  // The run lasts 13 minutes so that it passes minute 11, ten after the drop to 19, and minute 13,
  // ten after the return to 20. Neither may ask.
  std::vector<uint32_t> counts{19, 19, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
  EXPECT_TRUE(Run(s, counts).empty());
  EXPECT_FALSE(s.ChangePending());
}

TEST_F(Schedule, CyclicCheckOnlyWithARefreshTime) {
  AliveCheckSchedule none(10, 0, 20);
  EXPECT_TRUE(Run(none, std::vector<uint32_t>(30, 20)).empty());
  AliveCheckSchedule cyclic(10, 5, 20);
  // The first ask comes after 5 minutes, the next one 6 minutes later.
  EXPECT_EQ(Run(cyclic, std::vector<uint32_t>(12, 20)), (std::vector<int>{5, 11}));
  EXPECT_TRUE(reporter.Has(666));
}

TEST_F(Schedule, ForcedAskAllWaitsWhileOneIsSent) {
  AliveCheckSchedule s(10, 0, 20);
  // The refused call logs nothing, so the single 637 belongs to the call that went through.
  EXPECT_FALSE(s.TakeAskAll(true, true, reporter, 1));
  EXPECT_TRUE(s.TakeAskAll(true, false, reporter, 1));
  EXPECT_EQ(reporter.Ids(), std::vector<int>{637});
}

}  // namespace
