// Ports on an RFC 2217 access server: the simulator's server on loopback checks the client.
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <utility>

#include "ey36/driver_profile.h"
#include "frame/serial_com_state.h"
#include "frame/serial_library.h"
#include "frame/serial_modem_command.h"
#include "platform/clock.h"
#include "pty_pair.h"
#include "recording_reporter.h"
#include "sim/rfc2217_server.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using Kind = sim::Rfc2217Event::Kind;
using serial_test::MapDirectory;
using testing_support::WaitUntil;

// Checks the library's RFC 2217 port from both ends: the results of its calls, and the state and
// events that a simulated server on loopback recorded. SetUp starts the server before it writes
// the server's URL to the map, and Open reaches it as COM4. Settings and line changes cross the
// connection asynchronously, so tests wait for the expected state before they compare or count
// events. The Rfc2217Server tests use servers that decline an option, and RawClient leaves the
// library out to check the server's own bytes.
class Rfc2217Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    map.Write("COM4 = " + server.Url() + "\n");
  }
  frame::OpenPortResult Open(platform::LineSettings line = {}) {
    return frame::OpenPort("COM4", line, map.Path());
  }
  // The events of the current session after the given count.
  std::vector<sim::Rfc2217Event> EventsSince(std::size_t from) {
    auto events = server.State().events;
    // The start is clamped to the size of the list, so a count taken from a longer list yields an
    // empty result instead of an invalid range.
    return {events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())),
            events.end()};
  }

  sim::Rfc2217Server server;
  MapDirectory map;
};

TEST_F(Rfc2217Test, OpenNegotiatesTheOptionAndAppliesLineSettings) {
  struct Case {
    platform::LineSettings line;
    sim::Rfc2217LineSettings expected;
  };
  using platform::DtrControl;
  using platform::RtsControl;
  // The two sides order and number the fields differently: the port takes stop bits before parity,
  // the protocol parity before stop bits. Parity is shifted by one, and stop values 0, 1, 2 become
  // 1, 3, 2. So {19200, 7, 1, 3} has to arrive as {19200, 7, 4, 3}: mark parity 3 becomes 4 and
  // one and a half stop bits 1 becomes 3.
  const Case cases[] = {
      {{19200, 8, 0, 0}, {19200, 8, 1, 1}},
      {{19200, 7, 1, 3}, {19200, 7, 4, 3}},  // ey24link: 7 bits, mark, one and a half
      {{9600, 5, 2, 4}, {9600, 5, 5, 2}},
      {{1200, 6, 0, 1}, {1200, 6, 2, 1}},
      {{38400, 7, 0, 2}, {38400, 7, 3, 1}},
  };
  for (const auto& c : cases) {
    auto opened = Open(c.line);
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.port->Kind(), platform::PortKind::kRfc2217);
    // Open can return before the server has handled the last requests. A mask of 0xFF asks to be
    // notified of every modem state bit.
    ASSERT_TRUE(server.WaitUntil(
        [](const sim::Rfc2217State& s) { return s.dtr && s.rts && s.modemStateMask == 0xFF; }, 5s));
    auto state = server.State();
    EXPECT_TRUE(state.comPortEnabled);
    EXPECT_TRUE(state.clientBinary);
    EXPECT_EQ(state.line, c.expected);
    EXPECT_EQ(state.protocolErrors, 0);
    EXPECT_EQ(frame::ClosePort(*opened.port), 0);
    // The server takes one client at a time, so the next round's open could be refused while this
    // session still counts as connected.
    ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return !s.connected; }, 5s));
  }
  // DTR and RTS as the flags select them at open.
  auto opened = Open({9600, 8, 0, 0, DtrControl::kOff, RtsControl::kOn});
  ASSERT_EQ(opened.code, 0);
  ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return s.rts; }, 5s));
  EXPECT_FALSE(server.State().dtr);
}

TEST_F(Rfc2217Test, EveryByteValuePassesUnchangedBothWays) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // On a Telnet stream a 0xFF data byte is sent doubled, so the pair added here takes four bytes
  // on the wire and must come back as two.
  all += std::string("\xff\xff\r\0\r\n", 6);
  ASSERT_EQ(
      frame::WritePort(*opened.port, reinterpret_cast<const uint8_t*>(all.data()), all.size()), 0);
  auto got = server.ReadExactly(all.size(), 5s);
  EXPECT_EQ(std::string(got.begin(), got.end()), all);

  ASSERT_TRUE(server.Write(all));
  std::vector<uint8_t> buffer(all.size());
  EXPECT_EQ(frame::ReadPort(*opened.port, buffer.data(), buffer.size()), 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), all);
  EXPECT_EQ(server.State().protocolErrors, 0);
}

