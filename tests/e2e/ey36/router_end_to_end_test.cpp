// The host runtime with ey36link loaded as the host loads it, against the router 291 simulator on
// a pseudo-terminal. The driver clock runs compressed; serial time-outs stay real.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "router_fixture.h"

namespace ey36_e2e {
namespace {

using sim::router291::Fault;

constexpr uint32_t kAlarmNovanet = 0x2;
constexpr uint32_t kAlarmQueued = 0x1000;
// Far beyond any shutdown; only a hang runs into it.
constexpr auto kHang = std::chrono::seconds(30);

const std::vector<HostGate> kGates = {
    {"$ALARM", 5},      {"001:NOVANET", 6}, {"001:$ST5", 6},   {"001:5_12_AI", 3},
    {"001:5_13_CI", 3}, {"#1", 6},          {"START_DATE", 7}, {"001:5_12_AI_HI", 0},
};

constexpr const char* kStations =
    "station 5\n"
    "code 32\n"
    "mfa 12 AI 21.5 spontaneous\n"
    "mfa 13 CI 7\n";

class RouterEndToEndTest : public RouterFixture {
 protected:
  void SetUp() override {
    RouterFixture::SetUp();
    gates = kGates;
    stationText = kStations;
  }

  // Station 5 shows it works: a telegram of its own marks it answering.
  void StationAnswers() {
    for (auto& page : stations->SetValue(5, 12, 22.5)) router->PostResponsePage(page);
    ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 1); }, kWithin));
    ASSERT_EQ(qibhost::CommStatus(kNn, 5), 0);
  }

  // Every value a gate took, in order, from the moment of the call.
  void WatchGate(const std::string& address) {
    qibhost::SetChangeListener([this, address](const qibhost::GateChange& c) {
      if (c.isText || c.address != address) return;
      std::lock_guard lock(watchedMutex);
      watched.push_back(c.value);
    });
  }
  std::vector<double> Watched() {
    std::lock_guard lock(watchedMutex);
    return watched;
  }
  // True when the watched gate took first and later then.
  bool WatchedWentTo(double first, double then) {
    const std::vector<double> values = Watched();
    const auto at = std::find(values.begin(), values.end(), first);
    return at != values.end() && std::find(at, values.end(), then) != values.end();
  }

  std::mutex watchedMutex;
  std::vector<double> watched;
};

