#include "ey36/commands/command_senders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "ey36/memory_type.h"
#include "calendar_time.h"
#include "hex_text.h"
#include "link_fixture.h"

namespace {

using sim::router291::Fault;
using sim::router291::Word;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::ToHex;

// P1 at 2 puts the sender on the lowest page of the command ring, so FullRingTest can fill the
// ring from its start.
sim::router291::Router291Config RingAtTwo() {
  auto config = ey36_test::TestRouterConfig();
  config.p1 = 2;
  return config;
}

// The configuration has to come in through the constructor, because the constructor already reads
// the router's pointers; changing it in a test body would be too late. The default argument also
// provides the default constructor that TEST_F needs.
class SendersTest : public ey36_test::LinkFixture {
 protected:
  explicit SendersTest(sim::router291::Router291Config config = ey36_test::TestRouterConfig())
      : LinkFixture(std::move(config)) {
    ctx.link = &link;
    ctx.pcNumber = 31745;
    // Both callbacks look into gates at the time of the call, so a test may fill the map after
    // construction. An absent name gives nullopt, which keeps it apart from a gate with an empty
    // text.
    ctx.gateExists = [this](const std::string& name) { return gates.count(name) > 0; };
    ctx.readGateText = [this](const std::string& name) -> std::optional<std::string> {
      const auto it = gates.find(name);
      if (it == gates.end()) return std::nullopt;
      return it->second;
    };
    // Start-up takes the router's pointers over.
    uint8_t p1 = 0, status = 0;
    uint16_t next = 0;
    // EXPECT is used because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
    // The sender's page now follows the P1 just read. Clearing the reporter leaves a test with the
    // messages of its own calls, but port.writes still holds this start-up read, so write counts
    // begin at 1.
    ey36::TakeOverCommandPagePointer(link.state, p1);
    reporter.Clear();
  }

  // The caller's side of a "sent" command.
  bool Acknowledge() {
    // The array is not initialised, so just the first length bytes are passed on. The answer is
    // checked against the latest write; call this before another telegram goes out, or it is
    // compared with the wrong one.
    std::array<uint8_t, ey36::kReceiveBufferSize> answer;
    std::size_t length = 0;
    if (ey36::ReadResponseTelegram(link, answer, length) != 0) return false;
    uint8_t status = 0, p1 = 0;
    return ey36::CheckAckMessage(link.Report(), port.writes.back(), std::span(answer).first(length),
                                 status, p1) &&
           ey36::CheckSystemStatusByte(link, status);
  }

  // Returns a copy, or an empty record when the router has taken no command, so a failed send
  // shows up as a mismatch and not as an access to a missing element.
  sim::router291::CommandRecord LastCommand() const {
    const auto commands = router.Commands();
    return commands.empty() ? sim::router291::CommandRecord{} : commands.back();
  }
  // Gives one dword as hex bytes in the order they were sent. An index past the end yields
  // "(none)", which fails the comparison without reading out of range.
  std::string WordAt(std::size_t dw) const {
    const auto words = LastCommand().words;
    return dw < words.size() ? ToHex(words[dw]) : "(none)";
  }

  ey36::CommandContext ctx;
  std::map<std::string, std::string> gates;
};

TEST_F(SendersTest, ReadRequestReachesTheRouterAndIsRecorded) {
  ey36::RequestRecord record;
  record.station = 1234;
  record.mfa = 12;
  record.dw = 6;
  record.requestType = 0x40;
  record.itemCount = 3;
  record.dataType = ey36::kMemAi;
  ASSERT_TRUE(ey36::SendReadRequest(ctx, record));
  EXPECT_TRUE(Acknowledge());
  const auto command = LastCommand();
  EXPECT_EQ(command.page, 5);
  EXPECT_EQ(command.nextPage, 6);
  EXPECT_EQ(WordAt(0), "FF 00 00 00");
  EXPECT_EQ(WordAt(2), "03 00 00 00");
  EXPECT_EQ(WordAt(6), "00 00 09 00");
  // The PC number 31745 is 0x7C01 and travels low byte first, as 01 7C.
  EXPECT_EQ(WordAt(16), "00 00 01 7C");
  EXPECT_EQ(WordAt(17), "00 00 03 40");
  // The dword holds DW 6, MFA 12 as 0C, then station 1234 = 0x04D2 with its low byte first. The
  // write commands further down carry 84 in the last byte, which is 04 with the top bit set.
  EXPECT_EQ(WordAt(18), "06 0C D2 04");
  // Records are indexed by the command page they went out on, so page 5 selects the entry.
  EXPECT_EQ(ctx.requestRecords[5].station, 1234);
  EXPECT_EQ(ctx.requestRecords[5].itemCount, 3);
  EXPECT_EQ(link.state.couplerP1, 6);
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty());
}

