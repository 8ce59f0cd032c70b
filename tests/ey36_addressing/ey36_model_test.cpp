#include "ey36/ey36_model.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ey36_test
