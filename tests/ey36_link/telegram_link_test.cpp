/*
 * Runs the telegram exchanges of the link against a simulated router that can delay nothing but
 * can spoil answers, return chosen system statuses and show what was written to its pages. A test
 * prepares the router, calls one link function, and then compares its result, the message ids in
 * order, the bytes sent and the link state. Result 0 is a good exchange, 2 an answer that did not
 * arrive completely, and 1 an answer that arrived but was refused. An injected fault or queued
 * status must be set before the call whose answer it is meant for.
 */
#include "ey36/link/telegram_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "hex_text.h"
#include "link_fixture.h"
#include "platform/clock.h"

namespace {

using sim::router291::Fault;
using sim::router291::StatusRelease;
using sim::router291::Word;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::Hex;
using testing_support::ToHex;

using Buffer = std::array<uint8_t, ey36::kReceiveBufferSize>;

class TelegramLinkTest : public ey36_test::LinkFixture {};

TEST_F(TelegramLinkTest, StatusOnlyAnswerEndsAfterOneGroup) {
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(p1, 5);
  EXPECT_EQ(next, 300);
  EXPECT_EQ(status, 0x10);
  EXPECT_EQ(link.state.couplerP1, 5);
  EXPECT_THAT(Ids(), IsEmpty());
  // The answer carries pointer 2C 01, which is 0x012C or 300, then P1 5 and status 10. The C2
  // behind the first group carries the end mark, so reading stops there and nothing stays pending
  // in the port.
  EXPECT_THAT(traces, ElementsAre("TX 55 55 55 55 F4 00 40 00 01 00 C2 ",
                                  "RX 00 F4 00 40 00 01 2C 01 05 10 C2 "));
  EXPECT_THAT(pauses, ElementsAre(15));
  EXPECT_EQ(port.Pending(), 0u);
}

TEST_F(TelegramLinkTest, SilentRouterStillReadsOnAndFails) {
  router.InjectFault(Fault::Silence());
  Buffer buffer;
  buffer.fill(0xC2);  // an old answer must not end the new one
  std::size_t length = 0;
  ey36::SendTelegram(link, ey36::BuildReadPageRequest(64));
  EXPECT_EQ(ey36::ReadResponseTelegram(link, buffer, length), 2);
  // Length counts the first piece of six bytes although none arrived, so it is meaningful only
  // together with result 0. Message 532 belongs to that first piece and 533 to the group after it,
  // which is still tried.
  EXPECT_EQ(length, 6u);
  EXPECT_THAT(Ids(), ElementsAre(532, 533));
  EXPECT_EQ(traces.back(), "RX ");
  EXPECT_THAT(pauses, ElementsAre(15));
}

TEST_F(TelegramLinkTest, AnswerLengthBound) {
  // 498 page words make an answer of 2501 bytes whose last group is stored at offset 2496;
  // one word more stores a group at 2501, past the bound.
  struct Case {
    std::size_t words;
    int result;
  };
  // The status group counts too: 6 + 5 * (498 + 1) is 2501. With 499 words the read stops before
  // storing the extra group, so the length is again 2501 but the result is 1 with message 534.
  for (const Case c : {Case{498, 0}, Case{499, 1}}) {
    reporter.Clear();
    router.SetPage(100, std::vector<Word>(c.words, Word{1, 2, 3, 4}));
    Buffer buffer;
    std::size_t length = 0;
    ey36::SendTelegram(link, ey36::BuildReadPageRequest(100));
    EXPECT_EQ(ey36::ReadResponseTelegram(link, buffer, length), c.result) << c.words;
    if (c.result == 0) {
      EXPECT_EQ(length, 2501u);
      EXPECT_THAT(Ids(), IsEmpty());
    } else {
      EXPECT_EQ(length, 2501u);
      EXPECT_THAT(Ids(), ElementsAre(534));
    }
    // The refused answer may have left bytes in the port, and the next exchange would take them
    // for the start of its own answer.
    port.DiscardInput();
  }
}

struct BrokenAnswer {
  const char* name;
  Fault fault;
  int result;
  std::vector<int> messages;
};

class BrokenAnswerTest : public ey36_test::LinkFixture,
                         public testing::WithParamInterface<BrokenAnswer> {};

// ReadPage1DW57 reads one data word: status group, DW57 group, final delimiter.
TEST_P(BrokenAnswerTest, ReadPage1DW57Fails) {
  router.InjectFault(GetParam().fault);
  uint16_t value = 0xEEEE;
  uint8_t status = 0xEE;
  EXPECT_EQ(ey36::ReadPage1DW57(link, value, status), GetParam().result);
  EXPECT_EQ(Ids(), GetParam().messages);
  // The caller's value keeps its old content on each of these failures, so it may be used only
  // after result 0.
  EXPECT_EQ(value, 0xEEEE);
  // A failed read empties the input once, so that late or left-over bytes cannot be mistaken for
  // the next answer.
  EXPECT_EQ(port.discards, 1);
}

// An answer that stays incomplete ends in 615, one that fails the acknowledgement check in 616.
// Three bytes miss even the first piece and give 532 as well, while a missing or short group gives
// 533 alone. In the header case DW57 is requested as 0x39, and a copy saying 0x38 is enough for a
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenAnswerTest,
    testing::Values(BrokenAnswer{"Silence", Fault::Silence(), 2, {532, 533, 615}},
                    BrokenAnswer{"StarterHalfThere", Fault::KeepBytes(3), 2, {532, 533, 615}},
                    BrokenAnswer{"MissingGroup", Fault::MissingGroups(1), 2, {533, 615}},
                    BrokenAnswer{"ShortGroup", Fault::ShortLastGroup(3), 2, {533, 615}},
                    BrokenAnswer{"HeaderCopy", Fault::GarbledHeader(1, 0x38), 1, {517, 616}},
                    BrokenAnswer{"FirstDelimiter", Fault::BadDelimiter(1, 0x11), 1, {518, 616}},
                    BrokenAnswer{"SecondDelimiter", Fault::BadDelimiter(2, 0x05), 1, {520, 616}}),
    [](const auto& info) { return info.param.name; });

