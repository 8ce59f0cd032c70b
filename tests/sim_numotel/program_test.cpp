// numotel_sim as a program: the example stations, a fault from its command line and operator
// commands from its standard input shape the answers on its pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/port_map.h"
#include "platform/serial_open.h"
#include "wait_until.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Bytes until the stop sequence ended them or the deadline passed.
std::string ReadUntil(int fd, Clock::time_point deadline, const std::string& stop) {
  std::string bytes;
  while (bytes.size() < stop.size() || bytes.compare(bytes.size() - stop.size(), stop.size(), stop)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, MsLeft(deadline)) <= 0) break;
    char c = 0;
    if (::read(fd, &c, 1) != 1) break;
    bytes += c;
  }
  return bytes;
}

class ProgramTest : public testing::Test {
 protected:
  void Start(std::vector<std::string> args, const char* compression = "1") {
    ::setenv("PLATFORM_TIME_COMPRESSION", compression, 1);
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    args.insert(args.begin(), NUMOTEL_SIM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid, NUMOTEL_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::unsetenv("PLATFORM_TIME_COMPRESSION");
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
    ASSERT_EQ(spawned, 0);
    const std::string line = Line();
    if (line.rfind("RFC2217 ", 0) == 0) {
      url = line.substr(8);
      return;
    }
    ASSERT_EQ(line.rfind("PTY ", 0), 0u) << line;
    terminal = ::open(line.substr(4).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(terminal, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &tio), 0);
  }
  void TearDown() override {
    if (terminal >= 0) ::close(terminal);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      EXPECT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
  }
  std::string Line() {
    std::string line = ReadUntil(output, Clock::now() + kPatience, "\n");
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  std::string Operator(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(input, line.data(), line.size()) != ssize_t(line.size())) return "(not written)";
    return Line();
  }
  // The answer up to the end that the request's answer should have.
  std::string Ask(const std::string& request, const std::string& end = "\n\r") {
    if (::write(terminal, request.data(), request.size()) != ssize_t(request.size()))
      return "(not written)";
    return ReadUntil(terminal, Clock::now() + kPatience, end);
  }

  std::string url;
  pid_t pid = -1;
  int input = -1;
  int output = -1;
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
  EXPECT_TRUE(testing_support::WaitUntil([&] { return !cts(); }));
  port.Close();
}

TEST_F(ProgramTest, SchedulesRunOnTheCompressedClockAndReport) {
  // The example's analog value rises by 1 every 5 s and reports once it moved by 5.
  Start({"--stations", EY24_EXAMPLES "/substations.txt"}, "200");
  std::string report;
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        report = Ask("P???005/");
        return report.rfind("U012042 ", 0) == 0;
      },
      std::chrono::seconds(20)))
      << report;
  EXPECT_EQ(report.substr(0, 12), "U012042 @@A@");
  EXPECT_EQ(report.size(), 20u);
  EXPECT_GE(std::stoi(report.substr(13, 4)), 4220);
}

TEST_F(ProgramTest, RefusesABadStationFileAndBadOptions) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--stations", "/nonexistent/stations.txt"},
        std::vector<std::string>{"--baud", "fast"},
        std::vector<std::string>{"--eline", "17"}}) {
    std::vector<std::string> all = args;
    all.insert(all.begin(), NUMOTEL_SIM);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&child, NUMOTEL_SIM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args[0];
  }
}

}  // namespace
