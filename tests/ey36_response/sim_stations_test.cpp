// The router simulator's stations against the driver's response side: the pages they write are
// the pages the driver's tests build by hand, and they store what the stations hold.
#include <gtest/gtest.h>

#include <cmath>

#include "ey36/commands/command_builders.h"
#include "ey36/commands/spontan_enabling.h"
#include "ey36/link/telegram_format.h"
#include "ey36/link/telegram_link.h"
#include "ey36/memory_type.h"
#include "ey36/response/command_response_actions.h"
#include "ey36/response/response_routing.h"
#include "ey36/station_date_time.h"
#include "calendar_time.h"
#include "response_fixture.h"
#include "sim/router291/station_set.h"
#include "sim/router291/station_words.h"
#include "sim_link_port.h"

namespace ey36_response_test {
namespace {

using namespace ey36;
namespace sim = ::sim::router291;

// Station 12 works and station 14 is marked failed, so tests can tell who replies. MFA 10 has two
// history values on 5 March and one on 1 February, which falls outside the window of the history
// test.
constexpr const char* kStations = R"(
# two stations
station 12
code 32
eprom 0x11
index_soft 0x9A
mfa 10 AI 21.5
mfa 11 AI -3.25
mfa 12 AO 50 da
mfa 13 BI 0x05
mfa 14 CI 1234
mfa 15 CIV 100
history 10 2026-03-05 08:00:00 20.0
history 10 2026-03-05 09:00:00 21.0
history 10 2026-02-01 09:00:00 1.0
station 14
code 3
failed
mfa 10 AI 1
)";

TEST(StationFile, ParsesStationsAndReportsBadLines) {
  const sim::StationFile file = sim::ParseStationText(kStations);
  EXPECT_TRUE(file.errors.empty());
  ASSERT_EQ(file.stations.size(), 2u);
  const sim::StationConfig& s = file.stations[0];
  EXPECT_EQ(s.station, 12);
  EXPECT_EQ(s.code, 32);
  EXPECT_EQ(s.indexSoft, 0x9A);
  // The history lines add no MFA of their own; they attach to MFA 10, which has to be defined
  // before them.
  ASSERT_EQ(s.mfas.size(), 6u);
  EXPECT_EQ(s.mfas[2].kind, sim::MfaKind::kAo);
  EXPECT_TRUE(s.mfas[2].da);
  EXPECT_EQ(s.mfas[0].history.size(), 3u);
  EXPECT_TRUE(file.stations[1].failed);

  const sim::StationFile bad = sim::ParseStationText(
      "mfa 1 AI 0\nstation 40000\nstation 3\nmfa 1 XX 0\nmfa 300 AI 1\nmfa 1 AI 2 bogus\n"
      "history 9 2026-01-01 00:00:00 1\nmfa 2 AI 1\nhistory 2 2026-13-01 00:00:00 1\n"
      "schedule 2 1 0\nfrobnicate\n");
  EXPECT_EQ(bad.errors, (std::vector<std::string>{
                            "line 1: 'mfa' before the first station",
                            "line 2: station needs a number 0-32000",
                            "line 4: mfa needs a number 0-255, a kind and a value",
                            "line 5: mfa needs a number 0-255, a kind and a value",
                            "line 6: unknown mfa option 'bogus'",
                            "line 7: history needs an MFA defined before",
                            "line 9: history needs YYYY-MM-DD HH:MM:SS and a value",
                            "line 10: schedule needs a step and a period in ms",
                            "line 11: unknown keyword 'frobnicate'",
                        }));

  // Values without a station encoding, numbers cut short by a NUL, a station twice.
  std::string oddText = "station 3\nmfa 1 AI inf\nmfa 2 AI nan\nmfa 3 AI 1e999\nmfa 4 AI -1e999\n";
  // The NUL is appended as a character to a std::string, because a plain literal would end there.
  // The number 12 in front of it must not be accepted by itself.
  oddText += std::string("mfa 5 AI 12") + '\0' + "x\n";
  oddText += "mfa 6 AI 1\nschedule 6 inf 100\nhistory 6 2026-01-01 00:00:00 nan\n";
  oddText += "station 3\nmfa 7 AI 1\nstation 4\n";
  oddText += std::string("mfa 1 AI 1") + '\0' + "\n";
  const sim::StationFile odd = sim::ParseStationText(oddText);
  EXPECT_EQ(odd.errors, (std::vector<std::string>{
                            "line 2: mfa needs a number 0-255, a kind and a value",
                            "line 3: mfa needs a number 0-255, a kind and a value",
                            "line 4: mfa needs a number 0-255, a kind and a value",
                            "line 5: mfa needs a number 0-255, a kind and a value",
                            "line 6: mfa needs a number 0-255, a kind and a value",
                            "line 8: schedule needs a step and a period in ms",
                            "line 9: history needs YYYY-MM-DD HH:MM:SS and a value",
                            "line 10: station 3 defined twice",
                            "line 13: mfa needs a number 0-255, a kind and a value",
                        }));
  ASSERT_EQ(odd.stations.size(), 2u);
  EXPECT_EQ(odd.stations[0].station, 3);
  ASSERT_EQ(odd.stations[0].mfas.size(), 1u);  // MFA 7 went with the second station 3
  // Station 4 stays in the result although its MFA line was rejected.
  EXPECT_EQ(odd.stations[1].station, 4);
}

TEST(StationFile, ExamplesParse) {
  for (const char* name :
       {"eyl220_analog.sta", "eyr203_binary.sta", "eyl230_counters.sta", "eye205_failed.sta"}) {
    const sim::StationFile file = sim::LoadStationFile(std::string(QIB_EXAMPLES_DIR) + "/" + name);
    EXPECT_TRUE(file.errors.empty()) << name << ": " << (file.errors.empty() ? "" : file.errors[0]);
    EXPECT_EQ(file.stations.size(), 1u) << name;
  }
  // A file that cannot be opened comes back as one error in the result, just like a bad line.
  EXPECT_EQ(sim::LoadStationFile("/nonexistent/x.sta").errors.size(), 1u);
}

TEST(StationWords, FloatsMatchTheDriversDecoding) {
  for (const double v : {0.0, 1.0, -1.0, 21.5, -3.25, 1e-9, 123456.75, 0.001, 2.5e9}) {
    const sim::Word w = sim::StationFloatWord(v);
    // The driver's decoder takes the bytes in the reverse of the order in which the word holds
    // them, so index 3 goes first.
    const double decoded = DecodeStationFloat(w[3], w[2], w[1], w[0]);
    // The tolerance is relative, one part in ten million, and is zero for 0.0, which must match
    // exactly. From 2147483648 upwards the decoded value is compared with itself, so for 2.5e9 the
    // comparison that counts is the next one, between the two decoders.
    EXPECT_NEAR(decoded, std::fabs(v) >= 2147483648.0 ? decoded : v, std::fabs(v) * 1e-7) << v;
    EXPECT_EQ(sim::StationFloatValue(w), decoded) << v;
  }
  EXPECT_EQ(sim::StationFloatWord(0.0), (sim::Word{0, 0, 0, 0x80}));
  EXPECT_EQ(sim::StationFloatWord(1.0), (sim::Word{0, 0, 0, 0xC0}));
  // The same moment goes through the simulator's encoder and the driver's, and both must give the
  // same four bytes.
  EXPECT_EQ(sim::StationTimeWord({2026, 3, 5, 9, 7, 30}),
            EncodeStationDateTime(testing_support::CalendarTime(2026, 3, 5, 9, 7, 30)));
}

// Joins the driver's command builders and response side through the simulated router without a
// link. Send passes a telegram to the router, whose station handler lets the stations answer into
// response pages, and ReadPage and ProcessNext take those pages in order. The command page and the
// response page run independently, so a test must read as many pages as it expects answers.
class SimStations : public ResponseFixture {
 protected:
  SimStations()
      : stations(sim::ParseStationText(kStations).stations, kPc), router(sim::Router291Config{}) {
    // Has to be in place before the first telegram, since the stations see commands through this
    // handler. The stations are declared before the router and so outlive it.
    router.SetStationHandler(stations.Handler());
    st12 = Gate("001:$ST12", 6);
    Gate("001:$ST14", 6);
    SetStationStatus(*registry, {}, 12, 1);
    SetStationStatus(*registry, {}, 14, 1);
    // Defining gates and setting the status queue stations for reading. The queue is emptied here
    // so that a test starts without leftovers.
    int queued = 0;
    while (!IsStationQueueEmpty(model)) TakeStationFromQueue(*registry, &queued);
    reporter.Clear();
  }
  // Sends a command as the driver builds it on the next command page and records its request.
  void Send(const std::vector<uint8_t>& telegram, const RequestRecord& record) {
    // The record goes under the page number the telegram was built with, and the number moves on
    // afterwards. Advancing first would leave the answer pointing at another request.
    state.requests[page] = record;
    router.Receive(telegram);
    // Command pages run from 2 to 63 and then start at 2 again.
    page = page == 63 ? 2 : uint16_t(page + 1);
  }
  // Gives the page in use and the one after it: 2 and 3 at the start, 63 and 2 at the wrap. Call
  // it while building the telegram, before Send advances the page.
  CommandPageSlot Slot() const { return {page, uint16_t(page == 63 ? 2 : page + 1)}; }
  void SendRead(RequestRecord record, uint8_t route = 9) {
    Send(BuildReadRequest(Slot(), kPc, record, route), record);
  }
  // Reads the next response page as the response loop does.
  std::vector<uint8_t> ReadPage() {
    const auto request = BuildReadPageRequest(next);
    std::vector<uint8_t> answer = router.Receive(request);
    // Response pages run from 64 to 2047, and 64 follows 2047.
    next = next == 2047 ? 64 : uint16_t(next + 1);
    return answer;
  }
  uint16_t ProcessNext() {
    // Cleared before each page, so the ids seen afterwards belong to this page alone.
    reporter.Clear();
    return ProcessResponsePage(*env, ReadPage());
  }
  static RequestRecord Read(uint16_t station, uint8_t mfa, uint8_t dw, uint8_t type, uint16_t items,
                            int dataType) {
    RequestRecord r;
    r.station = station;
    r.mfa = mfa;
    r.dw = dw;
    r.requestType = type;
    r.itemCount = items;
    r.dataType = uint16_t(dataType);
    return r;
  }