TEST_F(TelegramLinkTest, ReadPage1DW57HandsOutTheStationCounter) {
  uint16_t value = 0;
  uint8_t status = 0;
  ASSERT_EQ(ey36::ReadPage1DW57(link, value, status), 0);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(status, 0x10);
}

struct StatusCase {
  const char* name;
  // The queued statuses are used up one per answer, including the answers to writes that the
  // status handling itself sends.
  std::vector<uint8_t> queued;  // statuses of the next answers, then sticky
  uint8_t sticky;
  StatusRelease release;
  int result;
  uint8_t status;  // handed out on success
  std::vector<int> messages;
  std::vector<int> pauses;
};

class SystemStatusTest : public ey36_test::LinkFixture,
                         public testing::WithParamInterface<StatusCase> {};

TEST_P(SystemStatusTest, GetPagePointersReacts) {
  const StatusCase& c = GetParam();
  router.QueueSystemStatuses(c.queued);
  router.SetSystemStatus(c.sticky, c.release);
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  EXPECT_EQ(ey36::GetPagePointers(link, p1, next, status), c.result);
  if (c.result == 0) {
    EXPECT_EQ(status, c.status);
  }
  EXPECT_EQ(Ids(), c.messages);
  std::vector<int> waits;
  for (int ms : pauses)
    if (ms != 15) waits.push_back(ms);
  EXPECT_EQ(waits, c.pauses);
}

