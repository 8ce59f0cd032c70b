// ey24link's writes, command gates, timed connections and history reads with the host runtime
// against the Numotel simulator, the driver clock 50 times faster.
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "numotel_fixture.h"
#include "qibcore.h"

namespace ey24_e2e {
namespace {

constexpr double kCompression = 50;
const bool kCompressed = [] { return ::setenv("PLATFORM_TIME_COMPRESSION", "50", 1) == 0; }();
constexpr auto kWithin = std::chrono::seconds(30);
// One trace file for the whole test: a day of driver time.
constexpr const char* kInitFile = "<LOG_ENABLED=Y>\r\n<LOG_PERIOD=1440>\r\n";

const std::vector<HostGate> kCommandGates = {
    {"!R", 7},       {"!S", 7},        {"!T", 7},        {"!0", 7},        {"!4", 7},
    {"!1", 7},       {"D00", 7},       {"D07", 7},       {"012A45", 1},    {"012A41", 1},
    {"012G42", 0},   {"012B21", 6},    {"012T", 0},      {"012C22HI", 1},  {"012H280HI", 6},
    {"012H281HI", 6}, {"012H282HI", 6}, {"012H283HI", 6}, {"012H284HI", 6}, {"012H285HI", 6},
    {"012H286HI", 6}, {"012H287HI", 6}, {"!A", 6},        {"???F07", 0},
    {"012A05HI", 1},  {"012j13", 0},     {"012w26", 0},
};

// The lines sent from offset on, the polls of Numotel 1 and the disconnects their empty answers
// make left out.
std::vector<std::string> SentBesidesPolling(const std::string& trace, std::size_t offset) {
  std::vector<std::string> sent;
  for (std::size_t at = trace.find(" TX ", offset); at != std::string::npos;
       at = trace.find(" TX ", at + 4)) {
    const std::size_t end = trace.find("\r\n", at);
    std::string text = trace.substr(at + 4, end - at - 4);
    if (text != "P???005/" && text != "FS") sent.push_back(std::move(text));
  }
  return sent;
}

class NumotelCommands : public NumotelFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    NumotelFixture::SetUp();
  }
  void StartAndWaitForReads(const std::string& initFile = kInitFile) {
    ASSERT_NO_FATAL_FAILURE(Start({}, initFile, kCommandGates));
    ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
    // The start-up has handed over to the polling thread.
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(151); }, kWithin));
  }
  std::string Text(const char* gate) {
    uint8_t text[256] = {};
    if (Read(gate, text) != 0) return "(read failed)";
    return std::string(reinterpret_cast<const char*>(text));
  }
  // A timed connection without a time limit, once it polls its station.
  void StartEndlessTimedConnection() {
    const std::size_t before = Trace().size();
    ASSERT_EQ(Write("NM_CONNECT", 0, false, "12 100"), 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return Trace().find("TX P???006/", before) != std::string::npos; }, kWithin));
  }
};

TEST_F(NumotelCommands, TimedConnectionEndsOnTimeThenPollingResumesAndHangsUp) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Write("NM_CONNECT", 0, false, "12 1"), 0);
  // While it runs, only "0" is taken.
  EXPECT_EQ(Write("NM_CONNECT", 0, false, "12 30"), 1);
  EXPECT_TRUE(err.Has(
      "<Msg ID = 511> VPIS2N01> DoBlockWrite() failed. Tag 'NM_CONNECT' Invalid input string "
      "'12 30'"));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(166); }, kWithin));
  const auto lasted = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(std::chrono::duration<double>(lasted).count(), 60.0 / kCompression)
      << "a one-minute connection";
  EXPECT_TRUE(
      err.Has("<Msg ID = 158> VPIS2N01> TimerControlledPolling() thread started"));
  for (int id : {159, 160, 161, 162, 164}) EXPECT_FALSE(HasMessage(id)) << id;

  const std::string trace = Trace();
  const std::size_t check = trace.find("TX P01240H/");
  ASSERT_NE(check, std::string::npos);
  const std::size_t last = std::max(trace.rfind("TX P???006/"), trace.rfind("TX P???002/"));
  ASSERT_NE(last, std::string::npos);
  ASSERT_GT(last, check);
  // The station answered its check with data, so the connection polls with "002" first, and
  // "006" after its empty answers.
  EXPECT_NE(trace.find("TX P???002/", check), std::string::npos);
  EXPECT_NE(trace.find("TX P???006/", check), std::string::npos);
  // The polling thread stands still meanwhile: at most one poll it had begun before the start.
  EXPECT_LE(Occurrences(trace.substr(check, last - check), "TX P???005/"), 1u);
  // Afterwards it polls again, and the first empty answer hangs up the connection.
  ASSERT_TRUE(WaitUntil(
      [&] { return Trace().find("TX P???005/", last) != std::string::npos; }, kWithin));
  ASSERT_TRUE(WaitUntil(
      [&] { return sim.Command("state").value_or("").rfind("ok connected none", 0) == 0; },
      kWithin));
  // On the simulator's clock too the connection lasted the minute, and the disconnect byte ended
  // it.
  const std::string connection = sim.Command("connection").value_or("");
  ASSERT_EQ(connection.rfind("ok 12 lasted ", 0), 0u) << connection;
  EXPECT_GE(std::stol(connection.substr(13)), 60'000) << connection;
  EXPECT_NE(connection.find(" ms, disconnect byte"), std::string::npos) << connection;
  EXPECT_EQ(Read16("012F07"), 1234);
}