TEST_F(SendersTest, SemaphoreReadUsesRouteFiveAndNotesThePage) {
  // The flag changes the third byte of DW 6 from 09 to 05, and the page of the latest such read is
  // kept in semaphorePage: 5 after the first read and 6 after the second.
  ctx.semaphoreRead = true;
  ASSERT_TRUE(ey36::ReadMfa60(ctx, 77));
  EXPECT_EQ(WordAt(6), "00 00 05 00");
  EXPECT_EQ(WordAt(18), "06 3C 4D 00");
  EXPECT_EQ(ctx.semaphorePage, 5);
  EXPECT_EQ(ctx.requestRecords[5].dataType, 140);
  ASSERT_TRUE(ey36::ReadCivDWs(ctx, 77, 9));
  EXPECT_EQ(WordAt(17), "00 00 05 40");
  EXPECT_EQ(ctx.requestRecords[6].dataType, ey36::kMemCiv);
  EXPECT_EQ(ctx.semaphorePage, 6);
}

sim::router291::Router291Config AfterPowerFail() {
  auto config = ey36_test::TestRouterConfig();
  config.powerFailStart = true;
  return config;
}

class PowerFailTest : public SendersTest {
 protected:
  PowerFailTest() : SendersTest(AfterPowerFail()) {}
};

TEST_F(PowerFailTest, P2LeavesZeroOnceTheWakeUpReadIsAnswered) {
  // The router answers for a station that is not there: its first response page.
  router.SetStationHandler([](const sim::router291::CommandRecord&) {
    return std::vector<std::vector<sim::router291::Word>>{{sim::router291::Word{0x80, 0, 0, 0}}};
  });
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0xFFFF;
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(next, 0);
  ASSERT_TRUE(ey36::ReadMfa60(ctx, 0));
  EXPECT_TRUE(Acknowledge());
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(next, 65);
  EXPECT_EQ(p1, 6);
}

class FullRingTest : public SendersTest {
 protected:
  FullRingTest() : SendersTest(RingAtTwo()) {}
};

TEST_F(FullRingTest, RefusesWithP1TwoUntilTheRouterTakesPages) {
  // While held, the router still acknowledges commands but P1 stays at 2, so the sender's page
  // catches up with it.
  router.HoldCommands(true);
  ey36::RequestRecord record;
  record.station = 3;
  record.mfa = 4;
  int sent = 0;
  while (ey36::SendWriteDW10(ctx, record)) {
    ASSERT_TRUE(Acknowledge());
    // The limit ends the loop with a failure if a full ring were never refused.
    ASSERT_LT(++sent, 100);
  }
  // One page always stays free: from 63 the next page wraps to 2, which equals P1, so the send on
  // 63 is refused. That leaves 62 - 2 + 1 = 61 commands.
  EXPECT_EQ(sent, 61) << "pages 2 to 62";
  EXPECT_EQ(link.state.commandPage, 63);
  EXPECT_EQ(link.state.couplerP1, 2);
  EXPECT_THAT(Ids(), ElementsAre(562));
  EXPECT_EQ(TextOf(562), "VPIS3607: Write failed. GetCommandPagePointers() failed");
  const std::size_t writes = port.writes.size();
  EXPECT_FALSE(ey36::SendTripleWrite(ctx, record, {}, {}, false));
  EXPECT_EQ(port.writes.size(), writes) << "nothing goes out while the ring is full";
  EXPECT_EQ(Ids().back(), 561);

  router.HoldCommands(false);
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  // Once released, the router works through the waiting pages and P1 reaches 63, the sender's own
  // page, which means an empty ring. The next command therefore takes page 63 and names page 2 as
  // its successor.
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(p1, 63);
  EXPECT_TRUE(ey36::SendWriteDW10(ctx, record));
  EXPECT_TRUE(Acknowledge());
  EXPECT_EQ(LastCommand().page, 63);
  EXPECT_EQ(LastCommand().nextPage, 2);
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty());
}

