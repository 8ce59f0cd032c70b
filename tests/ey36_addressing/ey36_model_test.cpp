/*
 * Checks the in-memory model that the parser fills: islands hold station records, and stations
 * hold MFA entries. Creating a record twice must give back the same one, and out-of-range numbers
 * give null.
 */
#include "ey36/ey36_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ey36_test {
namespace {

using namespace ey36;

TEST(Ey36Model, IslandsAndStationsBySlot) {
  Ey36Model model;
  EXPECT_EQ(model.Island(1), nullptr);
  IslandRecord* island = model.CreateIsland(1);
  ASSERT_NE(island, nullptr);
  EXPECT_EQ(model.CreateIsland(1), island);
  EXPECT_EQ(model.CreateIsland(256), nullptr);
  EXPECT_EQ(model.CreateIsland(-1), nullptr);
  EXPECT_EQ(model.Island(255), nullptr);

  // Covers both ends of the station range, 0 and 32000, and the neighbours 255 and 256. A second
  // create must return the same pointer, as callers may still hold the first.
  for (int s : {0, 255, 256, 31999, 32000}) {
    StationRecord* r = island->CreateStation(s);
    ASSERT_NE(r, nullptr) << s;
    EXPECT_EQ(r->station, s);
    EXPECT_EQ(island->CreateStation(s), r) << s;
    EXPECT_EQ(model.Station(1, s), r) << s;
  }
  EXPECT_EQ(island->CreateStation(32001), nullptr);
  EXPECT_EQ(island->CreateStation(-1), nullptr);
  EXPECT_EQ(model.Station(1, 257), nullptr);
  EXPECT_EQ(model.Station(1, 32001), nullptr);
  EXPECT_EQ(model.Station(2, 0), nullptr);
  const StationRecord* r = model.Station(1, 256);
  EXPECT_EQ(r->stationCode.load(), 0);
  EXPECT_EQ(r->commFailed.load(), 0u);
  EXPECT_EQ(r->mfas[255].typeA, 0);
  EXPECT_EQ(r->mfas[255].lastHistoryDate[0], '\0');
}

// Stations are created out of order on purpose; the visit goes by station number, not by time of
// creation, and skips numbers without a record.
TEST(Ey36Model, ForEachStationVisitsRecordsInOrder) {
  Ey36Model model;
  IslandRecord* island = model.CreateIsland(2);
  for (int s : {32000, 5, 300, 0}) island->CreateStation(s);
  std::vector<int> seen;
  island->ForEachStation([&](StationRecord& r) { seen.push_back(r.station); });
  EXPECT_EQ(seen, (std::vector<int>{0, 5, 300, 32000}));
}

TEST(Ey36Model, HistoryTextsAreCutToTheirField) {
  MfaEntry e;
  CopyToField(e.lastHistoryDate, "18.12.2026");
  EXPECT_STREQ(e.lastHistoryDate.data(), "18.12.2026");
  const std::string longText(200, 'x');
  CopyToField(e.lastHistoryTime, longText);
  // 79 characters remain because the last place of the field is kept for the terminating zero.
  EXPECT_EQ(std::string(e.lastHistoryTime.data()), longText.substr(0, 79));
  // Copying an empty text over a full field must leave it reading as empty, with no rest of the
  // old text.
  CopyToField(e.lastHistoryTime, "");
  EXPECT_STREQ(e.lastHistoryTime.data(), "");
}

}  // namespace
}  // namespace ey36_test