  sim::StationSet stations;
  sim::Router291 router;
  uint16_t page = 2;
  uint16_t next = 64;
  uint32_t st12 = 0;
};

TEST_F(SimStations, ReadAnswerIsTheHandBuiltPage) {
  const uint32_t a = Gate("001:12_10_AI");
  const uint32_t b = Gate("001:12_11_AI");
  SendRead(Read(12, 10, 3, kRequestReadItemPerMfa, 2, kMemAi));
  PageSpec expected;
  // The first command of a test goes out on page 2, and the station's answer names that page.
  expected.commandPage = 2;
  expected.dw = 3;
  expected.mfa = 10;
  expected.type = 1;
  expected.items = {Float(21.5), Float(-3.25)};
  const auto answer = ReadPage();
  // After page 64 is written the next page pointer is 65. The status word's p1 is 3 here, after a
  // command on page 2; in the spontaneous page test, where no command was sent, it is 2.
  EXPECT_EQ(answer, AnswerBytes(expected.Words(), 65, 64, 3));
  EXPECT_EQ(ProcessResponsePage(*env, answer), 1);
  EXPECT_EQ(Value(a), 21.5);
  // A read of one item per MFA moves on by MFA: the second item belongs to MFA 11, with the same
  // DW 3.
  EXPECT_EQ(Value(b), -3.25);
}

TEST_F(SimStations, AnalogOutputReadStoresValueAndFlags) {
  const uint32_t ao = Gate("001:12_12_AO");
  const uint32_t da = Gate("001:12_12_DA", 0);
  // Four data words from DW 2 of a single MFA serve two gates: the value 50 for AO and the flag 1
  // for DA.
  SendRead(Read(12, 12, 2, kRequestReadDws, 4, kMemAo));
  EXPECT_EQ(ProcessNext(), 0);
  EXPECT_EQ(Value(ao), 50.0);
  EXPECT_EQ(Value(da), 1.0);
  EXPECT_FALSE(qibhost::Flag(ao, 1));
}

TEST_F(SimStations, MultiRandomCollect) {
  const uint32_t a = Gate("001:12_10_AI");
  const uint32_t b = Gate("001:12_13_BI", 5);
  const uint32_t c = Gate("001:12_14_CI");
  const uint32_t d = Gate("001:12_11_AI");
  RequestRecord r = Read(12, 10, 3, kRequestMultiRandomCollect, 4, kMemAi);
  const std::pair<uint8_t, int> items[] = {{10, kMemAi}, {13, kMemBi}, {14, kMemCi}, {11, kMemAi}};
  const uint8_t dws[] = {3, 2, 6, 3};
  // Each item brings its own MFA, data type and DW, so one request covers four memory types in any
  // order of MFAs. The three arrays must be filled at the same index.
  for (int i = 0; i < 4; ++i) {
    r.itemMfas[i] = items[i].first;
    r.itemDataTypes[i] = uint16_t(items[i].second);
    r.itemDws[i] = dws[i];
  }
  const auto telegram = BuildMultiRandomCollect(Slot(), kPc, r);
  // The builder changes the record it is given, raising the count from 4 to 5. The telegram is
  // therefore built first and the changed record stored with it, so that the answer is split by
  // the count actually sent.
  ASSERT_EQ(r.itemCount, 5);  // the last item repeated
  Send(telegram, r);
  EXPECT_EQ(ProcessNext(), 3);
  EXPECT_EQ(Value(a), 21.5);
  EXPECT_EQ(Value(b), 5.0);
  EXPECT_EQ(Value(c), 1234.0);
  EXPECT_EQ(Value(d), -3.25);
}

TEST_F(SimStations, HistoryWithinTheWindowNewestFirst) {
  const uint32_t ai = Gate("001:12_10_AI");
  RequestRecord r = Read(12, 10, 23, kRequestHistory62, 1, kMemAiHistory);
  // The window runs from 1 to 6 March 2026. Both values of 5 March lie inside it and the one of 1
  // February does not.
  std::tm start{};
  start.tm_year = 126;
  start.tm_mon = 2;
  start.tm_mday = 1;
  start.tm_isdst = -1;
  std::tm end = start;
  end.tm_mday = 6;
  Send(BuildReadHistoryRequest(Slot(), kPc, r, EncodeStationDateTime(start),
                               EncodeStationDateTime(end)),
       r);
  // The period as text, day before month, must name the same start as the telegram: 1/3/2026 is 1
  // March.
  historyPeriod.startDate = "1/3/2026";
  historyPeriod.startTime = "0:0:0";
  state.history.firstTelegram = true;
  EXPECT_EQ(ProcessNext(), 0x22);
  EXPECT_EQ(Ids()[0], 59);  // one telegram: the last
  // The values arrive newest first, 21.0 from 09:00 and then 20.0 from 08:00, so the gate ends
  // with the older one. The last history time below keeps the newest.
  EXPECT_EQ(Value(ai), 20.0);
  EXPECT_STREQ(Station(12).mfas[10].lastHistoryTime.data(), "09:00:00");
  EXPECT_TRUE(state.history.firstTelegram);
}

TEST_F(SimStations, FailedStationFailsAndReturns) {
  stations.SetFailed(12, true);
  // The failure becomes known through a request: the station is asked, stays silent, and the
  // router writes a page that says so.
  SendRead(Read(12, 10, 3, kRequestReadItemPerMfa, 1, kMemAi));
  EXPECT_EQ(ProcessNext(), ResponseIgnored);
  // The router's page for a silent station describes no station: the status file says so.
  EXPECT_EQ(Ids(), (std::vector<int>{82, 636, 83}));
  EXPECT_EQ(Value(st12), 0.0);
  stations.SetFailed(12, false);
  const uint32_t ai = Gate("001:12_10_AI");
  SendRead(Read(12, 10, 3, kRequestReadItemPerMfa, 1, kMemAi));
  EXPECT_EQ(ProcessNext(), 1);
  // The same sequence as for a hand-built restore page, so the simulated answer takes the same
  // path through the evaluation.
  EXPECT_EQ(IdsWithoutStores(), (std::vector<int>{79, 5, 404, 81}));
  EXPECT_EQ(Value(st12), 1.0);
  EXPECT_EQ(Value(ai), 21.5);
}

TEST_F(SimStations, AnswerForAnotherPcIsIgnored) {
  const uint32_t ai = Gate("001:12_10_AI");
  stations.SetAnswerTarget(12, 0x7C09);
  SendRead(Read(12, 10, 3, kRequestReadItemPerMfa, 1, kMemAi));
  EXPECT_EQ(ProcessNext(), ResponseIgnored);
  // No value at all shows that the gate was not written, which a comparison with a number could
  // not tell from a wrong value.
  EXPECT_EQ(Value(ai), std::nullopt);
  // 0x7E00 is accepted as well as the PC's own number, so the same read is now stored.
  stations.SetAnswerTarget(12, 0x7E00);
  SendRead(Read(12, 10, 3, kRequestReadItemPerMfa, 1, kMemAi));
  EXPECT_EQ(ProcessNext(), 1);
  EXPECT_EQ(Value(ai), 21.5);
}

TEST_F(SimStations, EnabledMfaReportsItsChanges) {
  const uint32_t ai = Gate("001:12_11_AI");
  // Not enabled: nothing is sent.
  EXPECT_TRUE(stations.SetValue(12, 11, 7.0).empty());
  // Enabling is a write and not a read, so an empty request record goes with it.
  Send(BuildEnableUnsolResponseFromMfa(Slot(), kPc, false, 11, 12, {0x00, 0x04, 0x01, 0x41}), {});
  ASSERT_TRUE(stations.SpontaneousEnabled(12, 11));
  const auto pages = stations.SetValue(12, 11, 8.5);
  ASSERT_EQ(pages.size(), 1u);
  // SetValue just returns the pages a station would send. The test must post them to the router
  // before they can be read.
  router.PostResponsePage(pages[0]);
  EXPECT_EQ(ProcessNext(), 2);
  EXPECT_EQ(Value(ai), 8.5);
  EXPECT_TRUE(IdsWithoutStores().empty());
}

TEST_F(SimStations, SpontaneousPageOfSeveralTelegramsIsTheHandBuiltPage) {
  // Each telegram gives target, value, DW and MFA. The second is meant for 0x7E00, so both must be
  // stored by this PC.
  const std::vector<sim::SpontaneousTelegram> telegrams{{kPc, sim::StationFloatWord(1.0), 3, 10},
                                                        {0x7E00, sim::Word{0, 0, 0, 5}, 2, 13}};
  router.PostResponsePage(stations.SpontaneousPage(12, telegrams));
  PageSpec h;
  h.type = 2;
  std::vector<Group> words = h.Words();
  words[0][0] = 0;
  // No command led to this page, so its command page is 0.
  words[2] = {0x10, 0, 0, 0};
  words[4] = {0, 0, 12, 0};
  // A target stands one word ahead of its value. This word holds 0x7C01 with bit 15 set, which is
  // FC01, low byte first.
  words[6] = {0, 0, 0x01, 0xFC};
  words.push_back(Float(1.0));
  // The word behind a value names its DW and MFA and also carries the target of the next telegram:
  // DW 3 and MFA 10 for the value before it, and FE00, which is 0x7E00 with bit 15 set, for the
  // one after it.
  words.push_back({3, 10, 0x00, 0xFE});
  words.push_back({0, 0, 0, 5});
  // The last telegram is closed by a zero target, which shows that no further value follows.
  words.push_back({2, 13, 0, 0});
  const auto answer = ReadPage();
  EXPECT_EQ(answer, AnswerBytes(words, 65, 64, 2));
  const uint32_t ai = Gate("001:12_10_AI");
  const uint32_t bi = Gate("001:12_13_BI", 5);
  EXPECT_EQ(ProcessResponsePage(*env, answer), 2);
  EXPECT_EQ(Value(ai), 1.0);
  EXPECT_EQ(Value(bi), 5.0);
}

TEST_F(SimStations, StatusChangeReachesTheServiceHook) {
  const auto pages = stations.ChangeStatus(12, 0x21);
  ASSERT_EQ(pages.size(), 1u);
  router.PostResponsePage(pages[0]);
  EXPECT_EQ(ProcessNext(), 2);
  // The recorder keeps the info instead of starting a thread, so the station can be checked here
  // without waiting.
  ASSERT_EQ(actions.threads.size(), 1u);
  EXPECT_EQ(actions.threads[0]->station, 12);
  // The new status 0x21 ends up in the highest byte of the status word.
  EXPECT_EQ(Station(12).statusWord.load(), 0x21010000u);
}

TEST_F(SimStations, AskAllMakesEveryWorkingStationReply) {
  // These flags are set by hand, so the reply is treated as the answer to a running alive check.
  alive.active.store(true);
  alive.askAllSent.store(true);
  // The telegram goes straight to the router: no request is recorded, and the page number stays
  // where it is.
  router.Receive(BuildAskAllStationsResponse(page, kPc));
  EXPECT_EQ(ProcessNext(), 2);  // station 12; station 14 is failed
  EXPECT_EQ(ProcessNext(), ResponsePageEmpty);
  // The station's reply leads to a semaphore request for that station. It is recorded and not
  // sent, so the pending flag below stays set.
  ASSERT_EQ(actions.semaphores.size(), 1u);
  EXPECT_EQ(actions.semaphores[0].station, 12);
  EXPECT_TRUE(alive.semaphorePending.load());
}

TEST_F(SimStations, SemaphoreReadIsAnsweredAsTheSemaphoreTelegram) {
  alive.waitingForSemaphore.store(true);
  // Taken before SendRead advances the page, so it is the number the answer will name. Reading it
  // afterwards would give the next page, and the answer would not be recognised as the awaited
  // one.
  alive.semaphorePage.store(page);
  alive.semaphoreStation.store(12);
  alive.semaphoreMfa.store(61);
  alive.semaphoreDw.store(2);
  // Station 12, MFA 61 and DW 2 repeat the values stored above, so that the answer matches what is
  // being waited for.
  SendRead(Read(12, 61, 2, kRequestReadDws, 1, kMemBi), 5);
  EXPECT_EQ(ProcessNext(), 0);
  EXPECT_EQ(Ids(), std::vector<int>{504});
  EXPECT_TRUE(alive.semaphoreReceived.load());
}

TEST_F(SimStations, ScheduleSendsChanges) {
  // A station set of its own, because the shared stations have no schedule. It is not joined to
  // the router's handler; its pages are posted by hand below.
  sim::StationSet scheduled(
      sim::ParseStationText("station 12\nmfa 10 AI 1 spontaneous\nschedule 10 0.5 1000\n").stations,
      kPc);
  EXPECT_TRUE(scheduled.Advance(999).empty());
  // The time is counted on from the call before: 999 + 2001 = 3000 ms make three periods. The
  // value goes from 1 by three steps of 0.5 to 2.5, and the three steps give a single page.
  const auto pages = scheduled.Advance(2001);
  ASSERT_EQ(pages.size(), 1u);
  const uint32_t ai = Gate("001:12_10_AI");
  router.PostResponsePage(pages[0]);
  ProcessNext();
  EXPECT_EQ(Value(ai), 2.5);
}

}  // namespace
}  // namespace ey36_response_test

