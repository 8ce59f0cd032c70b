/*
 * Pins down the byte layout of the router telegrams and the bookkeeping of the command page ring,
 * without a port or a router. Requests are compared as hex text; hand-written or generated answers
 * then go through the acknowledgement check, the structure check and the data word extraction. The
 * checks report through a LinkReporter built with number 7, which is why expected texts start with
 * VPIS3607. The ring tests set a LinkState directly and look at what one call leaves in it.
 */
#include "ey36/link/telegram_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ey36/link/command_page_ring.h"
#include "hex_text.h"
#include "recording_reporter.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing_support::Hex;
using testing_support::ToHex;

// Holds just the formats whose messages these tests provoke. A test that expects a further message
// id needs its format added here, or the lookup yields nullptr.
const char* FormatOf(int id) {
  switch (id) {
    case 517:
      return "VPIS36%02d: CheckAckMessage() Invalid Header Copy (%x %x %x %x)";
    case 518:
      return "VPIS36%02d: CheckAckMessage() Bad 1st delimiter (%x)";
    case 519:
      return "VPIS36%02d: CheckAckMessage() Bad system Status byte (%x)";
    case 520:
      return "VPIS36%02d: CheckAckMessage() Bad 2nd delimiter (%x)";
    case 537:
      return "VPIS36%02d: TestResponseTelegramStructure(). Invalid response starter character (%X)";
    case 538:
    case 539:
      return "VPIS36%02d: TestResponseTelegramStructure(). Byte no. %d: Invalid delimiter "
             "character (%X)";
  }
  return nullptr;
}

// Page numbers and data go out low byte first: page 2047 is 0x07FF and is sent as FF 07. In the F4
// form the data word number comes before the page and the word count after the 01, so one word
// from DW57 of page 1 reads 39 01 00 01 01.
TEST(RequestForms, AreByteExact) {
  EXPECT_EQ(ToHex(ey36::BuildReadDataWordsRequest(64, 0, 0)), "55 55 55 55 F4 00 40 00 01 00 C2");
  EXPECT_EQ(ToHex(ey36::BuildReadDataWordsRequest(1, 57, 1)), "55 55 55 55 F4 39 01 00 01 01 C2");
  EXPECT_EQ(ToHex(ey36::BuildReadDataWordsRequest(0, 0, 0x7F)), "55 55 55 55 F4 00 00 00 01 7F C2");
  EXPECT_EQ(ToHex(ey36::BuildReadPageRequest(2047)), "55 55 55 55 F7 00 FF 07 C1");
  EXPECT_EQ(ToHex(ey36::BuildWriteDataWordRequest(0, 8, {0x01, 0x7C, 0, 0})),
            "55 55 55 55 F0 08 00 00 01 01 7C 00 00 C2");
}

struct AckCase {
  const char* name;
  const char* answer;
  bool sound;
  uint8_t status;  // meaningful when sound
  std::vector<int> messages;
};

class CheckAckMessageTest : public testing::TestWithParam<AckCase> {};

TEST_P(CheckAckMessageTest, JudgesTheAcknowledgement) {
  const AckCase& c = GetParam();
  testing_support::RecordingReporter reporter(FormatOf);
  const auto request = Hex("55 55 55 55 F4 00 40 00 01 00 C2");
  // 0xEE is a marker that no answer in the table contains, so an output written by a refused check
  // would show.
  uint8_t status = 0xEE;
  uint8_t p1 = 0xEE;
  const bool sound =
      ey36::CheckAckMessage(ey36::LinkReporter(&reporter, 7), request, Hex(c.answer), status, p1);
  EXPECT_EQ(sound, c.sound);
  if (c.sound) {
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(p1, 0x05);
  } else {
    EXPECT_EQ(status, 0xEE) << "a refused answer hands out no status";
  }
  EXPECT_EQ(reporter.Ids(), c.messages);
}

