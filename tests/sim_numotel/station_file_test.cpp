// The station file: every keyword, its refusals with their line numbers, and the example.
#include <gtest/gtest.h>

#include "sim/numotel/station.h"

namespace {

using sim::numotel::ParseStationText;
using sim::numotel::Reach;

// Keywords apply to the last station line before them, so the text below builds three stations in
// order, with most of the settings on station 7.
TEST(StationFile, ReadsEveryKeyword) {
  const auto file = ParseStationText(
      "station 7 # comment\nkind blank\npoint 3 A -5 report 1 threshold 9\npoint 3 D 42\n"
      "program 128 12345678\nschedule 3 A 2 100\nhistory-interval 5\n"
      "event eline 52 1000\nevent mline _ 500\n"
      "station 8\noffline +\nstation 9\nunreachable 51\n");
  // The message is only evaluated on failure, so front() is not called on an empty list.
  ASSERT_TRUE(file.errors.empty()) << file.errors.front();
  ASSERT_EQ(file.stations.size(), 3u);
  const auto& s = file.stations[0];
  EXPECT_EQ(s.number, 7);
  EXPECT_EQ(s.kind, 0);
  EXPECT_EQ(s.historyInterval, 5);
  // Analog values are held with 4000 added: -5 becomes 3995, the four digits that go over the
  // line.
  EXPECT_EQ(s.points[3].numbers.at('A'), 3995);
  EXPECT_EQ(s.points[3].mode, 1);
  EXPECT_EQ(s.points[3].threshold, 9);
  // The two lines for point 3 add up: the A line makes it analog and the D line also gives it a
  // counter, without one replacing the other.
  EXPECT_TRUE(s.points[3].hasAnalog);
  EXPECT_TRUE(s.points[3].hasCounter);
  EXPECT_EQ(s.points[3].counter, 42u);
  // Programs are numbered from 1 but stored from index 0, so program 128 sits at 127.
  EXPECT_EQ(s.programs[127], 12345678u);
  ASSERT_EQ(s.schedules.size(), 1u);
  EXPECT_EQ(s.schedules[0].periodMs, 100);
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].line, "E52\n\r");
  // The '_' of the file stands for a blank status character, and the station number is padded to
  // three digits.
  EXPECT_EQ(s.events[1].line, "M007 \n\r");
  EXPECT_EQ(s.events[1].periodMs, 500);
  EXPECT_EQ(file.stations[1].reach, Reach::kOffLine);
  EXPECT_EQ(file.stations[1].offlineStatus, '+');
  EXPECT_EQ(file.stations[2].reach, Reach::kUnreachable);
  EXPECT_EQ(file.stations[2].errorCode, 51);
}

TEST(StationFile, RefusalsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Several cases sit just outside a limit: station 1000, address 56, value 6000, report 4,
  // program 0. Code 17 falls in the gap between 16 and 19.
  const Case cases[] = {
      {"point 1 A 0\n", "line 1: 'point' before the first station"},
      {"station 1000\n", "line 1: station needs a number 0-999"},
      {"station 1\nstation 1\n", "line 2: station 1 defined twice"},
      {"station 1\nkind Z\n", "line 2: kind needs a letter @ to O, or blank"},
      {"station 1\npoint 56 A 0\n",
       "line 2: point needs an address 0-55, a point letter and a value in its range"},
      {"station 1\npoint 5 A 6000\n",
       "line 2: point needs an address 0-55, a point letter and a value in its range"},
      {"station 1\npoint 5 X 1\n",
       "line 2: point needs an address 0-55, a point letter and a value in its range"},
      {"station 1\npoint 5 H 1 report 4\n",
       "line 2: point options are report 0-3 and threshold 0-9999"},
      {"station 1\nunreachable 17\n",
       "line 2: unreachable needs an error code 7-16, 19-27 or 51-53"},
      {"station 1\noffline x\n", "line 2: offline takes one status character of * - + \" ."},
      {"station 1\nprogram 0 1\n", "line 2: program needs a number 1-128 and a value 0-99999999"},
      {"station 1\nschedule 3 E 1 100\n",
       "line 2: schedule needs an address, a point letter (not E), a step and a period in ms"},
      {"station 1\nfrobnicate\n", "line 2: unknown keyword 'frobnicate'"},
      {"station 1\nevent eline 17 100\n",
       "line 2: event needs eline CODE or mline CHAR (_ for a blank) and a period in ms"},
      {"station 1\nevent mline x 100\n",
       "line 2: event needs eline CODE or mline CHAR (_ for a blank) and a period in ms"},
  };
  for (const auto& c : cases) {
    const auto file = ParseStationText(c.text);
    // Exactly one error is required, so a refused line must not set off further messages. The
    // check also has to stop the test before errors[0] is read.
    ASSERT_EQ(file.errors.size(), 1u) << c.text;
    EXPECT_EQ(file.errors[0], c.error) << c.text;
  }
}

// Guards the file that the program tests run with: they rely on its second station being off line
// and its third unreachable.
TEST(StationFile, TheExampleLoadsWithEveryPointLetter) {
  const auto file = sim::numotel::LoadStationFile(EY24_EXAMPLES "/substations.txt");
  ASSERT_TRUE(file.errors.empty()) << file.errors.front();
  ASSERT_EQ(file.stations.size(), 3u);
  EXPECT_EQ(file.stations[1].reach, Reach::kOffLine);
  EXPECT_EQ(file.stations[2].reach, Reach::kUnreachable);
  // A file that cannot be opened is reported in the same error list as a bad line, so callers have
  // one place to look.
  EXPECT_FALSE(sim::numotel::LoadStationFile("/nonexistent/x.txt").errors.empty());
}

}  // namespace
