// numotel_sim as a program: the example stations, a fault from its command line and operator
// commands from its standard input shape the answers on its pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/port_map.h"
#include "platform/serial_open.h"
#include "sim_program.h"
#include "wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

// The result is never negative, because poll takes a negative time-out as "wait for ever". Once
// the deadline has passed it is 0, and poll then only looks at what is ready.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Bytes until the stop sequence ended them or the deadline passed.
std::string ReadUntil(int fd, Clock::time_point deadline, const std::string& stop) {
  std::string bytes;
  // The size test comes first: with fewer bytes than the stop sequence, the subtraction would wrap
  // round. After that only the tail is compared, so the stop sequence may itself arrive in pieces.
  while (bytes.size() < stop.size() || bytes.compare(bytes.size() - stop.size(), stop.size(), stop)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, MsLeft(deadline)) <= 0) break;
    char c = 0;
    // One byte at a time, so that nothing behind the stop sequence is taken; there is no buffer
    // that could hand it to the next call. An end of file or an error ends the read with the bytes
    // so far.
    if (::read(fd, &c, 1) != 1) break;
    bytes += c;
  }
  return bytes;
}

class ProgramTest : public testing::Test {
 protected:
  void Start(const std::vector<std::string>& args, const char* compression = "1") {
    ::setenv("PLATFORM_TIME_COMPRESSION", compression, 1);
    const bool started = sim.Start(NUMOTEL_SIM, args);
    ::unsetenv("PLATFORM_TIME_COMPRESSION");
    ASSERT_TRUE(started);
    if (!sim.Pty()) {
      url = sim.Port();
      return;
    }
    terminal = testing_support::OpenRawTerminal(sim.Port());
    ASSERT_GE(terminal, 0) << sim.Port();
  }
  void TearDown() override {
    if (terminal >= 0) ::close(terminal);
    // SIGTERM ends it cleanly.
    if (const std::optional<int> status = sim.Stop()) {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
  }
  std::string Operator(const std::string& command) {
    return sim.Command(command).value_or("(no answer)");
  }
  // The answer up to the end that the request's answer should have.
  std::string Ask(const std::string& request, const std::string& end = "\n\r") {
    if (::write(terminal, request.data(), request.size()) != ssize_t(request.size()))
      return "(not written)";
    return ReadUntil(terminal, Clock::now() + kPatience, end);
  }

  std::string url;
  testing_support::SimProgram sim;
  int terminal = -1;
};

TEST_F(ProgramTest, ExampleStationsFaultsAndOperatorCommands) {
  Start({"--stations", EY24_EXAMPLES "/substations.txt", "--baud", "19200", "--bad-end", "1"});
  EXPECT_EQ(Ask("P01200H/", "\n\n"), "U01200H AB@@ \n\n");
  EXPECT_EQ(Ask("P01200H/"), "U01200H AB@@ \n\r");
  EXPECT_EQ(Ask("P01340H/"), "M013-\n\r");
  EXPECT_EQ(Ask("P01440H/"), "E23014\n\r");

  EXPECT_EQ(Operator("set 12 0 H 0x23"), "ok");
  EXPECT_EQ(Ask("P???005/"), "U012000 CBA@ \n\r");
  EXPECT_EQ(Ask("P01200@ @--@-/", "\n\r\n\r"), "U01200@ CB@@ \n\r\n\r");

  EXPECT_EQ(Ask("P01204A @4300/"), "U01204A 4300 \n\r");
  EXPECT_EQ(Operator("get 12 4 A"), "300");
  EXPECT_EQ(Operator("eline 10 12"), "ok");
  EXPECT_EQ(Ask("P01204A/"), "E10012\n\r");
  EXPECT_EQ(Operator("return 13"), "ok");
  EXPECT_EQ(Ask("P???005/"), "M013+\n\r");
  EXPECT_EQ(Operator("cts low"), "error: no CTS line on this port");
  EXPECT_EQ(Operator("set 12 4 A 9999"), "error: letter 'A' takes -4000 to 5999");
  EXPECT_EQ(Operator("silence x"), "error: usage: silence [N], N 1-1000000");
  EXPECT_EQ(Operator("frobnicate"), "error: unknown command 'frobnicate'");
  EXPECT_EQ(Operator("state"), "ok connected 12, queued 0, requests 9, protocol errors 0, disconnects 0");
}

TEST_F(ProgramTest, OverRfc2217WithCtsHeldLowAndReleased) {
  Start({"--stations", EY24_EXAMPLES "/substations.txt", "--rfc2217", "0", "--cts-low"});
  ASSERT_FALSE(url.empty());
  const auto target = platform::ParsePortTarget(url);
  ASSERT_TRUE(target);
  auto opened = platform::OpenSerialPort(*target, platform::LineSettings{});
  ASSERT_EQ(opened.error, platform::OpenError::kNone);
  auto& port = *opened.port;
  // A failed query also reads as false, so this proves a high line better than a low one.
  const auto cts = [&] {
    platform::ModemStatus status;
    return port.GetModemStatus(status) && status.cts;
  };
  // Low from the start: the modem lines are known once the session is up.
  platform::ModemStatus status;
  EXPECT_TRUE(testing_support::WaitUntil([&] { return port.GetModemStatus(status) && status.dsr; }));
  EXPECT_FALSE(status.cts);
  EXPECT_EQ(Operator("cts high"), "ok");
  EXPECT_TRUE(testing_support::WaitUntil(cts));
  const std::string request = "P01204A/";
  ASSERT_EQ(port.Write(reinterpret_cast<const uint8_t*>(request.data()), request.size()), 8);
  ASSERT_TRUE(port.SetReadTimeout(10000));
  uint8_t answer[15] = {};
  ASSERT_EQ(port.Read(answer, sizeof answer), 15);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 15), "U01204A 4215 \n\r");
  EXPECT_EQ(Operator("cts low"), "ok");
  // The change travels through the network session, so it is waited for and not read once.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return !cts(); }));
  port.Close();
}

TEST_F(ProgramTest, SchedulesRunOnTheCompressedClockAndReport) {
  // The example's analog value rises by 1 every 5 s and reports once it moved by 5.
  Start({"--stations", EY24_EXAMPLES "/substations.txt"}, "200");
  std::string report;
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        // A poll with nothing to report is answered too, so the loop simply asks again until the
        // analog report turns up.
        report = Ask("P???005/");
        return report.rfind("U012042 ", 0) == 0;
      },
      std::chrono::seconds(20)))
      << report;
  EXPECT_EQ(report.substr(0, 12), "U012042 @@A@");
  // 8 characters of address, 4 status letters, a blank, 4 digits from index 13, a blank and "\n\r"
  // make 20.
  EXPECT_EQ(report.size(), 20u);
  // The value starts at 4215 and reports after moving by 5, hence 4220; more steps may have run
  // before the poll, so it is a lower bound.
  EXPECT_GE(std::stoi(report.substr(13, 4)), 4220);
}

TEST_F(ProgramTest, RefusesABadStationFileAndBadOptions) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--stations", "/nonexistent/stations.txt"},
        std::vector<std::string>{"--baud", "fast"},
        std::vector<std::string>{"--eline", "17"}}) {
    EXPECT_EQ(testing_support::ExitCodeOf(NUMOTEL_SIM, args), 2) << args[0];
  }
}

}  // namespace