TEST_F(NumotelCommands, TimedConnectionEndsOnZeroOnTheStopFlagAndOnAReset) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  // "0" ends it at its next turn.
  ASSERT_NO_FATAL_FAILURE(StartEndlessTimedConnection());
  ASSERT_EQ(Write("NM_CONNECT", 0, false, "0"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(166); }, kWithin));
  EXPECT_FALSE(HasMessage(160));
  EXPECT_FALSE(HasMessage(161));

  // A reset ends it, and the start-up runs again once it has gone, with the station checks that
  // the reset asks for even without the options.
  err.Clear();
  ASSERT_NO_FATAL_FAILURE(StartEndlessTimedConnection());
  const std::size_t before = Trace().size();
  ASSERT_EQ(Write("012R", 1), 0);
  EXPECT_TRUE(
      err.Has("<Msg ID = 518> VPIS2N01> DoBlockWrite() resetting communication, restarting "
              "UnsolThread()"));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(161); }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(149); }, kWithin));
  EXPECT_TRUE(HasMessage(153)) << "the polling thread ended too";
  // The thread leaves its counts just before it says so.
  EXPECT_TRUE(WaitUntil([&] { return HasMessage(166); }, kWithin));
  EXPECT_TRUE(
      err.Has("<Msg ID = 142> VPIS2N01> UnsolThread() Checking if station 12 is on line"));
  EXPECT_TRUE(err.Has("<Msg ID = 146> VPIS2N01> UnsolThread(), Station '12' is on line"));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 147> VPIS2N01> UnsolThread() Setting 'Comms fail' for station number  13"));
  EXPECT_NE(Trace().find("TX P01240H/", before), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(151); }, kWithin));
  EXPECT_EQ(Read16("012F07"), 1234);

  // The stop flag ends it at shutdown.
  err.Clear();
  ASSERT_NO_FATAL_FAILURE(StartEndlessTimedConnection());
  EXPECT_EQ(End(), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 160> VPIS2N01> TimerControlledPolling() was terminated"));
  EXPECT_TRUE(HasMessage(166));
}

TEST_F(NumotelCommands, TimedConnectionEndsOnAnErrorLine) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  ASSERT_NO_FATAL_FAILURE(StartEndlessTimedConnection());
  // Only the timed connection sends meanwhile: its next poll meets the error line.
  ASSERT_EQ(sim.Command("eline 10 12 3"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(166); }, kWithin));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 164> VPIS2N01> TimerControlledPolling() Error condition exists. Exiting"));
  EXPECT_TRUE(err.Has("<Msg ID = 66> VPIS2N01> Numotel 1. No dialtone. Station 12"));
  EXPECT_FALSE(HasMessage(162));
  // The polling thread's next empty answer clears the error.
  ASSERT_TRUE(WaitUntil([&] { return Read16("012F07") == 1234; }, kWithin));
}

TEST_F(NumotelCommands, ResetDuringTheStartUpsStationChecksLeavesOnePollingThread) {
  ASSERT_NO_FATAL_FAILURE(Start({}, std::string("<REFRESH=Y>\r\n") + kInitFile, kCommandGates));
  // The cold start's start-up is checking its stations when the reset comes.
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(142); }, kWithin));
  ASSERT_EQ(Write("012R", 1), 0);
  // Both start-up threads end, the reset's after the first; every polling thread has been started
  // by then, and all but one end.
  ASSERT_TRUE(WaitUntil([&] { return CountMessage(150) == 2; }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return CountMessage(151) - CountMessage(157) == 1; }, kWithin))
      << CountMessage(151) << " polling threads started, " << CountMessage(157) << " ended";
  // The reset's start-up checked and refreshed the station.
  EXPECT_GE(CountMessage(174), 1);
  EXPECT_TRUE(err.Has("<Msg ID = 146> VPIS2N01> UnsolThread(), Station '12' is on line"));
  EXPECT_EQ(Read16("012F07"), 1234);
}