// The first item shares its dword with the station and later items are packed two to a dword. Four
// items leave half a dword over, so the last one (DW 6, MFA 13) is sent twice as 86 0D 86 0D, and
// the stored count becomes 5 to match.
TEST_F(SendersTest, MultiRandomCollectOfFourIsStoredAsFive) {
  ey36::RequestRecord record;
  record.station = 1234;
  record.requestType = 0x43;
  record.itemCount = 4;
  for (int i = 0; i < 4; ++i) {
    record.itemDws[i] = uint8_t(3 + i);
    record.itemMfas[i] = uint8_t(10 + i);
  }
  EXPECT_EQ(ey36::SendMultiRandomCollect(ctx, record), 0);
  EXPECT_EQ(WordAt(18), "83 0A D2 84");
  EXPECT_EQ(WordAt(19), "84 0B 85 0C");
  EXPECT_EQ(WordAt(20), "86 0D 86 0D");
  EXPECT_EQ(ctx.requestRecords[5].itemCount, 5);
  EXPECT_EQ(port.Pending(), 0u) << "the collect reads its own acknowledgement";
}

TEST_F(SendersTest, MultiRandomCollectRetriesItsAnswer) {
  ey36::RequestRecord record;
  record.station = 9;
  record.itemCount = 1;
  // Two silent answers use up two of the three attempts; each reports 584 and the third succeeds,
  // which makes three requests with function 0xF0.
  router.InjectFault(Fault::Silence(), 2);
  EXPECT_EQ(ey36::SendMultiRandomCollect(ctx, record), 0);
  EXPECT_EQ(CountOf(584), 2);
  EXPECT_EQ(RequestsOf(0xF0), 3);
  EXPECT_EQ(ctx.requestRecords[5].station, 9);
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty()) << "the page is sent again, not a new one";

  reporter.Clear();
  // With three silences no attempt is left, so the call returns 1 and the record for page 6 keeps
  // its initial station 0.
  router.InjectFault(Fault::Silence(), 3);
  record.station = 10;
  EXPECT_EQ(ey36::SendMultiRandomCollect(ctx, record), 1);
  EXPECT_EQ(CountOf(584), 3);
  EXPECT_EQ(ctx.requestRecords[6].station, 0) << "not stored without an answer";

  reporter.Clear();
  // A garbled header is not retried: the call gives up after one answer, with 517 and 586 and no
  // 584.
  router.InjectFault(Fault::GarbledHeader(2, 0x00));
  EXPECT_EQ(ey36::SendMultiRandomCollect(ctx, record), 1);
  EXPECT_THAT(Ids(), ElementsAre(517, 586));

  reporter.Clear();
  router.InjectFault(Fault::Status(0x02));
  router.SetSystemStatus(0x10);
  EXPECT_EQ(ey36::SendMultiRandomCollect(ctx, record), 1);
  EXPECT_EQ(Ids().back(), 587);

  reporter.Clear();
  // Nothing to collect counts as a failure, but no message is reported.
  record.itemCount = 0;
  EXPECT_EQ(ey36::SendMultiRandomCollect(ctx, record), 1);
  EXPECT_THAT(Ids(), IsEmpty());
}

