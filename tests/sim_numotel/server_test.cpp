// Numotel 1 served over a real pseudo-terminal and an RFC 2217 port: byte-exact answers at the
// line's pace, the disconnect byte, and a CTS line held low and released.
#include "sim/numotel/server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "platform/port_map.h"
#include "platform/serial_open.h"
#include "sim/numotel/operator_command.h"
#include "wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using sim::numotel::Numotel1;
using testing_support::WaitUntil;

// The value 0x21 is what the tests see as "AB@@": four bits a letter, the lowest first, each added
// to '@', so 1 gives A and 2 gives B.
const char* const kStation = "station 12\nkind A\npoint 5 H 0x21 report 0\n";

std::unique_ptr<Numotel1> MakeNumotel() {
  auto file = sim::numotel::ParseStationText(kStation);
  return std::make_unique<Numotel1>(std::move(file.stations));
}

// Takes at most count bytes and leaves later ones in the terminal. When the deadline passes first,
// the result is shorter, which the caller's comparison shows.
std::string ReadFor(int fd, std::size_t count, Clock::time_point deadline) {
  std::string bytes;
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A time-out or an interrupted poll goes back to the loop head, where the deadline alone
    // decides whether to give up.
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n > 0) bytes.append(buffer, std::size_t(n));
  }
  return bytes;
}

// Runs the server inside the test process, so a test can talk to it through the terminal and also
// look at the Numotel's counters directly.
class PtyServing : public testing::Test {
 protected:
  void Start(int baud) {
    const sim::numotel::LineOptions line{baud, 10, 200};
    end = std::make_unique<sim::numotel::PtyEnd>(line);
    // The end must be open before SlavePath can name the terminal that the test opens as its
    // client side.
    ASSERT_TRUE(end->Open());
    server = std::make_unique<sim::numotel::NumotelServer>(*numotel, *end, line);
    server->Start();
    fd = ::open(end->SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    // Without raw mode the terminal would echo the answers back to the server and alter the CR at
    // their end.
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
  }
  void TearDown() override {
    // The server is stopped before the client side closes, so it does not see the line go away
    // while it serves.
    if (server) server->Stop();
    if (fd >= 0) ::close(fd);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // Members are destroyed in reverse order, so the server goes before the end and the Numotel it
  // was built with; keep this order.
  std::unique_ptr<Numotel1> numotel = MakeNumotel();
  std::unique_ptr<sim::numotel::PtyEnd> end;
  std::unique_ptr<sim::numotel::NumotelServer> server;
  int fd = -1;
};

TEST_F(PtyServing, AnswersAtTheLinesPaceAndTakesTheDisconnectByte) {
  Start(9600);
  // Taken before the write, so that the measured span covers both directions. The bound below
  // works out to 23958 microseconds.
  const auto sent = Clock::now();
  Send("P01205H/");
  EXPECT_EQ(ReadFor(fd, 15, sent + std::chrono::seconds(10)), "U01205H AB@@ \n\r");
  // Eight characters in and fifteen out at 9600 baud cannot take less than 23 ms.
  EXPECT_GE(Clock::now() - sent, std::chrono::microseconds((8 + 15) * 10 * 1000000 / 9600));
  Send("\x1c");
  // The disconnect byte is not followed by an answer to read here, so its effect is awaited on the
  // counter.
  EXPECT_TRUE(WaitUntil([&] { return numotel->Disconnects() == 1; }));
  EXPECT_FALSE(numotel->Connected());
}

TEST_F(PtyServing, HalfARequestIsDroppedAfterTheCharacterTimeOut) {
  Start(0);
  // The closing '/' is missing, so the request stays open until the time-out discards it.
  Send("P0120");
  EXPECT_TRUE(WaitUntil([&] { return numotel->ProtocolErrorCount() == 1; }));
  EXPECT_EQ(numotel->ProtocolErrors()[0], "request stopped half-way: P0120");
  // A whole request right after the dropped one shows that no remains of "P0120" are put in front
  // of it. With nothing to report, the answer is just "\n\r".
  Send("P???005/");
  EXPECT_EQ(ReadFor(fd, 2, Clock::now() + std::chrono::seconds(10)), "\n\r");
}

TEST(Rfc2217Serving, CtsHeldLowThenReleased) {
  auto numotel = MakeNumotel();
  const sim::numotel::LineOptions line{19200, 10, 200};
  sim::numotel::Rfc2217End end(line);
  ASSERT_TRUE(end.Open(0, false));
  sim::numotel::NumotelServer server(*numotel, end, line);
  server.Start();
  const auto target = platform::ParsePortTarget(end.Url());
  ASSERT_TRUE(target);
  platform::LineSettings settings;
  settings.baud = 19200;
  auto opened = platform::OpenSerialPort(*target, settings);
  ASSERT_EQ(opened.error, platform::OpenError::kNone);
  auto& port = *opened.port;
  const auto cts = [&] {
    platform::ModemStatus status;
    return port.GetModemStatus(status) && status.cts;
  };
  // The session has to be up before CTS is read: an unconnected port would give the same false and
  // prove nothing.
  EXPECT_TRUE(WaitUntil([&] { return end.Server().State().connected; }));
  EXPECT_FALSE(cts());
  // The command runs directly on the objects, without a program around them; it gets the end as
  // well, because CTS belongs to the line and not to the stations.
  EXPECT_EQ(sim::numotel::ExecuteOperatorCommand(*numotel, &end, "cts high"), "ok");
  EXPECT_TRUE(WaitUntil(cts));
  const std::string request = "P01205H/";
  ASSERT_EQ(port.Write(reinterpret_cast<const uint8_t*>(request.data()), request.size()), 8);
  ASSERT_TRUE(port.SetReadTimeout(10000));
  uint8_t answer[15] = {};
  // 15 is the whole answer: 7 characters of address, a blank, 4 letters, a blank and "\n\r".
  ASSERT_EQ(port.Read(answer, sizeof answer), 15);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 15), "U01205H AB@@ \n\r");
  EXPECT_EQ(sim::numotel::ExecuteOperatorCommand(*numotel, &end, "cts low"), "ok");
  EXPECT_TRUE(WaitUntil([&] { return !cts(); }));
  port.Close();
  server.Stop();
}

}  // namespace