TEST_F(NumotelCommands, RefreshReadsThePointsWithoutProgrammingTheReports) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  // A move below the point's reporting threshold reaches the gate only by a read.
  ASSERT_EQ(sim.Command("set 12 4 A 218"), "ok");
  const std::size_t before = Trace().size();
  EXPECT_EQ(Write("!R", 0, false, "12"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(187); }, kWithin));
  EXPECT_TRUE(err.Has("<Msg ID = 172> VPIS2N01> *** Refreshing all tags from station 12 ***"));
  EXPECT_TRUE(ValueIs("012A04", 218));
  const std::vector<std::string> sent = SentBesidesPolling(Trace(), before);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "P01280A/"), sent.end());
  for (const std::string& line : sent)
    EXPECT_EQ(line.find("@ @---"), std::string::npos) << "reports are not programmed: " << line;
}

TEST_F(NumotelCommands, InitialisationOfARangeOfStationsAndOfAll) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  ASSERT_EQ(Write("!I", 0, false, "11.13"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(187); }, kWithin));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 170> VpiS2N: ReadAndInitSeveralStations() No tags defined for Station '11'"));
  EXPECT_TRUE(err.Has("<Msg ID = 172> VPIS2N01> *** Refreshing all tags from station 12 ***"));
  EXPECT_TRUE(err.Has("<Msg ID = 172> VPIS2N01> *** Refreshing all tags from station 13 ***"));
  // Only station 12 has points with reporting parameters.
  EXPECT_TRUE(err.Has(
      "<Msg ID = 186> VPIS2N01> *** Initialzing spontan. responses from station 12 completed "
      "***"));
  EXPECT_EQ(CountMessage(181), 1);
  EXPECT_NE(Trace().find("TX P01204@ @---1 @---- @---- @0005/"), std::string::npos);

  err.Clear();
  ASSERT_EQ(Write("!I", 0, false, "1000"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(187); }, kWithin));
  EXPECT_EQ(CountMessage(170), 998) << "every station but 12 and 13";
  EXPECT_EQ(CountMessage(172), 2);
}

TEST_F(NumotelCommands, WritesOfEveryKindReachTheSimulatedPointsAndComeBack) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  struct Case {
    const char* gate;
    int32_t value;
    const char* request;  // as sent, whole
    const char* get;      // the simulator's point afterwards
    const char* got;
    int32_t readBack;
  };
  const Case cases[] = {
      {"012A45", 100, "P01245A @4100/", "get 12 45 A", "100", 100},
      // The 16-bit field is signed for the analog letters.
      {"012A45", -1, "P01245A @3999/", "get 12 45 A", "-1", -1},
      {"012j13", 5, "P01213j @4005/", "get 12 13 j", "5", 5},
      {"012w26", -17, "P01226w @3983/", "get 12 26 w", "-17", -17},
      {"012G08", 777, "P01208G @0777/", "get 12 8 G", "777", 777},
      {"012L10", 0x56, "P01210b @--FE/", "get 12 10 L", "86", 0x56},
      {"012K09", 0x21, "P01209h @AB--/", "get 12 9 K", "33", 0x21},
      // Code 1 sets the byte's low nibble to 8; its two-letter code reads back as -8.
      {"012C02", 1, "P01202H @H@--/", "get 12 2 C", "8", -8},
      {"012E06", 2, "P01206@ @---2/", "get 12 6 E", "2", 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Write(c.gate, c.value), 0) << c.gate;
    EXPECT_NE(Trace().find(std::string("TX ") + c.request + "\r\n"), std::string::npos) << c.gate;
    EXPECT_EQ(sim.Command(c.get), c.got) << c.gate;
    EXPECT_EQ(Read16(c.gate), c.readBack) << c.gate;
  }

  // A setpoint with its switch at the same address: the switch goes off first, and both are read
  // back into their gates.
  ASSERT_EQ(Write("012I21", 150), 0);
  const std::string trace = Trace();
  const std::size_t off = trace.find("TX P01221H @D@--/");
  const std::size_t set = trace.find("TX P01221I @4150/");
  const std::size_t g = trace.find("TX P01221g/");
  const std::size_t d = trace.find("TX P01221d/");
  ASSERT_NE(off, std::string::npos);
  ASSERT_NE(d, std::string::npos);
  EXPECT_LT(off, set);
  EXPECT_LT(set, g);
  EXPECT_LT(g, d);
  EXPECT_EQ(sim.Command("get 12 21 I"), "150");
  EXPECT_EQ(sim.Command("get 12 21 B"), "0");
  EXPECT_TRUE(ValueIs("012I21", 150));
  EXPECT_TRUE(ValueIs("012B21", 0));

  // Time synchronisation sets the station's clock; a value 101 to 107 forces the weekday.
  ASSERT_EQ(Write("012T", 103), 0);
  const std::size_t sync = Trace().find("TX P01240B @");
  ASSERT_NE(sync, std::string::npos);
  EXPECT_EQ(Trace().compare(sync + 26, 4, "33 @"), 0) << Trace().substr(sync, 44);
}

