/*
 * Checks how EY24 history is requested and decoded: which MFAs a text selects, which requests one
 * MFA needs, and how the answers become values with time stamps. The walk tests build the buffer a
 * station would send, a sample page followed by the station line, and hand it to WalkHistory. The
 * page supplies the values and the station line the clock. Now() is a fixed moment, so the
 * expected stamps do not depend on the day of the run.
 */
#include "ey24/protocol/history.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar_time.h"

namespace {

TEST(Ey24History, MfaLists) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<int> mfas;
  };
  // Numbers from 4 to 31 pass, 3 and 32 do not. The result is a set, so "20,4" comes out ascending
  // and "4,4" holds 4 once. One bad item, like the gap in "4,,5", voids the whole list.
  const Case cases[] = {
      {"4-7,20", true, {4, 5, 6, 7, 20}},
      {"20,4", true, {4, 20}},
      {"4, 5", true, {4, 5}},
      {"31", true, {31}},
      {"4,4", true, {4}},
      {"3", false, {}},
      {"7-5", false, {}},
      {"4,,5", false, {}},
      {"4,", false, {}},
      {"32", false, {}},
      {"", false, {}},
      {"4-0000000009", false, {}},
  };
  for (const Case& c : cases) {
    const auto list = ey24::ParseMfaList(c.text);
    EXPECT_EQ(list.has_value(), c.ok) << c.text;
    if (!list) continue;
    std::vector<int> mfas;
    for (int n = 0; n < 32; ++n)
      if (list->test(static_cast<std::size_t>(n))) mfas.push_back(n);
    EXPECT_EQ(mfas, c.mfas) << c.text;
  }
}

TEST(Ey24History, RequestsPerBand) {
  const auto r12 = ey24::HistoryRequests(12, 12);
  ASSERT_EQ(r12.size(), 5u);
  EXPECT_EQ(r12[0], "P012128/");
  EXPECT_EQ(r12[1], "P01212:/");
  EXPECT_EQ(r12[3], "P01212:/");
  // The station line is asked for last, after the sample pages; WalkHistory cannot date samples
  // without it.
  EXPECT_EQ(r12[4], "P012<0g/");
  EXPECT_EQ(ey24::HistoryRequests(12, 25).size(), 9u);
  EXPECT_EQ(ey24::HistoryRequests(12, 30).size(), 17u);
  EXPECT_TRUE(ey24::IsHistoryAnswer("U012128 0001 \n\r"));
  EXPECT_TRUE(ey24::IsHistoryAnswer("U012<0g 2026\n\r"));
  EXPECT_FALSE(ey24::IsHistoryAnswer("U01212A 4000 \n\r"));
}

// One page: "U" sss aa c, a page group, eight sample groups, LF CR.
std::string Page(const char* head, const std::vector<std::string>& groups) {
  std::string s = head;
  s += " 0001 ";
  for (const auto& g : groups) s += g + " ";
  s.pop_back();
  return s + " \n\r";
}

// The station line: year, interval at 13..16, DDMM at 18..21, hhmm at 23..26.
std::string StationLine(const char* interval, const char* ddmm, const char* hhmm) {
  return std::string("U012<0g 2026 ") + interval + " " + ddmm + " " + hhmm + " \n\r";
}

std::tm Now() { return testing_support::CalendarTime(2026, 12, 19, 12); }

TEST(Ey24History, DigitSamplesWithTheirTimeStamps) {
  const std::string buffer =
      Page("U012108", {"4123", "3990", "4000", "4001", "4002", "4003", "4004", "4005"}) +
      StationLine("0015", "1812", "1037");
  const auto walk = ey24::WalkHistory(buffer, 10, Now());
  ASSERT_TRUE(walk);
  EXPECT_EQ(walk->intervalMinutes, 15);
  ASSERT_GE(walk->samples.size(), 8u);
  // A digit group holds the value plus 4000, so 4123 gives 123 and 3990 gives -10.
  EXPECT_EQ(walk->samples[0].value, 123);
  EXPECT_EQ(walk->samples[1].value, -10);
  // The station clock of 10:37 is rounded down to the 15-minute grid, so the newest sample is from
  // 10:30 and each later one lies 15 minutes further back.
  std::tm newest = Now();
  newest.tm_mday = 18;
  newest.tm_hour = 10;
  newest.tm_min = 30;
  EXPECT_EQ(walk->samples[0].stamp, std::mktime(&newest));
  EXPECT_EQ(walk->samples[1].stamp, walk->samples[0].stamp - 15 * 60);
  EXPECT_EQ(walk->samples[7].stamp, walk->samples[0].stamp - 7 * 15 * 60);
}

TEST(Ey24History, LetterSamplesAndIntervals) {
  const std::string station = StationLine("0015", "1812", "1037");
  const auto codes = ey24::WalkHistory(Page("U012228", {"ABCD", "@@@@"}) + station, 22, Now());
  ASSERT_TRUE(codes);
  // The interval is 2 minutes here although the station line says 0015, so 10:37 rounds down to
  // 10:36.
  EXPECT_EQ(codes->intervalMinutes, 2);
  std::tm at36 = Now();
  at36.tm_mday = 18;
  at36.tm_hour = 10;
  at36.tm_min = 36;
  EXPECT_EQ(codes->newest, std::mktime(&at36));
  ASSERT_GE(codes->samples.size(), 4u);
  EXPECT_EQ(codes->samples[0].value, 1);
  EXPECT_EQ(codes->samples[3].value, 4);

  const auto bytes = ey24::WalkHistory(Page("U012308", {"AB@@"}) + station, 30, Now());
  ASSERT_TRUE(bytes);
  ASSERT_GE(bytes->samples.size(), 2u);
  // Two letters form one byte, low half first: A is 1 and B is 2, which gives 0x21.
  EXPECT_EQ(bytes->samples[0].value, 0x21);
  EXPECT_EQ(bytes->samples[1].value, 0);

  const auto other =
      ey24::WalkHistory(Page("U012108", {"4000"}) + StationLine("0010", "1812", "1037"), 10, Now());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->intervalMinutes, 1);
  EXPECT_FALSE(ey24::WalkHistory(Page("U012108", {"4000"}), 10, Now()));
}

}  // namespace
