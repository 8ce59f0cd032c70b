#include "sim/router291/router291.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hex_text.h"

namespace {

using sim::router291::CommandRecord;
using sim::router291::Fault;
using sim::router291::Router291;
using sim::router291::Router291Config;
using sim::router291::StatusRelease;
using sim::router291::Word;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing_support::Hex;
using testing_support::ToHex;

// A command page holding DW0 and one payload word, naming the next page.
std::vector<uint8_t> Command(uint8_t page, uint8_t next) {
  std::vector<uint8_t> bytes = Hex("55 55 55 55 F0 00");
  // DW 0 is FF 00 00 00 and DW 1 starts with the page number, so a test can tell from the recorded
  // words which page was taken. 83 names the next page and C4 ends the telegram.
  bytes.insert(bytes.end(),
               {page, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x02, page, 0, 0, 0, 0x83, next, 0xC4});
  return bytes;
}

// A read with count 0 is answered with pointers and status but no words, which makes 11 bytes.
const auto kPointers = Hex("55 55 55 55 F4 00 40 00 01 00 C2");

// The multi-byte numbers have differing bytes, so a wrong byte order would show. P1 starts at 62
// and the pointer at 2047, close to the ends of their rings, so a few pages are enough to wrap.
Router291Config Config() {
  Router291Config config;
  config.identification = "ROUTER291 SIM 01";
  config.routelIdentification = "RTL-ABCDEFGH";
  config.pcNumber = 31745;
  config.p1 = 62;
  config.nextPagePtr = 2047;
  config.stationCounter = 0x0102;
  config.reportBits = 0x80000800;
  config.hostReadingCounter = 0x0456;
  return config;
}

// Numbers are stored low byte first: 31745 is 0x7C01 and reads 01 7C. The station counter sits in
// the upper half of DW 57, so 0x0102 gives 00 00 02 01. The router's identification runs through
// DW 0 to 3 in plain order, but the routel's has its four characters reversed within a word:
// "RTL-" is stored as "-LTR".
TEST(Router291, SystemPagesFromTheConfiguration) {
  Router291 router(Config());
  const auto page0 = router.Page(0);
  ASSERT_EQ(page0.size(), 64u);
  std::string id;
  for (int dw = 0; dw < 4; ++dw) id.append(page0[dw].begin(), page0[dw].end());
  EXPECT_EQ(id, "ROUTER291 SIM 01");
  EXPECT_EQ(page0[6], (Word{62, 0, 0, 0}));
  EXPECT_EQ(page0[8], (Word{0x01, 0x7C, 0, 0}));
  const auto page1 = router.Page(1);
  EXPECT_EQ(page1[5], (Word{0x56, 0x04, 0, 0}));
  EXPECT_EQ(page1[7], (Word{0x00, 0x08, 0x00, 0x80}));
  EXPECT_EQ(page1[57], (Word{0, 0, 0x02, 0x01}));
  EXPECT_EQ(page1[56], (Word{'-', 'L', 'T', 'R'}));
  EXPECT_EQ(page1[58], (Word{'D', 'C', 'B', 'A'}));
  EXPECT_EQ(page1[60], (Word{0, 0, 0, 0}));
}

TEST(Router291, ReadsOfSystemPages) {
  Router291 router(Config());
  EXPECT_EQ(ToHex(router.Receive(kPointers)), "00 F4 00 40 00 01 FF 07 3E 10 C2");
  const auto whole = router.Receive(Hex("55 55 55 55 F4 00 00 00 01 7F C2"));
  // 64 words and the pointer group make 65 groups, so the count 7F is cut to what the page holds.
  EXPECT_EQ(whole.size(), 6u + 5u * 65u);
  EXPECT_EQ(ToHex(router.Receive(Hex("55 55 55 55 F4 39 01 00 01 01 C2"))),
            "00 F4 39 01 00 01 FF 07 3E 10 02 00 00 02 01 C3");
  EXPECT_EQ(router.AnswersSent(), 3u);
}

// Pages 0 and 1 are system pages, so page 63 is followed by 2. Taking a page sets P1 to the
// successor it names.
TEST(Router291, CommandPagesMoveP1AroundTheRing) {
  Router291 router(Config());
  for (uint8_t page : {62, 63, 2}) {
    const uint8_t next = page == 63 ? 2 : uint8_t(page + 1);
    const auto answer = router.Receive(Command(page, next));
    ASSERT_EQ(answer.size(), 11u);
    // Byte 8 of an answer is P1, so the page has been taken before its answer is built.
    EXPECT_EQ(answer[8], next) << "the answer already names the taken page's successor";
  }
  EXPECT_EQ(router.P1(), 3);
  EXPECT_EQ(router.Page(0)[6], (Word{3, 0, 0, 0}));
  ASSERT_EQ(router.Commands().size(), 3u);
  const CommandRecord last = router.Commands().back();
  EXPECT_EQ(last.page, 2);
  EXPECT_EQ(last.nextPage, 3);
  EXPECT_EQ(last.words[1], (Word{2, 0, 0, 0}));
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty());
}

