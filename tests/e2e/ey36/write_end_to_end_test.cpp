// Writes from the host through ey36link to the simulated stations: every kind reaches its station
// and comes back through a read; refused writes send nothing.
#include <gtest/gtest.h>

#include "router_fixture.h"
#include "sim/router291/station_words.h"

namespace ey36_e2e {
namespace {

using sim::router291::StationFloatValue;
using sim::router291::StationFloatWord;
using sim::router291::Word;

constexpr const char* kWriteStations =
    "station 5\n"
    "code 32\n"
    "mfa 10 AI 1\n"
    "mfa 12 AO 0\n"
    "mfa 13 CI 100\n"
    "mfa 14 DO 0\n"
    "mfa 15 CIV 100\n"
    "mfa 16 CFB 0\n"
    "mfa 18 TO 1\n"
    "mfa 20 AO 0\n";

class WriteEndToEndTest : public RouterFixture {
 protected:
  void SetUp() override {
    RouterFixture::SetUp();
    stationText = kWriteStations;
    gates = {
        {"$ALARM", 5},
        {"001:NOVANET", 6},
        {"001:$ST5", 6},
        {"001:5_10_AI", 3},
        // The station holds raw units 0-100 for engineering 0-200.
        {"001:5_12_AO", 3, {0, 100, 0, 200}},
        {"001:5_12_DA", 0},
        {"001:5_13_CI", 3},
        {"001:5_14_DO", 0},
        {"001:5_15_CIV", 3},
        {"001:5_16_CFB", 3},
        {"001:5_18_TO", 3},
        {"001:5_20_AO", 3},
        {"001:5_20_NDA", 0},
        {"001:5_10_7", 3},
        {"001:5_10_AI_HI", 0},
        {"!TM", 6},
        {"!EN", 7},
        {"!0", 7},
        {"!1", 7},
        {"!2", 7},
        {"!T", 7},
        {"!W", 7},
        {"START_DATE", 7},
        {"END_TIME", 7},
    };
    Start();
    ReadUntilAccepted("001:5_10_AI");
  }
  Word Dw(uint8_t mfa, uint8_t dw) const { return stations->DataWord(5, mfa, dw).value(); }
  // Reads the gate until it shows the value. While the driver enables a station's spontaneous
  // responses a read gets the host's value without asking the station, so it is asked again.
  bool ReadsBack(const std::string& gate, double expected) {
    const auto deadline = std::chrono::steady_clock::now() + kWithin;
    while (std::chrono::steady_clock::now() < deadline)
      if (Read(gate) == 0 &&
          WaitUntil([&] { return ValueIs(gate, expected); }, std::chrono::seconds(1)))
        return true;
    return false;
  }
};

struct ValueCase {
  const char* gate;
  float value;
  uint8_t mfa, dw;  // where the station keeps it
  double stationValue;
  double readBack;
};

TEST_F(WriteEndToEndTest, EachKindReachesItsStationAndReadsBack) {
  const ValueCase cases[] = {
      {"001:5_12_AO", 50.0f, 12, 3, 25.0, 50.0},
      {"001:5_16_CFB", 19.0f, 16, 3, 19.0, 19.0},
      {"001:5_13_CI", 7.5f, 13, 6, 7.5, 7.5},
      {"001:5_18_TO", 3.0f, 18, 6, 3.0, 3.0},
      {"001:5_10_7", 12.25f, 10, 7, 12.25, 12.25},
  };
  for (const ValueCase& c : cases) {
    err.Clear();
    ASSERT_EQ(WriteFloat(c.gate, c.value), 0) << c.gate;
    EXPECT_NEAR(StationFloatValue(Dw(c.mfa, c.dw)), c.stationValue, 1e-4) << c.gate;
    EXPECT_TRUE(ReadsBack(c.gate, c.readBack)) << c.gate;
    EXPECT_FALSE(HasMessage(506)) << c.gate;
  }
  // The counter's second word and the zero of the triple write; the timer's zero goes to DW 5.
  EXPECT_EQ(Dw(13, 7), StationFloatWord(7.5));
  EXPECT_EQ(Dw(13, 10), (Word{0, 0, 0, 0x80}));
  EXPECT_EQ(Dw(18, 5), (Word{0, 0, 0, 0x80}));
  // A value next to zero is written as the station's zero.
  ASSERT_EQ(WriteFloat("001:5_13_CI", 0.0005f), 0);
  EXPECT_EQ(Dw(13, 6), (Word{0, 0, 0, 0x80}));
  // An analog output carries 2 in byte 0 of its value word.
  EXPECT_EQ(Dw(12, 3)[0], 2);
}

TEST_F(WriteEndToEndTest, HostWithoutGateIdHandsOverRawValues) {
  nameGateInWrites = false;
  ASSERT_EQ(WriteFloat("001:5_12_AO", 25.0f), 0);
  EXPECT_NEAR(StationFloatValue(Dw(12, 3)), 25.0, 1e-4);
  EXPECT_TRUE(ReadsBack("001:5_12_AO", 50.0));
  // The DA gate is found by its address to give its value back.
  KeepValue("001:5_12_DA", 1);
  ASSERT_EQ(Write16("001:5_12_DA", 0), 0);
  uint16_t back = 0;
  std::memcpy(&back, buffer + 2, sizeof back);
  EXPECT_EQ(back, 1);
}

TEST_F(WriteEndToEndTest, SingleWriteDoesWhatBlockWriteDoes) {
  const float value = 31.0f;
  std::memset(buffer, 0, sizeof buffer);
  std::memcpy(buffer, &value, sizeof value);
  ASSERT_EQ(WriteBuffer("001:5_13_CI", VPI_SINGLE_WRITE), 0);
  EXPECT_EQ(Dw(13, 6), StationFloatWord(31.0));
}

TEST_F(WriteEndToEndTest, DigitalOutputCodes) {
  ASSERT_EQ(Write16("001:5_14_DO", 5), 0);
  EXPECT_EQ(Dw(14, 2), (Word{0x02, 0, 0, 0x18}));
  ASSERT_EQ(Write16("001:5_14_DO", 7), 0);
  EXPECT_EQ(Dw(14, 2), (Word{0, 0, 0, 0}));
  // Out of 0-7: refused before anything is sent.
  const std::size_t before = Commands();
  EXPECT_EQ(Write16("001:5_14_DO", 8), 1);
  EXPECT_TRUE(err.Has("<Msg ID = 557> VPIS3601: SendWriteValueToHardware() failed. Value not "
                      "between 0,..7 Tag '001:5_14_DO'"));
  EXPECT_TRUE(err.Has("<Msg ID = 506> VpiS3601: BlockWrite() failed. Tag '001:5_14_DO'"));
  EXPECT_EQ(Commands(), before);
  EXPECT_EQ(Dw(14, 2), (Word{0, 0, 0, 0}));
}

TEST_F(WriteEndToEndTest, CivWriteIsCompletedByTheResponseSide) {
  // The count runs 30 ahead of DW 10; the driver writes DW 10 so that the count shows the value.
  stations->Answer([] {
    sim::router291::CommandRecord c;
    c.words.assign(17, Word{0, 0, 0, 0});
    c.words.push_back(Word{0, 0, 0, 0});
    c.words.push_back(Word{6, 15, 5, 0x80});
    c.words.push_back(StationFloatWord(130.0));
    return c;
  }());
  ASSERT_EQ(WriteFloat("001:5_15_CIV", 5.0f), 0);
  ASSERT_TRUE(WaitUntil([&] { return Dw(15, 10) == StationFloatWord(-25.0); }, kWithin));
  EXPECT_EQ(StationFloatValue(Dw(15, 6)), 5.0);
  EXPECT_TRUE(ReadsBack("001:5_15_CIV", 5.0));
}

TEST_F(WriteEndToEndTest, RefusedWritesSendNothing) {
  KeepValue("001:5_12_DA", 1);
  KeepValue("001:5_20_NDA", 10);
  struct Case {
    const char* gate;
    int32_t result;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"001:5_10_AI",
       1,
       {"<Msg ID = 505> VPIS3601: BlockWrite() Tag '001:5_10_AI' invalid data type",
        "<Msg ID = 506> VpiS3601: BlockWrite() failed. Tag '001:5_10_AI'"}},
      {"001:NOVANET", 1, {"<Msg ID = 505> VPIS3601: BlockWrite() Tag '001:NOVANET' invalid data type"}},
      // Set by hand at the station: refused without a message of its own.
      {"001:5_20_AO", 1, {"<Msg ID = 506> VpiS3601: BlockWrite() failed. Tag '001:5_20_AO'"}},
      {"001:5_12_DA",
       0,
       {"<Msg ID = 642> VPIS3601: BlockWrite() Tag '001:5_12_DA' not allowed, no writing is "
        "possible on tag DA or NDA"}},
  };
  for (const Case& c : cases) {
    err.Clear();
    const std::size_t before = Commands();
    EXPECT_EQ(Write16(c.gate, 9), c.result) << c.gate;
    for (const std::string& m : c.messages) EXPECT_TRUE(err.Has(m)) << m;
    EXPECT_EQ(Commands(), before) << c.gate;
  }
  // The DA write put the gate's value back into the host's buffer.
  uint16_t back = 0;
  std::memcpy(&back, buffer + 2, sizeof back);
  EXPECT_EQ(back, 1);
  EXPECT_EQ(StationFloatValue(Dw(20, 3)), 0.0);
}

TEST_F(WriteEndToEndTest, HistoryPeriodAndHistoryRead) {
  EXPECT_EQ(WriteText("START_DATE", "1/3/2026"), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 297> VPIS3601: SetDate() Start date for History read set to "
                      "1/3/2026"));
  ASSERT_EQ(Read("START_DATE"), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "1/3/2026");
  EXPECT_EQ(WriteText("START_DATE", "31/13/2010"), 1);
  EXPECT_TRUE(err.Has("<Msg ID = 481> VPIS3601: BlockWrite() Failed to set date! Tag 'START_DATE'"));
  EXPECT_EQ(WriteText("END_TIME", "7:5:0"), 0);
  ASSERT_EQ(Read("END_TIME"), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "07:05:00");