// Statuses 00 and 01 lead to one repeat of the request, 00 after a wait of 5000 ms, and are
// accepted if they come again. An undefined status fails at once, with 542 on the first try and
// 545 on the second. Status 02 waits 3000 ms and writes the PC number, yet the call still returns
// 1 even when that write clears the status. Status 13 is answered by writing the command page
// pointer: three queued 13s take three writes, each with a 530, while 528 and 529 come once.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SystemStatusTest,
    testing::Values(
        StatusCase{"Normal", {}, 0x10, StatusRelease::kNever, 0, 0x10, {}, {}},
        StatusCase{"PowerUpThenNormal",
                   {0x00},
                   0x10,
                   StatusRelease::kNever,
                   0,
                   0x10,
                   {519, 522, 523},
                   {5000}},
        StatusCase{"PowerUpTwiceIsAccepted",
                   {0x00, 0x00},
                   0x10,
                   StatusRelease::kNever,
                   0,
                   0x00,
                   {519, 522, 523, 519, 522, 523},
                   {5000, 5000}},
        StatusCase{"NovanetFailIsUsable",
                   {},
                   0x01,
                   StatusRelease::kNever,
                   0,
                   0x01,
                   {519, 524, 519, 524},
                   {}},
        StatusCase{"Undefined", {0x42}, 0x10, StatusRelease::kNever, 1, 0, {519, 531, 542}, {}},
        StatusCase{"UndefinedOnSecondTry",
                   {0x01, 0x42},
                   0x10,
                   StatusRelease::kNever,
                   1,
                   0,
                   {519, 524, 519, 531, 545},
                   {}},
        StatusCase{"InvalidGroupAddress",
                   {},
                   0x02,
                   StatusRelease::kOnPcNumber,
                   1,
                   0,
                   {519, 525, 526, 527, 546, 542},
                   {3000}},
        StatusCase{"InvalidGroupAddressPersists",
                   {},
                   0x02,
                   StatusRelease::kNever,
                   1,
                   0,
                   {519, 525, 526, 527, 546, 519, 525, 548, 542},
                   {3000}},
        StatusCase{"WriteCounterUntilPointerWritten",
                   {},
                   0x13,
                   StatusRelease::kOnCommandPagePointer,
                   0,
                   0x10,
                   {519, 528, 529, 530},
                   {}},
        StatusCase{"WriteCounterThreeTimes",
                   {0x13, 0x13, 0x13},
                   0x10,
                   StatusRelease::kNever,
                   0,
                   0x10,
                   {519, 528, 529, 530, 519, 530, 519, 530},
                   {}}),
    [](const auto& info) { return info.param.name; });

// The answer to the PC number write carries status 02 as well. That must not start another write,
// or the two would call each other without end; one F0 request proves it.
TEST_F(TelegramLinkTest, InvalidGroupAddressWritesPcNumber31744Once) {
  router.SetSystemStatus(0x02, StatusRelease::kNever);
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  EXPECT_EQ(ey36::GetPagePointers(link, p1, next, status), 1);
  EXPECT_EQ(RequestsOf(0xF0), 1);
  // 31744 is 0x7C00 and lands in DW8 of page 0 low byte first.
  EXPECT_EQ(router.Page(0)[8], (Word{0x00, 0x7C, 0, 0}));
  EXPECT_EQ(TextOf(546), "VPIS3607: Writing PC Number '31744' to 291 Router");
}

// The router keeps answering 13 here, so only the retry limit ends the loop. Each retry is one 530
// and one F0 request, and the pointer value written is 2.
TEST_F(TelegramLinkTest, WriteCounterLoopIsBounded) {
  router.SetSystemStatus(0x13, StatusRelease::kNever);
  EXPECT_FALSE(ey36::CheckSystemStatusByte(link, 0x13));
  EXPECT_EQ(CountOf(530), ey36::kMaxInvalidWriteCounterRetries);
  EXPECT_EQ(RequestsOf(0xF0), ey36::kMaxInvalidWriteCounterRetries);
  EXPECT_EQ(router.P1(), 2);
}

// An unanswered pointer write ends the handling after the first attempt instead of using up the
// retries. No 519 appears because the status is passed in and not taken from an answer.
TEST_F(TelegramLinkTest, WriteCounterGivesUpWhenThePointerWriteGetsNoAnswer) {
  router.InjectFault(Fault::Silence());
  EXPECT_FALSE(ey36::CheckSystemStatusByte(link, 0x13));
  EXPECT_THAT(Ids(), ElementsAre(528, 529, 530, 532, 533, 521));
}