TEST_F(Rfc2217Test, ModemLinesOfTheDeviceReachThePort) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  const sim::Rfc2217ModemLines steps[] = {
      {true, false, false, false}, {true, true, false, false}, {true, true, true, false},
      {true, true, true, true},    {false, true, true, false}, {false, false, false, false},
  };
  for (const auto& lines : steps) {
    server.SetModemLines(lines);
    platform::ModemStatus status;
    // The new state arrives over the network, so the port is polled until all four lines match at
    // once. The later steps change two lines together, such as CTS and RI falling in the fifth.
    EXPECT_TRUE(WaitUntil([&] {
      return opened.port->GetModemStatus(status) && status.cts == lines.cts &&
             status.dsr == lines.dsr && status.carrier == lines.dcd && status.ring == lines.ri;
    })) << lines.cts
        << lines.dsr << lines.dcd << lines.ri;
  }
}

TEST_F(Rfc2217Test, LinesSetBeforeTheSessionAreReportedAtOpen) {
  server.SetModemLines({true, true, false, false});
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  platform::ModemStatus status;
  // Waiting for CTS is enough, because the protocol reports all lines in one byte: DSR and carrier
  // are known as soon as CTS is.
  EXPECT_TRUE(WaitUntil([&] { return opened.port->GetModemStatus(status) && status.cts; }));
  EXPECT_TRUE(status.dsr);
  EXPECT_FALSE(status.carrier);
}

TEST_F(Rfc2217Test, DtrAndRtsReachTheDevice) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return s.dtr && s.rts; }, 5s));
  ASSERT_TRUE(opened.port->SetDtr(false));
  // Testing RTS as well shows that dropping DTR leaves the other line alone.
  ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return !s.dtr && s.rts; }, 5s));
  ASSERT_TRUE(opened.port->SetRts(false));
  ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return !s.rts; }, 5s));
  ASSERT_TRUE(opened.port->SetDtr(true));
  ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return s.dtr; }, 5s));
}

// The factor is set through a free function and would carry over into later tests. Resetting it in
// the destructor also covers an ASSERT that leaves the test early. It goes back to 1 and not to
// the previous factor, so these objects do not nest.
struct CompressedClock {
  explicit CompressedClock(double factor) { platform::SetTimeCompression(factor); }
  ~CompressedClock() { platform::SetTimeCompression(1); }
};

TEST_F(Rfc2217Test, ModemEscapeDropsAndRaisesDtrAroundThePlusSigns) {
  CompressedClock clock(100);
  testing_support::RecordingReporter reporter;
  frame::ComState state(ey36::kDriverProfile, 1, &reporter);
  state.timeout = 200;
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  state.port.Set(opened.port);
  // The open's last settings may still be on their way.
  ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return s.dtr && s.rts; }, 5s));
  // Had the count been taken before DTR and RTS arrived, the events of the open itself would
  // appear in the comparison below.
  const std::size_t before = server.State().events.size();

  // The escape must go out as three bare bytes, whereas "ATZ" below gets a carriage return and
  // arrives as four. The exact event list also rules out any RTS change or purge during the
  // escape.
  EXPECT_EQ(frame::SendModemCommand(state, "+++"), 0);
  // The bytes may take a while on a loaded machine; then nothing more may follow them.
  auto bytes = server.ReadExactly(3, 10s);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "+++");
  EXPECT_TRUE(server.ReadExactly(1, 200ms).empty());
  EXPECT_EQ(EventsSince(before),
            (std::vector<sim::Rfc2217Event>{{Kind::kDtr, 0}, {Kind::kDtr, 1}}));

  EXPECT_EQ(frame::SendModemCommand(state, "ATZ"), 0);
  bytes = server.ReadExactly(4, 10s);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ATZ\r");
  EXPECT_TRUE(server.ReadExactly(1, 200ms).empty());
  uint32_t ms = 0;
  ASSERT_TRUE(opened.port->GetReadTimeout(ms));
  // This is state.timeout, 200 hundredths of a second, and no longer the port's own time-out from
  // the open.
  EXPECT_EQ(ms, 2000u);
}

