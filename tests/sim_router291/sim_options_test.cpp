/*
 * Checks how command-line words become simulator options, and which message comes back when they
 * can't. Each test splits a line with Args and hands the words to ParseSimOptions, whose result
 * holds either options or an error text. Accepted faults are compared, in order, with FaultOrder
 * values built by Status, Queued and OnAnswers; refused lines are compared with the exact message.
 * A last test looks for the option names in the usage text.
 */
#include "sim/router291/sim_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using sim::router291::Fault;
using sim::router291::FaultOrder;
using sim::router291::ParseSimOptions;
using sim::router291::SimUsage;
using sim::router291::StatusRelease;
using testing::HasSubstr;
using Kind = FaultOrder::Kind;

// Splits at spaces only, with no quoting. The space added to the line flushes the last word, and
// runs of spaces give no empty words, so "" yields an empty list.
std::vector<std::string> Args(const std::string& line) {
  std::vector<std::string> args;
  std::string word;
  for (char c : line + ' ') {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      args.push_back(word);
      word.clear();
    }
  }
  return args;
}

// Fields not set here keep FaultOrder's defaults, so comparing whole orders also checks that the
// parser leaves them alone.
FaultOrder Status(uint8_t status, StatusRelease release = StatusRelease::kNever) {
  FaultOrder o;
  o.kind = Kind::kStickyStatus;
  o.status = status;
  o.release = release;
  return o;
}

// Builds on Status, so the release stays kNever: a queued status ends by its number of answers.
FaultOrder Queued(uint8_t status, int answers) {
  FaultOrder o = Status(status);
  o.kind = Kind::kQueuedStatus;
  o.answers = answers;
  return o;
}

// Leaves the kind at FaultOrder's default, which is what the parser must produce for a fault on
// answers.
FaultOrder OnAnswers(const Fault& fault, int answers = 1) {
  FaultOrder o;
  o.fault = fault;
  o.answers = answers;
  return o;
}

TEST(SimOptions, FaultsFromTheCommandLine) {
  struct Case {
    const char* line;
    std::vector<FaultOrder> faults;
    bool powerFail;
  };
  // Bytes are read as hex with or without 0x: "--bad-delimiter 2,41" means delimiter 2 and byte
  // 0x41, on one answer because no count follows. The field name page-hi becomes index 3, its
  // place in function, dw, page-lo, page-hi. The last case shows that orders keep the sequence of
  // the command line, while --power-fail sets a config flag and adds no order.
  const std::vector<Case> cases = {
      {"", {}, false},
      {"--power-fail", {}, true},
      {"--system-status 13", {Status(0x13)}, false},
      {"--system-status 13,pointer", {Status(0x13, StatusRelease::kOnCommandPagePointer)}, false},
      {"--system-status 0x02,pc-number", {Status(0x02, StatusRelease::kOnPcNumber)}, false},
      {"--system-status 01,4", {Queued(0x01, 4)}, false},
      {"--status 13", {Status(0x13)}, false},
      {"--status-release pc-number --status 2", {Status(0x02, StatusRelease::kOnPcNumber)}, false},
      {"--silence 3", {OnAnswers(Fault::Silence(), 3)}, false},
      {"--missing-groups 1", {OnAnswers(Fault::MissingGroups(1))}, false},
      {"--short-group 2,5", {OnAnswers(Fault::ShortLastGroup(2), 5)}, false},
      {"--bad-delimiter 2,41", {OnAnswers(Fault::BadDelimiter(2, 0x41))}, false},
      {"--garbled-header page-hi,FF,2", {OnAnswers(Fault::GarbledHeader(3, 0xFF), 2)}, false},
      {"--bad-starter 0x01", {OnAnswers(Fault::BadStarter(0x01))}, false},
      {"--power-fail --silence 1 --bad-starter 7E,2 --system-status 33,3",
       {OnAnswers(Fault::Silence()), OnAnswers(Fault::BadStarter(0x7E), 2), Queued(0x33, 3)},
       true},
  };
  // ASSERT_TRUE leaves the test at the first refused line, since the checks after it dereference
  // the options.
  for (const Case& c : cases) {
    const auto parse = ParseSimOptions(Args(c.line));
    ASSERT_TRUE(parse.options) << c.line << ": " << parse.error;
    EXPECT_EQ(parse.options->faults, c.faults) << c.line;
    EXPECT_EQ(parse.options->config.powerFailStart, c.powerFail) << c.line;
  }
}

