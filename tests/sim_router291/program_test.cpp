// router291_sim as a program: a fault from its command line and one from its standard input
// shape the answers on its pseudo-terminal.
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

#include "hex_text.h"

// POSIX leaves the declaration of environ to the program; posix_spawn needs it to hand the test's
// environment to the child.
extern char** environ;

namespace {

using testing_support::Hex;
using testing_support::ToHex;
using Clock = std::chrono::steady_clock;

// Upper bound for one wait. A working program answers far sooner, so it is used up only when an
// answer is missing or too short.
constexpr auto kPatience = std::chrono::seconds(10);

// Time left for poll, held at 0 because a negative timeout would make poll wait without limit.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Bytes until count arrived or the deadline passed.
std::string ReadUntil(int fd, Clock::time_point deadline, std::size_t count, char stop = 0) {
  std::string bytes;
  // A stop of 0 means no stop character, so binary answers, which contain 00 bytes, end by count
  // alone.
  while (bytes.size() < count && (stop == 0 || bytes.empty() || bytes.back() != stop)) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll error ends the loop, and the caller gets the bytes collected so far.
    if (::poll(&p, 1, MsLeft(deadline)) <= 0) break;
    char c = 0;
    // Reading single bytes leaves whatever follows the stop character or the count for the next
    // call.
    if (::read(fd, &c, 1) != 1) break;
    bytes += c;
  }
  return bytes;
}

// Runs the simulator as a child process. The test plays the operator through two pipes and the
// requesting side through the pseudo-terminal.
class ProgramTest : public testing::Test {
 protected:
  // The order matters: the terminal's path is known only once the child has printed its first
  // line, "PTY " and the path.
  void Start(std::vector<std::string> args) {
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // File actions run in the order added, so the pipe ends are already copied to standard input
    // and output when the originals are closed. If the child kept in[1], its own standard input
    // could not reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    args.insert(args.begin(), ROUTER291_SIM);
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid, ROUTER291_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Stored before the spawn result is checked, so TearDown closes both ends even when Start
    // stops early.
    input = in[1];
    output = out[0];
    ASSERT_EQ(spawned, 0);
    const std::string line = Line();
    ASSERT_EQ(line.rfind("PTY ", 0), 0u) << line;
    terminal = ::open(line.substr(4).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // Raw mode switches off echo, line buffering and CR/LF translation, which would alter or hold
    // back telegram bytes.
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
      // SIGTERM must lead to an orderly exit with status 0; death by the signal fails the test.
      // The input pipe is still open here, so end of file cannot be the cause of the exit.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
  }
  // One line of the program's standard output, without its end.
  std::string Line() {
    std::string line = ReadUntil(output, Clock::now() + kPatience, 4096, '\n');
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Expects one line of reply per command; further lines would be taken as the reply to the next
  // one.
  std::string Operator(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(input, line.data(), line.size()) != ssize_t(line.size())) return "(not written)";
    return Line();
  }
  // Returns at answerBytes, so a longer answer would leave its rest to the next Ask.
  std::string Ask(const std::string& request, std::size_t answerBytes) {
    const auto bytes = Hex(request);
    if (::write(terminal, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
      return "(not written)";
    const std::string answer = ReadUntil(terminal, Clock::now() + kPatience, answerBytes);
    return ToHex(std::vector<uint8_t>(answer.begin(), answer.end()));
  }

  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int terminal = -1;
};

const char* const kRead = "55 55 55 55 F4 39 01 00 01 01 C2";
const char* const kNormal = "00 F4 39 01 00 01 40 00 02 10 02 00 00 00 00 C3";

// A command-line fault takes its values joined by a comma. Each fault here lasts one answer: first
// delimiter 02 becomes 41, later the header's 39 becomes 3F. The two refused commands in between
// change nothing.
TEST_F(ProgramTest, FaultsFromTheCommandLineAndTheOperator) {
  Start({"--bad-delimiter", "2,41"});
  EXPECT_EQ(Ask(kRead, 16), "00 F4 39 01 00 01 40 00 02 10 41 00 00 00 00 C3");
  EXPECT_EQ(Ask(kRead, 16), kNormal);

  EXPECT_EQ(Operator("garbled-header dw 3F"), "ok");
  EXPECT_EQ(Operator("silence x"), "error: answers must be 1-1000000, not 'x' (silence [N])");
  EXPECT_EQ(Operator("fail 3"), "error: unknown command 'fail' (no stations served)");
  EXPECT_EQ(Ask(kRead, 16), "00 F4 3F 01 00 01 40 00 02 10 02 00 00 00 00 C3");
  EXPECT_EQ(Ask(kRead, 16), kNormal);
}

// The pointer bytes after delimiter 01 read 00 00 instead of 40 00. Status 13 ends after one
// answer, but the zero pointer stays, since a read does not end it.
TEST_F(ProgramTest, PowerFailStartShowsP2Zero) {
  Start({"--power-fail", "--system-status", "13,1"});
  EXPECT_EQ(Ask(kRead, 16), "00 F4 39 01 00 01 00 00 02 13 02 00 00 00 00 C3");
  EXPECT_EQ(Ask(kRead, 16), "00 F4 39 01 00 01 00 00 02 10 02 00 00 00 00 C3");
}

}  // namespace