TEST_F(Rfc2217Test, PurgeAndFlushDiscardInput) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  // The open's last settings may still be on their way.
  ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return s.dtr && s.rts; }, 5s));
  const std::size_t before = server.State().events.size();
  ASSERT_TRUE(opened.port->PurgeInput());
  ASSERT_TRUE(
      server.WaitUntil([&](const sim::Rfc2217State& s) { return s.events.size() > before; }, 5s));
  // In RFC 2217 the purge value 1 stands for the receive buffer alone, so pending output is left
  // untouched.
  EXPECT_EQ(EventsSince(before), (std::vector<sim::Rfc2217Event>{{Kind::kPurge, 1}}));

  ASSERT_TRUE(server.Write(std::string(1300, 'q')));
  std::size_t queued = 0;
  // All 1300 bytes must be queued before the flush, since any that arrived later would make the
  // final count differ from zero.
  ASSERT_TRUE(WaitUntil([&] { return opened.port->InputQueued(queued) && queued == 1300; }));
  EXPECT_EQ(frame::FlushInput(*opened.port), 0);
  ASSERT_TRUE(opened.port->InputQueued(queued));
  EXPECT_EQ(queued, 0u);
}

TEST_F(Rfc2217Test, APeerThatClosesMidReadFailsTheRead) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  frame::SetReadTimeout(*opened.port, 3000);  // 30 s, far beyond the test's deadline
  ASSERT_TRUE(server.Write("ab"));
  // The read may start before or after the client is dropped. Both orders give the same result:
  // the two bytes are delivered first, then the end of the connection fails the read with 7 and a
  // count of 2.
  auto reader = std::async(std::launch::async, [&] {
    uint8_t buffer[10];
    std::size_t received = 0;
    int code = frame::ReadPort(*opened.port, buffer, sizeof buffer, &received);
    return std::make_pair(code, received);
  });
  server.DropClient();
  // If this assertion fails, the test still lasts until the read ends, because a future from
  // std::async waits for its task when destroyed.
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reader.get(), std::make_pair(7, std::size_t{2}));
  platform::ModemStatus status;
  EXPECT_FALSE(opened.port->GetModemStatus(status));
  // errno is compared before the next port call can overwrite it.
  EXPECT_EQ(errno, ENOTCONN);
  const uint8_t byte = 'x';
  EXPECT_EQ(frame::WritePort(*opened.port, &byte, 1), 7);
  // Closing succeeds although the connection is gone, so a caller can clean up in the usual way
  // after an error.
  EXPECT_EQ(frame::ClosePort(*opened.port), 0);
}

TEST_F(Rfc2217Test, TheServerTakesOneClientAtATime) {
  auto first = Open();
  ASSERT_EQ(first.code, 0);
  EXPECT_EQ(Open().code, 1);
  // The refusal is counted at the server as well, which shows that the second open really got
  // there and did not fail earlier in the library.
  EXPECT_EQ(server.State().refused, 1);
  EXPECT_EQ(frame::ClosePort(*first.port), 0);
  ASSERT_TRUE(server.WaitUntil([](const sim::Rfc2217State& s) { return !s.connected; }, 5s));
  EXPECT_EQ(Open().code, 0);
}

TEST(Rfc2217Server, ANonBinaryStreamStillCarriesEveryByteUnchanged) {
  sim::Rfc2217Server server({.acceptBinary = false});
  ASSERT_TRUE(server.Start());
  MapDirectory map;
  map.Write("COM4 = " + server.Url() + "\n");
  auto opened = frame::OpenPort("COM4", {}, map.Path());
  ASSERT_EQ(opened.code, 0);
  EXPECT_FALSE(server.State().clientBinary);
  // Without binary mode Telnet sends a lone CR as CR NUL, so the receiver has to look at the byte
  // after each CR. The eight bytes put a CR before NUL, LF, another CR and 0xFF, and one at the
  // very end where no data follows it.
  const std::string bytes = std::string("\r\0\r\n\r\r\xff\r", 8);
  ASSERT_EQ(
      frame::WritePort(*opened.port, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      0);
  auto got = server.ReadExactly(bytes.size(), 5s);
  EXPECT_EQ(std::string(got.begin(), got.end()), bytes);
  ASSERT_TRUE(server.Write(bytes));
  std::vector<uint8_t> buffer(bytes.size());
  EXPECT_EQ(frame::ReadPort(*opened.port, buffer.data(), buffer.size()), 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), bytes);
  EXPECT_EQ(server.State().protocolErrors, 0);
}