// Page 10 arrives while P1 is 62, and page 63 names 3 although 2 follows it in the ring. Both
// leave a message that states the numbers.
TEST(Router291, ReportsPagesOutOfTurnAndWrongSuccessors) {
  Router291 router(Config());
  router.Receive(Command(10, 11));
  router.Receive(Command(63, 3));
  const auto errors = router.ProtocolErrors();
  EXPECT_THAT(errors, Contains(HasSubstr("page 10 written out of turn, 62 was due")));
  EXPECT_THAT(errors, Contains(HasSubstr("page 63 names next page 3")));
}

// While commands are held, written pages wait and P1 stays. Writing page 62 again replaces the
// waiting one, which is reported as an error. On release the waiting pages are taken in ring
// order, 62 and then 63, so two commands are recorded for three writes.
TEST(Router291, HeldPagesStayUntaken) {
  Router291 router(Config());
  router.HoldCommands(true);
  router.Receive(Command(62, 63));
  router.Receive(Command(63, 2));
  EXPECT_EQ(router.P1(), 62);
  EXPECT_THAT(router.Commands(), IsEmpty());
  router.Receive(Command(62, 63));
  EXPECT_THAT(router.ProtocolErrors(),
              Contains(HasSubstr("overwritten before the router took it")));
  router.HoldCommands(false);
  EXPECT_EQ(router.P1(), 2);
  EXPECT_EQ(router.Commands().size(), 2u);
}

// The first page goes to 2047 and the second wraps to 64, which leaves the pointer at 65. Posting
// fills the upper half of DW 0 with the page's own number, low byte first: the zeros passed in
// become FF 07 and 40 00.
TEST(Router291, ResponseRingWrapsAndNamesItsPages) {
  Router291 router(Config());
  router.PostResponsePage({Word{0xFF, 0, 0, 0}, Word{1, 2, 3, 4}});
  router.PostResponsePage({Word{0xFF, 0, 0, 0}});
  EXPECT_EQ(router.NextPagePtr(), 65);
  EXPECT_EQ(router.Page(2047)[0], (Word{0xFF, 0, 0xFF, 0x07}));
  EXPECT_EQ(router.Page(64)[0], (Word{0xFF, 0, 0x40, 0x00}));
  // An F7 read returns the words posted to the page, here two, rather than all 64.
  EXPECT_EQ(ToHex(router.Receive(Hex("55 55 55 55 F7 00 FF 07 C1"))),
            "00 F7 00 FF 07 01 41 00 3E 10 02 FF 00 FF 07 03 01 02 03 04 C4");
  EXPECT_EQ(ToHex(router.Receive(Hex("55 55 55 55 F7 00 41 00 C1"))),
            "00 F7 00 41 00 01 41 00 3E 10 C2")
      << "a page never written holds no data";
}