TEST_F(NumotelCommands, FreeTextGatesSendTheirRequestsAndKeepTheAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  // "!W": the prefix, each data word after "@", the last character replaced by the suffix.
  ASSERT_EQ(Write("!0", 0, false, "P01208G "), 0);
  ASSERT_EQ(Write("!4", 0, false, "/"), 0);
  ASSERT_EQ(Write("D00", 0, false, "0777"), 0);
  ASSERT_EQ(Write("!W", 1), 0);
  EXPECT_NE(Trace().find("TX P01208G @0777/\r\n"), std::string::npos);
  EXPECT_EQ(sim.Command("get 12 8 G"), "777");

  // "!S": a byte given in hexadecimal between angle brackets.
  ASSERT_EQ(Write("!S", 0, false, "P01207F @1111<2f>"), 0);
  EXPECT_NE(Trace().find("TX P01207F @1111/\r\n"), std::string::npos);
  EXPECT_EQ(sim.Command("get 12 7 F"), "1111");

  // "!T": the answer fills the prefix and, from its eighth character on, the data words.
  ASSERT_EQ(Write("!T", 0, false, "P01280F/"), 0);
  EXPECT_NE(Trace().find("TX P01280F/\r\n"), std::string::npos);
  EXPECT_EQ(Text("D00"), "0000");
  EXPECT_EQ(Text("D07"), "1111");
  EXPECT_EQ(Text("!0").substr(0, 48), "U01280F 0000 0000 0000 0000 0000 0000 0000 1111 ");
  EXPECT_EQ(Text("!1").substr(0, 45), "0000 0000 0000 0000 0000 0000 0000 1111 0000 ");

  // "!1" replaces the first 80 characters of the data words with the value record's.
  ASSERT_EQ(Write("!1", 0, false, "AAAA BBBB "), 0);
  EXPECT_EQ(Text("D00"), "AAAA");
  EXPECT_EQ(Text("D01"), "BBBB");
  EXPECT_EQ(Text("D07"), "");
}

TEST_F(NumotelCommands, ReportingSetUpOptionTakesEffectAtTheNextStartUp) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  const char* const programming = "TX P01204@ @---1 @---- @---- @0005/";
  ASSERT_EQ(Trace().find(programming), std::string::npos) << "the option is off at start";
  for (const int option : {1, 0}) {
    err.Clear();
    const std::size_t before = Trace().size();
    ASSERT_EQ(Write("!A", option), 0);
    ASSERT_EQ(Write("012R", 1), 0);
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(151); }, kWithin)) << option;
    EXPECT_EQ(Trace().find(programming, before) != std::string::npos, option == 1) << option;
    EXPECT_EQ(HasMessage(186), option == 1) << option;
  }
}