TEST_F(TelegramLinkTest, UndefinedStatusNamesTheValue) {
  EXPECT_FALSE(ey36::CheckSystemStatusByte(link, 0x7E));
  EXPECT_EQ(TextOf(531),
            "VPIS3607: CheckSystemStatusByte(). undefined system status (7E) received");
}

// Message 546 comes before the write, so it is there even when the write fails. What follows tells
// the stage: 547 for no complete answer, 517 alone for a wrong header copy, and 548 for a status
// that was not accepted.
TEST_F(TelegramLinkTest, WritePcNumberTo291) {
  EXPECT_TRUE(ey36::WritePcNumberTo291(link, 31750));
  // 31750 is 0x7C06, so the word starts with 06 7C.
  EXPECT_EQ(router.Page(0)[8], (Word{0x06, 0x7C, 0, 0}));
  EXPECT_EQ(ToHex(port.writes.back()), "55 55 55 55 F0 08 00 00 01 06 7C 00 00 C2");

  reporter.Clear();
  router.InjectFault(Fault::Silence());
  EXPECT_FALSE(ey36::WritePcNumberTo291(link, 31750));
  EXPECT_THAT(Ids(), ElementsAre(546, 532, 533, 547));

  reporter.Clear();
  router.InjectFault(Fault::GarbledHeader(1, 0x07));
  EXPECT_FALSE(ey36::WritePcNumberTo291(link, 31750));
  EXPECT_THAT(Ids(), ElementsAre(546, 517));

  reporter.Clear();
  router.QueueSystemStatuses({0x77});
  EXPECT_FALSE(ey36::WritePcNumberTo291(link, 31750));
  EXPECT_THAT(Ids(), ElementsAre(546, 519, 531, 548));
}

TEST_F(TelegramLinkTest, SetCommandPagePointerWritesP1Only) {
  link.state.commandPage = 40;
  link.state.nextCommandPage = 41;
  uint8_t status = 0;
  router.QueueSystemStatuses({0x13});
  EXPECT_EQ(ey36::SetCommandPagePointer(link, 2, status), 0);
  // CheckSystemStatusByte cures status 13 by writing this very pointer. Judging the status inside
  // the write would start that cure again from within itself, so the caller has to look at it.
  EXPECT_EQ(status, 0x13) << "the status goes to the caller unjudged";
  EXPECT_EQ(router.P1(), 2);
  // The coupler's P1 follows the write, but the link's own command pages stay at 40 and 41. Code
  // that wants them in step must set them separately.
  EXPECT_EQ(link.state.couplerP1, 2);
  EXPECT_EQ(link.state.commandPage, 40);
  EXPECT_EQ(link.state.nextCommandPage, 41);
  EXPECT_EQ(ToHex(port.writes.back()), "55 55 55 55 F0 06 00 00 01 02 00 00 00 C2");

  router.InjectFault(Fault::BadDelimiter(1, 0x21));
  EXPECT_EQ(ey36::SetCommandPagePointer(link, 2, status), 1);
  router.InjectFault(Fault::Silence());
  EXPECT_EQ(ey36::SetCommandPagePointer(link, 2, status), 2);
  EXPECT_EQ(Ids().back(), 521);
}

