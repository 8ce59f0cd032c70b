// The link through the serial port object's RFC 2217 client to the simulator on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "ey36/link/com_link_port.h"
#include "ey36/link/telegram_link.h"
#include "platform/serial_open.h"
#include "recording_reporter.h"
#include "sim/router291/rfc2217_router_server.h"

namespace {

using sim::router291::Fault;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(LinkOverRfc2217, PageReadsAndAFaultyAnswer) {
  sim::router291::Router291Config config;
  config.p1 = 9;
  sim::router291::Router291 router(config);
  sim::router291::Rfc2217RouterServer server(router, {19200, 500});
  ASSERT_TRUE(server.Start());

  platform::PortTarget target;
  target.kind = platform::PortTarget::Kind::kRfc2217;
  target.host = "127.0.0.1";
  // The port number is asked from the server, so this must follow Start().
  target.tcpPort = server.Port();
  auto opened = platform::OpenSerialPort(target, platform::LineSettings{});
  ASSERT_EQ(opened.error, platform::OpenError::kNone);
  // The time-out is set while opened still owns the port; two lines on, ownership moves to the
  // slot, and from then on the port is reached through slot.Get().
  ASSERT_TRUE(opened.port->SetReadTimeout(300));
  frame::PortSlot slot;
  slot.Set(frame::PortPtr(std::move(opened.port)));
  ey36::ComLinkPort linkPort(slot);
  testing_support::RecordingReporter reporter;
  ey36::TelegramLink link;
  link.port = &linkPort;
  link.reporter = &reporter;

  std::array<uint8_t, ey36::kReceiveBufferSize> answer{};
  std::size_t length = 0;
  uint8_t status = 0;
  ASSERT_EQ(ey36::ReadPage0(link, answer, length, status), 0);
  EXPECT_EQ(length, 331u);

  // A wrong delimiter inside the answer gives 1, unlike the 2 of an answer that never completes.
  // Only the router's answer is spoiled, so its own list of protocol errors stays empty to the
  // end.
  router.InjectFault(Fault::BadDelimiter(20, 0x33));
  EXPECT_EQ(ey36::ReadPage0(link, answer, length, status), 1);
  EXPECT_THAT(reporter.Ids(), ElementsAre(538, 552));

  // The next exchange must work at once, without the test discarding input or reconnecting.
  reporter.Clear();
  uint8_t p1 = 0;
  uint16_t next = 0;
  ASSERT_EQ(ey36::GetPagePointers(link, p1, next, status), 0);
  EXPECT_EQ(p1, 9);
  EXPECT_THAT(reporter.Ids(), IsEmpty());
  // The client closes first, so the server does not stop under an open connection.
  slot.Get()->Close();
  server.Stop();
  EXPECT_THAT(router.ProtocolErrors(), IsEmpty());
}

}  // namespace