TEST_F(NumotelCommands, CodeWriteGivesBackTheConsultedGatesValue) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  const uint32_t consulted = *qibhost::FindGate(kNn, "012F07");
  ASSERT_EQ(QibPutGateVal(0, consulted, 2, 1234, 0, 0), QIB_OK);
  uint8_t value[256] = {};
  const uint16_t code = 3;
  std::memcpy(value + 2, &code, 2);
  GateIoRecord io = instance->Io("012C02", value);
  io.writeWord = consulted;
  ASSERT_EQ(instance->Call(VPI_SINGLE_WRITE, &io), 0);
  EXPECT_NE(Trace().find("TX P01202H @@A--/\r\n"), std::string::npos);
  uint16_t back = 0;
  std::memcpy(&back, value + 2, 2);
  EXPECT_EQ(back, 1234);
  EXPECT_FALSE(HasMessage(527));

  // A gate that the host does not know: reported with the host's status, and the write goes on.
  std::memcpy(value + 2, &code, 2);
  io.writeWord = 9999;
  EXPECT_EQ(instance->Call(VPI_SINGLE_WRITE, &io), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 527> VPIS2N01> DoBlockWrite() error, QibGetGateVal() rc=4"));
  EXPECT_EQ(Occurrences(Trace(), "TX P01202H @@A--/\r\n"), 2u);
}

TEST_F(NumotelCommands, BroadcastWriteReachesEveryStationAndItsEmptyAnswerKeepsTheConnection) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  ASSERT_EQ(Write("???F07", 2222), 0);
  const std::string trace = Trace();
  const std::size_t sent = trace.find("TX P???07F @2222/\r\n");
  ASSERT_NE(sent, std::string::npos);
  EXPECT_EQ(sim.Command("get 12 7 F"), "2222");
  // The write in progress holds the connection: no disconnect follows its empty answer.
  const std::size_t next = trace.find(" TX ", sent + 4);
  if (next != std::string::npos) {
    EXPECT_NE(trace.compare(next, 7, " TX FS\r"), 0);
  }
}

TEST_F(NumotelCommands, WriteBeforeNumotel1WasFoundIsRefused) {
  // With CTS held low the start-up thread cannot reset Numotel 1 (a 240 s wait on the driver's
  // clock), so the link stays as it was at the start.
  ASSERT_NO_FATAL_FAILURE(Start({"--rfc2217", "0", "--cts-low"}, kInitFile, kCommandGates));
  EXPECT_EQ(Write("012F07", 4321), 1);
  EXPECT_TRUE(err.Has(
      "<Msg ID = 510> VPIS2N01> DoBlockWrite() failed. Tag '012F07' . Numotel not found on "
      "startup"));
  EXPECT_EQ(sim.Command("get 12 7 F"), "1234");
  ASSERT_EQ(sim.Command("cts high"), "ok");
  ASSERT_NO_FATAL_FAILURE(WaitUntilReadsWork());
  EXPECT_EQ(Write("012F07", 4321), 0);
  EXPECT_EQ(sim.Command("get 12 7 F"), "4321");
}

