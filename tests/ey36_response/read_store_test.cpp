// Read answers, the read-modify-write completion and multi random collects, from page bytes
// to the runtime's gates.
#include <gtest/gtest.h>

#include "ey36/commands/command_builders.h"
#include "ey36/memory_type.h"
#include "ey36/response/response_evaluation.h"
#include "ey36/response/response_routing.h"
#include "ey36/response/station_data_store.h"
#include "response_fixture.h"

namespace ey36_response_test {
namespace {

using namespace ey36;

class ReadStore : public ResponseFixture {
 protected:
  ReadStore() {
    st12 = Gate("001:$ST12", 6);
    SetStationStatus(*registry, {}, 12, 1);
  }
  // The request sent on command page 5.
  void Requested(int dataType, uint16_t items, uint8_t mfa = 10, uint8_t dw = 3,
                 uint8_t type = kRequestReadDws) {
    RequestRecord& r = Request(5);
    r.station = 12;
    r.mfa = mfa;
    r.dw = dw;
    r.requestType = type;
    r.itemCount = items;
    r.dataType = uint16_t(dataType);
  }
  uint16_t Process(const PageSpec& p) {
    reporter.Clear();
    return ProcessResponsePage(*env, p.Bytes());
  }
  PageSpec Answer(uint8_t type, uint8_t mfa, std::vector<Group> items, uint8_t dw = 3) {
    PageSpec p;
    p.type = type;
    p.mfa = mfa;
    p.dw = dw;
    p.items = std::move(items);
    return p;
  }
  uint32_t st12 = 0;
};

TEST_F(ReadStore, ConsecutiveMfasOfAnAnalogRead) {
  const uint32_t a = Gate("001:12_10_AI");
  const uint32_t b = Gate("001:12_11_AI");
  const uint32_t c = Gate("001:12_12_AI:N");
  Requested(kMemAi, 3);
  EXPECT_EQ(Process(Answer(0, 10, {Float(21.5), Float(-3.25), Float(1000.0)})), 0);
  EXPECT_EQ(Value(a), 21.5);
  EXPECT_EQ(Value(b), -3.25);
  EXPECT_EQ(Value(c), 1000.0);
}

TEST_F(ReadStore, ItemsBeyondTheAnswerAreNotInvented) {
  const uint32_t a = Gate("001:12_10_AI");
  const uint32_t b = Gate("001:12_11_AI");
  Requested(kMemAi, 30);  // more than the answer holds
  Process(Answer(0, 10, {Float(4.0)}));
  EXPECT_EQ(Value(a), 4.0);
  EXPECT_EQ(Value(b), std::nullopt);
}

TEST_F(ReadStore, AnalogOutputManualAndAutomatic) {
  struct Case {
    uint8_t mfa;
    uint8_t status;
    bool flag;
    std::optional<double> value;
    double ndaCode;
  };
  for (const Case c : {Case{11, 0x40, true, std::nullopt, 10}, Case{12, 0x10, false, 42.0, 0},
                       Case{13, 0x00, false, 42.0, 1}}) {
    const std::string prefix = "001:12_" + std::to_string(c.mfa) + "_";
    const uint32_t ao = Gate(prefix + "AO");
    const uint32_t nda = Gate(prefix + "NDA", 0);
    const uint32_t da = Gate(prefix + "DA", 0);
    // Set before: only the manual state may leave it set.
    QibSetGateFlag(client, ao, 1, 1);
    Requested(kMemAo, 4, c.mfa, 2);
    // DW 2 status, DW 3 value, DW 5 b0 bit 3 the DA flag.
    Process(Answer(0, c.mfa, {{0, 0, 0, c.status}, Float(42.0), {}, {0x08, 0, 0, 0}}, 2));
    EXPECT_EQ(qibhost::Flag(ao, 1), c.flag) << int(c.status);
    EXPECT_EQ(Value(ao), c.value) << int(c.status);
    EXPECT_EQ(Value(nda), c.ndaCode) << int(c.status);
    EXPECT_EQ(Value(da), 1.0) << int(c.status);
  }
}

TEST_F(ReadStore, FlagReadsStoreUnderTheirOwnKind) {
  const uint32_t daN = Gate("001:12_11_DA:N", 0);
  const uint32_t nda = Gate("001:12_12_NDA", 0);
  Requested(kMemDaN, 4, 11, 2);
  Process(Answer(0, 11, {{}, {}, {}, {0x08, 0, 0, 0}}, 2));
  EXPECT_EQ(Value(daN), 1.0);
  Requested(kMemNda, 4, 12, 2);
  Process(Answer(0, 12, {{0, 0, 0, 0x10}, {}, {}, {}}, 2));
  EXPECT_EQ(Value(nda), 0.0);
}

TEST_F(ReadStore, BinaryByteGivesTheByteItsBitsAndTheirInverse) {
  const uint32_t byte = Gate("001:12_20_BI", 5);
  struct Bit {
    const char* address;
    double value;
  };
  const Bit bits[] = {{"001:12_20_BI_1", 1},  {"001:12_20_BI_2", 0},  {"001:12_20_BI_3", 1},
                      {"001:12_20_BI_24", 1}, {"001:12_20_BI_26", 1}, {"001:12_20_BI_25", 0},
                      {"001:12_20_BN_1", 0},  {"001:12_20_BN_2", 1},  {"001:12_20_BN_3", 0},
                      {"001:12_20_BN_8:N", 1}};
  for (const Bit& b : bits) Gate(b.address, 6);
  Requested(kMemBi, 1, 20, 2, kRequestReadItemPerMfa);
  Process(Answer(1, 20, {{0, 0, 0, 0x05}}, 2));
  EXPECT_EQ(Value(byte), 5.0);
  for (const Bit& b : bits) EXPECT_EQ(Value(b.address), b.value) << b.address;
}

TEST_F(ReadStore, DigitalOutputStates) {
  const uint32_t dout = Gate("001:12_21_DO", 0);
  for (const auto& [b, state] :
       {std::pair{0x21, 2}, {0x41, 23}, {0x91, 14}, {0x00, 0}, {0x0C, 5}}) {
    Requested(kMemDo, 1, 21, 2);
    Process(Answer(0, 21, {{0, 0, 0, uint8_t(b)}}, 2));
    EXPECT_EQ(Value(dout), double(state)) << b;
    EXPECT_EQ(DigitalOutputState(uint8_t(b)), state);
  }
}

TEST_F(ReadStore, CounterFeedbackOfAPerMfaReadTakesTheHighHalfOnly) {
  const uint32_t cfb = Gate("001:12_30_CFB");
  Requested(kMemCfb, 1, 30, 3, kRequestReadItemPerMfa);
  // 1.75 and a fraction in the low bytes that only the per-MFA read drops.
  Process(Answer(1, 30, {{0x7F, 0x7F, 0x80, 0xC1}}));
  EXPECT_EQ(Value(cfb), 1.75);
  Requested(kMemCfb, 1, 30, 3, kRequestReadDws);
  Process(Answer(0, 30, {{0x7F, 0x7F, 0x80, 0xC1}}));
  EXPECT_GT(Value(cfb).value_or(0), 1.75);
}

TEST_F(ReadStore, NumericDataWordKeepsItsDw) {
  const uint32_t w = Gate("001:12_40_7");
  Requested(kMemDataWord, 1, 40, 7);
  Process(Answer(0, 40, {Float(0.5)}, 7));
  EXPECT_EQ(Value(w), 0.5);
}

TEST_F(ReadStore, StringReadFillsTheStringGates) {
  HostGate("!0", 7);
  HostGate("!1", 7);
  HostGate("!2", 7);
  Requested(kStringTagDataType, 9, 10, 0);
  std::vector<Group> items;
  for (uint8_t i = 0; i < 9; ++i) items.push_back({i, 0x22, 0x33, uint8_t(0xA0 + i)});
  EXPECT_EQ(Process(Answer(0, 10, items, 0)), 0);
  std::string all;
  for (int i = 0; i < 9; ++i) {
    char piece[16];
    std::snprintf(piece, sizeof piece, "%02X3322%02X ", 0xA0 + i, i);
    all += piece;
  }
  EXPECT_EQ(Text("!1"), all.substr(0, 72));
  EXPECT_EQ(Text("!2"), all.substr(72));
  EXPECT_EQ(Text("!0"), "ST12");
}

TEST_F(ReadStore, StringReadWithoutAllItsGatesFails) {
  HostGate("!0", 7);
  HostGate("!1", 7);
  Requested(kStringTagDataType, 9, 10, 0);
  std::vector<Group> items(9, Group{1, 2, 3, 4});
  const auto bytes = Answer(0, 10, items, 0).Bytes();
  ASSERT_EQ(EvaluateResponseParameters(*env, bytes), 0);
  reporter.Clear();
  EXPECT_EQ(StoreReadResponseData(*env, bytes), 0);
  EXPECT_EQ(Texts().back(), "VPIS3605: UpdateStringTags() Writing to tag '!2' failed !");
  EXPECT_NE(Text("!0"), "ST12");
}

TEST_F(ReadStore, StationCodeReadOfAStationShownFailed) {
  Requested(kMemStationType, 1, 60, 6);
  QibPutGateVal(client, st12, 2, 0.0, 0, 0);
  int queued = 0;
  TakeStationFromQueue(*registry, &queued);
  PageSpec p = Answer(0, 60, {{}}, 6);
  p.code = 33;
  Process(p);
  EXPECT_EQ(Station(12).stationCode.load(), 33);
  EXPECT_FALSE(IsStationQueueEmpty(model));
  EXPECT_EQ(actions.dateTimeWrites, 1);
  EXPECT_EQ(Value(st12), 1.0);
  EXPECT_NE(StatusFileText().find("          12 |     EYL 220 |     CONNECTED |           256 |"),
            std::string::npos);
}

TEST_F(ReadStore, AnswerForAStationWithoutRecord) {
  Requested(kMemAi, 1);
  PageSpec p = Answer(0, 10, {Float(1)});
  p.station = 13;
  Process(p);
  EXPECT_EQ(Texts(), std::vector<std::string>{"VPIS3605: StoreReadResponseData() Island 1, AS 13, "
                                              "not defined Station data Ignored"});
  p.type = 1;
  Process(p);
  EXPECT_EQ(Ids(), std::vector<int>{54});
}

TEST_F(ReadStore, SemaphoreTelegramEndsTheWait) {
  const uint32_t alive61 = Gate("001:12_61_BI", 5);
  alive.waitingForSemaphore.store(true);
  alive.semaphorePage.store(5);
  alive.semaphoreStation.store(12);
  alive.semaphoreMfa.store(61);
  alive.semaphoreDw.store(2);
  Requested(kMemBi, 1, 61, 2);
  PageSpec p = Answer(0, 61, {{0, 0, 0, 1}}, 2);
  p.category = 5;
  p.attention = 0x10;  // not the semaphore's attention byte
  Process(p);
  EXPECT_EQ(Texts(), std::vector<std::string>{"VPIS2605: Wrong Telegram category 5 received, "
                                              "telegram ignored, ucValueBytes[0] == 10, "
                                              "ucValueBytes[1] =  5"});
  EXPECT_TRUE(alive.waitingForSemaphore.load());
  p.attention = 0x20;
  Process(p);
  EXPECT_EQ(Ids(), std::vector<int>{504});
  EXPECT_TRUE(alive.semaphoreReceived.load());
  EXPECT_FALSE(alive.waitingForSemaphore.load());
  EXPECT_EQ(Value(alive61), std::nullopt);
}

class ReadModifyWriteStore : public ReadStore {
 protected:
  ReadModifyWriteStore() {
    Gate("001:12_50_CIV");
    Requested(kMemCiv, 5, 50, 6);
    state.readModifyWrite = {true, 5, 0.0f};
  }
};

TEST_F(ReadModifyWriteStore, NewValueFollowsTheCounterSinceTheRead) {
  struct Case {
    float requested;
    double first;
    double last;
    float written;
  };
  for (const Case c : {Case{5.0f, 100.0, 100.0, 5.0f}, Case{0.0f, 100.0, 100.0004, 0.0f},
                       Case{2.0f, 10.0, 13.0, 5.0f}}) {
    actions.dw10.clear();
    state.readModifyWrite = {true, 5, c.requested};
    Process(Answer(0, 50, {Float(c.first), {}, {}, {}, Float(c.last)}, 6));
    ASSERT_EQ(actions.dw10.size(), 1u);
    EXPECT_EQ(actions.dw10[0].value, EncodeStationFloat(c.written)) << c.requested;
    EXPECT_EQ(actions.dw10[0].mfa, 50);
    EXPECT_FALSE(state.readModifyWrite.pending);
  }
}

TEST_F(ReadModifyWriteStore, OtherReadAnswersAreDroppedWhileAWriteIsPending) {
  const uint32_t other = Gate("001:12_10_AI");
  Request(6) = Request(5);
  Request(6).mfa = 10;
  Request(6).dataType = kMemAi;
  PageSpec p = Answer(0, 10, {Float(9.0)});
  p.commandPage = 6;
  Process(p);
  EXPECT_TRUE(actions.dw10.empty());
  EXPECT_TRUE(state.readModifyWrite.pending);
  EXPECT_EQ(Value(other), std::nullopt);
}

TEST_F(ReadStore, MultiRandomCollectUnswapsItsPairs) {
  const uint32_t a = Gate("001:12_10_AI");
  const uint32_t b = Gate("001:12_11_CI");
  const uint32_t c = Gate("001:12_12_AO");
  const uint32_t d = Gate("001:12_13_BI", 5);
  RequestRecord& r = Request(5);
  r.station = 12;
  r.requestType = kRequestMultiRandomCollect;
  r.itemCount = 5;
  const uint8_t mfas[] = {10, 11, 12, 13, 13};
  const uint16_t types[] = {kMemAi, kMemCi, kMemAo, kMemBi, kMemBi};
  const uint8_t dws[] = {3, 6, 3, 2, 2};
  for (int i = 0; i < 5; ++i) {
    r.itemMfas[i] = mfas[i];
    r.itemDataTypes[i] = types[i];
    r.itemDws[i] = dws[i];
  }
  PageSpec p =
      Answer(3, 10, {Float(1.0), Float(3.0), Float(2.0), {0, 0, 0, 7}, {0, 0, 0, 7}}, 0x83);
  p.station = 0x800C;
  EXPECT_EQ(Process(p), 3);
  EXPECT_EQ(Value(a), 1.0);
  EXPECT_EQ(Value(b), 2.0);
  EXPECT_EQ(Value(c), 3.0);
  EXPECT_EQ(Value(d), 7.0);
}

TEST_F(ReadStore, MultiRandomCollectWithMoreItemsThanGroups) {
  Gate("001:12_10_AI");
  RequestRecord& r = Request(5);
  r.station = 12;
  r.itemCount = 500;
  for (auto& t : r.itemDataTypes) t = kMemAi;
  for (auto& m : r.itemMfas) m = 10;
  PageSpec p = Answer(3, 10, {Float(6.0)}, 0x83);
  EXPECT_EQ(Process(p), 3);
  EXPECT_EQ(Value("001:12_10_AI"), 6.0);
}

TEST_F(ReadStore, OnlyNdaItemsSetOrClearTheirAoFlag) {
  struct Case {
    uint16_t type;
    const char* kind;
    bool polledOnly;  // the AO:N tag is the one marked
    Group item;
    double stored;
    bool preset;
    bool manual;
  };
  const Case cases[] = {
      // A DA answer leaves the AO's manual mark as the NDA answer set it.
      {kMemDa, "DA", false, {0x08, 0, 0, 0x40}, 1, true, true},
      {kMemDaN, "DA:N", true, {0x00, 0, 0, 0}, 0, true, true},
      {kMemDa, "DA", false, {0x00, 0, 0, 0}, 0, false, false},
      {kMemNda, "NDA", false, {0, 0, 0, 0x40}, 10, false, true},
      {kMemNdaN, "NDA:N", true, {0, 0, 0, 0x10}, 0, true, false},
      {kMemNda, "NDA", false, {0, 0, 0, 0x00}, 1, true, false},
  };
  uint8_t mfa = 20;
  for (const Case& c : cases) {
    const std::string prefix = "001:12_" + std::to_string(mfa) + "_";
    const uint32_t item = Gate(prefix + c.kind, 0);
    const uint32_t ao = Gate(prefix + "AO");
    const uint32_t aoN = Gate(prefix + "AO:N");
    QibSetGateFlag(client, ao, 1, c.preset ? 1 : 0);
    QibSetGateFlag(client, aoN, 1, c.preset ? 1 : 0);
    RequestRecord& r = Request(5);
    r = RequestRecord{};
    r.station = 12;
    r.requestType = kRequestMultiRandomCollect;
    r.itemCount = 1;
    r.itemMfas[0] = mfa;
    r.itemDataTypes[0] = c.type;
    r.itemDws[0] = 2;
    PageSpec p = Answer(3, mfa, {c.item}, 0x83);
    p.station = 0x800C;
    EXPECT_EQ(Process(p), 3) << c.kind;
    EXPECT_EQ(Value(item), c.stored) << c.kind;
    EXPECT_EQ(qibhost::Flag(c.polledOnly ? aoN : ao, 1), c.manual) << c.kind;
    EXPECT_EQ(qibhost::Flag(c.polledOnly ? ao : aoN, 1), c.preset) << c.kind;
    ++mfa;
  }
}

}  // namespace
}  // namespace ey36_response_test
