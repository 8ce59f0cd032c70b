// Closing a port while another thread waits on it, and peers that vanish mid-read.
#include <gtest/gtest.h>

#include <future>

#include "frame/serial_library.h"
#include "pty_pair.h"
#include "sim/rfc2217_server.h"

namespace {

using namespace std::chrono_literals;
using serial_test::MapDirectory;
using serial_test::PtyPair;

// Starts a read that would wait without limit.
std::future<int> ReadForever(platform::SerialPort& port) {
  frame::SetReadTimeout(port, 0);
  // launch::async forces a thread of its own; a deferred task would not start until get(). The
  // port is captured by reference and must outlive the future, which holds in both tests because
  // the future is declared after the port and its destructor waits for the read.
  return std::async(std::launch::async, [&port]() -> int {
    uint8_t buffer[8];
    return frame::ReadPort(port, buffer, sizeof buffer);
  });
}

TEST(PortClose, EndsAReadWaitingOnAnotherThread) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  sim::Rfc2217Server server;
  ASSERT_TRUE(server.Start());
  MapDirectory map;
  map.Write("COM1 = " + pty.SlaveName() + "\nCOM2 = " + server.Url() + "\n");
  for (const char* name : {"COM1", "COM2"}) {
    auto opened = frame::OpenPort(name, {}, map.Path());
    ASSERT_EQ(opened.code, 0) << name;
    auto reader = ReadForever(*opened.port);
    // Nothing makes sure that the read has begun by now. Whether the close comes before or during
    // it, the read has to end with 7.
    EXPECT_EQ(frame::ClosePort(*opened.port), 0) << name;
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready) << name;
    EXPECT_EQ(reader.get(), 7) << name;
  }
}

TEST(PortClose, APseudoTerminalWhosePeerClosesMidReadFailsTheRead) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  MapDirectory map;
  map.Write("COM1 = " + pty.SlaveName() + "\n");
  auto opened = frame::OpenPort("COM1", {}, map.Path());
  ASSERT_EQ(opened.code, 0);
  auto reader = ReadForever(*opened.port);
  // The port itself stays open here; the lost peer alone must end the read, with the same code as
  // a close.
  pty.CloseMaster();
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reader.get(), 7);
}

}  // namespace
