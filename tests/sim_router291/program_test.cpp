// router291_sim as a program: a fault from its command line and one from its standard input
// shape the answers on its pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hex_text.h"
#include "sim_program.h"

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

class ProgramTest : public testing::Test {
 protected:
  void Start(const std::vector<std::string>& args) {
    ASSERT_TRUE(sim.Start(ROUTER291_SIM, args));
    ASSERT_TRUE(sim.Pty()) << sim.Port();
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
  std::string Ask(const std::string& request, std::size_t answerBytes) {
    const auto bytes = Hex(request);
    if (::write(terminal, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
      return "(not written)";
    const std::string answer = ReadUntil(terminal, Clock::now() + kPatience, answerBytes);
    return ToHex(std::vector<uint8_t>(answer.begin(), answer.end()));
  }

  testing_support::SimProgram sim;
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

TEST_F(ProgramTest, RestartFromTheOperatorLosesPointersAndSetUp) {
  Start({});
  EXPECT_EQ(Ask(kRead, 16), kNormal);
  EXPECT_EQ(Operator("restart now"), "error: restart takes no more words");
  EXPECT_EQ(Operator("restart"), "ok");
  EXPECT_EQ(Ask(kRead, 16), "00 F4 39 01 00 01 00 00 02 00 02 00 00 00 00 C3");
}

// The pointer bytes after delimiter 01 read 00 00 instead of 40 00. Status 13 ends after one
// answer, but the zero pointer stays, since a read does not end it.
TEST_F(ProgramTest, PowerFailStartShowsP2Zero) {
  Start({"--power-fail", "--system-status", "13,1"});
  EXPECT_EQ(Ask(kRead, 16), "00 F4 39 01 00 01 00 00 02 13 02 00 00 00 00 C3");
  EXPECT_EQ(Ask(kRead, 16), "00 F4 39 01 00 01 00 00 02 10 02 00 00 00 00 C3");
}

}  // namespace