TEST_F(TelegramLinkTest, ReadPage0CopiesTheWholePage) {
  Buffer answer{};
  std::size_t length = 0;
  uint8_t status = 0;
  ASSERT_EQ(ey36::ReadPage0(link, answer, length, status), 0);
  // One status group and 64 data words make 65 groups, so the length is 6 + 325 = 331 bytes.
  EXPECT_EQ(length, 6u + 5u * 65u);
  EXPECT_EQ(status, 0x10);
  std::array<uint8_t, 16> id{};
  // Group 1 is the status word, so DW n is found in group n + 2. Groups 2 to 5 are DW0 to DW3 with
  // the identification text, and group 10 below is DW8 with the PC number.
  ey36::ExtractDataWords(std::span<const uint8_t>(answer).first(length).subspan(5), 2, 6, id);
  EXPECT_EQ(std::string(id.begin(), id.end()), "ROUTER291 TEST  ");
  std::array<uint8_t, 4> pc{};
  ey36::ExtractDataWords(std::span<const uint8_t>(answer).subspan(5), 10, 11, pc);
  EXPECT_EQ(pc[0] | pc[1] << 8, 31745);
  EXPECT_EQ(ToHex(port.writes.back()), "55 55 55 55 F4 00 00 00 01 7F C2");
}

TEST_F(TelegramLinkTest, ReadPage1HoldsRoutelIdentificationReversed) {
  Buffer answer{};
  std::size_t length = 0;
  uint8_t status = 0;
  ASSERT_EQ(ey36::ReadPage1(link, answer, length, status), 0);
  std::array<uint8_t, 4> dw56{};
  ey36::ExtractDataWords(std::span<const uint8_t>(answer).subspan(5), 58, 59, dw56);
  // DW56 is group 58. Its four characters are stored last one first, so they are read backwards
  // here.
  EXPECT_EQ(std::string(dw56.rbegin(), dw56.rend()), "ROUT");
}

struct PageReadCase {
  const char* name;
  Fault fault;
  int result;
  std::vector<int> messages;
};

class ReadPage0FaultTest : public ey36_test::LinkFixture,
                           public testing::WithParamInterface<PageReadCase> {};

TEST_P(ReadPage0FaultTest, Refuses) {
  router.InjectFault(GetParam().fault);
  Buffer answer{};
  std::size_t length = 0;
  uint8_t status = 0;
  EXPECT_EQ(ey36::ReadPage0(link, answer, length, status), GetParam().result);
  EXPECT_EQ(Ids(), GetParam().messages);
}

// The closing message names the step that failed: 549 reading, 550 acknowledgement, 551 status,
// 552 structure. A bad starter or a bad delimiter 30 passes the acknowledgement check, which looks
// at neither, and is caught by the structure check.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReadPage0FaultTest,
    testing::Values(PageReadCase{"Silence", Fault::Silence(), 2, {532, 533, 549}},
                    PageReadCase{"Header", Fault::GarbledHeader(0, 0xF7), 1, {517, 550}},
                    PageReadCase{"Starter", Fault::BadStarter(0x05), 1, {537, 552}},
                    PageReadCase{"MiddleDelimiter", Fault::BadDelimiter(30, 0x1F), 1, {538, 552}},
                    PageReadCase{"Status", Fault::Status(0x42), 1, {519, 531, 551}}),
    [](const auto& info) { return info.param.name; });

TEST_F(TelegramLinkTest, ReadPage0ReportsTheReadResult) {
  router.InjectFault(Fault::Silence());
  Buffer answer{};
  std::size_t length = 0;
  uint8_t status = 0;
  ey36::ReadPage0(link, answer, length, status);
  EXPECT_EQ(TextOf(549),
            "VPIS3607: ReadPage0(). Failed to read response telegram from 291. rc = 2");
}

TEST_F(TelegramLinkTest, ReadPageByPageNumberReadsAResponsePage) {
  router.PostResponsePage({Word{0xFF, 0, 0, 0}, Word{1, 2, 3, 4}});
  Buffer answer{};
  std::size_t length = 0;
  uint8_t status = 0, p1 = 0;
  ASSERT_EQ(ey36::ReadPageByPageNumber(link, 300, answer, length, status, p1), 0);
  // The router has put the page number into the last two bytes of the first word, 2C 01 for 300.
  // The pointer in the status group has moved on to 2D 01, which is 301. Three groups give 6 + 15
  // = 21 bytes.
  EXPECT_EQ(ToHex(std::span<const uint8_t>(answer).first(length)),
            "00 F7 00 2C 01 01 2D 01 05 10 02 FF 00 2C 01 03 01 02 03 04 C4");
  EXPECT_EQ(p1, 5);
  EXPECT_EQ(ToHex(port.writes.back()), "55 55 55 55 F7 00 2C 01 C1");

  // An unwritten page answers with the status word only.
  ASSERT_EQ(ey36::ReadPageByPageNumber(link, 301, answer, length, status, p1), 0);
  EXPECT_EQ(length, 11u);
}

