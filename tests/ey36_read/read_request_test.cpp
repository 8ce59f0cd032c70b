#include "ey36/read/read_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "ey36/memory_type.h"
#include "ey36/message_catalogue_data.h"
#include "ey36/read/var_lists.h"
#include "recording_reporter.h"

namespace ey36 {
namespace {

using testing_support::RecordingReporter;

class ReadRequestTest : public ::testing::Test {
 protected:
  GateIoRecord Gate(const char* text, int station, int type, int mfa, uint32_t count = 1,
                    int32_t bit = 255) {
    GateIoRecord r{};
    r.bit = bit;
    r.text = text;
    r.station = station;
    r.memoryType = type;
    r.address = mfa;
    r.count = count;
    return r;
  }
  RecordingReporter reporter{&MessageText};
  ReadEnv env{reporter, 4};
};

struct ParamsCase {
  int memoryType;
  uint8_t dw;
  uint16_t itemCount;
  uint8_t requestType;
  uint32_t bitWord = kNoBitWord;
};

class RequestParamsTable : public ReadRequestTest,
                           public ::testing::WithParamInterface<ParamsCase> {};

TEST_P(RequestParamsTable, FillsDataWordCountAndType) {
  RequestRecord out;
  // A bit gate "001:5_12_BI_3" carries bit 3; only the binary kinds send it.
  ASSERT_TRUE(
      RequestParams(env, Gate("001:5_12_BI_3", 5, GetParam().memoryType, 12, 3, 3), false, out));
  EXPECT_EQ(out.station, 5);
  EXPECT_EQ(out.mfa, 12);
  EXPECT_EQ(out.dw, GetParam().dw);
  EXPECT_EQ(out.itemCount, GetParam().itemCount);
  EXPECT_EQ(out.requestType, GetParam().requestType);
  EXPECT_EQ(out.dataType, GetParam().memoryType);
  EXPECT_EQ(out.bitWord, GetParam().bitWord);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RequestParamsTable,
    ::testing::Values(ParamsCase{kMemAi, 3, 3, 0x41}, ParamsCase{kMemCfbN, 3, 3, 0x41},
                      ParamsCase{kMemBi, 2, 3, 0x41, 3}, ParamsCase{kMemBnN, 2, 3, 0x41, 3},
                      ParamsCase{kMemDo, 2, 1, 0x40}, ParamsCase{kMemCi, 6, 3, 0x41},
                      ParamsCase{kMemCivN, 6, 3, 0x41}, ParamsCase{kMemAo, 2, 4, 0x40},
                      ParamsCase{kMemNda, 2, 4, 0x40}, ParamsCase{kMemAiHistory, 23, 3, 0x41},
                      ParamsCase{kMemBnHistory, 23, 3, 0x41}));

TEST_F(ReadRequestTest, DataWordByNumberTakesTheThirdField) {
  RequestRecord out;
  ASSERT_TRUE(RequestParams(env, Gate("001:5_12_7", 5, kMemDataWord, 12), false, out));
  EXPECT_EQ(out.dw, 7);
  EXPECT_EQ(out.requestType, 0x40);
  EXPECT_EQ(out.bitWord, kNoBitWord);
}

TEST_F(ReadRequestTest, DataWordThatDoesNotReadIsRefused) {
  for (const char* text : {"001:5_12_X", "001:5_12", "001:5_12_"}) {
    reporter.Clear();
    RequestRecord out;
    EXPECT_FALSE(RequestParams(env, Gate(text, 5, kMemDataWord, 12), false, out)) << text;
    ASSERT_EQ(reporter.Ids(), std::vector<int>{322}) << text;
    EXPECT_EQ(reporter.Messages()[0].text,
              std::string("VPIS3604: BlockRead() Tag '") + text + "' invalid data type");
  }
}

TEST_F(ReadRequestTest, SemaphoreReadReplacesAnyKind) {
  RequestRecord out;
  ASSERT_TRUE(RequestParams(env, Gate("001:5_12_AI", 5, kMemAi, 12, 4), true, out));
  EXPECT_EQ(out.dw, 2);
  EXPECT_EQ(out.itemCount, 1);
  EXPECT_EQ(out.requestType, 0x40);
}

TEST_F(ReadRequestTest, StringCommandGate) {
  char text[80] = "41 300 268 6 2";
  GateIoRecord g = Gate("!T", 0, kMemStringCommand, 0);
  g.value = text;
  RequestRecord out;
  ASSERT_TRUE(RequestParams(env, g, false, out));
  EXPECT_EQ(out.requestType, 0x41);
  EXPECT_EQ(out.station, 300);
  EXPECT_EQ(out.mfa, 268 & 0xFF);
  EXPECT_EQ(out.dw, 6);
  EXPECT_EQ(out.itemCount, 2);
  EXPECT_EQ(out.bitWord, 0xFFu);

  for (const char* bad : {"42 300 1 6 2", "40 32001 1 6 2", "40 1 1 6 33", "40 1 1 6"}) {
    std::strcpy(text, bad);
    reporter.Clear();
    EXPECT_FALSE(RequestParams(env, g, false, out)) << bad;
    ASSERT_EQ(reporter.Ids(), std::vector<int>{293});
  }
  EXPECT_EQ(reporter.Messages()[0].text, "VPIS3604: Invalid string '40 1 1 6' written to Tag '!T'");
}

TEST_F(ReadRequestTest, UnsupportedKindIsRefused) {
  RequestRecord out;
  EXPECT_FALSE(RequestParams(env, Gate("M_STATUS", 0, kMemRoutelStatus, 0), false, out));
  EXPECT_EQ(reporter.Messages().at(0).text,
            "VPIS3604: RequestParams() Error. read not supported for this type: 145");
}

TEST_F(ReadRequestTest, KindsAndHistoryTypes) {
  EXPECT_EQ(ReadKindOf(kMemNovanet), ReadKind::kNovanet);
  EXPECT_EQ(ReadKindOf(kMemStationStatus), ReadKind::kStationStatus);
  EXPECT_EQ(ReadKindOf(kMemEndTime), ReadKind::kPeriodText);
  EXPECT_EQ(ReadKindOf(kMemVarList), ReadKind::kVarList);
  EXPECT_EQ(ReadKindOf(kMemRoutelStatus), ReadKind::kOther);
  EXPECT_EQ(ReadKindOf(kMemModemConnect), ReadKind::kOther);
  EXPECT_EQ(ReadKindOf(kMemDataWord), ReadKind::kPlain);
  const std::map<int, uint8_t> types{
      {kMemAiHistory, 0x62},  {kMemAoHistoryN, 0x62}, {kMemCiHistory, 0x63},
      {kMemCivHistory, 0x63}, {kMemToHistoryN, 0x63}, {kMemBiHistory, 0x60},
      {kMemBnHistory, 0x60},  {kMemDoHistoryN, 0x60}, {kMemAi, 0}};
  for (auto [type, request] : types) {
    EXPECT_EQ(HistoryRequestType(type), request) << type;
    EXPECT_EQ(ReadKindOf(type) == ReadKind::kHistory, request != 0) << type;
  }
}

TEST_F(ReadRequestTest, PagesWaitingWrapsTheRing) {
  EXPECT_EQ(PagesWaiting(100, 97), 3);
  EXPECT_EQ(PagesWaiting(100, 100), 1984);
  EXPECT_EQ(PagesWaiting(64, 2047), 1984 - 1983);
  EXPECT_EQ(PagesWaiting(1056, 64), 992);
}

TEST_F(ReadRequestTest, DefaultPeriod) {
  HistoryPeriod period;
  std::tm start{}, end{};
  ASSERT_TRUE(GetDateTime(env, period, start, kHistoryStart));
  ASSERT_TRUE(GetDateTime(env, period, end, kHistoryEnd));
  EXPECT_EQ(start.tm_year, 96);
  EXPECT_EQ(start.tm_mon, 0);
  EXPECT_EQ(start.tm_mday, 1);
  EXPECT_EQ(start.tm_hour, 0);
  EXPECT_EQ(end.tm_year, 137);
  EXPECT_EQ(end.tm_mon, 11);
  EXPECT_EQ(end.tm_mday, 31);
  EXPECT_EQ(end.tm_hour, 23);
  EXPECT_EQ(end.tm_min, 59);
  EXPECT_EQ(end.tm_isdst, -1);
  EXPECT_TRUE(reporter.Ids().empty());
  EXPECT_EQ(PeriodText(period, kMemStartDate), "01/01/1996");
}

TEST_F(ReadRequestTest, UnusablePeriods) {
  struct Case {
    HistoryPeriod period;
    int which;
    int id;
  };
  HistoryPeriod noStart;
  noStart.startDate = "0/1/1996";
  HistoryPeriod noEndDate;
  noEndDate.endDate = "";
  HistoryPeriod midnightEnd;
  midnightEnd.endTime = "00:00:00";
  for (const Case& c : {Case{noStart, kHistoryStart, 303}, Case{noEndDate, kHistoryEnd, 306},
                        Case{midnightEnd, kHistoryEnd, 307}, Case{HistoryPeriod{}, 135, 308}}) {
    reporter.Clear();
    std::tm t{};
    EXPECT_FALSE(GetDateTime(env, c.period, t, c.which));
    EXPECT_EQ(reporter.Ids(), std::vector<int>{c.id});
  }
  HistoryPeriod midnightStart;
  midnightStart.startTime = "0:0:0";
  std::tm t{};
  EXPECT_TRUE(GetDateTime(env, midnightStart, t, kHistoryStart));
}

TEST_F(ReadRequestTest, ValueBufferSlots) {
  uint8_t buffer[16];
  std::memset(buffer, 0xAA, sizeof buffer);
  StoreSlot(buffer, 1, 0, SlotKindOf(kMemDo, false), 0, 3.9);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[3], 0);