TEST(Router291, PowerFailStartReadsP2ZeroUntilTheFirstResponsePageIsWritten) {
  auto config = Config();
  config.powerFailStart = true;
  Router291 router(config);
  EXPECT_EQ(ToHex(router.Receive(kPointers)), "00 F4 00 40 00 01 00 00 3E 10 C2");
  // A command no station answers writes no page.
  router.Receive(Command(62, 63));
  EXPECT_EQ(ToHex(router.Receive(kPointers)), "00 F4 00 40 00 01 00 00 3F 10 C2");
  router.PostResponsePage({Word{0xFF, 0, 0, 0}, Word{1, 2, 3, 4}});
  EXPECT_EQ(ToHex(router.Receive(kPointers)), "00 F4 00 40 00 01 41 00 3F 10 C2");
  EXPECT_EQ(ToHex(router.Receive(Hex("55 55 55 55 F7 00 40 00 C1"))),
            "00 F7 00 40 00 01 41 00 3F 10 02 FF 00 40 00 03 01 02 03 04 C4");
}

TEST(Router291, RestartLosesThePagesAndIsNotReadyUntilThePcNumberIsWritten) {
  Router291 router(Config());
  router.SetStationHandler([](const CommandRecord&) {
    return std::vector<std::vector<Word>>{{Word{0xFF, 0, 0, 0}, Word{9, 9, 9, 9}}};
  });
  router.Receive(Hex("55 55 55 55 F0 08 00 00 01 02 7C 00 00 C2"));
  router.Receive(Command(62, 63));
  router.Receive(Command(63, 2));
  ASSERT_EQ(router.NextPagePtr(), 65);
  router.InjectFault(Fault::Silence(), 3);
  router.QueueSystemStatuses({0x13});

  router.Restart();
  EXPECT_EQ(ToHex(router.Receive(kPointers)), "00 F4 00 40 00 01 00 00 3E 00 C2");
  EXPECT_EQ(router.Page(0)[8], (Word{0x01, 0x7C, 0, 0})) << "the PC number written is gone";
  EXPECT_EQ(ToHex(router.Receive(Hex("55 55 55 55 F7 00 FF 07 C1"))),
            "00 F7 00 FF 07 01 00 00 3E 00 C2")
      << "the pages written before are gone";
  // A station reports before the PC notices: the page goes to 64.
  router.PostResponsePage({Word{0xFF, 0, 0, 0}, Word{1, 2, 3, 4}});
  EXPECT_EQ(ToHex(router.Receive(kPointers)), "00 F4 00 40 00 01 41 00 3E 00 C2");
  EXPECT_EQ(ToHex(router.Receive(Hex("55 55 55 55 F0 08 00 00 01 02 7C 00 00 C2"))),
            "00 F0 08 00 00 01 41 00 3E 10 C2");
  EXPECT_EQ(router.Receive(kPointers)[9], 0x10);
  router.Receive(Command(62, 63));
  EXPECT_EQ(router.NextPagePtr(), 66) << "the stations still answer";
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty());
}

// The handler is called with a taken command and returns a list of pages, each a list of words.
// They are posted like other response pages, so one page moves the pointer from 2047 to 64.
TEST(Router291, StationsAnswerIntoResponsePages) {
  Router291 router(Config());
  router.SetStationHandler([](const CommandRecord& command) {
    return std::vector<std::vector<Word>>{
        {Word{0xFF, 0, 0, 0}, Word{0, uint8_t(command.page), 0, 0}}};
  });
  router.Receive(Command(62, 63));
  EXPECT_EQ(router.NextPagePtr(), 64);
  EXPECT_EQ(router.Page(2047)[1], (Word{0, 62, 0, 0}));
}