TEST_F(SendersTest, DigitalWrites) {
  ey36::ValueWrite write;
  write.station = 1234;
  write.memoryType = ey36::kMemDo;
  write.mfa = 12;
  write.tagName = "001:1234_12_DO";
  write.value = 7;
  ASSERT_TRUE(ey36::SendWriteValueToHardware(ctx, write));
  EXPECT_EQ(WordAt(18), "08 0C D2 84");
  EXPECT_EQ(WordAt(19), "00 00 00 00");
  EXPECT_TRUE(Acknowledge());

  const uint16_t pageBefore = link.state.commandPage;
  // Digital values run from 0 to 7, so 8 is the first one refused. The range is checked before a
  // page is taken, which leaves commandPage where it was.
  write.value = 8;
  EXPECT_FALSE(ey36::SendWriteValueToHardware(ctx, write));
  EXPECT_EQ(
      TextOf(557),
      "VPIS3607: SendWriteValueToHardware() failed. Value not between 0,..7 Tag '001:1234_12_DO'");
  EXPECT_EQ(link.state.commandPage, pageBefore) << "a refused value uses up no page";
}

TEST_F(SendersTest, AnalogAndCfbWrites) {
  ey36::ValueWrite write;
  write.station = 5;
  write.memoryType = ey36::kMemAoN;
  write.mfa = 2;
  write.value = 0.005;
  ASSERT_TRUE(ey36::SendWriteValueToHardware(ctx, write));
  EXPECT_EQ(WordAt(18), "08 02 05 80");
  EXPECT_EQ(WordAt(19), "02 00 00 80");
  EXPECT_TRUE(Acknowledge());
  write.memoryType = ey36::kMemCfb;
  // This is 1 + 1/1024, which binary floating point holds exactly, so the expected bytes do not
  // depend on decimal rounding. The memory type also changes the first byte of DW 18, from 08 to
  // 05.
  write.value = 1.0009765625;
  ASSERT_TRUE(ey36::SendWriteValueToHardware(ctx, write));
  EXPECT_EQ(WordAt(18), "05 02 05 80");
  EXPECT_EQ(WordAt(19), "02 00 00 C0");
}

TEST_F(SendersTest, StringItemsComeFromTheGates) {
  // Each gate text holds up to eight words of eight hex digits, each followed by two spaces. Item
  // n, counted from 1, lands in DW 18 + n, so item 9 is the first word of gate !2 and goes to DW
  // 27.
  gates["!1"] = "00000001  00000002  00000003  00000004  00000005  00000006  00000007  00000008  ";
  gates["!2"] = "0000000a  0000000b  ";
  ey36::RequestRecord record;
  record.station = 1234;
  record.mfa = 12;
  record.dw = 1;
  record.itemCount = 11;
  ASSERT_TRUE(ey36::SendWriteItems(ctx, record, ey36::kStringTagDataType));
  // L counts the dwords from 16 to the end: 30 - 16 = 14 = 0x0E, which is 11 items plus 3.
  EXPECT_EQ(WordAt(2), "0E 00 00 00") << "L is n + 3";
  EXPECT_EQ(WordAt(19), "01 00 00 00");
  EXPECT_EQ(WordAt(26), "08 00 00 00");
  EXPECT_EQ(WordAt(27), "0A 00 00 00");
  EXPECT_EQ(WordAt(28), "0B 00 00 00");
  EXPECT_EQ(WordAt(29), "00 00 00 00") << "a missing word stays zero";
  EXPECT_EQ(LastCommand().words.size(), 30u);
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty());
}

