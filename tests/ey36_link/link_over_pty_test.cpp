// The link over a real serial port object on the simulator's pseudo-terminal, with paced output
// and real read time-outs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "ey36/commands/command_senders.h"
#include "ey36/link/com_link_port.h"
#include "ey36/link/telegram_link.h"
#include "platform/serial_open.h"
#include "recording_reporter.h"
#include "sim/router291/pty_server.h"

namespace {

using sim::router291::Fault;
using sim::router291::StatusRelease;
using testing::ElementsAre;
using testing::IsEmpty;

// The same rate goes to the simulator and to the opened port.
constexpr int kBaud = 19200;
constexpr uint32_t kReadTimeoutMs = 300;

// The server works on the router and linkPort on the slot, so each is declared after what it uses
// and destroyed before it.
class LinkOverPtyTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::router291::Router291Config config;
    config.p1 = 7;
    config.nextPagePtr = 500;
    router = std::make_unique<sim::router291::Router291>(config);
    server = std::make_unique<sim::router291::PtyServer>(
        *router, sim::router291::PtyServerOptions{kBaud, 500});
    // The server must be running before its slave path can be opened. The assertions are the
    // reason for doing this in SetUp and not in a constructor.
    ASSERT_TRUE(server->Start());
    platform::PortTarget target;
    target.kind = platform::PortTarget::Kind::kDevice;
    target.path = server->SlavePath();
    platform::LineSettings settings;
    settings.baud = kBaud;
    auto opened = platform::OpenSerialPort(target, settings);
    ASSERT_EQ(opened.error, platform::OpenError::kNone);
    port = std::move(opened.port);
    ASSERT_TRUE(port->SetReadTimeout(kReadTimeoutMs));
    // The slot shares ownership of the port, while the fixture keeps its own pointer so that
    // TearDown can close it.
    slot.Set(port);
    link.port = &linkPort;
    link.reporter = &reporter;
    link.driverNumber = 3;
  }

  // gtest runs this even when an assertion in SetUp failed, so either pointer may still be null.
  // The client side is closed before the server stops.
  void TearDown() override {
    if (port) port->Close();
    if (server) server->Stop();
  }

  std::unique_ptr<sim::router291::Router291> router;
  std::unique_ptr<sim::router291::PtyServer> server;
  std::shared_ptr<platform::SerialPort> port;
  frame::PortSlot slot;
  ey36::ComLinkPort linkPort{slot};
  testing_support::RecordingReporter reporter;
  ey36::TelegramLink link;
};

TEST_F(LinkOverPtyTest, StartUpExchanges) {
  std::array<uint8_t, ey36::kReceiveBufferSize> answer{};
  std::size_t length = 0;
  uint8_t status = 0;
  ASSERT_EQ(ey36::ReadPage0(link, answer, length, status), 0);
  EXPECT_EQ(length, 331u);
  ASSERT_EQ(ey36::ReadPage1(link, answer, length, status), 0);
  EXPECT_TRUE(ey36::WritePcNumberTo291(link, 31746));
  uint8_t p1 = 0;
  uint16_t next = 0;
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(p1, 7);
  EXPECT_EQ(next, 500);
  // Of all these exchanges, writing the PC number is the one that reports something: 546, which is
  // no failure.
  EXPECT_THAT(reporter.Ids(), ElementsAre(546));
  EXPECT_THAT(router->ProtocolErrors(), IsEmpty());
}

TEST_F(LinkOverPtyTest, SilenceRunsIntoTheReadTimeOut) {
  router->InjectFault(Fault::Silence());
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  // The call returns 2 after the 300 ms read time-out has really run out. The fault covers one
  // answer, so the same call succeeds afterwards without reopening the port.
  EXPECT_EQ(ey36::GetPagePointers(link, p1, next, status), 2);
  EXPECT_THAT(reporter.Ids(), ElementsAre(532, 533, 540));
  reporter.Clear();
  EXPECT_EQ(ey36::GetPagePointers(link, p1, next, status), 0) << "the line recovers";
}

TEST_F(LinkOverPtyTest, MissingGroupThenTheLineRecovers) {
  // An answer that stops short also ends in the time-out and gives 2. The second read shows that
  // no rest of it disturbs the next exchange.
  router->InjectFault(Fault::MissingGroups(1));
  uint16_t value = 0;
  uint8_t status = 0;
  EXPECT_EQ(ey36::ReadPage1DW57(link, value, status), 2);
  EXPECT_THAT(reporter.Ids(), ElementsAre(533, 615));
  reporter.Clear();
  EXPECT_EQ(ey36::ReadPage1DW57(link, value, status), 0);
  EXPECT_THAT(reporter.Ids(), IsEmpty());
}

TEST_F(LinkOverPtyTest, WriteCounterRecoveryOverTheLine) {
  router->SetSystemStatus(0x13, StatusRelease::kOnCommandPagePointer);
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  // The recovery happens inside this one call: the router gives up status 0x13 when it receives a
  // command page pointer, so the call ends with status 0x10 and P1 at 2 where the configuration
  // had 7. The check of router->P1() confirms that the router itself moved.
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(status, 0x10);
  EXPECT_EQ(p1, 2);
  EXPECT_EQ(router->P1(), 2);
}

TEST_F(LinkOverPtyTest, CommandWithItsAcknowledgement) {
  ey36::CommandContext ctx;
  ctx.link = &link;
  ctx.pcNumber = 31745;
  uint8_t p1 = 0, status = 0;
  uint16_t next = 0;
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  // Must come before the first send, so that the command goes to page 7, where the router expects
  // it.
  ey36::TakeOverCommandPagePointer(link.state, p1);
  ey36::RequestRecord record;
  record.station = 12;
  record.mfa = 3;
  record.itemCount = 3;
  for (int i = 0; i < 3; ++i) {
    record.itemDws[i] = uint8_t(i);
    record.itemMfas[i] = 3;
  }
  // Three items fill their dwords exactly, one beside the station and two in the next, so none is
  // repeated. The call reads its own acknowledgement, after which P1 is 8, the page passed to the
  // next command.
  EXPECT_EQ(ey36::SendMultiRandomCollect(ctx, record), 0);
  ASSERT_EQ(router->Commands().size(), 1u);
  EXPECT_EQ(router->Commands()[0].page, 7);
  EXPECT_EQ(link.state.couplerP1, 8);
  EXPECT_EQ(ey36::AskAllStationsResponse(ctx, 8), 0);
  EXPECT_THAT(router->ProtocolErrors(), IsEmpty());
}

}  // namespace