// A sticky status is repeated until the matching write: DW 6 of page 0 for the command page
// pointer, DW 8 for the PC number. The release acts before the answer is built, so the answer to
// that write already shows 10. Queued statuses are used up one per answer and then give way to 10.
TEST(Router291, StickyStatusGivesWayOnItsRelease) {
  Router291 router(Config());
  router.SetSystemStatus(0x13, StatusRelease::kOnCommandPagePointer);
  EXPECT_EQ(router.Receive(kPointers)[9], 0x13);
  EXPECT_EQ(router.Receive(kPointers)[9], 0x13);
  // The written word also takes effect: P1 becomes 2 and appears as such in this answer.
  const auto answer = router.Receive(Hex("55 55 55 55 F0 06 00 00 01 02 00 00 00 C2"));
  EXPECT_EQ(ToHex(answer), "00 F0 06 00 00 01 FF 07 02 10 C2");
  EXPECT_EQ(router.P1(), 2);

  router.SetSystemStatus(0x02, StatusRelease::kOnPcNumber);
  EXPECT_EQ(router.Receive(kPointers)[9], 0x02);
  EXPECT_EQ(router.Receive(Hex("55 55 55 55 F0 08 00 00 01 00 7C 00 00 C2"))[9], 0x10);
  EXPECT_EQ(router.Page(0)[8], (Word{0x00, 0x7C, 0, 0}));

  router.QueueSystemStatuses({0x00, 0x01});
  EXPECT_EQ(router.Receive(kPointers)[9], 0x00);
  EXPECT_EQ(router.Receive(kPointers)[9], 0x01);
  EXPECT_EQ(router.Receive(kPointers)[9], 0x10);
}

// Header positions count from 0, so field 2 is the low page byte, while delimiters count from 1.
// Dropping a group removes its four bytes and what follows but keeps its delimiter, so the answer
// still ends with 02. A short group keeps the given number of those bytes.
TEST(Router291, FaultsApplyToTheNextAnswers) {
  struct Case {
    const char* name;
    Fault fault;
    const char* answer;
  };
  for (const Case& c : {
           Case{"Silence", Fault::Silence(), ""},
           Case{"BadStarter", Fault::BadStarter(0x01),
                "01 F4 39 01 00 01 FF 07 3E 10 02 00 00 02 01 C3"},
           Case{"GarbledHeader", Fault::GarbledHeader(2, 0x02),
                "00 F4 39 02 00 01 FF 07 3E 10 02 00 00 02 01 C3"},
           Case{"BadDelimiter", Fault::BadDelimiter(2, 0x07),
                "00 F4 39 01 00 01 FF 07 3E 10 07 00 00 02 01 C3"},
           Case{"MissingGroup", Fault::MissingGroups(1), "00 F4 39 01 00 01 FF 07 3E 10 02"},
           Case{"ShortGroup", Fault::ShortLastGroup(2), "00 F4 39 01 00 01 FF 07 3E 10 02 00 00"},
           Case{"Status", Fault::Status(0x42), "00 F4 39 01 00 01 FF 07 3E 42 02 00 00 02 01 C3"},
           Case{"FirstBytesOnly", Fault::KeepBytes(4), "00 F4 39 01"},
       }) {
    // A new router per case, so that a fault left over from one cannot shape the answers of the
    // next.
    Router291 router(Config());
    router.InjectFault(c.fault);
    const auto request = Hex("55 55 55 55 F4 39 01 00 01 01 C2");
    EXPECT_EQ(ToHex(router.Receive(request)), c.answer) << c.name;
    EXPECT_EQ(ToHex(router.Receive(request)), "00 F4 39 01 00 01 FF 07 3E 10 02 00 00 02 01 C3")
        << c.name << " lasts one answer";
  }
}

TEST(Router291, FaultsCanLastSeveralAnswers) {
  Router291 router(Config());
  router.InjectFault(Fault::Silence(), 2);
  EXPECT_THAT(router.Receive(kPointers), IsEmpty());
  EXPECT_THAT(router.Receive(kPointers), IsEmpty());
  EXPECT_EQ(router.Receive(kPointers).size(), 11u);
}

// A page has DW 0 to 63, so DW 0x40 = 64 is the first one refused. The second write shows that
// system page 1 does accept writes within its range.
TEST(Router291, WritesBeyondAPageAreRefused) {
  Router291 router(Config());
  router.Receive(Hex("55 55 55 55 F0 40 00 00 01 01 02 03 04 C2"));
  EXPECT_THAT(router.ProtocolErrors(), Contains(HasSubstr("write beyond page 0 at DW 64")));
  router.Receive(Hex("55 55 55 55 F0 05 01 00 01 44 03 00 00 C2"));
  EXPECT_EQ(router.Page(1)[5], (Word{0x44, 0x03, 0, 0}));
}