  std::memset(buffer, 0, sizeof buffer);
  StoreSlot(buffer, 4, 2, SlotKindOf(kMemBi, true), 0, 1.0);
  EXPECT_EQ(buffer[4], 1);
  StoreSlot(buffer, 4, 1, SlotKindOf(kMemAi, false), 0x12345678, 99.0);
  uint32_t raw = 0;
  std::memcpy(&raw, buffer + 4, 4);
  EXPECT_EQ(raw, 0x12345678u);
  StoreSlot(buffer, 4, 3, SlotKindOf(kMemBi, false), 0, -2.7);
  int32_t integer = 0;
  std::memcpy(&integer, buffer + 12, 4);
  EXPECT_EQ(integer, -2);
  EXPECT_EQ(SlotKindOf(kMemVarList, false), SlotKind::kNone);

  std::memset(buffer, 0, sizeof buffer);
  MarkStarted(buffer);
  EXPECT_EQ(buffer[2], 1);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(ReadRequestTest, PeriodTextIsCutTo79Characters) {
  char buffer[81];
  std::memset(buffer, 'x', sizeof buffer);
  CopyPeriodText(buffer, std::string(100, 'D'));
  EXPECT_EQ(std::strlen(buffer), 79u);
  EXPECT_EQ(buffer[80], 'x');
}

TEST_F(ReadRequestTest, BlockGateAddresses) {
  EXPECT_EQ(BlockGateAddress("001:5_12_AI", 0, 3), "001:5_15_AI");
  EXPECT_EQ(BlockGateAddress("001:5_12_AI:N", 0, 1), "001:5_13_AI:N");
  EXPECT_EQ(BlockGateAddress("002:5_12_BI_3", 3, 2), "002:5_12_BI_5");
  EXPECT_EQ(BlockGateAddress("M_STATUS", 0, 0), std::nullopt);
}

class VarListTest : public ReadRequestTest {
 protected:
  void Fill(const std::string& content) {
    FillVarLists(
        env, content,
        [this](const std::string& a) -> std::optional<uint32_t> {
          auto it = gates.find(a);
          if (it == gates.end()) return std::nullopt;
          return it->second;
        },
        lists);
  }
  std::optional<std::string> AddressOf(uint32_t id) const {
    for (const auto& [a, i] : gates)
      if (i == id) return a;
    return std::nullopt;
  }
  std::map<std::string, uint32_t> gates{{"#5", 1},         {"001:7_1_AI", 2}, {"001:7_2_CI", 3},
                                        {"001:8_1_AI", 4}, {"#0", 5},         {"001:7_3_AI", 6}};
  VarLists lists;
};

TEST_F(VarListTest, FillsListsOfOneStation) {
  Fill("#5\r\n001:7_1_AI\r\n001:7_2_CI\r\n001:8_1_AI\r\nunknown\r\n");
  EXPECT_EQ(lists.lists[5].count, 2);
  EXPECT_EQ(lists.lists[5].gateIds[0], 2u);
  EXPECT_EQ(lists.lists[5].gateIds[1], 3u);
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{340, 343, 343, 341, 339}));
  EXPECT_EQ(reporter.Messages()[3].text,
            "VpiS3604: ReadVarListThread() Info. Tag '001:8_1_AI' not in AS 7. Not added");
  EXPECT_EQ(reporter.Messages()[2].text,
            "VPIS3604: Storing Tag '001:7_2_CI' Tag Id 3 at index '1' of Block 5");

