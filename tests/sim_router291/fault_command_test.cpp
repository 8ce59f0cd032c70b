/*
 * Turns typed fault commands into orders and checks how those orders change a simulated router's
 * answers. SplitFaultWords cuts a line into words, and ParseFaultCommand makes them either a
 * FaultOrder or an error text. ExecuteFaultCommand takes the same words, applies the order to a
 * Router291 and returns "ok" or the error. The parsing tests compare whole orders and exact texts,
 * and the last test reads the effect from the answer bytes.
 */
#include "sim/router291/fault_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hex_text.h"

namespace {

using sim::router291::ExecuteFaultCommand;
using sim::router291::Fault;
using sim::router291::FaultOrder;
using sim::router291::ParseFaultCommand;
using sim::router291::Router291;
using sim::router291::SplitFaultWords;
using sim::router291::StatusRelease;
using testing_support::Hex;
using testing_support::ToHex;
using Kind = FaultOrder::Kind;

// Builds the expected order for a status that stays until it is replaced or its release event
// occurs. The answers field keeps its default, because this kind is not counted.
FaultOrder Sticky(uint8_t status, StatusRelease release = StatusRelease::kNever) {
  FaultOrder o;
  o.kind = Kind::kStickyStatus;
  o.status = status;
  o.release = release;
  return o;
}

// Builds the expected order for a status that lasts a given number of answers; release keeps its
// default.
FaultOrder Queued(uint8_t status, int answers) {
  FaultOrder o;
  o.kind = Kind::kQueuedStatus;
  o.status = status;
  o.answers = answers;
  return o;
}

// Builds the expected order for a fault in the answer's bytes. The default of 1 matches a command
// that leaves out its last number.
FaultOrder OnAnswers(const Fault& fault, int answers = 1) {
  FaultOrder o;
  o.kind = Kind::kAnswerFault;
  o.fault = fault;
  o.answers = answers;
  return o;
}

// Bytes are read as hexadecimal with or without 0x, so "13" means 0x13. The word after a
// system-status byte picks the kind: a number gives a queued status, pointer or pc-number a sticky
// one with a release, and no word a sticky one without release. The header field names map to
// positions 0 to 3 in the order function, dw, page-lo, page-hi. The last case shows that blanks,
// tab, comma and a closing CR all separate words.
TEST(FaultCommand, ReadsEachFault) {
  struct Case {
    const char* line;
    FaultOrder order;
  };
  for (const Case& c : {
           Case{"system-status 13", Sticky(0x13)},
           Case{"system-status 0x0A", Sticky(0x0A)},
           Case{"system-status ff pointer", Sticky(0xFF, StatusRelease::kOnCommandPagePointer)},
           Case{"system-status 2 pc-number", Sticky(0x02, StatusRelease::kOnPcNumber)},
           Case{"system-status 01 3", Queued(0x01, 3)},
           Case{"silence", OnAnswers(Fault::Silence())},
           Case{"silence 5", OnAnswers(Fault::Silence(), 5)},
           Case{"missing-groups 2", OnAnswers(Fault::MissingGroups(2))},
           Case{"missing-groups 1 4", OnAnswers(Fault::MissingGroups(1), 4)},
           Case{"short-group 0", OnAnswers(Fault::ShortLastGroup(0))},
           Case{"short-group 4 2", OnAnswers(Fault::ShortLastGroup(4), 2)},
           Case{"bad-delimiter 1 41", OnAnswers(Fault::BadDelimiter(1, 0x41))},
           Case{"bad-delimiter 3 0xC3 2", OnAnswers(Fault::BadDelimiter(3, 0xC3), 2)},
           Case{"garbled-header function 0", OnAnswers(Fault::GarbledHeader(0, 0x00))},
           Case{"garbled-header dw 7", OnAnswers(Fault::GarbledHeader(1, 0x07))},
           Case{"garbled-header page-lo 7f", OnAnswers(Fault::GarbledHeader(2, 0x7F))},
           Case{"garbled-header page-hi 1 9", OnAnswers(Fault::GarbledHeader(3, 0x01), 9)},
           Case{"bad-starter 55", OnAnswers(Fault::BadStarter(0x55))},
           Case{"  bad-starter\t01 ,2\r", OnAnswers(Fault::BadStarter(0x01), 2)},
       }) {
    const auto parse = ParseFaultCommand(SplitFaultWords(c.line));
    // The order is an optional that a refused line leaves empty, so it must be checked before it
    // is dereferenced below; the parser's reason is printed on failure.
    ASSERT_TRUE(parse.order) << c.line << ": " << parse.error;
    EXPECT_EQ(*parse.order, c.order) << c.line;
  }
}

// A refusal names the offending word and, for a known fault, repeats its usage in parentheses. An
// unknown fault has no usage to show. Limits are tried just outside the range, such as 0 answers,
// 5 bytes kept or the three-digit byte 100, and a word like "2x" is refused as a whole instead of
// being read as 2.
TEST(FaultCommand, RefusesBadInputWithTheReason) {
  struct Case {
    const char* line;
    const char* error;
  };
  for (const Case& c : {
           Case{"flood 3", "unknown fault 'flood'"},
           Case{"system-status", "status byte missing (system-status BYTE [N|pointer|pc-number])"},
           Case{"system-status 100",
                "'100' is not a hex byte (system-status BYTE [N|pointer|pc-number])"},
           Case{"system-status 0x",
                "'0x' is not a hex byte (system-status BYTE [N|pointer|pc-number])"},
           Case{"system-status 10 later",
                "'later' is neither a number of answers nor pointer|pc-number "
                "(system-status BYTE [N|pointer|pc-number])"},
           Case{"system-status 10 0",
                "'0' is neither a number of answers nor pointer|pc-number "
                "(system-status BYTE [N|pointer|pc-number])"},
           Case{"system-status 10 2 3",
                "too many words (system-status BYTE [N|pointer|pc-number])"},
           Case{"silence 0", "answers must be 1-1000000, not '0' (silence [N])"},
           Case{"silence -1", "answers must be 1-1000000, not '-1' (silence [N])"},
           Case{"silence 2x", "answers must be 1-1000000, not '2x' (silence [N])"},
           Case{"silence 1 2", "too many words (silence [N])"},
           Case{"missing-groups", "too few words (missing-groups G [N])"},
           Case{"missing-groups 0", "groups must be 1-128, not '0' (missing-groups G [N])"},
           Case{"short-group 5", "bytes kept must be 0-4, not '5' (short-group KEEP [N])"},
           Case{"bad-delimiter 2", "too few words (bad-delimiter D BYTE [N])"},
           Case{"bad-delimiter 0 41",
                "delimiter must be 1-128, not '0' (bad-delimiter D BYTE [N])"},
           Case{"bad-delimiter 2 G1", "'G1' is not a hex byte (bad-delimiter D BYTE [N])"},
           Case{"garbled-header page 01",
                "'page' is not a header field "
                "(garbled-header function|dw|page-lo|page-hi BYTE [N])"},
           Case{"bad-starter", "starter byte missing (bad-starter BYTE [N])"},
           Case{"bad-starter 1FF", "'1FF' is not a hex byte (bad-starter BYTE [N])"},
       }) {
    const auto parse = ParseFaultCommand(SplitFaultWords(c.line));
    EXPECT_FALSE(parse.order) << c.line;
    EXPECT_EQ(parse.error, c.error) << c.line;
  }
}

// The orders reach the router as faults of the answers, for as many answers as ordered.
TEST(FaultCommand, ExecutedOrdersShapeTheAnswers) {
  // The request reads one word: after four 55 bytes come function F4, DW 0x39 = 57 and page 1 with
  // its low byte first, then delimiter 01, the count 1 and the end delimiter C2.
  const auto read = Hex("55 55 55 55 F4 39 01 00 01 01 C2");
  // The answer is a starter 00, the echoed header, delimiter 01, the next page pointer 40 00 = 64,
  // P1 = 2 and status 10, then delimiter 02 with the word and the end delimiter C3. The status is
  // therefore byte 9.
  const std::string normal = "00 F4 39 01 00 01 40 00 02 10 02 00 00 00 00 C3";
  Router291 router;
  // Answer faults wait for one another, while queued statuses run alongside them. The first two
  // answers thus carry both the short group and status 33, and the bad starter waits for the
  // third.
  EXPECT_EQ(ExecuteFaultCommand(router, SplitFaultWords("short-group 1 2")), "ok");
  EXPECT_EQ(ExecuteFaultCommand(router, SplitFaultWords("bad-starter 7E")), "ok");
  EXPECT_EQ(ExecuteFaultCommand(router, SplitFaultWords("system-status 33 2")), "ok");
  // A refused command must leave nothing behind: the fourth answer below is normal again.
  EXPECT_EQ(ExecuteFaultCommand(router, SplitFaultWords("short-group 9")),
            "error: bytes kept must be 0-4, not '9' (short-group KEEP [N])");
  // One byte is kept after delimiter 02; the other three and the end delimiter are gone.
  EXPECT_EQ(ToHex(router.Receive(read)), "00 F4 39 01 00 01 40 00 02 33 02 00");
  EXPECT_EQ(ToHex(router.Receive(read)), "00 F4 39 01 00 01 40 00 02 33 02 00");
  EXPECT_EQ(ToHex(router.Receive(read)), "7E F4 39 01 00 01 40 00 02 10 02 00 00 00 00 C3");
  EXPECT_EQ(ToHex(router.Receive(read)), normal);

  // This status holds until the PC number is written to DW 8 of page 0. The answer to that write
  // already shows 10 again.
  EXPECT_EQ(ExecuteFaultCommand(router, SplitFaultWords("system-status 13 pc-number")), "ok");
  EXPECT_EQ(ToHex(router.Receive(read)), "00 F4 39 01 00 01 40 00 02 13 02 00 00 00 00 C3");
  EXPECT_EQ(ToHex(router.Receive(Hex("55 55 55 55 F0 08 00 00 01 01 7C 00 00 C2"))),
            "00 F0 08 00 00 01 40 00 02 10 C2");
  EXPECT_EQ(ExecuteFaultCommand(router, SplitFaultWords("system-status 0x20")), "ok");
  EXPECT_EQ(router.Receive(read)[9], 0x20);
  EXPECT_EQ(router.Receive(read)[9], 0x20) << "sticky";
  // Without a release, the way back is another order: 10, the status of a normal answer, replaces
  // 20.
  EXPECT_EQ(ExecuteFaultCommand(router, SplitFaultWords("system-status 10")), "ok");
  EXPECT_EQ(ToHex(router.Receive(read)), normal);
}

}  // namespace