TEST_F(TelegramLinkTest, ReadPageByPageNumberKeepsLengthOnFailure) {
  router.PostResponsePage({Word{0xFF, 0, 0, 0}, Word{1, 2, 3, 4}});
  Buffer answer{};
  // 77 is a length that no answer here has, so it shows that a failed read leaves the caller's
  // length untouched.
  std::size_t length = 77;
  uint8_t status = 0, p1 = 0;
  // The third delimiter should be 03. With 83 the bytes arrive but the structure check refuses
  // them, hence result 1 with 538 and then 567.
  router.InjectFault(Fault::BadDelimiter(3, 0x83));
  EXPECT_EQ(ey36::ReadPageByPageNumber(link, 300, answer, length, status, p1), 1);
  EXPECT_EQ(length, 77u);
  EXPECT_THAT(Ids(), ElementsAre(538, 567));
  port.DiscardInput();
  router.InjectFault(Fault::Silence());
  EXPECT_EQ(ey36::ReadPageByPageNumber(link, 300, answer, length, status, p1), 2);
  EXPECT_EQ(TextOf(564), "VPIS3607: ReadPageByPageNumber(). Failed to read response rc = 2");
}

TEST_F(TelegramLinkTest, WriteDataToDWInPage) {
  // The four data bytes go out in the order given, without any swapping; a caller that writes a
  // number has to put the low byte first itself.
  EXPECT_EQ(ey36::WriteDataToDWInPage(link, 1, 7, {0x00, 0x02, 0x08, 0x80}), 0);
  EXPECT_EQ(router.Page(1)[7], (Word{0x00, 0x02, 0x08, 0x80}));
  EXPECT_EQ(ToHex(port.writes.back()), "55 55 55 55 F0 07 01 00 01 00 02 08 80 C2");

  router.InjectFault(Fault::Silence());
  EXPECT_EQ(ey36::WriteDataToDWInPage(link, 1, 7, {}), 2);
  EXPECT_EQ(TextOf(607), "VPIS3607: WriteDataToDWInPage (1). Failed to read response from 291");

  reporter.Clear();
  // A wrong header copy yields 517 and no message from the write function itself, whereas a
  // missing answer adds 607 and a bad status 608.
  router.InjectFault(Fault::GarbledHeader(3, 0x05));
  EXPECT_EQ(ey36::WriteDataToDWInPage(link, 1, 7, {}), 1);
  EXPECT_THAT(Ids(), ElementsAre(517));

  router.QueueSystemStatuses({0x55});
  EXPECT_EQ(ey36::WriteDataToDWInPage(link, 1, 7, {}), 1);
  EXPECT_EQ(TextOf(608), "VPIS3607: WriteDataToDWInPage (1). Invalid system status (55)");
}