  RequestRecord out;
  reporter.Clear();
  ASSERT_TRUE(PrepareMultiRandomCollect(
      env, lists, 5, [this](uint32_t id) { return AddressOf(id); }, out));
  EXPECT_EQ(out.station, 7);
  EXPECT_EQ(out.requestType, 0x43);
  EXPECT_EQ(out.itemCount, 2);
  EXPECT_EQ(out.dw, 3);
  EXPECT_EQ(out.dataType, kMemAi);
  EXPECT_EQ(out.itemMfas[0], 1);
  EXPECT_EQ(out.itemDws[0], 3);
  EXPECT_EQ(out.itemDataTypes[0], 115);
  EXPECT_EQ(out.itemMfas[1], 2);
  EXPECT_EQ(out.itemDws[1], 6);
  EXPECT_EQ(out.itemDataTypes[1], 123);
  EXPECT_EQ(reporter.Ids(), std::vector<int>{288});
}

TEST_F(VarListTest, StopsAtTheFirstEmptyLine) {
  Fill("#5\n001:7_1_AI\n\n001:7_2_CI\n");
  EXPECT_EQ(lists.lists[5].count, 1);
}

TEST_F(VarListTest, ListZeroAndLinesBeforeAHeaderAreIgnored) {
  Fill("001:7_1_AI\n#0\n001:7_3_AI\n");
  for (const VarList& l : lists.lists) EXPECT_EQ(l.count, 0);
}