TEST_F(RouterEndToEndTest, ColdStartToFirstValue) {
  Start();
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:NOVANET", 1); }, kWithin));
  ReadUntilAccepted("001:5_12_AI");
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_12_AI", 21.5); }, kWithin));
  EXPECT_EQ(Alarm() & ~kAlarmQueued, 0u);
  EXPECT_EQ(qibhost::CommStatus(kNn, 5), 0);
  EXPECT_TRUE(HasMessage(451));
  EXPECT_EQ(End(), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 454> VPIS3601: EndVpi() Exiting driver. rc = 0"));
}

TEST_F(RouterEndToEndTest, ReadsBeforeAndAfterTheLinkIsUp) {
  // The loop starts reading pages once the host has parsed every gate.
  Start("PC_NUMBER = 31745\r\nMAX_INIT_TIME = 1\r\n", false);
  // Before the link is up: NOVANET answers at once, every other read is refused silently.
  std::memset(buffer, 0x5A, sizeof buffer);
  EXPECT_EQ(Read("001:NOVANET", buffer), 0);
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(Read("001:5_12_AI"), 1);
  EXPECT_FALSE(HasMessage(326));
  ASSERT_EQ(qibhost::PostParseCompletedToDriver(kNn), 1);

  ReadUntilAccepted("001:5_12_AI");
  ASSERT_EQ(Read("START_DATE"), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "01/01/1996");
  // The variable list is not in the file: its read reports and still answers.
  EXPECT_EQ(Read("#1"), 0);
  EXPECT_TRUE(WaitUntil([&] { return HasMessage(338); }, kWithin));
}

TEST_F(RouterEndToEndTest, MissingInitFileFailsTheColdStart) {
  StartParams params{};
  std::snprintf(params.portName, sizeof params.portName, "NUL");
  params.usePort = 1;
  params.timeout = 30;
  EXPECT_EQ(instance->ColdStart(params), 2);
  EXPECT_TRUE(err.Has(
      "<Msg ID = 394> VPIS3601: ReadInitFile() Initialization file 'vpiS3601.int' not found!"));
  EXPECT_TRUE(err.Has("<Msg ID = 438> VPIS3601: ColdStart() Failed to read Init File"));
  EXPECT_FALSE(HasMessage(451));
  EXPECT_EQ(End(), 0);
  EXPECT_TRUE(qibhost::Clients().empty());
}

TEST_F(RouterEndToEndTest, IncomingCallInstanceNeedsAnotherMaster) {
  struct Case {
    const char* initFile;
    const char* message;
  };
  const Case cases[] = {
      {"INCALL\r\n",
       "<Msg ID = 439> VPIS3601: ColdStart() failed. MASTER_VPI no. not found for this Incoming "
       "call VPI"},
      {"INCALL\r\nMASTER_VPI = 1\r\n",
       "<Msg ID = 440> VPIS3601: ColdStart() failed. MASTER_VPI number is equal to this incall VPI "
       "number"},
  };
  for (const Case& c : cases) {
    WriteFile("vpiS3601.int", c.initFile);
    err.Clear();
    StartParams params{};
    std::snprintf(params.portName, sizeof params.portName, "NUL");
    params.usePort = 1;
    params.timeout = 30;
    EXPECT_EQ(instance->ColdStart(params), 2) << c.initFile;
    EXPECT_TRUE(err.Has(c.message)) << c.initFile;
    EXPECT_EQ(End(), 0);
  }
}

TEST_F(RouterEndToEndTest, HistoryReadSendsItsRequestForTheDefaultPeriod) {
  Start();
  ReadUntilAccepted("001:5_12_AI");
  const std::size_t before = router->Commands().size();
  std::memset(buffer, 0, sizeof buffer);
  ASSERT_EQ(Read("001:5_12_AI_HI"), 0);
  EXPECT_EQ(buffer[2], 1);
  EXPECT_EQ(buffer[3], 0);
  EXPECT_TRUE(err.Has(
      "<Msg ID = 317> VpiS3601: BlockRead() Sending Read History request. Tag '001:5_12_AI_HI'"));
  EXPECT_FALSE(HasMessage(316));
  EXPECT_TRUE(WaitUntil([&] { return router->Commands().size() > before; }, kWithin));
}

TEST_F(RouterEndToEndTest, SpontaneousChangeReachesItsGate) {
  Start();
  ReadUntilAccepted("001:5_12_AI");
  for (auto& page : stations->SetValue(5, 12, 30.25)) router->PostResponsePage(page);
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_12_AI", 30.25); }, kWithin));
}

TEST_F(RouterEndToEndTest, SpontaneousAnalogOutputFetchesItsFlags) {
  stationText += "mfa 14 AO 50 manual da spontaneous\n";
  gates.push_back({"001:5_14_AO", 3});
  gates.push_back({"001:5_14_NDA", 0});
  gates.push_back({"001:5_14_DA", 0});
  Start();
  ReadUntilAccepted("001:5_12_AI");
  err.Clear();
  // The NDA and DA reads go out while the page of the telegram is being stored; their answers
  // are read by the records written then.
  const sim::router291::ResponsePages pages = stations->SetValue(5, 14, 55.0);
  ASSERT_FALSE(pages.empty());
  for (auto& page : pages) router->PostResponsePage(page);
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_14_NDA", 10); }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_14_DA", 1); }, kWithin));
  EXPECT_FALSE(HasMessage(633));
}

TEST_F(RouterEndToEndTest, MultiRandomCollectFillsTheListGates) {
  WriteFile("vpis3601.dat", "#1\r\n001:5_12_AI\r\n001:5_13_CI\r\n");
  Start();
  ReadUntilAccepted("001:5_12_AI");
  ASSERT_TRUE(
      WaitUntil([&] { return HasMessage(343) || err.Count("<Msg ID = 339>") > 0; }, kWithin));
  ASSERT_TRUE(WaitUntil([&] { return Read("#1") == 0 && HasMessage(321); }, kWithin));
  EXPECT_EQ(buffer[2], 1);
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_13_CI", 7); }, kWithin));
  EXPECT_TRUE(ValueIs("001:5_12_AI", 21.5));
}

TEST_F(RouterEndToEndTest, NovanetFailureAndRecovery) {
  Start();
  ReadUntilAccepted("001:5_12_AI");
  ASSERT_TRUE(WaitUntil([&] { return ValueIs("001:5_12_AI", 21.5); }, kWithin));
  StationAnswers();

  router->SetSystemStatus(0x01);
  ASSERT_TRUE(WaitUntil([&] { return (Alarm() & kAlarmNovanet) != 0; }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:NOVANET", 0); }, kWithin));
  EXPECT_TRUE(err.Has("<Msg ID = 88> VPIS3601: Router: Setting comms fail status for station 5"));
  EXPECT_EQ(err.Count("<Msg ID = 115> "), 3);
  // The stations behind the failed network are failed too, in the gates and in the host.
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 0); }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return qibhost::CommStatus(kNn, 5) == 1; }, kWithin));

  router->SetSystemStatus(0x10);
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:NOVANET", 1); }, kWithin));
  // The station's comeback is what the stations of the island show once it answers again.
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 1); }, kWithin));
  EXPECT_TRUE(err.Has("<Msg ID = 89> VPIS3601: Router: Clearing comms fail status for station 5"));
  EXPECT_EQ(qibhost::CommStatus(kNn, 5), 0);
  EXPECT_EQ(Alarm() & kAlarmNovanet, 0u);
}

