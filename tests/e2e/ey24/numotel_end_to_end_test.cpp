// ey24link with the host runtime against the Numotel simulator, the driver clock 50 times faster.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "numotel_fixture.h"

namespace ey24_e2e {
namespace {

const bool kCompressed = [] { return ::setenv("PLATFORM_TIME_COMPRESSION", "50", 1) == 0; }();
constexpr auto kWithin = std::chrono::seconds(20);

class NumotelEndToEnd : public NumotelFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    NumotelFixture::SetUp();
  }
};

TEST_F(NumotelEndToEnd, ColdStartRefreshesTheStationAndProgramsItsReports) {
  ASSERT_NO_FATAL_FAILURE(Start({}, "<REFRESH = y>\r\n<INITSPRES=Y>\r\n<LOG_ENABLED=Y>\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(149); }, kWithin));
  EXPECT_TRUE(HasMessage(491));
  EXPECT_TRUE(HasMessage(487));
  EXPECT_TRUE(HasMessage(146));
  EXPECT_TRUE(ValueIs("012A04", 215));
  EXPECT_TRUE(ValueIs("012H00", 0x21));
  EXPECT_TRUE(ValueIs("012H000", 1));
  EXPECT_TRUE(ValueIs("012H005", 1));
  EXPECT_TRUE(ValueIs("012H001", 0));
  EXPECT_TRUE(ValueIs("012D05", 1234567));
  EXPECT_TRUE(ValueIs("012q20", 12));
  EXPECT_EQ(qibhost::CommStatus(kNn, 12), 0);
  // Station 13's Numotel answers for it that the substation is silent.
  EXPECT_TRUE(HasMessage(147));
  EXPECT_EQ(qibhost::CommStatus(kNn, 13), 1);
  // The status file names the station on line.
  const std::string chk = ReadFile("vpiS2N01.chk");
  const std::size_t line12 = chk.find("\r\n 12 ");
  ASSERT_NE(line12, std::string::npos) << chk;
  EXPECT_EQ(chk.compare(chk.find("CONNECTED", line12) - 1, 10, " CONNECTED"), 0) << chk;
  EXPECT_NE(chk.find("NOT CONNECTED", chk.find("\r\n 13 ")), std::string::npos) << chk;
  const std::string trace = Trace();
  EXPECT_NE(trace.find("TX P01240H/"), std::string::npos);
  EXPECT_NE(trace.find("TX P01280H/"), std::string::npos);
  EXPECT_EQ(trace.find("TX P012<0A/"), std::string::npos) << "no analog gate at 40 to 55";
  EXPECT_NE(trace.find("TX P01204@ @---1 @---- @---- @0005/"), std::string::npos);
  EXPECT_TRUE(HasMessage(186));
  EXPECT_NE(trace.find("TX P01240B @"), std::string::npos);
  EXPECT_NE(trace.find("TX P01240O @"), std::string::npos);
}

TEST_F(NumotelEndToEnd, ReadsOfEveryPointKind) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  struct Case {
    const char* gate;
    bool wide;
    int32_t value;
  };
  const Case cases[] = {
      {"012A04", false, 215},     {"012H00", false, 0x21},    {"012H005", false, 1},
      {"012H001", false, 0},      {"012Y010", false, 0},      {"012Y013", false, 0},
      {"012B03", false, 1},       {"012C02", false, -6},      {"012E06", false, 3},
      {"012F07", false, 1234},    {"012G08", false, 500},     {"012K09", false, 0x12},
      {"012L10", false, 0x34},    {"012V11", false, 4321},    {"012e12", false, -10},
      {"012q20", false, 12},      {"012I21", false, 210},     {"012D05", true, 1234567},
      {"012Z001", true, 8001700}, {"012Z017", true, 6302200}, {"012S", false, 1},
  };
  for (const Case& c : cases) {
    const std::optional<int32_t> v = c.wide ? Read32(c.gate) : Read16(c.gate);
    ASSERT_TRUE(v.has_value()) << c.gate;
    EXPECT_EQ(*v, c.value) << c.gate;
  }
  // A read of a station byte also fills its bit gates.
  EXPECT_TRUE(ValueIs("012H000", 1));
  EXPECT_TRUE(ValueIs("012H001", 0));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("TX P01205N/"), std::string::npos);
  EXPECT_NE(trace.find("TX P012<0i/"), std::string::npos);
  EXPECT_NE(trace.find("TX P01203d/"), std::string::npos);
}

TEST_F(NumotelEndToEnd, SpontaneousReportReachesItsGatesAndIsAcknowledged) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  ASSERT_EQ(sim.Command("set 12 4 A 230"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("012A04", 230); }, kWithin));
  ASSERT_TRUE(
      WaitUntil([&] { return Trace().find("TX P01204@ @--@-/") != std::string::npos; }, kWithin));
  ASSERT_EQ(sim.Command("set 12 0 H 0x02"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("012H00", 2); }, kWithin));
  // The driver puts the byte gate first and its bit gates after it, one by one.
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("012H000", 0); }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("012H001", 1); }, kWithin));
  EXPECT_FALSE(HasMessage(17));
}