// Reads of the answer wait until the line can have carried the request and the whole answer.
class PacedLinkTest : public TelegramLinkTest {
 protected:
  // In nanoseconds, so one character takes 0.2 ms and the 23 characters awaited for a pointer
  // request take 4.6 ms.
  static constexpr int64_t kCharacterNs = 200'000;
  // The fixture's port is replaced by one that notes times and talks to the same router. Members
  // are constructed before this body runs, so the address of timedPort is already good.
  PacedLinkTest() {
    link.port = &timedPort;
    link.characterNs = [] { return kCharacterNs; };
  }
  // Platform time of the first read after each write.
  struct TimedPort : ey36_test::SimLinkPort {
    using SimLinkPort::SimLinkPort;
    std::size_t Write(std::span<const uint8_t> bytes) override {
      writtenNs.push_back(platform::NowNs());
      // -1 marks an exchange that has not been read yet. The first Read replaces it and later ones
      // leave it alone, so both lists keep one entry per write under the same index.
      firstReadNs.push_back(-1);
      return SimLinkPort::Write(bytes);
    }
    std::size_t Read(std::span<uint8_t> buffer) override {
      if (!firstReadNs.empty() && firstReadNs.back() < 0) firstReadNs.back() = platform::NowNs();
      return SimLinkPort::Read(buffer);
    }
    std::vector<int64_t> writtenNs, firstReadNs;
  };
  // Characters from the write to the first read of exchange i, at least.
  double CharactersWaited(std::size_t i) const {
    return double(timedPort.firstReadNs[i] - timedPort.writtenNs[i]) / double(kCharacterNs);
  }
  TimedPort timedPort{router};
};

TEST_F(PacedLinkTest, ReadsOnceTheLineCanHaveCarriedTheWholeAnswer) {
  router.PostResponsePage({Word{0xFF, 0, 0, 0}, Word{1, 2, 3, 4}});
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  Buffer answer{};
  std::size_t length = 0;
  ASSERT_EQ(ey36::ReadPageByPageNumber(link, 300, answer, length, status, p1), 0);
  ASSERT_EQ(length, 21u);
  ASSERT_EQ(ey36::ReadPageByPageNumber(link, 300, answer, length, status, p1), 0);
  // Three writes for three calls: a repeated request would shift the indexes used below.
  ASSERT_EQ(timedPort.firstReadNs.size(), 3u);
  // 11 request bytes, 11 answer bytes and one character for the coupler.
  EXPECT_GE(CharactersWaited(0), 23.0);
  // A first page read expects no more than the status; the next one the length of the last.
  EXPECT_GE(CharactersWaited(1), 9 + 1 + 11.0);
  // The request has 9 bytes, so the second page read waits for 9 + 1 + 21 = 31 characters, or 6.2
  // ms, against 21 characters for the first. These are lower bounds, since a busy machine can only
  // lengthen the wait.
  EXPECT_GE(CharactersWaited(2), 9 + 1 + 21.0);
}

// A character time of 0 and a missing function must behave alike: no due time is set, and the
// empty function is not called.
TEST_F(PacedLinkTest, WithoutACharacterTimeNothingIsAwaited) {
  link.characterNs = [] { return int64_t{0}; };
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(link.answerDueNs, 0);
  link.characterNs = nullptr;
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(link.answerDueNs, 0);
}

TEST_F(TelegramLinkTest, RoutelModeDropsChatterBeforeSending) {
  link.routelMode = true;
  // Left in the port, these eight bytes would be read as the starter and header copy of the
  // answer. They have to be dropped before the request goes out, because dropping input later
  // could lose part of the real answer.
  port.Inject(Hex("0D 0A 52 49 4E 47 0D 0A"));
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  EXPECT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(port.discards, 1);
}

TEST_F(TelegramLinkTest, GoodAnswersMoveCouplerP1) {
  // P1 lives in DW6 of page 0, but the router repeats it in the status word of its answers.
  // Reading a word of page 1 is therefore enough to bring the link's copy to 9.
  router.SetWord(0, 6, Word{9, 0, 0, 0});
  uint8_t status = 0;
  uint16_t value = 0;
  ASSERT_EQ(ey36::ReadPage1DW57(link, value, status), 0);
  EXPECT_EQ(link.state.couplerP1, 9);
  // One group is missing, so the answer is incomplete and the new P1 of 12 must not be taken over.
  router.InjectFault(Fault::MissingGroups(1));
  router.SetWord(0, 6, Word{12, 0, 0, 0});
  EXPECT_EQ(ey36::ReadPage1DW57(link, value, status), 2);
  EXPECT_EQ(link.state.couplerP1, 9) << "a failed read leaves the coupler P1 alone";
}

}  // namespace
