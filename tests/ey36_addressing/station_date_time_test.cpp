#include "ey36/station_date_time.h"
#include "ey36/station_local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ey36/station_float.h"
#include "calendar_time.h"

namespace ey36_test {
namespace {

using testing_support::CalendarTime;

TEST(StationDateTime, PacksByteForByte) {
  const struct {
    std::tm time;
    ey36::DataWordBytes bytes;  // b0 … b3
  } cases[] = {
      {CalendarTime(1996, 1, 1, 0, 0, 0), {0x00, 0x00, 0x42, 0x00}},
      {CalendarTime(1996, 1, 1, 23, 59, 59), {0xFB, 0x7E, 0x43, 0x00}},
      {CalendarTime(2026, 12, 18, 17, 37, 7), {0x47, 0x19, 0x25, 0x7B}},
      {CalendarTime(2059, 12, 31, 23, 59, 59), {0xFB, 0x7E, 0x3F, 0xFF}},
  };
  for (const auto& c : cases) {
    const uint32_t w = ey36::EncodeStationDateTime(c.time);
    EXPECT_EQ(ey36::DataWordBytesOf(w), c.bytes) << w;
    const std::tm back = ey36::StationDateTimeFields(w);
    EXPECT_EQ(back.tm_year, c.time.tm_year);
    EXPECT_EQ(back.tm_mon, c.time.tm_mon);
    EXPECT_EQ(back.tm_mday, c.time.tm_mday);
    EXPECT_EQ(back.tm_hour, c.time.tm_hour);
    EXPECT_EQ(back.tm_min, c.time.tm_min);
    EXPECT_EQ(back.tm_sec, c.time.tm_sec);
    EXPECT_EQ(back.tm_isdst, -1);
  }
}

class LocalZone : public testing::Test {
 protected:
  void SetUp() override {
    // The text is copied because setenv() may invalidate the pointer. hadTz_ keeps an unset TZ
    // apart from an empty one, which would mean something else when restored.
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    // The rule is spelled out in POSIX form, so the result does not depend on the machine's zone
    // files: one hour ahead of UTC, with summer time from the last Sunday in March to the last
    // Sunday in October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    // Without this call the C library could keep using the test's zone.
    tzset();
  }

 private:
  std::string saved_;
  bool hadTz_ = false;
};

TEST_F(LocalZone, DecodesAsLocalTime) {
  // 1 Jan 1996 00:00 in Central Europe is 31 Dec 1995 23:00 UTC.
  EXPECT_EQ(ey36::DecodeStationDateTime(0x00420000u), std::time_t(820450800));
  // Summer time is left to the conversion: 1 Jul 2020 12:00 CEST is 10:00 UTC.
  const uint32_t summer = ey36::EncodeStationDateTime(CalendarTime(2020, 7, 1, 12, 0, 0));
  EXPECT_EQ(ey36::DecodeStationDateTime(summer), std::time_t(1593597600));
}

TEST_F(LocalZone, StartBeforeEndComparesCalendarTimes) {
  EXPECT_TRUE(
      ey36::StartBeforeEnd(CalendarTime(2020, 1, 1, 0, 0, 0), CalendarTime(2020, 1, 1, 0, 0, 1)));
  EXPECT_FALSE(
      ey36::StartBeforeEnd(CalendarTime(2020, 1, 1, 0, 0, 1), CalendarTime(2020, 1, 1, 0, 0, 1)));
  EXPECT_FALSE(ey36::StartBeforeEnd(CalendarTime(2021, 1, 1, 0, 0, 0),
                                    CalendarTime(2020, 12, 31, 23, 0, 0)));
  // Normalised fields: 32 January is 1 February.
  EXPECT_TRUE(
      ey36::StartBeforeEnd(CalendarTime(2020, 1, 32, 0, 0, 0), CalendarTime(2020, 2, 1, 0, 0, 1)));
}

}  // namespace
}  // namespace ey36_test
