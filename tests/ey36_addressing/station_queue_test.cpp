/*
 * Tests the ring of waiting stations and the table of station codes. Stations enter at head and
 * leave at tail, and both indexes wrap after slot 2999. One slot stays free so that a full ring
 * differs from an empty one, which limits it to 2999 stations. A station is queued only if it has
 * a record and is not already waiting.
 */
#include "ey36/station_queue.h"

#include <gtest/gtest.h>

#include "ey36/ey36_model.h"
#include "ey36/station_code_table.h"
#include "parser_fixture.h"

namespace ey36_test {
namespace {

using namespace ey36;

class StationQueueTest : public testing::Test {
 protected:
  StationQueueTest() {
    IslandRecord* island = model.CreateIsland(1);
    // Records exist beyond the queue's capacity, so that adding station 3000 fails because the
    // queue is full and not because the record is missing.
    for (int s = 0; s <= 3005; ++s) island->CreateStation(s);
  }
  bool Add(int station) { return AddStationToQueue(model, reporter, 2, station); }

  Ey36Model model;
  testing_support::RecordingReporter reporter{CatalogueText};
};

// The second call also returns true, since the station is waiting as wanted; message 4 instead of
// 5 tells the difference. One take then empties the queue.
TEST_F(StationQueueTest, AddingTwiceQueuesOnce) {
  EXPECT_TRUE(Add(12));
  EXPECT_TRUE(Add(12));
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{5, 4}));
  EXPECT_EQ(reporter.Messages()[1].text,
            "VPIS3602: AddStationToQueue() Station 12 already added to queue");
  int s = -1;
  ASSERT_FALSE(IsStationQueueEmpty(model));
  TakeStationFromQueue(model, reporter, 2, &s);
  EXPECT_EQ(s, 12);
  EXPECT_TRUE(IsStationQueueEmpty(model));
}

TEST_F(StationQueueTest, StationWithoutRecordIsRefused) {
  EXPECT_FALSE(Add(4000));
  EXPECT_EQ(reporter.Ids(), std::vector<int>{3});
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS3602: AddStationToQueue() Station 4000 not defined in Island 1");
  EXPECT_TRUE(IsStationQueueEmpty(model));
}

TEST_F(StationQueueTest, FullQueueRefusesAndStaysUnchanged) {
  for (int s = 0; s < 2999; ++s) ASSERT_TRUE(Add(s));
  reporter.Clear();
  // A copy of the slots, to show that a refused station overwrites nothing.
  const auto slots = model.stationQueue.slots;
  EXPECT_FALSE(Add(3000));
  // Message 5 comes before the check for room, so on its own it does not prove that the station
  // was queued. Message 6 is the refusal.
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{5, 6}));
  EXPECT_EQ(model.stationQueue.slots, slots);
  EXPECT_EQ(model.stationQueue.head.load(), 2999);
  EXPECT_EQ(model.stationQueue.tail.load(), 0);
}

// With tail 2990 and head 5 the waiting range is slots 2990 to 2999 and 0 to 4. Stations 77 and 78
// are found on either side of the wrap.
TEST_F(StationQueueTest, WaitingStationsFollowTheWrap) {
  StationQueue& q = model.stationQueue;
  q.tail = 2990;
  q.head = 5;
  q.slots[2995] = 77;
  q.slots[2] = 78;
  q.slots[100] = 79;  // outside the waiting range
  EXPECT_TRUE(Add(77));
  EXPECT_TRUE(Add(78));
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{4, 4}));
  // Slot 100 holds a leftover outside that range, so 79 counts as not waiting. It goes into slot 5
  // and head moves to 6.
  EXPECT_TRUE(Add(79));
  EXPECT_EQ(reporter.Ids().back(), 5);
  EXPECT_EQ(q.head.load(), 6);
}

TEST_F(StationQueueTest, TakingTheLastSlotWrapsTheTail) {
  StationQueue& q = model.stationQueue;
  // One station waits, in the last slot. After the take tail must be 0, not 3000, and so equals
  // head again.
  q.tail = 2999;
  q.head = 0;
  q.slots[2999] = 31;
  int s = -1;
  TakeStationFromQueue(model, reporter, 2, &s);
  EXPECT_EQ(s, 31);
  EXPECT_EQ(q.tail.load(), 0);
  EXPECT_EQ(reporter.Messages().back().text, "VPIS3602: station 31 removed from queue");
}

// The name does not determine the MFA count: codes 22 and 24 share EYL 106 but have 128 and 256.
// An undefined code, negative ones included, gives 0.
TEST(LookupStationCode, NamesAndMfaCounts) {
  const struct {
    int code;
    int mfas;
    const char* name;
  } cases[] = {{21, 256, "EYL 215"},  {20, 256, "EYL 215"},  {1, 128, "EYE 201"},
               {22, 128, "EYL 106"},  {24, 256, "EYL 106"},  {51, 256, "EYL 230"},
               {100, 256, "EYR 209"}, {137, 256, "EYI 288"}, {200, 128, "EYE 200"},
               {4, 0, "Not Defined"}, {0, 0, "Not Defined"}, {255, 0, "Not Defined"},
               {-1, 0, "Not Defined"}};
  for (const auto& c : cases) {
    // Filled beforehand to show that an undefined code also writes the name.
    char name[kStationTypeNameSize] = "garbage";
    EXPECT_EQ(LookupStationCode(c.code, name), c.mfas) << c.code;
    EXPECT_STREQ(name, c.name) << c.code;
  }
  EXPECT_EQ(LookupStationCode(21), 256);
  char small[4];
  // Four bytes hold three characters and the terminator, so the name is cut to EYL while the count
  // stays complete.
  EXPECT_EQ(LookupStationCode(21, small, sizeof small), 256);
  EXPECT_STREQ(small, "EYL");
}

}  // namespace
}  // namespace ey36_test
