// A device that vanishes and comes back: a pseudo-terminal link removed and made anew, an RFC 2217
// server that stops and starts again on the same port. The port object stays; reads fail while the
// device is away, without spinning, and carry data again once it is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_open.h"
#include "pty_pair.h"
#include "scratch_directory.h"
#include "sim/rfc2217_server.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 10s;

std::string ReadText(platform::SerialPort& port, std::size_t count) {
  std::string out(count, '\0');
  const long n = port.Read(reinterpret_cast<uint8_t*>(out.data()), count);
  return n > 0 ? out.substr(0, static_cast<std::size_t>(n)) : std::string();
}

// Reads until a read times out instead of failing: the device is open again. Counts the failures.
bool BackWithin(platform::SerialPort& port, int& failures) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < end) {
    uint8_t byte;
    const long n = port.Read(&byte, 1);
    if (n == 0) return true;
    if (n < 0) ++failures;
  }
  return false;
}

TEST(PortComesBack, PseudoTerminalLinkMadeAnew) {
  testing_support::ScratchDirectory dir;
  const std::string link = dir.File("tty");
  auto first = std::make_unique<serial_test::PtyPair>();
  ASSERT_TRUE(first->Ok());
  ASSERT_EQ(::symlink(first->SlaveName().c_str(), link.c_str()), 0);
  platform::PortTarget target{platform::PortTarget::Kind::kDevice, link, {}, 0};
  auto opened = platform::OpenSerialPort(target, {19200}, {50, 200});
  ASSERT_TRUE(opened.port);
  auto& port = *opened.port;
  ASSERT_TRUE(port.SetReadTimeout(100));
  ASSERT_TRUE(first->Write("ab"));
  EXPECT_EQ(ReadText(port, 2), "ab");

  // the peer goes and its link with it
  first.reset();
  ::unlink(link.c_str());
  uint8_t byte;
  EXPECT_EQ(port.Read(&byte, 1), -1);
  // away: each read waits out its time-out before it fails, never spins
  const int64_t before = platform::RealNowMs();
  EXPECT_EQ(port.Read(&byte, 1), -1);
  EXPECT_GE(platform::RealNowMs() - before, 90);
  EXPECT_EQ(port.Write(&byte, 1), -1);

  serial_test::PtyPair second;
  ASSERT_TRUE(second.Ok());
  ASSERT_EQ(::symlink(second.SlaveName().c_str(), link.c_str()), 0);
  int failures = 0;
  ASSERT_TRUE(BackWithin(port, failures));
  EXPECT_LT(failures, 50) << "one failure per time-out at most";
  ASSERT_TRUE(second.Write("cd"));
  EXPECT_EQ(ReadText(port, 2), "cd");
  uint32_t ms = 0;
  ASSERT_TRUE(port.GetReadTimeout(ms));
  EXPECT_EQ(ms, 100u) << "the new device keeps the time-out";
  const uint8_t reply[] = {'o', 'k'};
  EXPECT_EQ(port.Write(reply, 2), 2);
  EXPECT_EQ(second.Read(2), "ok");
  EXPECT_TRUE(port.Close());
}

TEST(PortComesBack, Rfc2217ServerStartedAgain) {
  auto server = std::make_unique<sim::Rfc2217Server>();
  ASSERT_TRUE(server->Start());
  const uint16_t tcpPort = server->Port();
  platform::PortTarget target{platform::PortTarget::Kind::kRfc2217, {}, "127.0.0.1", tcpPort};
  auto opened = platform::OpenSerialPort(target, {9600}, {50, 200});
  ASSERT_TRUE(opened.port);
  auto& port = *opened.port;
  ASSERT_TRUE(port.SetReadTimeout(100));
  ASSERT_TRUE(server->Write("ab"));
  EXPECT_EQ(ReadText(port, 2), "ab");

  server.reset();
  uint8_t byte;
  EXPECT_EQ(port.Read(&byte, 1), -1);
  server = std::make_unique<sim::Rfc2217Server>();
  ASSERT_TRUE(server->Start(tcpPort));
  int failures = 0;
  ASSERT_TRUE(BackWithin(port, failures)) << failures;
  ASSERT_TRUE(server->WaitUntil([](const sim::Rfc2217State& s) { return s.connected; }, kDeadline));
  ASSERT_TRUE(server->Write("cd"));
  EXPECT_EQ(ReadText(port, 2), "cd");
  EXPECT_EQ(server->State().line.baud, 9600u) << "the same settings on the new session";
  EXPECT_TRUE(port.Close());
}

TEST(PortComesBack, CloseWakesAReadWhileAway) {
  testing_support::ScratchDirectory dir;
  const std::string link = dir.File("tty");
  auto pty = std::make_unique<serial_test::PtyPair>();
  ASSERT_EQ(::symlink(pty->SlaveName().c_str(), link.c_str()), 0);
  platform::PortTarget target{platform::PortTarget::Kind::kDevice, link, {}, 0};
  auto opened = platform::OpenSerialPort(target, {19200});
  ASSERT_TRUE(opened.port);
  ASSERT_TRUE(opened.port->SetReadTimeout(0));  // waits without end
  pty.reset();
  uint8_t byte;
  EXPECT_EQ(opened.port->Read(&byte, 1), -1);
  std::thread reader([&] { EXPECT_EQ(opened.port->Read(&byte, 1), -1); });
  EXPECT_TRUE(opened.port->Close());
  reader.join();
}

}  // namespace