TEST_F(SendersTest, ItemsPastDelimiter63AreUnderstoodByTheRouter) {
  for (int gate = 1; gate <= 7; ++gate) {
    std::string text;
    // Word i of a gate reads as the gate digit, six zeros and i, so a value shows where it came
    // from. Item 50 has index 49 = 6 * 8 + 1, hence gate 7, word 1: 70000001, sent low byte first
    // as 01 00 00 70.
    for (int i = 0; i < 8; ++i) text += std::to_string(gate) + "000000" + std::to_string(i) + "  ";
    gates["!" + std::to_string(gate)] = text;
  }
  ey36::RequestRecord record;
  record.station = 1;
  record.mfa = 1;
  record.itemCount = 50;
  ASSERT_TRUE(ey36::SendWriteItems(ctx, record, ey36::kStringTagDataType));
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty());
  EXPECT_EQ(LastCommand().words.size(), 69u);
  EXPECT_EQ(WordAt(68), "01 00 00 70") << "item 50 is the second word of gate !7";
  EXPECT_TRUE(Acknowledge());
}

TEST_F(SendersTest, PlainWriteItemsSendTheRecordValue) {
  ey36::RequestRecord record;
  record.station = 1234;
  record.mfa = 12;
  record.dw = 3;
  // With a data type other than the string tag one, the four bytes of the record go out in the
  // order given and no gate is read.
  record.value = {9, 8, 7, 6};
  ASSERT_TRUE(ey36::SendWriteItems(ctx, record, ey36::kDisableSpontanDataType));
  EXPECT_EQ(WordAt(18), "03 0C D2 84");
  EXPECT_EQ(WordAt(19), "09 08 07 06");
}

TEST_F(SendersTest, HistoryRequest) {
  ey36::RequestRecord record;
  record.station = 1234;
  record.mfa = 12;
  record.dw = 4;
  record.requestType = 0x62;
  const std::tm start = testing_support::CalendarTime(1996, 1, 1);
  std::tm end = start;
  end.tm_mday = 2;
  EXPECT_FALSE(ey36::SendReadHistoryRequest(ctx, record, end, start));
  EXPECT_THAT(Ids(), ElementsAre(559));
  EXPECT_TRUE(port.writes.size() == 1u) << "only start-up's read went out";
  ASSERT_TRUE(ey36::SendReadHistoryRequest(ctx, record, start, end));
  EXPECT_EQ(WordAt(2), "04 00 FF 00");
  EXPECT_EQ(WordAt(19), "00 00 42 00");
  EXPECT_EQ(WordAt(35), "00 00 44 00");
  EXPECT_EQ(LastCommand().words.size(), 51u);
  EXPECT_EQ(ctx.requestRecords[5].requestType, 0x62);
}

TEST_F(SendersTest, EnableOneMfaChoosesByGate) {
  gates["001:1234_12_TO"] = "";
  EXPECT_EQ(ey36::EnableUnsolResponseFromMFA(ctx, 12, 1234, ey36::kMemAi, 0), 0);
  EXPECT_EQ(TextOf(568), "VPIS3607: Enabling spontaneous responses from Island 1 AS 1234 MFA 12");
  EXPECT_EQ(WordAt(17), "00 00 00 01");
  EXPECT_EQ(WordAt(18), "23 0C D2 04");
  EXPECT_EQ(WordAt(19), "00 24 01 45");

  // The return code tells the failures apart: 2 means no complete answer was read, 1 means an
  // answer came but its system status was not accepted.
  router.InjectFault(Fault::Silence());
  EXPECT_EQ(ey36::EnableUnsolResponseFromMFA(ctx, 12, 1234, ey36::kMemAi, 0), 2);
  EXPECT_EQ(TextOf(570), "VPIS3607: EnableUnsolResponseFromMFA(). Failed to read response rc = 2");
  router.InjectFault(Fault::BadDelimiter(2, 0x12));
  EXPECT_EQ(ey36::EnableUnsolResponseFromMFA(ctx, 12, 1234, ey36::kMemAi, 0), 2)
      << "a bad last delimiter leaves the answer unfinished";
  // Bytes of the unfinished answer may still be waiting; dropping them keeps them from being taken
  // for the start of the next answer.
  port.DiscardInput();
  router.InjectFault(Fault::Status(0x66));
  EXPECT_EQ(ey36::EnableUnsolResponseFromMFA(ctx, 12, 1234, ey36::kMemAi, 0), 1);
  EXPECT_EQ(Ids().back(), 572);
}

