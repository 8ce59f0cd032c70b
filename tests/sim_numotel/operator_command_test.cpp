// Operator commands and the program's command line: what each order does, and the refusals.
#include "sim/numotel/operator_command.h"

#include <gtest/gtest.h>

#include "sim/numotel/sim_options.h"
#include "station_fixture.h"

namespace {

using numotel_test::NumotelTest;
using sim::numotel::ExecuteOperatorCommand;
using sim::numotel::Fault;

struct CommandCase {
  const char* command;
  const char* reply;
};

TEST_F(NumotelTest, OperatorCommandRefusals) {
  const CommandCase cases[] = {
      {"", "error: empty command"},
      {"silence 0", "error: usage: silence [N], N 1-1000000"},
      {"delay", "error: usage: delay MS [N], MS 1-600000"},
      {"eline 17", "error: usage: eline CODE [STATION] [N], CODE 7-16, 19-27 or 51-53"},
      {"mline 12 x", "error: usage: mline STATION CHAR [N], CHAR one of blank * - + \" ."},
      {"answer", "error: usage: answer TEXT"},
      {"hold-polls", "error: usage: hold-polls LINE | hold-polls off"},
      {"queue-eline 99", "error: usage: queue-eline CODE [STATION]"},
      {"queue-mline 12", "error: usage: queue-mline STATION CHAR"},
      {"call", "error: usage: call STATION"},
      {"advance -1", "error: usage: advance MS"},
      {"cts high", "error: no CTS line on this port"},
      {"cts up", "error: usage: cts low|high"},
      {"set 12 5 H", "error: usage: set STATION ADDRESS LETTER VALUE"},
      {"set 12 5 H 256", "error: letter 'H' takes 0 to 255"},
      {"set 77 5 H 1", "error: no station 77 or address out of 0-55"},
      {"get 12 56 H", "error: usage: get STATION ADDRESS LETTER"},
      {"get 12 5 Q", "error: no such station or point letter"},
      {"report 77 5", "error: no station 77 or address out of 0-55"},
      {"unreachable 12 17", "error: error codes are 7-16, 19-27 and 51-53"},
      {"fail 12 x", "error: usage: fail STATION"},
      {"return 77", "error: no station 77"},
      {"frobnicate", "error: unknown command 'frobnicate'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExecuteOperatorCommand(*numotel, nullptr, c.command), c.reply) << c.command;
  EXPECT_EQ(ExecuteOperatorCommand(*numotel, nullptr, "connection"), "ok none");
  EXPECT_EQ(Ask("P???005/"), "\n\r");  // nothing of the above took effect
  EXPECT_EQ(Ask("P01205H/"), "U01205H AB@@ \n\r");
}

TEST_F(NumotelTest, OperatorCommandsTakeEffect) {
  const CommandCase cases[] = {
      {"set 12 5 H 0x23", "ok"}, {"get 12 5 H", "35"},     {"get 12 6 A", "123"},
      {"eline 10 123 2", "ok"},  {"mline 12 _", "ok"},     {"answer U01205H @@@@", "ok"},
      {"fail 12", "ok"},         {"queue-mline 12 *", "ok"}, {"state", "ok connected none, queued 2, requests 0, protocol errors 0, disconnects 0"},
      {"hold-polls M000*", "ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExecuteOperatorCommand(*numotel, nullptr, c.command), c.reply) << c.command;
  EXPECT_EQ(Ask("P01205H/"), "E10123\n\r");
  EXPECT_EQ(Ask("P01205H/"), "E10123\n\r");
  EXPECT_EQ(Ask("P01205H/"), "M012 \n\r");
  EXPECT_EQ(Ask("P01205H/"), "U01205H @@@@\n\r");
  EXPECT_EQ(Ask("P01205H/"), "M012-\n\r");  // failed: its Numotel answers for it
  EXPECT_EQ(Ask("P???005/"), "M000*\n\r");
  EXPECT_EQ(ExecuteOperatorCommand(*numotel, nullptr, "hold-polls off"), "ok");
  EXPECT_EQ(Ask("P???005/"), "U012050 CBA@ \n\r");
  EXPECT_EQ(ExecuteOperatorCommand(*numotel, nullptr, "clear-faults"), "ok");
  EXPECT_EQ(ExecuteOperatorCommand(*numotel, nullptr, "connection"), "ok 12 up");
  EXPECT_EQ(ExecuteOperatorCommand(*numotel, nullptr, "unreachable 12 22"), "ok");
  EXPECT_EQ(Ask("P01205H/"), "E22012\n\r");
  // The clock stands still here.
  EXPECT_EQ(ExecuteOperatorCommand(*numotel, nullptr, "connection"),
            "ok 12 lasted 0 ms, unreachable");
}

TEST(SimOptions, ReadsEveryOptionAndFault) {
  // A repeated --stations adds a file, and --cts-low takes no value. The fault options take the
  // operator commands' arguments with commas for blanks.
  const auto parse = sim::numotel::ParseSimOptions(
      {"--stations", "a.txt", "--stations", "b.txt", "--baud", "9600", "--bits", "11",
       "--hangup-ms", "60000", "--dial-ms", "1500", "--turnaround-ms", "0", "--error-turnaround-ms", "900", "--char-timeout-ms", "300", "--rfc2217", "0", "--cts-low",
       "--silence", "2", "--eline", "10,123", "--mline", "12,+,3", "--delay", "50"});
  ASSERT_TRUE(parse.options) << parse.error;
  const auto& o = *parse.options;
  EXPECT_EQ(o.stationFiles, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(o.line.baud, 9600);
  EXPECT_EQ(o.line.bitsPerCharacter, 11);
  EXPECT_EQ(o.line.interCharacterTimeoutMs, 300);
  EXPECT_EQ(o.config.hangupMs, 60000);
  EXPECT_EQ(o.config.dialMs, 1500);
  EXPECT_EQ(o.config.turnaroundMs, 0);
  EXPECT_EQ(o.config.errorTurnaroundMs, 900);
  EXPECT_EQ(o.rfc2217Port, 0);
  EXPECT_TRUE(o.ctsLow);
  ASSERT_EQ(o.faults.size(), 4u);
  // Faults keep the order of the options. Their fields are kind, count, text and delay; the count
  // is 1 where none is given, as for --eline 10,123.
  EXPECT_EQ(o.faults[0], (Fault{Fault::Kind::kSilence, 2, {}, 0}));
  EXPECT_EQ(o.faults[1], (Fault{Fault::Kind::kReplace, 1, "E10123\n\r", 0}));
  EXPECT_EQ(o.faults[2], (Fault{Fault::Kind::kReplace, 3, "M012+\n\r", 0}));
  EXPECT_EQ(o.faults[3], (Fault{Fault::Kind::kDelay, 1, {}, 50}));
}

// The last row shows a fault option passing on the operator command's own usage text behind its
// name.
TEST(SimOptions, Refusals) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--baud"}, "--baud needs a value"},
      {{"--baud", "x"}, "--baud takes 0-4000000, not 'x'"},
      {{"--bits", "13"}, "--bits takes 7-12, not '13'"},
      {{"--frob", "1"}, "unknown option '--frob'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--silence", "0"}, "--silence: usage: silence [N], N 1-1000000"},
  };
  for (const auto& c : cases) {
    const auto parse = sim::numotel::ParseSimOptions(c.args);
    EXPECT_FALSE(parse.options) << c.args[0];
    EXPECT_EQ(parse.error, c.error) << c.args[0];
  }
  EXPECT_NE(sim::numotel::SimUsage().find("--eline CODE[,STATION[,N]]"), std::string::npos);
}

}  // namespace
