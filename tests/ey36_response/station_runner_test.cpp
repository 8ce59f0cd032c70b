// Stations attached to a router on their own thread: scheduled changes arrive as pages while
// the router answers the PC.
#include "sim/router291/station_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sim/router291/station_words.h"
#include "wait_until.h"

namespace ey36_response_test {
namespace {

namespace sim = ::sim::router291;
using testing_support::WaitUntil;

// A station set runs on a router either by its own schedule or by text commands, and every change
// that is to be reported ends up as a response page from page 64 on. The runner works on its own
// thread, so a test waits until the router's next page number shows enough pages, stops the runner
// and then looks at the result. Commands can also be executed directly, which gives the reply as
// text and needs no waiting.
TEST(StationRunner, ScheduledChangesArriveAsSpontaneousPages) {
  sim::Router291 router;
  auto stations = std::make_unique<sim::StationSet>(
      sim::ParseStationText("station 12\nmfa 10 AI 1 spontaneous\nschedule 10 1 5\n").stations,
      31745);
  sim::StationRunner runner(router, std::move(stations), std::chrono::milliseconds(5));
  ASSERT_TRUE(WaitUntil([&] { return router.NextPagePtr() >= 66; }));
  runner.Stop();
  const auto page = router.Page(64);
  ASSERT_EQ(page.size(), 9u);  // header, target, value, DW and MFA
  EXPECT_EQ(page[5][3], 2);    // spontaneous
  EXPECT_GT(sim::StationFloatValue(page[7]), 1.0);
}

// A file that cannot be read yields no runner at all. The path appears twice in the message
// because the runner puts it in front of a text that already names it.
TEST(StationRunner, RejectsUnreadableFiles) {
  sim::Router291 router;
  std::vector<std::string> errors;
  EXPECT_EQ(sim::StationRunner::FromFiles(router, {"/nonexistent/a.sta"}, 31745, errors), nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{"/nonexistent/a.sta: cannot read /nonexistent/a.sta"});
}

}  // namespace
}  // namespace ey36_response_test

namespace ey36_response_test {
namespace {

// The interval of one hour keeps the runner's own clock out of the way, so pages come from the
// commands alone. MFA 10 reports its changes and MFA 11 does not.
class RunnerCommands : public testing::Test {
 protected:
  RunnerCommands()
      : runner(router,
               std::make_unique<sim::StationSet>(
                   sim::ParseStationText("station 12\nmfa 10 AI 1 spontaneous\nmfa 11 AI 2\n")
                       .stations,
                   31745),
               std::chrono::hours(1)) {}
  // The router is declared first because the runner works on it and must be destroyed before it.
  sim::Router291 router;
  sim::StationRunner runner;
};

TEST_F(RunnerCommands, RepliesAndTheirEffects) {
  struct Case {
    std::string line;
    const char* reply;
  };
  const Case cases[] = {
      {"set 12 10 22.5", "ok 1 pages"},
      {"set 12 11 3", "ok 0 pages"},
      {"status 12 0x21", "ok 1 pages"},
      {"fail 12", "ok"},
      {"set 12 10 23", "ok 0 pages"},
      {"return 12", "ok"},
      {"target 12 0x7C09", "ok"},
      {"target 12 normal", "ok"},
      {"advance 1000", "ok 0 pages"},
      {"dw 12 10 3", "ok 00 00 E0 C8"},
      {"dw 12 10 160", "error: dw STATION MFA DW"},
      {"dw 12 99 3", "error: no MFA 99 at station 12"},
      {"enabled 12", "ok 10"},
      {"set 12 10", "error: set STATION MFA VALUE"},
      {"set 12 300 1", "error: set STATION MFA VALUE"},
      {"set 12 10 inf", "error: set STATION MFA VALUE"},
      {"set 12 10 nan", "error: set STATION MFA VALUE"},
      {"set 12 10 1e999", "error: set STATION MFA VALUE"},
      {std::string("set 12 10 5") + '\0' + "9", "error: set STATION MFA VALUE"},
      {"fail 99999999999999999999", "error: station 0-32000 expected"},
      {"status 12 x", "error: status STATION BYTE"},
      {"fail 40000", "error: station 0-32000 expected"},
      {"jump 12", "error: unknown command 'jump'"},
      {"", "error: empty command"},
  };
  // The lines build on each other and must stay in order. Setting 23 while the station is failed
  // sends no page but is kept: the later dw reply shows the bytes of 23 and not of the 22.5
  // reported before. Rejected lines change nothing, so MFA 10 ends with that value.
  for (const Case& c : cases) EXPECT_EQ(runner.Execute(c.line), c.reply) << c.line;
  // The two reported changes went into the response pages.
  EXPECT_EQ(router.NextPagePtr(), 66);
  EXPECT_EQ(sim::StationFloatValue(router.Page(64)[7]), 22.5);
  // The status page carries the old status 0x01 and the new status 0x21 in the last two bytes of
  // its value.
  EXPECT_EQ(router.Page(65)[7], (sim::Word{0, 0, 0x01, 0x21}));
}

TEST_F(RunnerCommands, CommandLinesFromADescriptor) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  std::FILE* replies = std::tmpfile();
  // The write end of the pipe stays open until the end, so the reader never sees an end of input
  // and Stop has to finish it.
  runner.ReadCommands(in[0], replies);
  const std::string lines = "set 12 10 5\n\nbogus\n";
  ASSERT_EQ(::write(in[1], lines.data(), lines.size()), ssize_t(lines.size()));
  // Next page 65 means that page 64 was filled by the set command. The replies are read only after
  // Stop, when no other thread writes to the stream any more.
  ASSERT_TRUE(WaitUntil([&] { return router.NextPagePtr() == 65; }));
  runner.Stop();
  std::fflush(replies);
  std::rewind(replies);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, replies);
  // Stop may come before the later lines are read; the first is always answered.
  EXPECT_EQ(std::string(text, n).rfind("ok 1 pages\n", 0), 0u);
  std::fclose(replies);
  ::close(in[0]);
  ::close(in[1]);
}

}  // namespace
}  // namespace ey36_response_test