TEST_F(NumotelEndToEnd, ErrorLineRefusesReadsUntilAPollClearsIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  // Polls answered with a status line leave the error state as it is, so no poll clears it
  // between the two reads.
  ASSERT_EQ(sim.Command("hold-polls M000*"), "ok");
  ASSERT_EQ(sim.Command("eline 10 123 3"), "ok");
  uint8_t value[8] = {};
  EXPECT_EQ(Read("012A04", value), 10);
  EXPECT_TRUE(err.Has("<Msg ID = 66> VPIS2N01> Numotel 1. No dialtone. Station 123"));
  err.Clear();
  const std::size_t sent = Occurrences(Trace(), "TX P01204A/");
  EXPECT_EQ(Read("012A04", value), 10);
  EXPECT_TRUE(
      err.Has("<Msg ID = 0> VPIS2N01> DoNumotelReadWrite() Error condition exists. Exiting"));
  EXPECT_FALSE(HasMessage(66));
  EXPECT_EQ(Occurrences(Trace(), "TX P01204A/"), sent) << "a refused read sends nothing";
  // Once a poll got its empty line, reads go to the line again.
  ASSERT_EQ(sim.Command("hold-polls off"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Read("012A04", value) == 0; }, kWithin));
}

TEST_F(NumotelEndToEnd, StatusLineBringsAStationBack) {
  ASSERT_NO_FATAL_FAILURE(Start({}, "<REFRESH=Y>\r\n<LOG_ENABLED=Y>\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(149); }, kWithin));
  ASSERT_EQ(qibhost::CommStatus(kNn, 13), 1);
  ASSERT_EQ(sim.Command("return 13"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(105); }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return qibhost::CommStatus(kNn, 13) == 0; }, kWithin));
  EXPECT_TRUE(
      err.Has("<Msg ID = 11> VPIS2N01> DoNumotelReadWrite() info, Substation number  13 is "
              "reconnected/connected"));
  // Its start-up refreshes its points.
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("013H00", 3); }, kWithin));
}

TEST_F(NumotelEndToEnd, BadLineEndsFailAllThreeAttempts) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  ASSERT_EQ(sim.Command("bad-end 3"), "ok");
  err.Clear();
  uint8_t value[8] = {};
  int32_t rc = 0;
  // A poll may take some of the bad lines; a read that meets all three fails with 1.
  ASSERT_TRUE(WaitUntil(
      [&] {
        rc = Read("012A04", value);
        return rc != 0;
      },
      kWithin));
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(HasMessage(139));
  EXPECT_TRUE(err.Has("<Msg ID = 5> VPIS2N01> DoNumotelReadWrite() failed. rc = 1"));
  EXPECT_TRUE(err.Has("<Msg ID = 421> VPIS2N01> SingleRead() failed. Tag '012A04' rc 1"));
  // The next read goes through again.
  EXPECT_EQ(Read16("012A04"), 215);
}

TEST_F(NumotelEndToEnd, ReportInPlaceOfAnAnswerIsStoredAndTheAnswerStillCounts) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  ASSERT_EQ(sim.Command("set 12 0 H 0x05"), "ok");
  ASSERT_EQ(sim.Command("in-place 1"), "ok");
  EXPECT_EQ(Read16("012F07"), 1234);
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("012H00", 5); }, kWithin));
  EXPECT_TRUE(ValueIs("012H000", 1));
  EXPECT_TRUE(ValueIs("012H001", 0));
  EXPECT_FALSE(HasMessage(17));
}

