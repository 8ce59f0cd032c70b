// routel_sim's configuration file: what each line sets and how a bad one is reported.
#include "sim/routel/routel_sim_config.h"

#include <gtest/gtest.h>

namespace {

using sim::routel::Answer;
using sim::routel::ParseRoutelSimConfig;

// One text covers the forms a line may take: a comment line, a CR LF ending, a trailing comment
// after an entry, a hexadecimal value and a comma-separated list. The second argument is the
// directory that relative station files are resolved against.
TEST(RoutelSimConfig, ReadsTimingLineAndRoutels) {
  const auto c = ParseRoutelSimConfig(
      "# two Routels\n"
      "line 19200 8N1\r\n"
      "connect-ms 500\n"
      "busy-ms 200\n"
      "no-answer-ms 9000\n"
      "ring-period-ms 2000\n"
      "ring-on-ms 400\n"
      "max-rings 3\n"
      "stored-auto-answer 1\n"
      "routel 1 phone 5551001 id ROUTEL-NORD pc 32512 counter 3 report 0x80000 host-counter 99 next-page 70"
      " stations a.stations,/abs/b.stations\n"
      "routel 2 phone 5551002 id ROUTEL-SUED pc 32513 answer busy   # comment\n",
      "/etc/sim");
  ASSERT_TRUE(c.errors.empty()) << c.errors.front();
  EXPECT_EQ(c.line.baud, 19200u);
  EXPECT_EQ(c.timing.connectMs, 500);
  EXPECT_EQ(c.timing.busyMs, 200);
  EXPECT_EQ(c.timing.noAnswerMs, 9000);
  EXPECT_EQ(c.timing.ringPeriodMs, 2000);
  EXPECT_EQ(c.timing.ringOnMs, 400);
  EXPECT_EQ(c.timing.maxRings, 3);
  EXPECT_EQ(c.storedAutoAnswer, 1);
  ASSERT_EQ(c.routels.size(), 2u);
  const auto* nord = c.Find(1);
  ASSERT_NE(nord, nullptr);
  EXPECT_EQ(nord->phone, "5551001");
  EXPECT_EQ(nord->memory.routelIdentification, "ROUTEL-NORD");
  EXPECT_EQ(nord->memory.pcNumber, 32512);
  EXPECT_EQ(nord->memory.stationCounter, 3);
  EXPECT_EQ(nord->memory.reportBits, 0x80000u);
  EXPECT_EQ(nord->memory.hostReadingCounter, 99);
  EXPECT_EQ(nord->memory.nextPagePtr, 70);
  // The entry for routel 1 has no answer key, so this is the default; routel 2 sets busy
  // explicitly.
  EXPECT_EQ(nord->answer, Answer::kConnect);
  // The relative name is joined to /etc/sim, giving /etc/sim/a.stations, while the absolute one
  // stays as written.
  EXPECT_EQ(nord->stationFiles,
            (std::vector<std::string>{"/etc/sim/a.stations", "/abs/b.stations"}));
  EXPECT_EQ(c.Find(2)->answer, Answer::kBusy);
}

TEST(RoutelSimConfig, ReportsEveryBadLineWithItsNumber) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"routel 0 phone 1", "line 1: routel needs a number 1-255"},
      {"routel 3 id X", "line 1: routel 3 has no phone"},
      {"routel 3 phone 1 id 12345678901234567", "line 1: id longer than 16 characters"},
      {"routel 3 phone 1 pc 70000", "line 1: bad pc number '70000'"},
      {"routel 3 phone 1 answer maybe", "line 1: answer is connect, busy or none"},
      {"routel 3 phone 1 colour red", "line 1: unknown routel key 'colour'"},
      {"routel 3 phone", "line 1: 'phone' needs a value"},
      {"connect-ms soon", "line 1: connect-ms needs a number 0-600000"},
      {"line fast", "line 1: bad line settings"},
      {"speed 9600", "line 1: unknown key 'speed'"},
  };
  for (const auto& c : cases) {
    const auto config = ParseRoutelSimConfig(c.line);
    // A bad line must give exactly one message, without follow-up errors. The assertion also
    // guards the index below, and its failure ends the whole test, not just this case.
    ASSERT_EQ(config.errors.size(), 1u) << c.line;
    EXPECT_EQ(config.errors[0], c.error);
  }
  const auto twice = ParseRoutelSimConfig("routel 3 phone 1\n\nroutel 3 phone 2\n");
  EXPECT_EQ(twice.errors, std::vector<std::string>{"line 3: routel 3 defined twice"});
  // This check compares two settings rather than reading one line, so its message has no line
  // number. The period is not given here, so 5000 is measured against the default.
  EXPECT_EQ(ParseRoutelSimConfig("ring-on-ms 5000\n").errors,
            std::vector<std::string>{"ring-on-ms must be shorter than ring-period-ms"});
}

}  // namespace
