// Request framing and parsing, and the answer lines, byte for byte.
#include "sim/numotel/lines.h"

#include <gtest/gtest.h>

namespace {

using sim::numotel::kAllStations;
using sim::numotel::ParseRequest;
using sim::numotel::Request;
using sim::numotel::RequestFramer;

// One request and the fields it must parse into; the closing slash and the @ before each group
// appear in text only.
struct ParseCase {
  const char* text;
  int station;
  int address;
  bool raised;
  char command;
  std::vector<std::string> groups;
};

// Where raised is expected, the tens character counts from 8: < lies 4 above it in ASCII, so <2 is
// address 42 and ?0 is 70. The tens 0 to 4 are plain digits.
TEST(RequestParse, FieldsOfEveryRequestShape) {
  const ParseCase cases[] = {
      {"P01205H/", 12, 5, false, 'H', {}},
      {"P???005/", kAllStations, 0, false, '5', {}},
      {"P???40H/", kAllStations, 40, false, 'H', {}},
      {"P01280D/", 12, 0, true, 'D', {}},
      {"P012<0A/", 12, 40, true, 'A', {}},
      {"P012<2i/", 12, 42, true, 'i', {}},
      {"P012?0o/", 12, 70, true, 'o', {}},
      {"P012068/", 12, 6, false, '8', {}},
      {"P012<0g/", 12, 40, true, 'g', {}},
      {"P01245A @4100/", 12, 45, false, 'A', {"4100"}},
      {"P01205@ @--@-/", 12, 5, false, '@', {"--@-"}},
      {"P01207D @0012 @3456/", 12, 7, false, 'D', {"0012", "3456"}},
      {"P???40B @1812 @2026 @0055 @1037/", kAllStations, 40, false, 'B',
       {"1812", "2026", "0055", "1037"}},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto r = ParseRequest(c.text, &why);
    ASSERT_TRUE(r) << c.text << ": " << why;
    EXPECT_EQ(r->station, c.station) << c.text;
    EXPECT_EQ(r->address, c.address) << c.text;
    EXPECT_EQ(r->raised, c.raised) << c.text;
    EXPECT_EQ(r->command, c.command) << c.text;
    EXPECT_EQ(r->groups, c.groups) << c.text;
    EXPECT_EQ(r->text, c.text);
  }
}

// Each text breaks one rule: a character too few, no closing slash, a wrong first letter, a
// non-digit in the station or the tens place, a group with no space, two spaces or only two
// characters, and wildcards mixed with a digit.
TEST(RequestParse, RefusesWhatDoesNotFitTheGrammar) {
  for (const char* text : {"P0125H/", "P01205H", "X01205H/", "P0A205H/", "P01@05H/", "P012A5H/",
                           "P01205H@4100/", "P01205A @41/", "P01205A  @4100/", "P??105H/"}) {
    EXPECT_FALSE(ParseRequest(text)) << text;
  }
}

// Feed yields at most one item per byte; a request still open at the end stays in the framer for
// the next call.
std::vector<RequestFramer::Item> FeedAll(RequestFramer& framer, std::string_view bytes) {
  std::vector<RequestFramer::Item> items;
  for (char c : bytes)
    if (auto item = framer.Feed(uint8_t(c))) items.push_back(*item);
  return items;
}

TEST(RequestFramer, RequestsDisconnectsAndNoise) {
  RequestFramer framer;
  auto items = FeedAll(framer, "xyP01205H/\x1cP012\x1cP???005/");
  using Kind = RequestFramer::Item::Kind;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].kind, Kind::kNoise);
  EXPECT_EQ(items[0].bytes, "xy");
  EXPECT_EQ(items[1].kind, Kind::kRequest);
  EXPECT_EQ(items[1].bytes, "P01205H/");
  EXPECT_EQ(items[2].kind, Kind::kDisconnect);
  // The disconnect byte cuts the request it falls into.
  EXPECT_EQ(items[3].kind, Kind::kDisconnect);
  EXPECT_EQ(items[4].bytes, "P???005/");
  EXPECT_FALSE(framer.InRequest());

  FeedAll(framer, "P0120");
  EXPECT_TRUE(framer.InRequest());
  const auto dropped = framer.Abandon();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->bytes, "P0120");
  EXPECT_FALSE(framer.InRequest());
}

TEST(RequestFramer, OverlongRequestIsDroppedAsNoise) {
  RequestFramer framer;
  // One byte more than kMaxRequest in all: the item carries kMaxRequest of them and the byte left
  // over makes no second item.
  const auto items = FeedAll(framer, "P" + std::string(sim::numotel::kMaxRequest, 'x'));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, RequestFramer::Item::Kind::kNoise);
  EXPECT_EQ(items[0].bytes.size(), sim::numotel::kMaxRequest);
  EXPECT_FALSE(framer.InRequest());
}

TEST(AnswerLines, ByteExact) {
  using namespace sim::numotel;
  EXPECT_EQ(DataLine(12, "05", 'H', {"AB@@"}), "U01205H AB@@ \n\r");
  // 7 for the head, 1 blank, 5 for the group with its blank and 2 for the line end; 32 groups make
  // 7 + 1 + 160 + 2 = 170.
  EXPECT_EQ(DataLine(12, "05", 'H', {"AB@@"}).size(), 15u);
  EXPECT_EQ(DataLine(7, "80", 'D', std::vector<std::string>(32, "0000")).size(), 170u);
  EXPECT_EQ(ErrorLine(10, 123), "E10123\n\r");
  // Code 51 goes out without the station, even when one is passed.
  EXPECT_EQ(ErrorLine(51, 123), "E51\n\r");
  EXPECT_EQ(StatusLine(123, '+'), "M123+\n\r");
  EXPECT_EQ(StatusLine(5, ' '), "M005 \n\r");
  // Low half first, each as @ plus its value: 1 gives A, 2 gives B.
  EXPECT_EQ(ByteLetters(0x21), "AB");
  EXPECT_EQ(FourDigits(42), "0042");
}

}  // namespace
