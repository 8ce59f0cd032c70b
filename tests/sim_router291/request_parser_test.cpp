/*
 * Checks both directions of the telegram format: RequestParser turns incoming bytes into requests,
 * and BuildAnswer frames outgoing ones. The parser takes one byte at a time and returns a Request
 * with the byte that completes a telegram; what it drops is reported through TakeErrors. In both
 * directions groups are introduced by delimiters that count upwards in six bits, so long telegrams
 * pass from 63 to 0. The tests also check that a broken or abandoned telegram does not spoil the
 * next one.
 */
#include "sim/router291/request_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hex_text.h"
#include "sim/router291/answer_telegram.h"

namespace {

using sim::router291::Request;
using sim::router291::RequestParser;
using sim::router291::Word;
using testing::IsEmpty;
using testing::SizeIs;
using testing_support::Hex;
using testing_support::ToHex;

// Collects the completed requests from a byte sequence. The parser keeps its state between calls,
// so a telegram may be split over several.
std::vector<Request> FeedAll(RequestParser& parser, const std::vector<uint8_t>& bytes) {
  std::vector<Request> requests;
  for (uint8_t b : bytes)
    if (auto r = parser.Feed(b)) requests.push_back(*r);
  return requests;
}

// The F7 form names just a page and ends directly with C1. Page numbers have their low byte first:
// FF 07 is 0x07FF = 2047.
TEST(RequestParser, ReadForms) {
  RequestParser parser;
  const auto requests = FeedAll(parser, Hex("55 55 55 55 F4 39 01 00 01 01 C2 "
                                            "55 55 55 55 F7 00 FF 07 C1"));
  ASSERT_THAT(requests, SizeIs(2));
  EXPECT_EQ(requests[0].function, 0xF4);
  EXPECT_EQ(requests[0].firstDw, 57);
  EXPECT_EQ(requests[0].page, 1);
  EXPECT_EQ(requests[0].count, 1);
  EXPECT_EQ(requests[1].function, 0xF7);
  EXPECT_EQ(requests[1].page, 2047);
  EXPECT_THAT(parser.TakeErrors(), IsEmpty());
}

// The low six bits of a delimiter are its count, the top two its kind: 01 is followed by the next
// word in turn, 42 by a DW number and then the word, 85 by the next page, and C6 ends the
// telegram.
TEST(RequestParser, CommandPageWithJumpsAndNextPage) {
  RequestParser parser;
  // DW0, then a jump to DW2, to DW6, then DW7 in turn, the content end and the next page.
  const auto requests = FeedAll(parser, Hex("55 55 55 55 F0 00 0A 00 01 FF 00 00 00 "
                                            "42 02 04 00 00 00 43 06 00 00 09 00 "
                                            "04 11 22 33 44 85 0B C6"));
  ASSERT_THAT(requests, SizeIs(1));
  const auto& writes = requests[0].writes;
  ASSERT_THAT(writes, SizeIs(4));
  EXPECT_EQ(writes[1].dw, 2u);
  EXPECT_EQ(writes[2].dw, 6u);
  EXPECT_EQ(writes[3].dw, 7u);
  EXPECT_EQ(writes[3].value, (Word{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(requests[0].nextPage, 0x0B);
}

TEST(RequestParser, DelimiterCountWrapsToZero) {
  std::vector<uint8_t> bytes = Hex("55 55 55 55 F0 00 05 00");
  for (int k = 1; k <= 66; ++k) {
    // Words 1 to 63 carry their own number, the 64th carries 0 and the 66th carries 2.
    bytes.push_back(uint8_t(k & 0x3F));
    bytes.insert(bytes.end(), {uint8_t(k), 0, 0, 0});
  }
  // The count goes on through the closing delimiters: 67 gives 83 and 68 gives C4.
  bytes.push_back(uint8_t(0x80 | (67 & 0x3F)));
  bytes.push_back(6);
  bytes.push_back(uint8_t(0xC0 | (68 & 0x3F)));
  RequestParser parser;
  const auto requests = FeedAll(parser, bytes);
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_THAT(requests[0].writes, SizeIs(66));
  EXPECT_EQ(requests[0].writes[65].value[0], 66);

  // The header takes 8 bytes and each group 5, so the delimiter of the 64th group is at 8 + 5 * 63
  // = 323.
  bytes[8 + 5 * 63] = 1;  // the 64th delimiter must count 0
  EXPECT_THAT(FeedAll(parser, bytes), IsEmpty());
  EXPECT_THAT(parser.TakeErrors(),
              testing::Contains(testing::HasSubstr("delimiter 01 where count 00 was due")));
}

// Each case breaks one rule: three 55 bytes instead of four, function F5, a tail that counts 02 or
// C2 one step too early, a first delimiter of 02, or a content end followed by 03 where C3 was
// due.
TEST(RequestParser, BrokenFramesAreDroppedAndReported) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  for (const Case& c :
       {Case{"ShortPreamble", "55 55 55 F4 00 40 00 01 00 C2"},
        Case{"UnknownFunction", "55 55 55 55 F5 00 40 00 01 00 C2"},
        Case{"ReadTail", "55 55 55 55 F4 00 40 00 02 00 C2"},
        Case{"ReadPageTail", "55 55 55 55 F7 00 40 00 C2"},
        Case{"Count", "55 55 55 55 F0 08 00 00 02 01 7C 00 00 C2"},
        Case{"ContentEndWithoutFinal", "55 55 55 55 F0 00 05 00 01 FF 00 00 00 82 06 03"}}) {
    // A new parser for each case keeps errors and state of one from reaching the next.
    RequestParser parser;
    EXPECT_THAT(FeedAll(parser, Hex(c.bytes)), IsEmpty()) << c.name;
    EXPECT_THAT(parser.TakeErrors(), testing::Not(IsEmpty())) << c.name;
    // The parser finds the next telegram.
    EXPECT_THAT(FeedAll(parser, Hex("55 55 55 55 F7 00 40 00 C1")), SizeIs(1)) << c.name;
  }
}

// Abandon is for a sender that stops in mid-telegram: without it the parser would take the next
// preamble as the rest of the old header.
TEST(RequestParser, AbandonDropsAHalfTelegram) {
  RequestParser parser;
  FeedAll(parser, Hex("55 55 55 55 F0 00 05"));
  EXPECT_TRUE(parser.InTelegram());
  parser.Abandon("stopped");
  EXPECT_FALSE(parser.InTelegram());
  EXPECT_THAT(FeedAll(parser, Hex("55 55 55 55 F4 00 40 00 01 00 C2")), SizeIs(1));
}

TEST(AnswerTelegram, Framing) {
  // The pointer 300 is 0x012C and goes out as 2C 01. Without words the end delimiter follows
  // directly as C2.
  const std::array<uint8_t, 4> header{0xF4, 0x00, 0x40, 0x00};
  EXPECT_EQ(ToHex(sim::router291::BuildAnswer(header, {300, 5, 0x10}, {})),
            "00 F4 00 40 00 01 2C 01 05 10 C2");
  const std::vector<Word> words(62, Word{});
  const auto answer = sim::router291::BuildAnswer(header, {64, 2, 0x10}, words);
  // Starter, header and end delimiter make 6 bytes. The pointers take the first group of 5, so 62
  // words make 63 groups.
  ASSERT_EQ(answer.size(), 6u + 5u * 63u);
  // Delimiter n is at offset 5 * n, so offset 310 holds number 62.
  EXPECT_EQ(answer[5 * 63 - 5], 62);
  EXPECT_EQ(answer.back(), 0xC0) << "the 64th delimiter counts 0";
}

}  // namespace