// Sends more commands and more refused writes than the history holds. The three lists must then be
// cut to the limit from their old end, while the counters go on.
TEST(Router291, KeepsOnlyTheNewestHistoryButCountsAll) {
  Router291 router(Config());
  constexpr std::size_t kLimit = Router291Config{}.historyLimit;
  // The command ring from P1 62 onwards: 62, 63, 2, 3, ..., 63, 2, ...
  const auto pageOf = [](std::size_t i) { return uint8_t(2 + (i + 60) % 62); };
  constexpr std::size_t kCommands = kLimit + 200;
  for (std::size_t i = 0; i < kCommands; ++i) {
    const uint8_t page = pageOf(i);
    router.Receive(Command(page, pageOf(i + 1)));
  }
  constexpr std::size_t kBadWrites = kLimit + 100;
  // Gives 64 to 255, all beyond the page, so each write is refused and its message names a DW that
  // shows which write it was.
  const auto dwOf = [](std::size_t i) { return uint8_t(64 + i % 192); };
  for (std::size_t i = 0; i < kBadWrites; ++i) {
    auto bytes = Hex("55 55 55 55 F0 40 00 00 01 01 02 03 04 C2");
    // Byte 5 follows the four preamble bytes and the function, so it is the first DW.
    bytes[5] = dwOf(i);
    router.Receive(bytes);
  }

  const auto commands = router.Commands();
  ASSERT_EQ(commands.size(), kLimit);
  EXPECT_EQ(router.CommandCount(), kCommands);
  // The 200 oldest commands are gone, so the list starts with number 200, which is page 14.
  EXPECT_EQ(commands.front().page, pageOf(kCommands - kLimit));
  EXPECT_EQ(commands.back().page, pageOf(kCommands - 1));
  EXPECT_EQ(commands.back().nextPage, pageOf(kCommands));

  const auto requests = router.Requests();
  ASSERT_EQ(requests.size(), kLimit);
  EXPECT_EQ(router.RequestCount(), kCommands + kBadWrites);
  // The refused writes alone exceed the limit, so the commands sent before them have left this
  // list. It starts with refused write 100, DW 164.
  EXPECT_EQ(requests.front().firstDw, dwOf(kBadWrites - kLimit));
  EXPECT_EQ(requests.back().firstDw, dwOf(kBadWrites - 1));

  const auto errors = router.ProtocolErrors();
  ASSERT_EQ(errors.size(), kLimit);
  // Just the refused writes count here, which also shows that the long run of command pages caused
  // no errors.
  EXPECT_EQ(router.ProtocolErrorCount(), kBadWrites);
  EXPECT_EQ(errors.front(),
            "write beyond page 0 at DW " + std::to_string(dwOf(kBadWrites - kLimit)));
  EXPECT_EQ(errors.back(), "write beyond page 0 at DW " + std::to_string(dwOf(kBadWrites - 1)));
}

// With a limit of 2, the three reads push the command's own request out of the history while its
// page is still held. Its next page must therefore be kept with the held page and not be looked up
// in Requests, or the command taken on release would lose it.
TEST(Router291, HeldCommandKeepsItsNextPageWhenTheHistoryMovedOn) {
  Router291Config config = Config();
  config.historyLimit = 2;
  Router291 router(config);
  router.HoldCommands(true);
  router.Receive(Command(62, 63));
  for (int i = 0; i < 3; ++i) router.Receive(kPointers);
  router.HoldCommands(false);
  ASSERT_EQ(router.Commands().size(), 1u);
  EXPECT_EQ(router.Commands()[0].nextPage, 63);
  EXPECT_EQ(router.Requests().size(), 2u);
  EXPECT_EQ(router.RequestCount(), 4u);
}

}  // namespace
