/*
 * Checks the conversion between local date fields and seconds since 1970, bounded formatting, and
 * the current local time. The fixture sets a fixed time zone before each test and puts the former
 * one back afterwards, so the expected numbers hold on any machine. Every change of TZ is followed
 * by tzset, which makes the C library take it up.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"

namespace {

using platform::FormatTime;
using platform::LocalTime;
using platform::MakeLocalTime;

// Central European time with its daylight saving rules, spelled out so no zone database is needed.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    hadTz_ = std::getenv("TZ") != nullptr;
    // In this notation the offset is what must be added to local time to get UTC, so -1 means one
    // hour ahead. Summer time runs from the last Sunday of March to the last Sunday of October,
    // ending at 3:00.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    // An unset variable and one set to an empty text are different states, which the saved text
    // alone could not tell apart.
    if (hadTz_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadTz_ = false;
};

struct Case {
  int year, month, day, hour, minute, second;
  std::time_t expected;
  int isDst;
};

TEST_F(LocalTimeTest, FieldsToSecondsAndBack) {
  const Case cases[] = {
      {2026, 1, 15, 12, 0, 0, 1768474800, 0},     // winter, UTC+1
      {2026, 7, 1, 12, 0, 0, 1782900000, 1},      // summer, UTC+2: the conversion chose
      {2026, 12, 31, 23, 59, 59, 1798757999, 0},  // last second of the year
  };
  for (const Case& c : cases) {
    std::optional<std::time_t> t =
        MakeLocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, c.expected) << c.year << "-" << c.month << "-" << c.day;
    std::optional<std::tm> back = LocalTime(*t);
    ASSERT_TRUE(back.has_value());
    // A tm counts years from 1900 and months from 0, while the table uses calendar numbers.
    EXPECT_EQ(back->tm_year + 1900, c.year);
    EXPECT_EQ(back->tm_mon + 1, c.month);
    EXPECT_EQ(back->tm_mday, c.day);
    EXPECT_EQ(back->tm_hour, c.hour);
    EXPECT_EQ(back->tm_min, c.minute);
    EXPECT_EQ(back->tm_sec, c.second);
    EXPECT_EQ(back->tm_isdst, c.isDst);
  }
}

// The result is one second after the last case above: 1798757999 + 1.
TEST_F(LocalTimeTest, FieldsOutOfRangeAreNormalised) {
  // Month 13 of 2026 is January 2027.
  EXPECT_EQ(MakeLocalTime(2026, 13, 1, 0, 0, 0), std::optional<std::time_t>(1798758000));
}

TEST_F(LocalTimeTest, OneSecondBeforeTheEpochIsNotAFailure) {
  // In UTC this moment is exactly -1, the value mktime also returns for failure, so the conversion
  // has to tell the two apart. TearDown puts the zone back.
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(MakeLocalTime(1969, 12, 31, 23, 59, 59), std::optional<std::time_t>(-1));
}

TEST_F(LocalTimeTest, FormatIsBounded) {
  std::tm tm = *LocalTime(1782900000);
  EXPECT_EQ(FormatTime(tm, "%d/%m/%y %H:%M:%S"), "01/07/26 12:00:00");
  // The text has 17 characters and the limit does not count a closing zero. A limit of 16 gives an
  // empty string, not a shortened time.
  EXPECT_EQ(FormatTime(tm, "%d/%m/%y %H:%M:%S", 17), "01/07/26 12:00:00");
  EXPECT_EQ(FormatTime(tm, "%d/%m/%y %H:%M:%S", 16), "");
  EXPECT_EQ(FormatTime(tm, ""), "");
  EXPECT_EQ(FormatTime(tm, nullptr), "");
}

TEST_F(LocalTimeTest, NowFollowsTheDriverClock) {
  platform::LocalTimeMs now = platform::LocalNow();
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
  std::tm tm = now.tm;
  std::optional<std::time_t> seconds = MakeLocalTime(tm);
  ASSERT_TRUE(seconds.has_value());
  // The two clock readings are taken one after the other and cut to whole seconds, hence the
  // tolerance of two.
  EXPECT_NEAR(static_cast<double>(*seconds), static_cast<double>(platform::WallNow()), 2.0);
}

}  // namespace