TEST_F(NumotelCommands, RefusedWritesGetTheirMessageAndSendNothing) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  struct Case {
    const char* gate;
    int32_t number;
    bool wide;
    const char* text;
    const char* message;  // nullptr: refused without one
  };
  const Case cases[] = {
      {"012A45", 4001, false, nullptr,
       "<Msg ID = 549> VPIS2N01> BuildWriteRequest() value 4001 out of range, gate '012A45'"},
      {"012A41", 5, false, nullptr,
       "<Msg ID = 548> VPIS2N01> BuildWriteRequest() , write operation forbiden for 40..41 "
       "addresses, gate '012A41'"},
      {"012G42", 5, false, nullptr,
       "<Msg ID = 559> VPIS2N01> BuildWriteRequest() , write operation forbiden for 40..43 "
       "addresses, gate '012G42'"},
      {"012F07", 10000, false, nullptr,
       "<Msg ID = 551> VPIS2N01> BuildWriteRequest() value 10000 out of range, gate '012F07'"},
      // Values that four digits cannot carry.
      {"012G08", 10000, false, nullptr,
       "<Msg ID = 551> VPIS2N01> BuildWriteRequest() value 10000 out of range, gate '012G08'"},
      {"012V11", -1, false, nullptr,
       "<Msg ID = 551> VPIS2N01> BuildWriteRequest() value 4294967295 out of range, gate "
       "'012V11'"},
      {"012Z017", 100000000, true, nullptr,
       "<Msg ID = 561> VPIS2N01> BuildWriteRequest() value 100000000 out of range, gate "
       "'012Z017'"},
      {"012e12", 6000, false, nullptr,
       "<Msg ID = 553> VPIS2N01> BuildWriteRequest() value 6000 out of range, gate '012e12'"},
      {"012E06", 4, false, nullptr,
       "<Msg ID = 547> VPIS2N01> BuildWriteRequest() value 4 out of range (0..3), gate '012E06'"},
      {"012B03", 2, false, nullptr,
       "<Msg ID = 545> VPIS2N01> BuildWriteRequest() value 2 out of range, gate '012B03'"},
      {"012K09", 256, false, nullptr,
       "<Msg ID = 555> VPIS2N01> BuildWriteRequest() value 256 out of range, gate '012K09'"},
      // ... and unsigned for "K": the word 0xFFFF is 65535, not -1.
      {"012K09", 0xFFFF, false, nullptr,
       "<Msg ID = 555> VPIS2N01> BuildWriteRequest() value 65535 out of range, gate '012K09'"},
      {"012L10", 256, false, nullptr,
       "<Msg ID = 557> VPIS2N01> BuildWriteRequest() value 256 out of range, gate '012L10'"},
      {"012C02", 8, false, nullptr,
       "<Msg ID = 542> VPIS2N01> BuildWriteRequest() value 8 out of range, gate '012C02'"},
      {"012D05", 100000000, true, nullptr,
       "<Msg ID = 561> VPIS2N01> BuildWriteRequest() value 100000000 out of range, gate "
       "'012D05'"},
      {"012A04", 100, false, nullptr,
       "<Msg ID = 515> VPIS2N01> DoWrite() error, no write supported for analog signal gates "
       "for MFA between 0 and 31, '012A04'"},
      {"012H00", 1, false, nullptr,
       "<Msg ID = 514> VPIS2N01> DoBlockWrite() error, no write supported for digital signal "
       "gates, '012H00'"},
      {"012q20", 1, false, nullptr,
       "<Msg ID = 516> VPIS2N01> DoBlockWrite() error, no write supported for analog "
       "measurement gates, '012q20'"},
      {"012S", 1, false, nullptr,
       "<Msg ID = 517> VPIS2N01> DoBlockWrite() error, no write supported for status gates, "
       "'012S'"},
      {"!W", 0, false, nullptr,
       "<Msg ID = 539> VPIS2N01> BuildWriteRequest() value 0 written. Please write '1' gate "
       "'!W'"},
      {"D01", 0, false, "12345",
       "<Msg ID = 513> VPIS2N01> DoBlockWrite() error, length of string value must be 4 ( 1234 "
       "), 'D01'"},
      {"!I", 0, false, "5.1",
       "<Msg ID = 522> VPIS2N01> DoBlockWrite() error, checkStringWriteData(), tag '!I' with "
       "wrong write value '5.1'"},
      {"!I", 0, false, "1..5",
       "<Msg ID = 522> VPIS2N01> DoBlockWrite() error, checkStringWriteData(), tag '!I' with "
       "wrong write value '1..5'"},
      {"!R", 0, false, "1..5",
       "<Msg ID = 524> VPIS2N01> DoBlockWrite() error, checkStringWriteData(), tag '!R' with "
       "wrong write value '1..5'"},
      {"NM_CONNECT", 0, false, "twelve",
       "<Msg ID = 511> VPIS2N01> DoBlockWrite() failed. Tag 'NM_CONNECT' Invalid input string "
       "'twelve'"},
      {"NM_CONNECT", 0, false, "1000 5",
       "<Msg ID = 511> VPIS2N01> DoBlockWrite() failed. Tag 'NM_CONNECT' Invalid input string "
       "'1000 5'"},
      {"NM_CONNECT", 0, false, "12 101",
       "<Msg ID = 511> VPIS2N01> DoBlockWrite() failed. Tag 'NM_CONNECT' Invalid input string "
       "'12 101'"},
      {"!S", 0, false, "AB<0d", nullptr},
      {"!S", 0, false, "AB>", nullptr},
      {"!S", 0, false, "AB<0g>", nullptr},
  };
  for (const Case& c : cases) {
    err.Clear();
    const std::size_t before = Trace().size();
    EXPECT_EQ(Write(c.gate, c.number, c.wide, c.text), 1) << c.gate;
    if (c.message != nullptr) {
      EXPECT_TRUE(err.Has(c.message)) << c.message;
    }
    EXPECT_EQ(SentBesidesPolling(Trace(), before), std::vector<std::string>{}) << c.gate;
  }

  // A history list naming MFAs outside 4 to 31 is refused by the thread the write starts.
  const char* const lists[] = {"3", "32", "7-5", "4,,5", "4,", ""};
  for (const char* list : lists) {
    err.Clear();
    const std::size_t before = Trace().size();
    EXPECT_EQ(Write("012HI", 0, false, list), 0) << list;
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(125); }, kWithin)) << list;
    EXPECT_TRUE(err.Has(std::string("<Msg ID = 124> VPIS2N01> History() Station 12 invalid MFAs "
                                    "entered for history '") +
                        list + "'"));
    EXPECT_FALSE(HasMessage(118)) << list;
    EXPECT_EQ(SentBesidesPolling(Trace(), before), std::vector<std::string>{}) << list;
  }
}