TEST_F(SendersTest, EnableSeveralMfas) {
  const ey36::MfaDataTypes entries[] = {{12, ey36::kMemAo, ey36::kMemNda, true},
                                        {13, ey36::kMemDa, 0, true},
                                        {14, ey36::kMemBi, ey36::kMemHr, true}};
  EXPECT_EQ(ey36::EnableUnsolResponsesFromMFAs(ctx, 1234, entries), 0);
  EXPECT_EQ(TextOf(574), "VPIS3607: En. responses: AS 1234 MFAs 012,013,014,");
  EXPECT_THAT(Ids(), ElementsAre(574, 576));
  // Each entry takes two dwords from DW 18 on, so L is 2 + 3 * 2 = 8. The second dwords of the
  // three entries are DW 19, 21 and 23.
  EXPECT_EQ(WordAt(2), "08 00 00 00");
  EXPECT_EQ(WordAt(18), "23 0C D2 84");
  EXPECT_EQ(WordAt(19), "00 84 01 51");
  EXPECT_EQ(WordAt(21), "00 00 00 00");
  EXPECT_EQ(WordAt(23), "00 A0 01 54");

  reporter.Clear();
  // Neither entry gives anything to enable. Message 574 is still reported before 575, but no
  // telegram is written.
  const ey36::MfaDataTypes unknown[] = {{12, ey36::kMemAi, 0, true}, {13, 0, 0, false}};
  const std::size_t writes = port.writes.size();
  EXPECT_EQ(ey36::EnableUnsolResponsesFromMFAs(ctx, 1234, unknown), 1);
  EXPECT_THAT(Ids(), ElementsAre(574, 575));
  EXPECT_EQ(port.writes.size(), writes);
}

TEST_F(SendersTest, DateTimeGoesToEveryStation) {
  ctx.localNow = [] { return testing_support::CalendarTime(2026, 12, 18, 17, 30, 5); };
  EXPECT_EQ(ey36::WritePcDateTimeToStations(ctx), 0);
  EXPECT_EQ(WordAt(18), "06 3C 00 7D");
  // 2026-12-18 17:30:05: year 30, month 12, day 18, hour 17, minute 30, second 5.
  const uint32_t w = 5u | 30u << 6 | 17u << 12 | 18u << 17 | 12u << 22 | 30u << 26;
  EXPECT_EQ(WordAt(19), ToHex(std::array<uint8_t, 4>{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16),
                                                     uint8_t(w >> 24)}));
  router.InjectFault(Fault::Silence());
  EXPECT_EQ(ey36::WritePcDateTimeToStations(ctx), 2);
  EXPECT_EQ(Ids().back(), 602);
}

TEST_F(SendersTest, AskAllStations) {
  // The caller names the page here. It has to be the one the router expects next, 5 at the start
  // and 6 afterwards, and the failure messages repeat it.
  EXPECT_EQ(ey36::AskAllStationsResponse(ctx, 5), 0);
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty());
  EXPECT_EQ(LastCommand().page, 5);
  EXPECT_EQ(LastCommand().nextPage, 6);
  EXPECT_EQ(WordAt(2), "04 00 00 00");
  EXPECT_EQ(WordAt(6), "00 00 09 00");
  EXPECT_EQ(WordAt(16), "00 00 00 7C");
  EXPECT_EQ(WordAt(18), "23 3D 00 FD");
  EXPECT_EQ(WordAt(19), "00 80 01 50");

  router.InjectFault(Fault::Silence());
  EXPECT_EQ(ey36::AskAllStationsResponse(ctx, 6), 2);
  EXPECT_EQ(TextOf(621), "VPIS3607: WriteDataToDWInPage (6). Failed to read response from 291");
  router.InjectFault(Fault::Status(0x42));
  EXPECT_EQ(ey36::AskAllStationsResponse(ctx, 6), 1);
  EXPECT_EQ(TextOf(622), "VPIS3607: WriteDataToDWInPage (6). Invalid system status (42)");
}

}  // namespace