TEST_F(RouterEndToEndTest, SilentCouplerReinitialisesTheRouter) {
  Start();
  ReadUntilAccepted("001:5_12_AI");
  StationAnswers();
  WatchGate("001:$ST5");
  err.Clear();
  // Three page reads and the first PC number write of the re-initialisation.
  router->InjectFault(Fault::Silence(), 4);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(344); }, kWithin));
  EXPECT_EQ(err.Count("<Msg ID = 113> "), 3);
  EXPECT_TRUE(HasMessage(88));
  // The station goes failed and is queued again, to be asked once the router is back.
  EXPECT_TRUE(WaitUntil([&] { return WatchedWentTo(0, 1); }, kWithin));
  // Queued again, or still queued from the start when nothing has emptied the queue yet.
  EXPECT_TRUE(
      err.Has("<Msg ID = 5> VPIS3601: Adding station 5 to queue") ||
      err.Has("<Msg ID = 4> VPIS3601: AddStationToQueue() Station 5 already added to queue"));
  EXPECT_TRUE(
      WaitUntil([&] { return ValueIs("001:NOVANET", 1) && (Alarm() & 0x1) == 0; }, kWithin));
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:$ST5", 1); }, kWithin));
  EXPECT_TRUE(HasMessage(89));
  EXPECT_EQ(qibhost::CommStatus(kNn, 5), 0);
}

TEST_F(RouterEndToEndTest, PowerFailStartTakesPage65) {
  routerConfig.powerFailStart = true;
  Start();
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(358); }, kWithin));
  EXPECT_TRUE(HasMessage(356));
  const std::string prefix = "<Msg ID = 358> VpiS3601: InitRouter() GetPagePointers() P2 = ";
  bool tookPage65 = false;
  for (const std::string& text : err.Texts())
    if (text.starts_with(prefix) && text.ends_with(". Using 65") &&
        !text.ends_with("P2 = 0. Using 65"))
      tookPage65 = true;
  EXPECT_TRUE(tookPage65);
  ReadUntilAccepted("001:5_12_AI");
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_12_AI", 21.5); }, kWithin));
}

TEST_F(RouterEndToEndTest, GarbledAnswerIsReadAgain) {
  Start();
  ReadUntilAccepted("001:5_12_AI");
  err.Clear();
  router->InjectFault(Fault::BadDelimiter(2, 0x00), 1);
  ASSERT_TRUE(WaitUntil([&] { return HasMessage(113); }, kWithin));
  for (auto& page : stations->SetValue(5, 12, 12.5)) router->PostResponsePage(page);
  EXPECT_TRUE(WaitUntil([&] { return ValueIs("001:5_12_AI", 12.5); }, kWithin));
  EXPECT_FALSE(HasMessage(88));
  EXPECT_EQ(qibhost::CommStatus(kNn, 5), 0);
}

TEST_F(RouterEndToEndTest, ReadsGetTheLineBetweenPagesWhileItPolls) {
  Start();
  ReadUntilAccepted("001:5_12_AI");
  err.Clear();
  const auto pageReads = [&] {
    std::size_t n = 0;
    for (const auto& r : router->Requests()) n += r.function == 0xF7;
    return n;
  };
  const std::size_t before = pageReads();
  constexpr int kReads = 20;
  for (int i = 0; i < kReads; ++i) EXPECT_EQ(Read("001:5_12_AI"), 0);
  // Each read waits at most for the page being read: the loop hands the switch over.
  EXPECT_LE(pageReads() - before, std::size_t(3 * kReads));
  EXPECT_FALSE(HasMessage(314));
  EXPECT_EQ(err.Count("<Msg ID = 633> "), 0);
}

TEST_F(RouterEndToEndTest, ShutdownInTheMiddleOfTraffic) {
  Start();
  ReadUntilAccepted("001:5_12_AI");
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (const char* address : {"001:5_13_CI", "001:5_12_AI"})
    readers.emplace_back([&, address] {
      uint8_t buffer[64] = {};
      while (!stop.load()) {
        Read(address, buffer);
        ++reads;
      }
    });
  ASSERT_TRUE(WaitUntil([&] { return reads.load() >= 4; }, kWithin));

  // The end order and EndVpi while the readers keep calling.
  std::atomic<bool> ended{false};
  int32_t endResult = -1;
  std::thread ender([&] {
    if (qibhost::PostEndToDriver(kNn) == 1 && WaitUntil([&] { return HasMessage(641); }, kHang))
      endResult = End();
    ended = true;
  });
  if (!WaitUntil([&] { return ended.load(); }, kHang)) {
    std::fprintf(stderr, "the driver did not shut down while reads were in flight\n");
    std::abort();  // the threads hang in the driver: nothing can be joined
  }
  ender.join();
  const int readsAtEnd = reads.load();
  // Reads after the end are refused, not hung.
  EXPECT_TRUE(WaitUntil([&] { return reads.load() >= readsAtEnd + 4; }, kHang));
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(endResult, 0);
  EXPECT_TRUE(HasMessage(641));
  EXPECT_TRUE(qibhost::Clients().empty());
}

}  // namespace
}  // namespace ey36_e2e
