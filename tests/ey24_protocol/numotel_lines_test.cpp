/*
 * Follows a received line through the protocol layer: bytes are framed up to LF CR, the line is
 * classified, and an error line is turned into a code, station, alarm bit and action. Framing
 * works byte by byte and keeps its state until Reset, while the later steps take a whole line,
 * still with its line end. Refusals show up both in the returned value and as message ids in a
 * reporter, so the tables compare the two together.
 */
#include "ey24/protocol/numotel_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "reporter_fixture.h"

namespace {

using State = ey24::LineFramer::State;

// Feeds bytes until the framer reports something other than kIncomplete, or until they run out.
// The count in used includes the byte that ended the line, so the caller can go on with the rest
// from that position.
State FeedAll(ey24::LineFramer& framer, std::string_view bytes, std::size_t& used) {
  used = 0;
  State s = State::kIncomplete;
  for (char c : bytes) {
    ++used;
    s = framer.Feed(static_cast<uint8_t>(c));
    if (s != State::kIncomplete) break;
  }
  return s;
}

TEST(Ey24LineFramer, LinesEndWithLfCr) {
  struct Case {
    std::string bytes;
    State state;
    std::string line;
  };
  // The order LF, CR is strict. After LF any other byte, even a second LF, is a bad end, and that
  // byte is still kept in the line. "\r\n" stays incomplete because its LF is still waiting for a
  // CR. An overlong line keeps its first 512 bytes.
  const Case cases[] = {
      {"U01205@@AB4123\n\r", State::kLine, "U01205@@AB4123\n\r"},
      {"\n\r", State::kLine, "\n\r"},
      {"U01205\nX", State::kBadEnd, "U01205\nX"},
      {"U01205\r\n", State::kIncomplete, "U01205\r\n"},
      {"\n\n", State::kBadEnd, "\n\n"},
      {std::string(600, 'U'), State::kOverlong, std::string(512, 'U')},
  };
  for (const Case& c : cases) {
    ey24::LineFramer framer;
    std::size_t used = 0;
    EXPECT_EQ(FeedAll(framer, c.bytes, used), c.state) << c.bytes;
    EXPECT_EQ(framer.Line(), c.line);
  }
}

TEST(Ey24LineFramer, BytesAfterALineWaitForTheReset) {
  ey24::LineFramer framer;
  const std::string two = "U01205\n\rE10123\n\r";
  std::size_t used = 0;
  ASSERT_EQ(FeedAll(framer, two, used), State::kLine);
  // A finished line is frozen: a further byte neither changes it nor starts the next one. Without
  // the Reset below, the second line would never be read.
  EXPECT_EQ(framer.Feed('Z'), State::kLine);
  EXPECT_EQ(framer.Line(), "U01205\n\r");
  framer.Reset();
  // The substring is built from the old value of used before FeedAll sets it back to 0, so passing
  // the same variable twice works.
  ASSERT_EQ(FeedAll(framer, two.substr(used), used), State::kLine);
  EXPECT_EQ(framer.Line(), "E10123\n\r");
}

// A line with its expected classification. Type, station and address are compared just for
// accepted lines, so the zeros in refused rows stand for nothing.
struct ResponseCase {
  const char* line;
  bool ok;
  int type;
  int station;
  int address;
  const char* ids;
};

class CheckResponseTable : public testing::TestWithParam<ResponseCase> {};

TEST_P(CheckResponseTable, Classifies) {
  const ResponseCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  const ey24::CheckedResponse r = ey24::CheckResponse(c.line, reporter);
  EXPECT_EQ(r.ok, c.ok) << c.line;
  EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << c.line;
  if (c.ok) {
    EXPECT_EQ(r.type, c.type) << c.line;
    EXPECT_EQ(r.station, c.station) << c.line;
    EXPECT_EQ(r.address, c.address) << c.line;
  }
}

// In the two-character address '<' counts as 40 and '?' as 70, so "<6i" gives 46 and "?0o" gives
// 70, while "@0" is refused. "<0g" is an exception and gives 0. Addresses 32, 55 and 80 are
// accepted, and the numbers right after them give 134. A bad or short station part gives 131, an
// unreadable address 133. The seventh character can change the type: '3' gives 5 where '8' gives
// 1. A bare line end is a valid answer of type 3.
INSTANTIATE_TEST_SUITE_P(Lines, CheckResponseTable,
                         testing::Values(ResponseCase{"U01205\n\r", true, 1, 12, 5, ""},
                                         ResponseCase{"U01205@@AB4123\n\r", true, 1, 12, 5, ""},
                                         ResponseCase{"U012053@AB@\n\r", true, 5, 12, 5, ""},
                                         ResponseCase{"U012058@AB@\n\r", true, 1, 12, 5, ""},
                                         ResponseCase{"U012<0g 0015\n\r", true, 1, 12, 0, ""},
                                         ResponseCase{"U01280H\n\r", true, 1, 12, 80, ""},
                    ResponseCase{"U012<6i 0700 1900\n\r", true, 1, 12, 46, ""},
                    ResponseCase{"U012?0o 0700 1900\n\r", true, 1, 12, 70, ""},
                    ResponseCase{"U012@0o\n\r", false, 0, 0, 0, "133"},
                                         ResponseCase{"U01232H\n\r", true, 1, 12, 32, ""},
                                         ResponseCase{"U01255H\n\r", true, 1, 12, 55, ""},
                                         ResponseCase{"\n\r", true, 3, 0, 0, ""},
                                         ResponseCase{"E10123\n\r", true, 2, 0, 0, ""},
                                         ResponseCase{"M123+\n\r", true, 2, 0, 0, ""},
                                         ResponseCase{"U0x205\n\r", false, 0, 0, 0, "131"},
                                         ResponseCase{"U01\n\r", false, 0, 0, 0, "131"},
                                         ResponseCase{"U0120x\n\r", false, 0, 0, 0, "133"},
                                         ResponseCase{"U01233\n\r", false, 0, 0, 0, "134"},
                                         ResponseCase{"U01256\n\r", false, 0, 0, 0, "134"},
                                         ResponseCase{"U01281\n\r", false, 0, 0, 0, "134"}));

TEST(Ey24CheckResponse, MessageNamesTheLine) {
  auto reporter = ey24_test::CatalogueReporter();
  ey24::CheckResponse("U01299\n\r", reporter);
  ASSERT_EQ(reporter.Messages().size(), 1u);
  // The line goes into the text with its LF CR, so the message itself contains a line break. The
  // prefix has no number because CheckResponse isn't given one.
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS2N> CheckResponse() Response 'U01299\n\r' Address out of range");
}

// An error line with what must come out of it. A code of -1 means the line was refused; station
// and bit are then 0 and no action is looked up.
struct ErrorCase {
  const char* line;
  int code;
  int station;
  uint32_t bit;
  const char* ids;
  int action;
};

class AnalyseErrorTable : public testing::TestWithParam<ErrorCase> {};

TEST_P(AnalyseErrorTable, CodeStationBitAndAction) {
  const ErrorCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  const ey24::ErrorLine e = ey24::AnalyseErrorMsg(c.line, reporter, 4);
  EXPECT_EQ(e.code, c.code) << c.line;
  EXPECT_EQ(e.station, c.station) << c.line;
  EXPECT_EQ(e.alarmBit, c.bit) << c.line;
  EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << c.line;
  for (const auto& m : reporter.Messages()) EXPECT_EQ(m.msgClass, 32);
  if (c.code >= 0) {
    // Emptying the reporter first shows that the action lookup itself reports nothing for a known
    // code.
    reporter.Clear();
    EXPECT_EQ(ey24::GetActionTypeFromErrCode(c.code, reporter), c.action) << c.line;
    EXPECT_TRUE(reporter.Messages().empty());
  }
}

// Each accepted code has a single bit of its own, so several alarms can be held in one word. The
// bit can't be computed from the code: E16 has 0x200 and E19 the next one, 0x400. An unreadable
// station doesn't refuse the line; E10xyz reports 65 and 66, and still raises bit 0x8 with station
// 0. E51 to E53 carry no station and report nothing about that. In M lines the character after the
// three digits picks the code, and a blank counts too: "M123 " is 110.
INSTANTIATE_TEST_SUITE_P(ErrorLines, AnalyseErrorTable,
                         testing::Values(ErrorCase{"E07001\n\r", 7, 1, 0x1, "60", 10},
                                         ErrorCase{"E08002\n\r", 8, 2, 0x2, "62", 10},
                                         ErrorCase{"E09003\n\r", 9, 3, 0x4, "64", 10},
                                         ErrorCase{"E10123\n\r", 10, 123, 0x8, "66", 10},
                                         ErrorCase{"E11004\n\r", 11, 4, 0x10, "68", 20},
                                         ErrorCase{"E12004\n\r", 12, 4, 0x20, "70", 20},
                                         ErrorCase{"E13004\n\r", 13, 4, 0x40, "72", 20},
                                         ErrorCase{"E14004\n\r", 14, 4, 0x80, "74", 20},
                                         ErrorCase{"E15004\n\r", 15, 4, 0x100, "76", 30},
                                         ErrorCase{"E16004\n\r", 16, 4, 0x200, "78", 30},
                                         ErrorCase{"E19004\n\r", 19, 4, 0x400, "80", 20},
                                         ErrorCase{"E20004\n\r", 20, 4, 0x800, "82", 20},
                                         ErrorCase{"E21004\n\r", 21, 4, 0x1000, "84", 20},
                                         ErrorCase{"E22004\n\r", 22, 4, 0x2000, "86", 20},
                                         ErrorCase{"E23004\n\r", 23, 4, 0x4000, "88", 20},
                                         ErrorCase{"E24004\n\r", 24, 4, 0x8000, "90", 20},
                                         ErrorCase{"E25004\n\r", 25, 4, 0x10000, "92", 20},
                                         ErrorCase{"E26004\n\r", 26, 4, 0x20000, "94", 20},
                                         ErrorCase{"E27004\n\r", 27, 4, 0x40000, "96", 20},
                                         ErrorCase{"E51\n\r", 51, 0, 0x80000, "97", 10},
                                         ErrorCase{"E52\n\r", 52, 0, 0x100000, "98", 30},
                                         ErrorCase{"E53\n\r", 53, 0, 0x200000, "99", 40},
                                         ErrorCase{"E10xyz\n\r", 10, 0, 0x8, "65,66", 10},
                                         ErrorCase{"E27\n\r", 27, 0, 0x40000, "95,96", 20},
                                         ErrorCase{"Exx\n\r", -1, 0, 0, "58", 0},
                                         ErrorCase{"E17004\n\r", -1, 0, 0, "100", 0},
                                         ErrorCase{"E54\n\r", -1, 0, 0, "100", 0},
                                         ErrorCase{"M123 \n\r", 110, 123, 0x800000, "103", 20},
                                         ErrorCase{"M123*\n\r", 100, 123, 0x400000, "102", 30},
                                         ErrorCase{"M123-\n\r", 120, 123, 0x1000000, "104", 30},
                                         ErrorCase{"M123+\n\r", 130, 123, 0x2000000, "105", 50},
                                         ErrorCase{"M123\"\n\r", 140, 123, 0x4000000, "106", 30},
                                         ErrorCase{"M123.\n\r", 150, 123, 0x8000000, "107", 20},
                                         ErrorCase{"M123?\n\r", -1, 0, 0, "108", 0},
                                         ErrorCase{"M12\n\r", -1, 0, 0, "101", 0},
                                         ErrorCase{"X\n\r", -1, 0, 0, "109", 0}));

TEST(Ey24AnalyseErrorMsg, Texts) {
  struct Case {
    const char* line;
    const char* text;
  };
  // Stations are printed as numbers, so 007 becomes 7. The refusal texts show the code or
  // character that was not recognised.
  const Case cases[] = {
      {"E10123\n\r", "VPIS2N04> Numotel 1. No dialtone. Station 123"},
      {"M123+\n\r", "VPIS2N04> Numotel 2 - Station 123 is responding again"},
      {"M007.\n\r", "VPIS2N04> Numotel 2. Info. Station 7 no response AND Power fail 7"},
      {"E17004\n\r", "VPIS2N04> AnalyseErrorMsg() Invalid Errorcode (17) received"},
      {"M123?\n\r", "VPIS2N04> AnalyseErrorMsg() Invalid Error character received (?)"},
  };
  for (const Case& c : cases) {
    auto reporter = ey24_test::CatalogueReporter();
    ey24::AnalyseErrorMsg(c.line, reporter, 4);
    ASSERT_FALSE(reporter.Messages().empty()) << c.line;
    EXPECT_EQ(reporter.Messages().back().text, c.text);
  }
}

TEST(Ey24ActionType, UnknownCodeReported) {
  auto reporter = ey24_test::CatalogueReporter();
  // Code 17 has no action: the result is 0 and the code is reported, in line with the refusal of
  // E17 above.
  EXPECT_EQ(ey24::GetActionTypeFromErrCode(17, reporter), 0);
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text, "VPIS2N> GetActionTypeFromErrCode() Invalid ErrCode (17)");
}

TEST(Ey24Lines, StationStatusLineAndLineEnd) {
  // The status line is recognised by address 40 and a station made of digits; address 41 with the
  // same letter isn't one.
  EXPECT_TRUE(ey24::IsStationStatusLine("U01240H@@AB\n\r"));
  EXPECT_FALSE(ey24::IsStationStatusLine("U01241H@@AB\n\r"));
  EXPECT_FALSE(ey24::IsStationStatusLine("U0x240H\n\r"));
  EXPECT_EQ(ey24::WithoutLineEnd("U01205\n\r"), "U01205");
  // The line end is removed as a pair, so a lone LF stays in the text.
  EXPECT_EQ(ey24::WithoutLineEnd("U01205\n"), "U01205\n");
}

}  // namespace