// Local time of the newest sample from the station line ("U", station, "<0g", year, interval,
// DDMM, hhmm), in this year, the minute on the interval.
std::time_t NewestSample(const std::string& stationLine, int interval) {
  const auto number = [&](std::size_t at, std::size_t n) {
    return std::stoi(stationLine.substr(at, n));
  };
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  t.tm_mday = number(18, 2);
  t.tm_mon = number(20, 2) - 1;
  t.tm_hour = number(23, 2);
  t.tm_min = number(25, 2) / interval * interval;
  t.tm_sec = 0;
  return std::mktime(&t);
}

TEST_F(NumotelCommands, HistoryOfTheLetterAndByteBandsStoresEverySampleWithItsOwnTimeStamp) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  const std::size_t before = Trace().size();
  ASSERT_EQ(Write("012HI", 0, false, "28,22"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(130); }, kWithin));
  EXPECT_EQ(CountMessage(121), 2);
  EXPECT_FALSE(HasMessage(129));
  const std::string trace = Trace();
  // MFA 22 first: "8", seven ":" and the station line; MFA 28: "8", fifteen ":" and the line.
  const std::size_t mfa22 = trace.find("TX P012228/", before);
  const std::size_t mfa28 = trace.find("TX P012288/", before);
  ASSERT_NE(mfa22, std::string::npos);
  ASSERT_NE(mfa28, std::string::npos);
  ASSERT_LT(mfa22, mfa28);
  EXPECT_EQ(Occurrences(trace.substr(mfa22, mfa28 - mfa22), "TX P01222:/"), 7u);
  EXPECT_EQ(Occurrences(trace.substr(mfa22, mfa28 - mfa22), "TX P012<0g/"), 1u);
  EXPECT_EQ(Occurrences(trace, "TX P01228:/", mfa28), 15u);
  EXPECT_EQ(Occurrences(trace, "TX P012<0g/", mfa28), 1u);
  // The station has a 15-minute history: samples 2 minutes apart in these bands.
  const std::size_t line22 = trace.find("RX U012<0g ", mfa22);
  const std::size_t line28 = trace.find("RX U012<0g ", mfa28);
  ASSERT_NE(line28, std::string::npos);
  ASSERT_EQ(trace.compare(line28 + 16, 4, "0015"), 0) << trace.substr(line28, 40);
  const std::time_t newest22 = NewestSample(trace.substr(line22 + 3, 30), 2);
  const std::time_t newest28 = NewestSample(trace.substr(line28 + 3, 30), 2);

  // MFA 22: 8 answers of 8 groups of 4 one-letter samples, the byte's low nibble each; the last
  // one stored is the oldest, 255 intervals back.
  const std::optional<qibhost::GateInfo> c22 = qibhost::Gate(*qibhost::FindGate(kNn, "012C22HI"));
  ASSERT_TRUE(c22 && c22->hasValue);
  EXPECT_EQ(c22->value, 5);
  EXPECT_EQ(c22->stores, 256u);
  EXPECT_EQ(CountMessage(244), 256);
  EXPECT_TRUE(err.Has("<Msg ID = 244> VPIS2N01> AnalyseHistory() storing 5.000000 for tag "
                      "'012C22HI'"));
  EXPECT_EQ(c22->timeStamp, newest22 - 255 * 2 * 60);

  // MFA 28: 16 answers of 8 groups of 2 two-letter samples; the byte 0x21 into bits 0 and 5.
  for (int bit = 0; bit < 8; ++bit) {
    const std::string name = "012H28" + std::to_string(bit) + "HI";
    const std::optional<qibhost::GateInfo> gate = qibhost::Gate(*qibhost::FindGate(kNn, name));
    ASSERT_TRUE(gate && gate->hasValue) << name;
    EXPECT_EQ(gate->value, (bit == 0 || bit == 5) ? 1 : 0) << name;
    EXPECT_EQ(gate->stores, 256u) << name;
    EXPECT_EQ(gate->timeStamp, newest28 - 255 * 2 * 60) << name;
  }
}