TEST_F(VarListTest, ThirtyThirdGateIsNotAdded) {
  std::string content = "#5\n";
  for (int mfa = 1; mfa <= 34; ++mfa) {
    const std::string a = "001:7_" + std::to_string(mfa) + "_AI";
    gates[a] = 100 + mfa;
    content += a + "\n";
  }
  Fill(content);
  EXPECT_EQ(lists.lists[5].count, 32);
  EXPECT_EQ(lists.lists[5].gateIds[31], 132u);
  int warnings = 0;
  for (int id : reporter.Ids()) warnings += id == 342;
  EXPECT_EQ(warnings, 1);
}

TEST_F(VarListTest, CollectRefusals) {
  RequestRecord out;
  EXPECT_FALSE(PrepareMultiRandomCollect(
      env, lists, 5, [](uint32_t) { return std::nullopt; }, out));
  EXPECT_EQ(reporter.Ids(), std::vector<int>{287});
  Fill("#5\n001:7_1_AI\n");
  reporter.Clear();
  EXPECT_FALSE(PrepareMultiRandomCollect(
      env, lists, 5, [](uint32_t) -> std::optional<std::string> { return std::nullopt; }, out));
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{288, 289}));
  EXPECT_FALSE(PrepareMultiRandomCollect(env, lists, 5000, {}, out));
}

}  // namespace
}  // namespace ey36