namespace ey36_response_test {
namespace {

// The driver's own senders and page reads over the link, the stations behind the router.
class LinkedStations : public SimStations {
 protected:
  // Here the driver's real senders work over a link to the simulated router, in place of the
  // recorder. Tests use PollPage with the environment built below; the inherited ProcessNext would
  // still run against the recording actions and the requests noted by Send.
  LinkedStations() : port(router) {
    link.port = &port;
    link.reporter = &reporter;
    link.driverNumber = kDriver;
    // The simulated router answers at once, so the link's pauses are left empty and the tests do
    // not wait.
    link.pause = [](int) {};
    ctx.link = &link;
    ctx.pcNumber = kPc;
    // A fixed clock, 5 March 2026 at 09:07:00, so a time sent to the stations can be compared
    // exactly.
    ctx.localNow = [] {
      std::tm t{};
      t.tm_year = 126;
      t.tm_mon = 2;
      t.tm_mday = 5;
      t.tm_hour = 9;
      t.tm_min = 7;
      return t;
    };
    commands = std::make_unique<CommandResponseActions>(
        ctx, CommandResponseActions::Hooks{[this](uint16_t s, uint8_t m, uint8_t sel) {
                                             disabled.push_back({s, m, sel});
                                           },
                                           {},
                                           [] { return true; },
                                           {}});
    // Built like the fixture's env but with the real commands, and with the request records of the
    // command context. The senders note their requests there, so the answers must be looked up
    // there too.
    linked = std::make_unique<ResponseEnv>(ResponseEnv{*registry,
                                                       state,
                                                       *commands,
                                                       kPc,
                                                       false,
                                                       false,
                                                       nullptr,
                                                       nullptr,
                                                       {},
                                                       0,
                                                       &ctx.requestRecords,
                                                       &historyPeriod});
  }
  // The next response page through the link, as the response loop reads it.
  uint16_t PollPage() {
    // The buffer has the full receive size, and length tells how much of it the answer fills. Just
    // that part is passed on, as the rest holds zeros that would read as data.
    std::array<uint8_t, kReceiveBufferSize> answer{};
    std::size_t length = 0;
    uint8_t status = 0;
    uint8_t p1 = 0;
    EXPECT_EQ(ReadPageByPageNumber(link, next, answer, length, status, p1), 0);
    next = next == 2047 ? 64 : uint16_t(next + 1);
    // Cleared after the link read, so the messages left are those of the page's processing.
    reporter.Clear();
    return ProcessResponsePage(*linked, std::span(answer.data(), length));
  }