// The header copy is compared first and ends the check with 517 alone; a bad first delimiter
// likewise ends it with 518. An odd status is merely reported as 519 and does not refuse the
// answer, so status 13 followed by delimiter 03 yields both 519 and 520. The second delimiter may
// be C2 for the end or 02 when more groups follow. An answer cut after 7 bytes has neither status
// nor second delimiter and gets both messages.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckAckMessageTest,
    testing::Values(
        AckCase{"Sound", "00 F4 00 40 00 01 41 00 05 10 C2", true, 0x10, {}},
        AckCase{"MoreGroupsFollow", "00 F4 00 40 00 01 41 00 05 10 02", true, 0x10, {}},
        AckCase{"OddStatusStillSound", "00 F4 00 40 00 01 41 00 05 13 C2", true, 0x13, {519}},
        AckCase{"HeaderCopyPage", "00 F4 00 41 00 01 41 00 05 10 C2", false, 0, {517}},
        AckCase{"HeaderCopyFunction", "00 F0 00 40 00 01 41 00 05 10 C2", false, 0, {517}},
        AckCase{"FirstDelimiter", "00 F4 00 40 00 02 41 00 05 10 C2", false, 0, {518}},
        AckCase{"SecondDelimiter", "00 F4 00 40 00 01 41 00 05 13 03", false, 0, {519, 520}},
        AckCase{"CutShort", "00 F4 00 40 00 01 41", false, 0, {519, 520}}),
    [](const auto& info) { return info.param.name; });

TEST(CheckAckMessage, ReportsTheBytesItFound) {
  testing_support::RecordingReporter reporter(FormatOf);
  uint8_t status = 0, p1 = 0;
  // Only the last header byte differs, 01 against 02. The text shows the four bytes of the answer,
  // not those of the request, in hex without leading zeros.
  ey36::CheckAckMessage(ey36::LinkReporter(&reporter, 7), Hex("55 55 55 55 F7 00 2C 01 C1"),
                        Hex("00 F7 00 2C 02 01 41 00 05 10 C2"), status, p1);
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS3607: CheckAckMessage() Invalid Header Copy (f7 0 2c 2)");
}

// An answer of n groups with the delimiters as the router writes them.
std::vector<uint8_t> AnswerWithGroups(int groups) {
  // Five bytes of starter and header copy come first, so the delimiter of group k sits at offset 5
  // * k and the whole answer has 6 + 5 * groups bytes. The cases below rely on this to hit a
  // chosen delimiter.
  std::vector<uint8_t> answer = Hex("00 F7 00 40 00");
  for (int k = 1; k <= groups; ++k) {
    answer.push_back(uint8_t(k & 0x3F));
    answer.insert(answer.end(), {uint8_t(k), 0xAA, 0xBB, uint8_t(k >> 8)});
  }
  // The closing delimiter continues the count and sets both top bits: after 2 groups it is 0xC3,
  // after 65 groups 66 & 0x3F is 2 and it is 0xC2.
  answer.push_back(uint8_t(0xC0 | ((groups + 1) & 0x3F)));
  return answer;
}

struct StructureCase {
  const char* name;
  std::vector<uint8_t> answer;
  bool sound;
  std::vector<int> messages;
  // An empty text means that the wording is not compared, just the message ids.
  std::string text;
};

