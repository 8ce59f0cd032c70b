// Spontaneous telegrams: target PC checks, the value stores of binary, analog and counter
// telegrams, spontaneous sending switched off for unwanted MFAs, status changes, alive replies.
#include <gtest/gtest.h>

#include "ey36/memory_type.h"
#include "ey36/response/response_evaluation.h"
#include "ey36/response/response_routing.h"
#include "ey36/response/station_data_store.h"
#include "response_fixture.h"

namespace ey36_response_test {
namespace {

using namespace ey36;

// Spontaneous pages are assembled group by group and passed through the evaluation of the page and
// then the store of its telegrams. What happened is read from the gates, from the reported message
// numbers and from the actions recorded in place of real sending: switching off, reads, semaphores
// and threads. A telegram is a value between two link groups, the one before it naming the target
// PC and the one after it naming its DW and MFA. The order of telegrams in a page therefore
// matters, and so does evaluating a page before storing it.
struct Telegram {
  uint16_t target = 0x7C01;
  Group value{};
  uint8_t dw = 2;
  uint8_t mfa = 0;
};

// A spontaneous page of station 12: telegrams chained from group 8 on.
std::vector<uint8_t> SpontaneousPage(const std::vector<Telegram>& telegrams, uint16_t station = 12,
                                     uint8_t code = 32) {
  PageSpec p;
  p.type = 2;
  p.station = station;
  p.code = code;
  std::vector<Group> words = p.Words();
  words.pop_back();  // group 8 is the first telegram's
  // The link group carries data from one round to the next. For a single telegram of DW 3 and MFA
  // 10 to PC 0x7C01 the groups are 00 00 01 FC, the value, and 03 0A 00 00.
  Group link{};
  for (const Telegram& t : telegrams) {
    // The top bit marks a group that starts a telegram. The last link is pushed without a target,
    // so the missing bit ends the chain.
    const uint16_t target = uint16_t(t.target | 0x8000);
    link[2] = uint8_t(target);
    link[3] = uint8_t(target >> 8);
    words.push_back(link);
    words.push_back(t.value);
    link = {t.dw, t.mfa, 0, 0};
  }
  words.push_back(link);
  return AnswerBytes(words);
}

// Station 12 starts as communicating, with one analog gate and an empty queue, so that a later
// entry in the queue comes from the telegram under test.
class Unsolicited : public ResponseFixture {
 protected:
  Unsolicited() {
    st12 = Gate("001:$ST12", 6);
    ai = Gate("001:12_10_AI");
    SetStationStatus(*registry, {}, 12, 1);
    int queued = 0;
    TakeStationFromQueue(*registry, &queued);
    reporter.Clear();
  }
  // The evaluation must run first and recognise the page as type 2, spontaneous. Messages are
  // cleared before it, so they cover both steps.
  int Store(const std::vector<uint8_t>& bytes) {
    reporter.Clear();
    EXPECT_EQ(EvaluateResponseParameters(*env, bytes), 2);
    return StoreUnsolicitedData(*env, bytes);
  }
  uint32_t st12 = 0;
  uint32_t ai = 0;
};

TEST_F(Unsolicited, PageBytesOfOneAnalogTelegram) {
  // Each group is its number followed by four data bytes, and a single check byte ends the page.
  // Station 12 is the 0C in group 6, and the telegram fills groups 8 to 10.
  EXPECT_EQ(SpontaneousPage({{0x7C01, Float(1.0), 3, 10}}),
            Hex("00 F7 00 40 00  01 41 00 02 10  02 00 00 40 00  03 00 00 00 00"
                "  04 10 05 00 00  05 00 00 00 00  06 00 00 0C 00  07 11 20 9A 02"
                "  08 00 00 01 FC  09 00 00 00 C0  0A 03 0A 00 00  CB"));
  EXPECT_EQ(Store(SpontaneousPage({{0x7C01, Float(1.0), 3, 10}})), 1);
  EXPECT_EQ(Value(ai), 1.0);
}

TEST_F(Unsolicited, OnlyGroupsWithTheStartBitCarryTelegrams) {
  PageSpec p;
  p.type = 2;
  std::vector<Group> words = p.Words();
  // The bytes 01 7C give the right PC but no start bit, so the 5.0 behind them is not taken as a
  // value. The search goes on to group 10, where 01 FC starts the telegram with 7.0.
  words.back() = {3, 10, 0x01, 0x7C};  // group 8 without bit 7
  words.push_back(Float(5.0));         // group 9
  words.push_back({3, 10, 0x01, 0xFC});
  words.push_back(Float(7.0));
  words.push_back({3, 10, 0, 0});
  Store(AnswerBytes(words));
  EXPECT_EQ(Value(ai), 7.0);
}

TEST_F(Unsolicited, StartMarksTheStationAndRestartsAFailedOne) {
  // The gate is set to 0 behind the registry's back, which still has the station as communicating.
  // The restart is therefore decided by what the gate shows: the station is queued again and the
  // date and time are written once.
  QibPutGateVal(client, st12, 2, 0.0, 0, 0);
  Store(SpontaneousPage({{0x7C01, Float(1.0), 3, 10}}));
  EXPECT_EQ(Station(12).answered.load(), 1u);
  EXPECT_EQ(Station(12).stationStatus.load(), 1);
  EXPECT_EQ(Value(st12), 1.0);
  EXPECT_FALSE(IsStationQueueEmpty(model));
  EXPECT_EQ(actions.dateTimeWrites, 1);
  // Already shown communicating: no new initialisation.
  Store(SpontaneousPage({{0x7C01, Float(1.0), 3, 10}}));
  EXPECT_EQ(actions.dateTimeWrites, 1);
}

TEST_F(Unsolicited, TargetPcAddresses) {
  struct Case {
    bool routel;
    uint16_t target;
    std::vector<int> ids;
  };
  // An empty list means the telegram is accepted. Without the Routel the PC's own 0x7C01 passes,
  // as do 0x7E00 and 0x7E0F, while 0x7E10 is past the end. With the Routel the PC's own number is
  // refused and so is 0x7E00, but 0x7E01 and 0x7E41 pass.
  const Case cases[] = {
      {false, 0x7C01, {}},   {false, 0x7C06, {32}}, {false, 0x7E00, {}},  {false, 0x7E0F, {}},
      {false, 0x7E10, {33}}, {false, 0x7D00, {33}}, {true, 0x7E00, {34}}, {true, 0x7E41, {}},
      {true, 0x7E01, {}},    {true, 0x7C01, {34}},  {true, 0x7E50, {34}},
  };
  for (const Case& c : cases) {
    env->routelMode = c.routel;
    // The gate gets -1 before each case, so a refused telegram is told apart from one that stored
    // the 3.0 of an earlier case.
    QibPutGateVal(client, ai, 2, -1.0, 0, 0);
    Store(SpontaneousPage({{c.target, Float(3.0), 3, 10}}));
    EXPECT_EQ(IdsWithoutStores(), c.ids) << c.target;
    EXPECT_EQ(Value(ai), c.ids.empty() ? 3.0 : -1.0) << c.target;
  }
  env->routelMode = false;
  Store(SpontaneousPage({{0x7C06, Float(3.0), 3, 10}}));
  EXPECT_EQ(Texts()[0],
            "VPIS3605: StoreUnsolicitedData() Response for PC 31750. Qibron PC ID: 31745");
}

TEST_F(Unsolicited, AForeignTelegramDoesNotHideTheOthers) {
  Store(SpontaneousPage({{0x7C06, Float(3.0), 3, 10}, {0x7E00, Float(4.0), 3, 10}}));
  EXPECT_EQ(Value(ai), 4.0);
}

TEST_F(Unsolicited, UnknownStationStopsAtItsFirstTelegram) {
  struct Case {
    uint8_t mfa;
    std::vector<Disable> disables;
  };
  // The page holds a second telegram for MFA 7, and no switching off for it may appear, because
  // the store gives up at the first one. MFA 60 and 61 carry status and alive telegrams and are
  // not switched off even for an unknown station.
  for (const Case& c : {Case{5, {{13, 5, 0x67}}}, Case{60, {}}, Case{61, {}}}) {
    actions.disables.clear();
    Store(SpontaneousPage({{0x7C01, {}, 2, c.mfa}, {0x7C01, {}, 2, 7}}, 13));
    EXPECT_EQ(actions.disables, c.disables) << int(c.mfa);
    EXPECT_EQ(
        Texts()[0],
        "VPIS3605: StoreUnsolicitedData() Island 1, AS 13, not defined Response data Ignored");
  }
}

TEST_F(Unsolicited, StatusChangeStartsTheServiceOnlyForBits1To6) {
  struct Case {
    uint8_t oldStatus;
    uint8_t newStatus;
    std::size_t threads;
  };
  for (const Case c :
       {Case{0x81, 0x01, 0}, Case{0x01, 0x21, 1}, Case{0x00, 0x01, 0}, Case{0x02, 0x00, 1}}) {
    // The recorded actions keep the records that a real service thread would own, so they are
    // freed here before the next case.
    for (auto* info : actions.threads) delete info;
    actions.threads.clear();
    Store(SpontaneousPage({{0x7C01, {0, 0, c.oldStatus, c.newStatus}, 2, 60}}, 12, 33));
    EXPECT_EQ(actions.threads.size(), c.threads) << int(c.newStatus);
    EXPECT_EQ(Station(12).statusWord.load(), uint32_t(c.oldStatus) << 16 | c.newStatus << 24);
    EXPECT_EQ(Station(12).stationCode.load(), 33);
  }
  ASSERT_EQ(actions.threads.size(), 1u);
  EXPECT_EQ(actions.threads[0]->station, 12);
  EXPECT_EQ(actions.threads[0]->island, 1);
  EXPECT_EQ(serviceThreads.load(), 2);
  char status[160];
  std::snprintf(status, sizeof status,
                "VPIS3605: StoreUnsolicitedData() AS 12 MFA60 DW2 telegram "
                "received. AS code: 21 Old status: 2 New Status: 0");
  EXPECT_EQ(Texts()[0], status);
  EXPECT_EQ(Texts()[1],
            "VPIS3605: StoreUnsolicitedData() Calling _beginthread ServiceAddrThread() AS 12");
  EXPECT_EQ(actions.errs.back().rfind(
                "32 VpiS3605: Memory allocated for ServiceAddrThread_INFO, adresse : ", 0),
            0u);
}

TEST_F(Unsolicited, FailedServiceThreadStartFreesItsRecord) {
  // When the thread cannot be started, the count of service threads returns to 0 and its record is
  // released by the store itself. The status word is updated all the same.
  actions.serviceStarts = false;
  Store(SpontaneousPage({{0x7C01, {0, 0, 0x01, 0x21}, 2, 60}}));
  EXPECT_EQ(serviceThreads.load(), 0);
  EXPECT_NE(std::find(Ids().begin(), Ids().end(), 38), Ids().end());
  ASSERT_EQ(actions.errs.size(), 2u);
  EXPECT_NE(actions.errs[1].find("for ServiceAddrThread_INFO is freed"), std::string::npos);
  EXPECT_EQ(Station(12).statusWord.load(), 0x21010000u);
}

TEST_F(Unsolicited, AliveReplyStartsTheSemaphore) {
  // Both flags stand for a running check in which the request to all stations has gone out. The
  // first reply on MFA 61 then turns into a read of DW 2 of that same MFA, and the pending flag
  // keeps the replies of further stations from sending another.
  alive.active.store(true);
  alive.askAllSent.store(true);
  EXPECT_EQ(Store(SpontaneousPage({{0x7C01, {}, 2, 61}})), 1);
  EXPECT_TRUE(alive.semaphorePending.load());
  EXPECT_FALSE(alive.semaphoreToBeSent.load());
  EXPECT_TRUE(alive.waitingForSemaphore.load());
  EXPECT_EQ(alive.semaphorePage.load(), 7);
  ASSERT_EQ(actions.semaphores.size(), 1u);
  const RequestRecord& r = actions.semaphores[0];
  EXPECT_EQ(r.station, 12);
  EXPECT_EQ(r.mfa, 61);
  EXPECT_EQ(r.dw, 2);
  EXPECT_EQ(r.requestType, kRequestReadDws);
  EXPECT_EQ(r.itemCount, 1);
  EXPECT_EQ(actions.waitThreads, 1);
  EXPECT_EQ(Texts()[0],
            "VPIS3605: StoreUnsolicitedData() Station 12 was the first to reply to the "
            "CheckStations mechanism, a semaphore telegram will be sent");

  // The next station's reply finds the semaphore pending.
  Store(SpontaneousPage({{0x7C01, {}, 2, 61}}));
  EXPECT_EQ(actions.semaphores.size(), 1u);
}

TEST_F(Unsolicited, AliveReplyWithoutItsWaitThread) {
  alive.active.store(true);
  alive.askAllSent.store(true);
  actions.waitThreadStarts = false;
  // A missing wait thread shows in the result: 2 where the same telegram otherwise gives 1.
  EXPECT_EQ(Store(SpontaneousPage({{0x7C01, {}, 2, 61}})), 2);
}

TEST_F(Unsolicited, AnalogTelegramsAndTheirDisabling) {
  struct Case {
    std::vector<std::string> gates;
    uint8_t mfa;
    std::string stored;
    std::vector<Disable> disables;
  };
  // A gate ending in :N still receives the value, and afterwards its MFA is told to stop sending.
  // The selector is 0x67 when nothing else in the MFA is wanted and 0x73 when a TO gate without :N
  // remains. MFA 9 has no analog type, so nothing is stored and it is switched off too.
  const Case cases[] = {
      {{"001:12_5_AI:N"}, 5, "001:12_5_AI:N", {{12, 5, 0x67}}},
      {{"001:12_6_AI:N", "001:12_6_TO"}, 6, "001:12_6_AI:N", {{12, 6, 0x73}}},
      {{"001:12_7_AO:N"}, 7, "001:12_7_AO:N", {{12, 7, 0x67}}},
      {{"001:12_8_CFB"}, 8, "001:12_8_CFB", {}},
      {{"001:12_9_CI"}, 9, "", {{12, 9, 0x67}}},
  };
  for (const Case& c : cases) {
    for (const auto& g : c.gates) Gate(g);
    actions.disables.clear();
    Store(SpontaneousPage({{0x7C01, Float(12.5), 3, c.mfa}}));
    EXPECT_EQ(actions.disables, c.disables) << c.mfa;
    if (!c.stored.empty()) {
      EXPECT_EQ(Value(c.stored), 12.5) << c.mfa;
    }
  }
  Store(SpontaneousPage({{0x7C01, Float(12.5), 3, 9}}));
  EXPECT_EQ(Texts().back(),
            "VPIS3605: StoreUnsolData() No Analog data types defined for AS 12 MFA 9");
}

TEST_F(Unsolicited, CounterTelegramsAndTheirDisabling) {
  struct Case {
    std::vector<std::string> gates;
    uint8_t mfa;
    std::string stored;
    std::vector<Disable> disables;
  };
  // The selector depends on what else the MFA holds: 0x7D leaves room for a binary gate, 0x7F for
  // an analog one, and 0x67 is used when no other gate is left. MFA 25 has no counter gate at all,
  // so its value is dropped and its binary gate alone gives 0x7D.
  const Case cases[] = {
      {{"001:12_20_CI"}, 20, "001:12_20_CI", {}},
      {{"001:12_21_CIV:N"}, 21, "001:12_21_CIV:N", {{12, 21, 0x67}}},
      {{"001:12_22_HR:N", "001:12_22_BI_1"}, 22, "001:12_22_HR:N", {{12, 22, 0x7D}}},
      {{"001:12_23_TO:N", "001:12_23_AI"}, 23, "001:12_23_TO:N", {{12, 23, 0x7F}}},
      {{"001:12_24_TO:N"}, 24, "001:12_24_TO:N", {{12, 24, 0x67}}},
      {{"001:12_25_AI", "001:12_25_BI_1"}, 25, "", {{12, 25, 0x7D}}},
  };
  for (const Case& c : cases) {
    for (const auto& g : c.gates) Gate(g, g.find("_BI_") != std::string::npos ? 6 : 3);
    actions.disables.clear();
    Store(SpontaneousPage({{0x7C01, Float(99.0), 6, c.mfa}}));
    EXPECT_EQ(actions.disables, c.disables) << c.mfa;
    if (!c.stored.empty()) {
      EXPECT_EQ(Value(c.stored), 99.0) << c.mfa;
    }
  }
}

TEST_F(Unsolicited, BinaryTelegramsAndTheirDisabling) {
  const uint32_t plain = Gate("001:12_30_BI", 5);
  const uint32_t polled = Gate("001:12_31_BI:N", 5);
  Gate("001:12_32_BI:N", 5);
  Gate("001:12_32_HR");
  // Four telegrams share one page and each is judged by its own MFA, so switching off MFA 31 does
  // not stop the ones after it. The last goes to MFA 10, which has an analog gate only, and is
  // reported as having no binary type.
  Store(SpontaneousPage({{0x7C01, {0, 0, 0, 9}, 2, 30},
                         {0x7C01, {0, 0, 0, 6}, 2, 31},
                         {0x7C01, {0, 0, 0, 1}, 2, 32},
                         {0x7C01, {0, 0, 0, 1}, 2, 10}}));
  EXPECT_EQ(Value(plain), 9.0);
  EXPECT_EQ(Value(polled), 6.0);
  EXPECT_EQ(actions.disables,
            (std::vector<Disable>{{12, 31, 0x67}, {12, 32, 0x75}, {12, 10, 0x67}}));
  EXPECT_EQ(Texts().back(),
            "VPIS3605: StoreUnsolData() No Binary data types defined for AS 12 MFA 10");
}

TEST_F(Unsolicited, InconsistentTypesSwitchTheMfaOff) {
  Gate("001:12_40_AI");
  // The second type is changed by hand, because two analog kinds in one MFA do not arise from the
  // single gate above. The telegram then ends in messages 46 and 47 and the MFA is switched off.
  Station(12).mfas[40].typeB = uint8_t(kMemAo);  // two analog kinds in one MFA
  Store(SpontaneousPage({{0x7C01, Float(1.0), 3, 40}}));
  EXPECT_EQ(actions.disables, (std::vector<Disable>{{12, 40, 0x67}}));
  const auto ids = IdsWithoutStores();
  EXPECT_EQ(std::vector<int>(ids.end() - 2, ids.end()), (std::vector<int>{46, 47}));
}

TEST_F(Unsolicited, AnalogOutputValueAsksForItsFlags) {
  Gate("001:12_11_AO");
  Gate("001:12_11_DA", 0);
  Gate("001:12_11_NDA:N", 0);
  Gate("001:12_12_AO");
  Gate("001:12_12_NDA", 0);
  // MFA 12 sends its NDA state in the same page: it is not read again.
  Store(SpontaneousPage({{0x7C01, Float(40.0), 3, 11},
                         {0x7C01, Float(41.0), 3, 12},
                         {0x7C01, {0, 0, 0, 0x40}, 2, 12}}));
  EXPECT_EQ(Value("001:12_11_AO"), 40.0);
  // Both reads belong to MFA 11, NDA before DA, and each fetches four data words from DW 2. The :N
  // on the NDA gate does not prevent its read.
  ASSERT_EQ(actions.reads.size(), 2u);
  const std::pair<uint8_t, uint16_t> expected[] = {{11, kMemNda}, {11, kMemDa}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(actions.reads[i].mfa, expected[i].first) << i;
    EXPECT_EQ(actions.reads[i].dataType, expected[i].second) << i;
    EXPECT_EQ(actions.reads[i].dw, 2);
    EXPECT_EQ(actions.reads[i].itemCount, 4);
    EXPECT_EQ(actions.reads[i].requestType, kRequestReadDws);
  }
  // The byte 0x40 in DW 2 reaches the NDA gate as 10 and also sets flag 1 of the AO gate of the
  // same MFA.
  EXPECT_EQ(Value("001:12_12_NDA"), 10.0);
  EXPECT_TRUE(qibhost::Flag(*qibhost::FindGate(kDriver, "001:12_12_AO"), 1));
}

TEST_F(Unsolicited, OtherDataWordsAndModemCalls) {
  env->modemConnection = true;
  // DW 9 is neither the binary, the analog nor the counter word, so the telegram is just reported.
  // The incoming call message comes first and is due to the modem connection.
  Store(SpontaneousPage({{0x7C01, {}, 9, 10}}));
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{
                "VPIS3605: StoreUnsolicitedData() Incoming call from AS 12 MFA 10 DW 9",
                "VPIS3605: Store Unsolicited data. 2-bytes telegram: Station: 12 MFA: 10 DW: 9"}));
  EXPECT_EQ(reporter.Messages()[1].msgClass, 0);
}

TEST_F(Unsolicited, TelegramCutOffByTheAnswerEnd) {
  auto bytes = SpontaneousPage({{0x7C01, Float(1.0), 3, 10}});
  // Six bytes are the last group of five and the check byte. The value is still there, but without
  // DW and MFA it has no destination, so the gate stays unset while the store ends normally with
  // 1.
  bytes.resize(bytes.size() - 6);  // without the DW and MFA group
  EXPECT_EQ(Store(bytes), 1);
  EXPECT_EQ(Value(ai), std::nullopt);
}

}  // namespace
}  // namespace ey36_response_test