// Numbers may be decimal or 0x hex, and a repeated --stations adds to the list in the order given.
// The port stays -1 when --rfc2217 is absent, which keeps it apart from port 0, a value the option
// accepts.
TEST(SimOptions, ServingAndRouterSettings) {
  const auto parse = ParseSimOptions(
      Args("--link /tmp/r291 --baud 9600 --pc-number 0x7C01 --p1 62 --next-page 2047 "
           "--station-counter 3 --id ROUTER --routel-id RTL-1 --stations a.txt --stations b.txt"));
  ASSERT_TRUE(parse.options) << parse.error;
  const auto& o = *parse.options;
  EXPECT_EQ(o.link, "/tmp/r291");
  EXPECT_EQ(o.rfc2217Port, -1);
  EXPECT_EQ(o.server.baud, 9600);
  EXPECT_EQ(o.config.pcNumber, 0x7C01);
  EXPECT_EQ(o.config.p1, 62);
  EXPECT_EQ(o.config.nextPagePtr, 2047);
  EXPECT_EQ(o.config.stationCounter, 3);
  EXPECT_EQ(o.config.identification, "ROUTER");
  EXPECT_EQ(o.config.routelIdentification, "RTL-1");
  EXPECT_EQ(o.stationFiles, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_FALSE(o.help);
  EXPECT_EQ(ParseSimOptions(Args("--rfc2217 0")).options->rfc2217Port, 0);
  EXPECT_TRUE(ParseSimOptions(Args("--help")).options->help);
}

TEST(SimOptions, RefusesBadInputWithTheReason) {
  struct Case {
    const char* line;
    const char* error;
  };
  // Messages for fault options end with the option's grammar in brackets; those for plain settings
  // give the accepted range instead. "--p1 -1" shows that the word after an option is taken as its
  // value even with a leading dash, and "80x" that a number must fill its whole word.
  for (const Case& c : {
           Case{"--flood 1", "unknown option '--flood'"},
           Case{"extra", "unexpected argument 'extra'"},
           Case{"--silence", "--silence needs a value"},
           Case{"--silence 0", "--silence: answers must be 1-1000000, not '0' (silence [N])"},
           Case{"--bad-delimiter 2", "--bad-delimiter: too few words (bad-delimiter D BYTE [N])"},
           Case{"--garbled-header crc,1",
                "--garbled-header: 'crc' is not a header field "
                "(garbled-header function|dw|page-lo|page-hi BYTE [N])"},
           Case{"--system-status 13,never",
                "--system-status: 'never' is neither a number of answers nor pointer|pc-number "
                "(system-status BYTE [N|pointer|pc-number])"},
           Case{"--status zz", "--status: 'zz' is not a hex byte"},
           Case{"--status-release pointer", "--status-release needs --status"},
           Case{"--status 13 --status-release later",
                "--status-release takes pointer or pc-number, not 'later'"},
           Case{"--baud fast", "--baud takes 0-4000000, not 'fast'"},
           Case{"--pc-number 70000", "--pc-number takes 0-65535, not '70000'"},
           Case{"--p1 -1", "--p1 takes 0-255, not '-1'"},
           Case{"--rfc2217 80x", "--rfc2217 takes 0-65535, not '80x'"},
       }) {
    const auto parse = ParseSimOptions(Args(c.line));
    EXPECT_FALSE(parse.options) << c.line;
    EXPECT_EQ(parse.error, c.error) << c.line;
  }
}

// Checks presence only, so wording and order may change. The list is kept by hand: a new fault
// option is covered once it is added here.
TEST(SimOptions, UsageListsEveryFault) {
  const std::string usage = SimUsage();
  for (const char* option :
       {"--power-fail", "--system-status", "--status-release", "--silence", "--missing-groups",
        "--short-group", "--bad-delimiter", "--garbled-header", "--bad-starter", "--help"}) {
    EXPECT_THAT(usage, HasSubstr(option));
  }
}

}  // namespace