  const std::size_t before = Commands();
  EXPECT_EQ(Write16("001:5_10_AI_HI", 1), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 501> VpiS3601: BlockWrite() Sending Read History request. Tag "
                      "'001:5_10_AI_HI'"));
  EXPECT_TRUE(err.Has("<Msg ID = 502> VPIS3601: BlockWrite() Sending ReadHistoryRequest() for tag "
                      "'001:5_10_AI_HI'"));
  ASSERT_EQ(Commands(), before + 1);
  const auto history = router->Commands().back();
  ASSERT_GT(history.words.size(), 18u);
  EXPECT_EQ(history.words[2][2], 0xFF);     // the history extension
  EXPECT_EQ(history.words[17][3], 0x62);    // analog history
  EXPECT_EQ(history.words[18][1], 10);      // MFA 10
}

TEST_F(WriteEndToEndTest, TimeBroadcastAndEnableText) {
  EXPECT_EQ(Write16("!TM", 1), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 600> VPIS3601: Writing PC Date&Time to all Stations"));
  EXPECT_NE(stations->PcDateTime(), 0u);
  EXPECT_EQ(WriteText("!EN", "1 x"), 1);
  EXPECT_TRUE(err.Has(
      "<Msg ID = 464> VPIS3601: Tag '!EN' UpdEnMultiSpontanData() failed. Invalid entry '1 x'"));
  EXPECT_EQ(WriteText("!EN", "2 5"), 1);
  EXPECT_TRUE(HasMessage(463));
  EXPECT_EQ(WriteText("!EN", "1 5"), 0);
}

TEST_F(WriteEndToEndTest, ParameterWriteAndReadBackThroughTheCommandTexts) {
  ASSERT_EQ(WriteText("!0", "0 5 10 20 10"), 0);
  ASSERT_EQ(WriteText("!1", "00000001 00000002 00000003 00000004 00000005 00000006 00000007 "
                            "00000008"),
            0);
  ASSERT_EQ(WriteText("!2", "0000000A 1234ABCD"), 0);
  const std::size_t before = Commands();
  ASSERT_EQ(WriteText("!W", "x"), 0);
  EXPECT_EQ(Commands(), before + 1);
  EXPECT_EQ(Dw(10, 20), (Word{1, 0, 0, 0}));
  EXPECT_EQ(Dw(10, 27), (Word{8, 0, 0, 0}));
  EXPECT_EQ(Dw(10, 29), (Word{0xCD, 0xAB, 0x34, 0x12}));
  EXPECT_EQ(Text("!0"), "ST5");

  // A data gate short of words: nothing is sent and "!0" keeps its text.
  KeepText("!0", "0 5 10 20 10");
  KeepText("!2", "0000000A 1234ABCD 00000000 ");
  EXPECT_EQ(WriteText("!W", "x"), 1);
  EXPECT_TRUE(HasMessage(477));
  EXPECT_EQ(Commands(), before + 1);
  EXPECT_EQ(Text("!0"), "0 5 10 20 10");
  // Texts that do not pass their check.
  EXPECT_EQ(WriteText("!0", "40 5 12 3 10"), 1);
  EXPECT_TRUE(HasMessage(465));
  EXPECT_EQ(WriteText("!1", "A 0000000B"), 1);
  EXPECT_TRUE(HasMessage(468));

  // "!T" reads the words back into the data gates.
  KeepText("!1", "");
  ASSERT_EQ(WriteText("!T", "40 5 10 28 2"), 0);
  EXPECT_TRUE(WaitUntil([&] { return Text("!1") == "0000000A 1234ABCD "; }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return Text("!0") == "ST5"; }, kWithin));
}

}  // namespace
}  // namespace ey36_e2e