std::vector<StructureCase> StructureCases() {
  std::vector<StructureCase> cases;
  cases.push_back({"ElevenBytes", Hex("00 F4 00 40 00 01 41 00 05 10 C2"), true, {}, ""});
  // 65 groups: delimiters … 62, 63, 0 and the last one 0xC1.
  cases.push_back({"CountWrapsAfter63", AnswerWithGroups(65), true, {}, ""});
  auto noWrap = AnswerWithGroups(65);
  // Offset 320 is the delimiter of group 64, where the six-bit count must have returned to 0. The
  // value 64 appears as 40 in the message.
  noWrap[5 * 64] = 64;
  cases.push_back({"CountDoesNotReach64",
                   noWrap,
                   false,
                   {538},
                   "VPIS3607: TestResponseTelegramStructure(). Byte no. 320: Invalid delimiter "
                   "character (40)"});
  auto endMarkMissing = AnswerWithGroups(2);
  // Two groups make 16 bytes, so the last delimiter is byte 15 and should be 0xC3. 0x83 has the
  // right count but one of the two mark bits missing.
  endMarkMissing.back() = 0x83;
  cases.push_back(
      {"LastDelimiterHalfMarked",
       endMarkMissing,
       false,
       {538},
       "VPIS3607: TestResponseTelegramStructure(). Byte no. 15: Invalid delimiter character (83)"});
  auto plainEnd = AnswerWithGroups(2);
  plainEnd.back() = 0x03;
  cases.push_back({"LastDelimiterUnmarked", plainEnd, false, {538}, ""});
  auto earlyEnd = AnswerWithGroups(3);
  // Byte 15 is the delimiter of the third group, with five more bytes behind it. The count 3 is
  // right, but the end mark is refused anywhere except on the last byte.
  earlyEnd[15] = 0xC3;
  cases.push_back({"EndMarkBeforeTheEnd", earlyEnd, false, {538}, ""});
  auto starter = AnswerWithGroups(1);
  starter[0] = 0x01;
  cases.push_back(
      {"Starter",
       starter,
       false,
       {537},
       "VPIS3607: TestResponseTelegramStructure(). Invalid response starter character (1)"});
  // 13 bytes: the end is no longer on a group boundary.
  cases.push_back(
      {"RaggedLength",
       Hex("00 F4 00 40 00 01 41 00 05 10 02 11 22"),
       false,
       {539},
       "VPIS3607: TestResponseTelegramStructure(). Byte no. 12: Invalid delimiter character (22)"});
  // With no byte at all the starter check already fails, and no delimiter message follows.
  cases.push_back({"Empty", {}, false, {537}, ""});
  return cases;
}

class StructureTest : public testing::TestWithParam<StructureCase> {};

