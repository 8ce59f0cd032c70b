// The line's waits on the compressed platform clock. Only lower bounds of time are asserted: a
// byte never reaches the far end before its frame is over; how much later a loaded machine lets
// it through is not deterministic.
#include "sim/line/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <numeric>
#include <thread>

#include "platform/clock.h"
#include "sim/line/pty_port.h"
#include "sim/line/rfc2217_port.h"
#include "sim/rfc2217_server.h"

namespace sim::line {
namespace {

// Waits on the platform clock shrink by this factor: 100 ms of line time take about 5 ms of real
// time.
constexpr double kCompression = 20;
const LineSettings k8N1{19200, 8, Parity::kNone, StopBits::kOne};

// Consecutive values, distinct up to 256 bytes, so a lost or swapped byte shows in a comparison.
std::vector<uint8_t> Bytes(std::size_t count, uint8_t first = 0) {
  std::vector<uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// The compression is global to the process, so it is set back to 1 for the tests that follow.
class CompressedClock : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetTimeCompression(kCompression); }
  void TearDown() override { platform::SetTimeCompression(1); }
};

// The device end of a socket pair; the test holds the PC end.
class SocketPort : public LinePort {
 public:
  SocketPort() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      device_ = fds[0];
      pc_ = fds[1];
    }
  }
  ~SocketPort() override {
    ::close(device_);
    ::close(pc_);
  }
  int Pc() const { return pc_; }
  // Returns true with nothing added when no data came in time; false means that the far end closed
  // or the read failed.
  bool Read(std::vector<uint8_t>& out, std::chrono::steady_clock::time_point deadline) override {
    const auto left = deadline - std::chrono::steady_clock::now();
    // Rounded up, so the poll does not end just short of the deadline. The clamp turns a passed
    // deadline into a mere look and limits one wait to a second, after which the caller has to ask
    // again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd fd{device_, POLLIN, 0};
    if (::poll(&fd, 1, int(std::clamp<int64_t>(ms, 0, 1000))) <= 0) return true;
    uint8_t buffer[512];
    const ssize_t n = ::read(device_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out.insert(out.end(), buffer, buffer + n);
    return true;
  }
  bool Write(std::span<const uint8_t> bytes) override {
    // A partial write counts as a failure.
    return ::write(device_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }

 private:
  int device_ = -1;
  int pc_ = -1;
};

// Reads count bytes at the PC end, noting after each read how many had come and when.
struct Arrival {
  // Running total, including bytes that were in the vector before the call.
  std::size_t total;
  int64_t atNs;
};
// Stops once bytes holds count in total, so a second call with the same vector continues the
// first.
std::vector<Arrival> ReadAtPc(int fd, std::size_t count, std::vector<uint8_t>& bytes) {
  std::vector<Arrival> arrivals;
  // Real time, so that the compression does not shorten this safeguard.
  const int64_t deadline = platform::RealNowMs() + 10'000;
  while (bytes.size() < count && platform::RealNowMs() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    uint8_t buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    // Stamped after the read: a slow thread can make an arrival look late but not early, which
    // suits the lower bounds.
    arrivals.push_back({bytes.size(), platform::NowNs()});
  }
  return arrivals;
}

using LineTest = CompressedClock;

TEST_F(LineTest, ARequestReachesTheDeviceOnlyWhenItsLastByteHasArrived) {
  SocketPort port;
  Line line(port, k8N1);
  const auto request = Bytes(106);
  // Taken before the write, so that no byte can have started earlier.
  const int64_t written = platform::NowNs();
  ASSERT_EQ(::write(port.Pc(), request.data(), request.size()), 106);
  std::vector<uint8_t> got;
  while (got.size() < request.size()) {
    ASSERT_TRUE(line.Receive(got, 5'000));
    ASSERT_GE(platform::NowNs(), line.LastArrivalNs());
    // Receive may hand over the request in parts. Each part is held to the time of all bytes so
    // far, for example 53 bytes to at least 27.6 ms at ten bits each.
    ASSERT_GE(line.LastArrivalNs() - written, TransmitNs(k8N1, int64_t(got.size())));
  }
  EXPECT_EQ(got, request);
  EXPECT_GE(platform::NowNs() - written, 55'208'334);
  EXPECT_EQ(line.Incoming(), 0u);
}

TEST_F(LineTest, ReceiveGivesUpAfterItsTimeOutAndZeroOnlyLooks) {
  SocketPort port;
  Line line(port, k8N1);
  std::vector<uint8_t> got;
  const int64_t start = platform::NowNs();
  // Running out of time is no error: Receive returns true and leaves the vector empty.
  ASSERT_TRUE(line.Receive(got, 100));
  EXPECT_TRUE(got.empty());
  EXPECT_GE(platform::NowNs() - start, 100'000'000);
  ASSERT_TRUE(line.Receive(got, 0));
  EXPECT_TRUE(got.empty());
}

TEST_F(LineTest, AnAnswerReachesThePcAtTheLinesRateAndNeverEarly) {
  SocketPort port;
  Line line(port, k8N1, LineOptions{8});
  const auto answer = Bytes(51);
  std::vector<uint8_t> atPc;
  std::vector<Arrival> arrivals;
  // The PC end reads in its own thread, because arrivals must be stamped while Send is still under
  // way.
  std::thread pc([&] { arrivals = ReadAtPc(port.Pc(), answer.size(), atPc); });
  const int64_t start = platform::NowNs();
  ASSERT_TRUE(line.Send(answer));
  const int64_t sent = platform::NowNs();
  pc.join();
  EXPECT_EQ(atPc, answer);
  // Send returns only when the last frame is over, here after 26.6 ms.
  EXPECT_GE(sent - start, TransmitNs(k8N1, 51));
  for (const auto& a : arrivals) {
    EXPECT_GE(a.atNs - start, TransmitNs(k8N1, int64_t(a.total))) << a.total;
  }
}

TEST_F(LineTest, BytesFromThePcWhileAnAnswerGoesOutAreKept) {
  SocketPort port;
  Line line(port, k8N1);
  std::vector<uint8_t> atPc;
  std::thread pc([&] {
    // Waiting for the first answer byte makes sure that the 9 bytes are written after Send has
    // begun.
    ReadAtPc(port.Pc(), 1, atPc);
    const auto next = Bytes(9, 100);
    [[maybe_unused]] ssize_t n = ::write(port.Pc(), next.data(), next.size());
    // Continues to 106 bytes in total, the first read included.
    ReadAtPc(port.Pc(), 106, atPc);
  });
  ASSERT_TRUE(line.Send(Bytes(106)));
  std::vector<uint8_t> got;
  while (got.size() < 9) ASSERT_TRUE(line.Receive(got, 5'000));
  pc.join();
  EXPECT_EQ(got, Bytes(9, 100));
  EXPECT_EQ(atPc, Bytes(106));
  EXPECT_EQ(line.Incoming(), 0u);
}

TEST_F(LineTest, APseudoTerminalFollowsTheSpeedThePcSets) {
  const LineSettings k7E1{19200, 7, Parity::kEven, StopBits::kOne};
  PtyPort port(PtyPortOptions{k7E1, true});
  ASSERT_TRUE(port.Open());
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  const int pc = ::open(port.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(pc, 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(pc, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tio.c_cflag |= CSTOPB;
  ASSERT_EQ(::tcsetattr(pc, TCSANOW, &tio), 0);
  // 7E2: eleven bits a character
  const LineSettings k7E2At9600{9600, 7, Parity::kEven, StopBits::kTwo};
  EXPECT_EQ(port.Settings(), k7E2At9600);

  // The line is given 8N1 at 19200, but the port's own settings must win.
  Line line(port, k8N1);
  const auto request = Bytes(20, 0x30);
  const int64_t written = platform::NowNs();
  ASSERT_EQ(::write(pc, request.data(), request.size()), 20);
  std::vector<uint8_t> got;
  while (got.size() < request.size()) ASSERT_TRUE(line.Receive(got, 5'000));
  EXPECT_EQ(got, request);
  EXPECT_EQ(line.Settings(), k7E2At9600);
  // 20 characters of 11 bits at 9600 take 22.9 ms; with the 8N1 settings given to the line it
  // would be only 10.4 ms.
  EXPECT_GE(line.LastArrivalNs() - written, TransmitNs(k7E2At9600, 20));

  const int64_t start = platform::NowNs();
  ASSERT_TRUE(line.Send(request));
  EXPECT_GE(platform::NowNs() - start, TransmitNs(k7E2At9600, 20));
  std::vector<uint8_t> atPc;
  // No reader thread is needed here, since the terminal buffers the 20 bytes until they are read.
  ReadAtPc(pc, 20, atPc);
  EXPECT_EQ(atPc, request);
  ::close(pc);
}

TEST_F(LineTest, AStopEndsAWaitingReceive) {
  PtyPort port;
  ASSERT_TRUE(port.Open());
  Line line(port, k8N1);
  std::thread stopper([&] { port.RequestStop(); });
  std::vector<uint8_t> got;
  // -1 waits without limit, so only the stop can end the call. The stop may come before or during
  // the wait, and both must give false.
  EXPECT_FALSE(line.Receive(got, -1));
  stopper.join();
}

// A client that sets the line over the COM port option, byte by byte as a PC's driver would.
int ConnectAndSet(uint16_t port, uint32_t baud, uint8_t dataSize, uint8_t parity) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  const uint8_t iac = 255, sb = 250, se = 240, will = 251, com = 44;
  // WILL offers the COM port option, then three subnegotiations set rate, data size and parity.
  // The rate goes out as four bytes, highest first: 1200 is 0, 0, 4, 176. Values are written
  // unescaped, so none may contain a 255 byte.
  const std::vector<uint8_t> setup = {
      iac, will, com,
      iac, sb, com, 1, uint8_t(baud >> 24), uint8_t(baud >> 16), uint8_t(baud >> 8), uint8_t(baud),
      iac, se,
      iac, sb, com, 2, dataSize, iac, se,
      iac, sb, com, 3, parity, iac, se};
  if (::write(fd, setup.data(), setup.size()) != ssize_t(setup.size())) return -1;
  return fd;
}

TEST_F(LineTest, AnRfc2217SessionTimesBytesAtTheSettingsTheClientAskedFor) {
  Rfc2217Server server;
  ASSERT_TRUE(server.Start());
  Rfc2217Port port(server, Rfc2217PortOptions{k8N1, true});
  const int pc = ConnectAndSet(server.Port(), 1200, 8, 3);  // 1200 8E1: 11 bits
  ASSERT_GE(pc, 0);
  // Parity is the last setting sent, so once it has arrived the rate and data size are in force
  // too.
  ASSERT_TRUE(server.WaitUntil([](const Rfc2217State& s) { return s.line.parity == 3; },
                               std::chrono::seconds(10)));
  // The client sent no stop size, so the one stop bit comes from the port's initial settings.
  const LineSettings k8E1At1200{1200, 8, Parity::kEven, StopBits::kOne};
  EXPECT_EQ(port.Settings(), k8E1At1200);

  Line line(port, k8N1);
  const std::vector<uint8_t> request = {'P', '1', '2', '\r'};
  const int64_t written = platform::NowNs();
  ASSERT_EQ(::write(pc, request.data(), request.size()), 4);
  std::vector<uint8_t> got;
  while (got.size() < request.size()) ASSERT_TRUE(line.Receive(got, 5'000));
  EXPECT_EQ(got, request);
  // 4 characters of 11 bits at 1200 take at least 36.7 ms.
  EXPECT_GE(line.LastArrivalNs() - written, TransmitNs(k8E1At1200, 4));
  port.RequestStop();
  // The stop was requested before this call, so the port has to remember it.
  EXPECT_FALSE(line.Receive(got, -1));
  ::close(pc);
  server.Stop();
}

}  // namespace
}  // namespace sim::line