TEST_F(NumotelCommands, FailingHistoryExchangeEndsTheReadAndKeepsWhatWasStored) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  // Polls stay off the fault queue, so the faults meet the history requests in order: MFA 4's
  // five requests pass, MFA 5's first one meets an error line its attempts cannot get past.
  ASSERT_EQ(sim.Command("hold-polls M000*"), "ok");
  ASSERT_EQ(sim.Command("delay 1 5"), "ok");
  ASSERT_EQ(sim.Command("eline 23 12"), "ok");
  const std::size_t before = Trace().size();
  ASSERT_EQ(Write("012HI", 0, false, "4-6"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(130); }, kWithin));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 120> VPIS2N01> ReadHistoryFromMFA() failed. Station 12 MFA 5 rc 20"));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 129> VPIS2N01> Failed to read History from Station '12' MFA '5' Rc = 20"));
  EXPECT_EQ(CountMessage(121), 1);
  EXPECT_EQ(Trace().find("TX P012068/", before), std::string::npos) << "MFA 6 is not read";
  const std::optional<qibhost::GateInfo> a04 = qibhost::Gate(*qibhost::FindGate(kNn, "012A04HI"));
  ASSERT_TRUE(a04.has_value());
  EXPECT_EQ(a04->stores, 32u);
  const std::optional<qibhost::GateInfo> a05 = qibhost::Gate(*qibhost::FindGate(kNn, "012A05HI"));
  ASSERT_TRUE(a05.has_value());
  EXPECT_EQ(a05->stores, 0u);

  // The error line left the link error 20 behind, which the next read starts by clearing; an
  // error 10 refuses the read before it sends anything.
  ASSERT_EQ(sim.Command("eline 10 12 3"), "ok");
  uint8_t value[8] = {};
  ASSERT_EQ(Write("012HI", 0, false, "4"), 0);
  ASSERT_TRUE(WaitUntil([&] { return CountMessage(130) == 2; }, kWithin));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 129> VPIS2N01> Failed to read History from Station '12' MFA '4' Rc = 10"));
  err.Clear();
  const std::size_t refused = Trace().size();
  ASSERT_EQ(Write("012HI", 0, false, "4"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(123); }, kWithin));
  EXPECT_TRUE(err.Has(
      "<Msg ID = 123> VPIS2N01> General error during reading of History from Station '12'"));
  EXPECT_FALSE(HasMessage(126));
  EXPECT_EQ(SentBesidesPolling(Trace(), refused), std::vector<std::string>{});
  ASSERT_EQ(sim.Command("hold-polls off"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Read("012A04", value) == 0; }, kWithin));
}

TEST_F(NumotelCommands, HistoryReadHoldsThePollingAndTheTimedConnectionStill) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForReads());
  // Between a history read's first request and its last, at most one poll: one begun before it.
  const auto pollsDuring = [&](const char* first, const char* poll, std::size_t from) {
    const std::string trace = Trace();
    const std::size_t begin = trace.find(first, from);
    const std::size_t end = trace.rfind("TX P012<0g/");
    EXPECT_NE(begin, std::string::npos);
    EXPECT_LT(begin, end);
    return Occurrences(trace.substr(begin, end - begin), poll);
  };
  std::size_t before = Trace().size();
  ASSERT_EQ(Write("012HI", 0, false, "4-7"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(130); }, kWithin));
  EXPECT_LE(pollsDuring("TX P012048/", "TX P???005/", before), 1u);
  ASSERT_TRUE(WaitUntil(
      [&] { return Trace().find("TX P???005/", Trace().rfind("TX P012<0g/")) != std::string::npos; },
      kWithin))
      << "the polling goes on afterwards";

  ASSERT_NO_FATAL_FAILURE(StartEndlessTimedConnection());
  err.Clear();
  before = Trace().size();
  ASSERT_EQ(Write("012HI", 0, false, "4-7"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(130); }, kWithin));
  EXPECT_LE(pollsDuring("TX P012048/", "TX P???00", before), 1u);
  EXPECT_EQ(Occurrences(Trace(), "TX P???005/", before), 0u) << "the timed connection still runs";
  ASSERT_TRUE(WaitUntil(
      [&] { return Trace().find("TX P???00", Trace().rfind("TX P012<0g/")) != std::string::npos; },
      kWithin))
      << "the timed connection goes on afterwards";
  ASSERT_EQ(Write("NM_CONNECT", 0, false, "0"), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(166); }, kWithin));
}

}  // namespace
}  // namespace ey24_e2e