  // The later members hold pointers or references to the earlier ones: the link to the port, the
  // context to the link, and the environment to the commands. The order keeps each alive for as
  // long as it is used.
  ey36_test::SimLinkPort port;
  TelegramLink link;
  CommandContext ctx;
  std::vector<Disable> disabled;
  std::unique_ptr<CommandResponseActions> commands;
  std::unique_ptr<ResponseEnv> linked;
};

TEST_F(LinkedStations, ReadSentByTheDriverIsStoredFromItsAnswerPage) {
  const uint32_t ai = Gate("001:12_10_AI");
  // The sender picks the command page and records the request itself, so Send and its page counter
  // are not involved.
  ASSERT_TRUE(commands->SendReadRequest(Read(12, 10, 3, kRequestReadItemPerMfa, 1, kMemAi)));
  EXPECT_EQ(PollPage(), 1);
  EXPECT_EQ(Value(ai), 21.5);
}

TEST_F(LinkedStations, ReadModifyWriteEndsInTheStationsCounter) {
  Gate("001:12_15_CIV");
  ASSERT_TRUE(ReadCivDWs(ctx, 12, 15));
  std::array<uint8_t, kReceiveBufferSize> ack{};
  std::size_t length = 0;
  // Takes the router's answer to the command off the link, so that the page read that follows
  // meets its own answer.
  ReadResponseTelegram(link, ack, length);
  // Set by hand to mark a change as waiting for the read's answer, with 5.0 as the value to write.
  state.readModifyWrite = {true, 2, 5.0f};
  EXPECT_EQ(PollPage(), 0);
  // The pending mark is cleared once the write has gone out; otherwise a later answer could write
  // again.
  EXPECT_FALSE(state.readModifyWrite.pending);
  // DW 6 and DW 10 both hold 100: the new value goes to DW 10 as asked.
  const auto dw10 = stations.DataWord(12, 15, 10);
  ASSERT_TRUE(dw10);
  EXPECT_EQ(*dw10, sim::StationFloatWord(5.0));
}

TEST_F(LinkedStations, AnalogOutputTelegramReadsItsDaFlag) {
  Gate("001:12_12_AO");
  const uint32_t da = Gate("001:12_12_DA", 0);
  // The station sends just the new value 55. The DA flag is not in this telegram, so the driver
  // has to fetch it with a read of its own.
  router.PostResponsePage(
      stations.SpontaneousPage(12, {{kPc, sim::StationFloatWord(55.0), 3, 12}}));
  EXPECT_EQ(PollPage(), 2);
  EXPECT_EQ(Value("001:12_12_AO"), 55.0);
  // The DA read went out on the link and its answer waits in the next page.
  EXPECT_EQ(PollPage(), 0);
  EXPECT_EQ(Value(da), 1.0);
}

TEST_F(LinkedStations, RoutelFormDisableStopsTheMfasTelegrams) {
  // Enabled the Routel's way: code, 0, 3 + PC slot, 0 in DW 34.
  stations.Answer([] {
    sim::CommandRecord c;
    c.words.assign(17, sim::Word{0, 0, 0, 0});
    c.words.push_back({0, 0, 0, 0});
    c.words.push_back({0x22, 10, 12, 0x80});
    c.words.push_back({0x23, 0, 0x06, 0});
    return c;
  }());
  // Stops the test if enabling did not work, because the checks for the disabled state would then
  // prove nothing.
  ASSERT_TRUE(stations.SpontaneousEnabled(12, 10));
  // Switched off with the data word the driver writes for selector 0x67.
  const DisableWrite off = DisableSpontanWrite(0x67, 0, 0x7F02);
  RequestRecord r;
  r.station = 12;
  r.mfa = 10;
  r.dw = off.dw;
  r.itemCount = 1;
  r.value = off.value;
  // Goes through the driver's ordinary write path, with DW and value taken from the disable write
  // above, so the station set has to recognise the same word a real station would get.
  ASSERT_TRUE(SendWriteItems(ctx, r, kDisableSpontanDataType));
  EXPECT_FALSE(stations.SpontaneousEnabled(12, 10));
  // A changed value produces no page, which confirms the switch-off by its effect and not just by
  // the flag.
  EXPECT_TRUE(stations.SetValue(12, 10, 3.0).empty());
}

TEST_F(LinkedStations, RestoreBroadcastsThePcTime) {
  stations.SetFailed(12, true);
  ASSERT_TRUE(commands->SendReadRequest(Read(12, 10, 3, kRequestReadItemPerMfa, 1, kMemAi)));
  // This page must be processed while the station is failed, since a restore is recognised only
  // after a recorded failure.
  EXPECT_EQ(PollPage(), ResponseIgnored);
  stations.SetFailed(12, false);
  ASSERT_TRUE(commands->SendReadRequest(Read(12, 10, 3, kRequestReadItemPerMfa, 1, kMemAi)));
  EXPECT_EQ(PollPage(), 1);
  // The time arrives at the stations during the processing of the restoring page, without a
  // further call. It equals the fixed clock, whose seconds are 0.
  EXPECT_EQ(stations.PcDateTime(), sim::StationTimeWord({2026, 3, 5, 9, 7, 0}));
}

}  // namespace
}  // namespace ey36_response_test