TEST_P(StructureTest, ChecksStarterAndDelimiters) {
  const StructureCase& c = GetParam();
  testing_support::RecordingReporter reporter(FormatOf);
  EXPECT_EQ(ey36::TestResponseTelegramStructure(ey36::LinkReporter(&reporter, 7), c.answer),
            c.sound);
  EXPECT_EQ(reporter.Ids(), c.messages);
  if (!c.text.empty()) {
    ASSERT_FALSE(reporter.Messages().empty());
    EXPECT_EQ(reporter.Messages()[0].text, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, StructureTest, testing::ValuesIn(StructureCases()),
                         [](const auto& info) { return info.param.name; });

// An F4 request asks for n words and gets 11 + 5 * n bytes, the 11 being starter, header copy,
// status group and closing delimiter. For 64 words that is 331. Where the request does not tell
// the length, the estimate falls back to those 11 bytes, or for a page read to the length of the
// last page answer once there is one.
TEST(ExpectedAnswerLength, FollowsTheRequestForm) {
  struct Case {
    const char* request;
    std::size_t lastPageAnswer;
    std::size_t expected;
  };
  const Case cases[] = {
      {"55 55 55 55 F4 00 40 00 01 00 C2", 51, 11},           // pointers only
      {"55 55 55 55 F4 39 01 00 01 01 C2", 51, 16},           // one data word
      {"55 55 55 55 F4 00 01 00 01 40 C2", 0, 11 + 5 * 64},   // 64 data words
      {"55 55 55 55 F4 00 00 00 01 7F C2", 51, 11},           // a whole system page: not known
      {"55 55 55 55 F0 08 00 00 01 01 7C 00 00 C2", 51, 11},  // a write: status only
      {"55 55 55 55 F7 00 2C 01 C1", 51, 51},                 // a page as long as the last one
      {"55 55 55 55 F7 00 2C 01 C1", 0, 11},                  // before any page answer
      {"55 55 55", 51, 11},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ey36::ExpectedAnswerLength(Hex(c.request), c.lastPageAnswer), c.expected)
        << c.request << " after " << c.lastPageAnswer;
}

TEST(ExtractDataWords, CopiesGroupsFromOffsetFive) {
  const auto answer = AnswerWithGroups(4);  // group k holds k, AA, BB, 0
  std::vector<uint8_t> out(16, 0xEE);
  // Dropping the first five bytes puts the delimiter of group 1 at index 0, which is the view that
  // ExtractDataWords counts its groups from.
  const auto fromOffset5 = std::span<const uint8_t>(answer).subspan(5);
  // The end group is exclusive: 2 to 4 copies groups 2 and 3 without their delimiters and returns
  // 8 bytes. The remaining 0xEE bytes prove that nothing else was written.
  EXPECT_EQ(ey36::ExtractDataWords(fromOffset5, 2, 4, out), 8u);
  EXPECT_EQ(ToHex(out), "02 AA BB 00 03 AA BB 00 EE EE EE EE EE EE EE EE");
  // Groups past the answer and past the output are left alone.
  std::vector<uint8_t> small(4, 0xEE);
  EXPECT_EQ(ey36::ExtractDataWords(fromOffset5, 4, 9, small), 4u);
  EXPECT_EQ(ToHex(small), "04 AA BB 00");
  EXPECT_EQ(ey36::ExtractDataWords(fromOffset5, 5, 9, out), 0u);
}

// The pointer takes the first two bytes, low byte first, so FF 07 is 2047; the third byte is P1
// and the fourth the system status.
TEST(StatusDataWord, ComesFromGroupOne) {
  const auto word = ey36::ReadStatusDataWord(Hex("00 F7 00 40 00 01 FF 07 3F 13 C2"));
  EXPECT_EQ(word.NextPagePtr, 2047);
  EXPECT_EQ(word.P1, 63);
  EXPECT_EQ(word.systemStatus, 0x13);
}

// The page fields count only when handedOut is true; the two After fields are compared in both
// cases, so a refusal must leave the state as it was.
struct RingCase {
  uint16_t current, next, couplerP1;
  bool handedOut;
  uint16_t page, nextPage, currentAfter, nextAfter;
};

class CommandPageRingTest : public testing::TestWithParam<RingCase> {};

TEST_P(CommandPageRingTest, HandsOutOrRefuses) {
  const RingCase& c = GetParam();
  ey36::LinkState state;
  state.commandPage = c.current;
  state.nextCommandPage = c.next;
  state.couplerP1 = c.couplerP1;
  uint16_t page = 0, nextPage = 0;
  // A page is refused when the next page equals the coupler's P1. If current is 62, next 63 and P1
  // 2, page 62 is handed out and the state moves to 63 and 2, since the ring wraps from 63 to 2.
  // P1 equal to the current page is no obstacle, as the row with 2, 3 and 2 shows.
  EXPECT_EQ(ey36::GetCommandPagePointers(state, page, nextPage), c.handedOut);
  if (c.handedOut) {
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(nextPage, c.nextPage);
  }
  EXPECT_EQ(state.commandPage, c.currentAfter);
  EXPECT_EQ(state.nextCommandPage, c.nextAfter);
}

// current, next, coupler P1, handed out, page, next page, current and next afterwards
constexpr RingCase kRingCases[] = {
    {63, 2, 2, false, 0, 0, 63, 2},
    {63, 2, 5, true, 63, 2, 2, 3},
    {10, 11, 11, false, 0, 0, 10, 11},
    {62, 63, 2, true, 62, 63, 63, 2},
    {2, 3, 2, true, 2, 3, 3, 4},
    {40, 41, 20, true, 40, 41, 41, 42},
    // a P1 or current page outside 2..63 hands out nothing: 0, 1 are system pages, 64 on responses
    {5, 6, 0, false, 0, 0, 5, 6},
    {5, 6, 1, false, 0, 0, 5, 6},
    {5, 6, 64, false, 0, 0, 5, 6},
    {5, 6, 255, false, 0, 0, 5, 6},
    {5, 6, 63, true, 5, 6, 6, 7},
    {0, 1, 20, false, 0, 0, 0, 1},
    {1, 2, 20, false, 0, 0, 1, 2},
    {64, 2, 20, false, 0, 0, 64, 2},
    {200, 2, 2, false, 0, 0, 200, 2},
};

INSTANTIATE_TEST_SUITE_P(Ring, CommandPageRingTest, testing::ValuesIn(kRingCases));

TEST(CommandPageRing, StartUpTakesOverP1) {
  ey36::LinkState state;
  // P1 becomes the current page as it is, and the next page is derived from it with the same wrap,
  // here from 63 to 2.
  ey36::TakeOverCommandPagePointer(state, 63);
  EXPECT_EQ(state.commandPage, 63);
  EXPECT_EQ(state.nextCommandPage, 2);
}

}  // namespace
