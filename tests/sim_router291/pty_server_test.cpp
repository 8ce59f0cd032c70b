/*
 * Serves a Router291 on a pseudo-terminal and checks the bytes and their timing from the client's
 * side. The fixture starts the server, opens its slave path in raw mode, writes request telegrams
 * and reads answers up to a deadline. The server works in the background, so the tests watch the
 * shared router for a protocol error or a changed page while it runs. Two tests use real baud
 * rates to check that neither answers nor writes come earlier than the line would allow.
 */
#include "sim/router291/pty_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "hex_text.h"
#include "platform/clock.h"
#include "sim/line/line_settings.h"

namespace {

using sim::router291::PtyServer;
using sim::router291::Router291;
using testing_support::Hex;
using testing_support::ToHex;
using Clock = std::chrono::steady_clock;

// Reads count bytes from a raw client of the pseudo-terminal, or fewer once the deadline passed.
std::vector<uint8_t> ReadFor(int fd, std::size_t count, Clock::time_point deadline) {
  std::vector<uint8_t> bytes;
  while (bytes.size() < count) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Leaving here keeps the poll timeout positive; a negative one would block without limit.
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check instead of ending the read.
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    uint8_t buffer[256];
    // Asks for no more than is still wanted, so later bytes stay for the next call. For 331 bytes
    // the first read asks for 256.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

class PtyServerTest : public testing::Test {
 protected:
  // Starts the server before asking for its path, then sets the slave raw so that the terminal
  // neither echoes nor translates bytes.
  void Open(int baud) {
    server = std::make_unique<PtyServer>(router, sim::router291::PtyServerOptions{baud, 100});
    ASSERT_TRUE(server->Start());
    fd = ::open(server->SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
  }
  // Runs after a failed Open too, hence the checks on both members.
  void TearDown() override {
    if (fd >= 0) ::close(fd);
    if (server) server->Stop();
  }
  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // Declared before the server, which works on it: members are destroyed in reverse order, so the
  // router outlives the server.
  Router291 router;
  std::unique_ptr<PtyServer> server;
  int fd = -1;
};

TEST_F(PtyServerTest, AnswersOverThePseudoTerminal) {
  Open(0);
  Send(Hex("55 55 55 55 F4 00 40 00 01 00 C2"));
  EXPECT_EQ(ToHex(ReadFor(fd, 11, Clock::now() + std::chrono::seconds(5))),
            "00 F4 00 40 00 01 40 00 02 10 C2");
}

// The telegram ends two bytes after its preamble. The server has to give it up by itself and
// report it, or the next request would be read as its continuation.
TEST_F(PtyServerTest, DropsARequestThatStopsHalfWay) {
  Open(0);
  Send(Hex("55 55 55 55 F4 00"));
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (router.ProtocolErrors().empty() && Clock::now() < deadline) {
    // No answer is due, so this read merely waits about 20 ms between two looks at the error list.
    ReadFor(fd, 1, Clock::now() + std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(router.ProtocolErrors().empty());
  Send(Hex("55 55 55 55 F7 00 40 00 C1"));
  EXPECT_EQ(ReadFor(fd, 11, Clock::now() + std::chrono::seconds(5)).size(), 11u);
}

TEST_F(PtyServerTest, PacesItsOutputAtTheBaudRate) {
  Open(9600);
  const auto start = Clock::now();
  // Reads page 0 from DW 0. The answer has 6 + 5 * 65 = 331 bytes: one group of pointers and 64
  // words.
  Send(Hex("55 55 55 55 F4 00 00 00 01 7F C2"));
  const auto answer = ReadFor(fd, 331, start + std::chrono::seconds(10));
  const auto took = Clock::now() - start;
  ASSERT_EQ(answer.size(), 331u);
  // 331 bytes of ten bits take about 345 ms at 9600 baud; the last chunk may go early.
  EXPECT_GE(took, std::chrono::milliseconds(300));
}

TEST_F(PtyServerTest, AWriteTakesEffectOnlyWhenItsLastByteHasArrivedAndItsAnswerFollows) {
  // 1200 baud 8N1: the 14-byte write takes 116.7 ms, its 11-byte answer 91.7 ms more.
  platform::SetTimeCompression(4);
  Open(1200);
  const sim::line::LineSettings line{1200};
  // Taken before the bytes are sent, so the due time computed from it is the earliest one
  // possible.
  const int64_t written = platform::NowNs();
  Send(Hex("55 55 55 55 F0 08 00 00 01 05 7C 00 00 C2"));
  // 14 bytes of ten bits at 1200 baud give 116.7 ms after the start.
  const int64_t due = written + sim::line::TransmitNs(line, 14);
  for (;;) {
    // The page first, the time after it: a changed page seen before `due` came too early.
    const bool taken = router.Page(0)[8] == sim::router291::Word{0x05, 0x7C, 0, 0};
    const int64_t now = platform::NowNs();
    if (taken) {
      EXPECT_GE(now, due);
      break;
    }
    ASSERT_LT(now - written, 10'000'000'000) << "the write never took effect";
    ReadFor(fd, 1, Clock::now() + std::chrono::microseconds(200));
  }
  const auto answer = ReadFor(fd, 11, Clock::now() + std::chrono::seconds(10));
  EXPECT_EQ(ToHex(answer), "00 F0 08 00 00 01 40 00 02 10 C2");
  // The answer may start only once the write is complete, so its last byte is due 91.7 ms after
  // that, about 208 ms from the start.
  EXPECT_GE(platform::NowNs(), due + sim::line::TransmitNs(line, 11));
  // The compression is set outside the fixture, so it has to be put back for the tests that
  // follow.
  platform::SetTimeCompression(1);
}

}  // namespace