TEST_F(NumotelEndToEnd, WritesReachTheSimulatedPointsAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  struct Case {
    const char* gate;
    bool wide;
    int32_t value;
    const char* get;
    const char* expected;
  };
  const Case cases[] = {
      {"012F07", false, 4321, "get 12 7 F", "4321"},
      {"012V11", false, 1234, "get 12 11 V", "1234"},
      {"012e12", false, 55, "get 12 12 e", "55"},
      {"012K09", false, 0x21, "get 12 9 K", nullptr},
      {"012E06", false, 1, "get 12 6 E", "1"},
      {"012D05", true, 7654321, "get 12 5 D", "7654321"},
      {"012Z017", true, 7001900, nullptr, nullptr},
      {"012B03", false, 0, "get 12 3 B", "0"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Write(c.gate, c.value, c.wide), 0) << c.gate;
    if (c.get != nullptr && c.expected != nullptr) {
      EXPECT_EQ(sim.Command(c.get), c.expected) << c.gate;
    }
    const std::optional<int32_t> back = c.wide ? Read32(c.gate) : Read16(c.gate);
    ASSERT_TRUE(back.has_value()) << c.gate;
    EXPECT_EQ(*back, c.value) << c.gate;
  }
  const std::string trace = Trace();
  EXPECT_NE(trace.find("TX P01209h @AB--/"), std::string::npos);
  EXPECT_NE(trace.find("TX P01205D @0765 @4321/"), std::string::npos);
  EXPECT_NE(trace.find("TX P012<0i @0700 @1900/"), std::string::npos);
  // The "B" write reads back its command state into the gate.
  EXPECT_NE(trace.find("TX P01203d/"), std::string::npos);

  // Refusals send nothing.
  EXPECT_EQ(Write("012A04", 100), 1);
  EXPECT_TRUE(HasMessage(515));
  EXPECT_EQ(Write("012K09", 256), 1);
  EXPECT_TRUE(
      err.Has("<Msg ID = 555> VPIS2N01> BuildWriteRequest() value 256 out of range, gate "
              "'012K09'"));
  EXPECT_EQ(Write("012H00", 1), 1);
  EXPECT_TRUE(HasMessage(514));
  EXPECT_EQ(Write("!W", 0), 1);
  EXPECT_TRUE(HasMessage(539));
  EXPECT_EQ(Write("D01", 0, false, "12345"), 1);
  EXPECT_TRUE(HasMessage(513));
  EXPECT_EQ(Write("D01", 0, false, "A@--"), 0);
  uint8_t text[256] = {};
  ASSERT_EQ(Read("D01", text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "A@--");
}

TEST_F(NumotelEndToEnd, CommandGatesStartTheirThreads) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  EXPECT_EQ(Write("!I", 0, false, "5.1"), 1);
  EXPECT_TRUE(HasMessage(522));
  ASSERT_EQ(Write("!I", 0, false, "12"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(186); }, kWithin));
  // A timed connection of 0 minutes ends after the first answer that is not data.
  EXPECT_EQ(Write("NM_CONNECT", 0, false, "12"), 1);
  EXPECT_TRUE(HasMessage(511));
  ASSERT_EQ(Write("NM_CONNECT", 0, false, "12 0"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(166); }, kWithin));
  EXPECT_TRUE(HasMessage(158));
  // The station check answered with data: the connection is polled with "002" once.
  EXPECT_NE(Trace().find("TX P???002/"), std::string::npos);
  // A reset of the communication runs the start-up thread again. The first one may still be
  // waiting to start its polling thread: it leaves that to the second, else its polling thread
  // ends on the reset. Either way one polling thread runs afterwards.
  ASSERT_EQ(Write("012R", 1), 0);
  EXPECT_TRUE(HasMessage(518));
  ASSERT_TRUE(WaitUntil([&] { return CountMessage(141) == 2; }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return CountMessage(150) == 2; }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return CountMessage(151) - CountMessage(157) == 1; }, kWithin));
  EXPECT_EQ(Read16("012F07"), 1234);
}

TEST_F(NumotelEndToEnd, HistoryReadStoresEverySampleWithItsTimeStamp) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  EXPECT_EQ(Write("012HI", 0, false, "3"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(124); }, kWithin));
  ASSERT_EQ(Write("012HI", 0, false, "4"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(130); }, kWithin));
  EXPECT_TRUE(HasMessage(121));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("TX P012048/"), std::string::npos);
  EXPECT_NE(trace.find("TX P01204:/"), std::string::npos);
  EXPECT_NE(trace.find("TX P012<0g/"), std::string::npos);
  // Every sample is stored, each with its own time stamp on a whole minute; the last one stored
  // is the oldest.
  EXPECT_GE(CountMessage(244), 8);
  const std::optional<qibhost::GateInfo> gate = qibhost::Gate(*qibhost::FindGate(kNn, "012A04HI"));
  ASSERT_TRUE(gate && gate->hasValue);
  EXPECT_EQ(gate->value, 215);
  EXPECT_EQ(gate->timeStamp % 60, 0);
  EXPECT_LT(gate->timeStamp, static_cast<int64_t>(std::time(nullptr)));
  // The ordinary read path does not serve a history value gate.
  uint8_t value[8] = {};
  EXPECT_EQ(Read("012A04HI", value), 1);
  EXPECT_EQ(Read("012HI", value), 1);
  EXPECT_TRUE(HasMessage(420));
}

TEST_F(NumotelEndToEnd, ShutdownDuringAHistoryReadEndsWithinSeconds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  // Every MFA: some 250 exchanges, far longer than the end takes.
  ASSERT_EQ(Write("012HI", 0, false, "4-31"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(118); }, kWithin));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(End(), 0);
  // The read stops between two of its requests; one exchange is some 30 ms of line time.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_TRUE(HasMessage(119) || HasMessage(128) || HasMessage(120));
  EXPECT_FALSE(HasMessage(130) && CountMessage(121) == 28) << "the read ran to its end";
  EXPECT_TRUE(HasMessage(116));
}

TEST_F(NumotelEndToEnd, ShutdownDuringAnExchangeEndsWithinSeconds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  ASSERT_EQ(sim.Command("silence 100"), "ok");
  std::atomic<bool> readReturned{false};
  std::thread reader([&] {
    uint8_t value[8] = {};
    Read("012A04", value);
    readReturned = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return Trace().find("TX P01204A/") != std::string::npos; }, kWithin));
  EXPECT_EQ(End(), 0);
  EXPECT_TRUE(WaitUntil([&] { return readReturned.load(); }, std::chrono::seconds(5)));
  reader.join();
  EXPECT_TRUE(HasMessage(116));
}

}  // namespace
}  // namespace ey24_e2e