TEST(Rfc2217Server, AServerWithoutTheComPortOptionIsNoPort) {
  sim::Rfc2217Server server({.acceptComPort = false});
  ASSERT_TRUE(server.Start());
  MapDirectory map;
  map.Write("COM4 = " + server.Url() + "\n");
  // The TCP connection itself works here; the refused option alone makes the open fail.
  EXPECT_EQ(frame::OpenPort("COM4", {}, map.Path()).code, 1);
  // Nothing was sent under an option the server declined.
  EXPECT_EQ(server.State().protocolErrors, 0);
}

// A bare Telnet client on a socket: what the server sends, byte for byte.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // After a failed connect fd_ is -1, so Send returns false and Receive returns nothing, and the
    // failure surfaces in the test's own checks.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) close(std::exchange(fd_, -1));
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool Send(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
    // end the whole test program.
    return fd_ >= 0 && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(bytes.size());
  }
  // Exactly count bytes, or fewer when they did not come within the deadline.
  std::vector<uint8_t> Receive(std::size_t count) {
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < count && fd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t chunk[256];
      // Reading no more than is still wanted leaves the next message in the socket for the
      // following Receive.
      const ssize_t n = recv(fd_, chunk, std::min(sizeof chunk, count - got.size()), 0);
      if (n <= 0) break;
      got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }

 private:
  int fd_ = -1;
};

TEST_F(Rfc2217Test, OffersBinaryAndReportsTheModemLinesWithoutBeingAsked) {
  using Bytes = std::vector<uint8_t>;
  server.SetModemLines({true, true, true, false});
  RawClient client(server.Port());
  // The six bytes are two Telnet commands, WILL BINARY and DO BINARY: the server offers binary for
  // its own direction and requests it for the client's.
  EXPECT_EQ(client.Receive(6), (Bytes{255, 251, 0, 255, 253, 0}));
  // Accepting the option brings the current lines at once.
  ASSERT_TRUE(client.Send({255, 251, 44}));
  // First comes DO for option 44, then a notification framed by 255 250 and 255 240. Its state
  // byte adds CTS 0x10, DSR 0x20 and carrier 0x80 to 0xB0. The server's codes are the client's
  // plus 100, so request 7 is answered with 107.
  EXPECT_EQ(client.Receive(3 + 7), (Bytes{255, 253, 44, 255, 250, 44, 107, 0xB0, 255, 240}));
  struct Case {
    const char* what;
    Bytes request;
    Bytes answer;
  };
  // The order counts, since the last poll depends on the mask set before it. Mask 0x88 keeps
  // carrier 0x80 and its delta bit 0x08, so the state 0xB0 is reported as 0x80.
  const Case cases[] = {
      {"modem state poll", {255, 250, 44, 7, 255, 240}, {255, 250, 44, 107, 0xB0, 255, 240}},
      {"line state poll", {255, 250, 44, 6, 255, 240}, {255, 250, 44, 106, 0, 255, 240}},
      {"mask for carrier only", {255, 250, 44, 11, 0x88, 255, 240},
       {255, 250, 44, 111, 0x88, 255, 240, 255, 250, 44, 107, 0x80, 255, 240}},
      {"poll under the mask", {255, 250, 44, 7, 255, 240}, {255, 250, 44, 107, 0x80, 255, 240}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client.Send(c.request));
    EXPECT_EQ(client.Receive(c.answer.size()), c.answer) << c.what;
  }
  // Every change under the mask is notified with its delta bit; others are not.
  server.SetModemLines({false, true, true, false});
  server.SetModemLines({false, true, false, false});
  // Losing CTS changes only masked bits and sends nothing. Losing carrier leaves DSR 0x20 plus the
  // carrier delta 0x08, and under mask 0x88 only 0x08 remains. A wrongly sent CTS notification
  // would come first and fail the comparison.
  EXPECT_EQ(client.Receive(7), (Bytes{255, 250, 44, 107, 0x08, 255, 240}));
  EXPECT_EQ(server.State().protocolErrors, 0);
}

TEST_F(Rfc2217Test, NobodyListeningFailsTheOpen) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port number in addr is still zero, so the system picks a free one and getsockname tells
  // which. After the close nobody listens there.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  close(fd);
  // This replaces the map written by SetUp, so COM4 no longer leads to the running server.
  map.Write("COM4 = rfc2217://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "\n");
  EXPECT_EQ(Open().code, 1);
}

}  // namespace
