// Closing a port while another thread waits on it, and peers that vanish mid-read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "frame/serial_library.h"
#include "platform/serial_open.h"
#include "pty_pair.h"
#include "scratch_directory.h"
#include "sim/rfc2217_server.h"
#include "thread_state.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using serial_test::MapDirectory;
using serial_test::PtyPair;

// A read that would wait without limit, on its own thread.
class ReadForever {
 public:
  explicit ReadForever(platform::SerialPort& port) {
    // Set before the thread starts, so the read cannot begin with the port's earlier limit. The
    // port is held by reference and must outlive this object.
    frame::SetReadTimeout(port, 0);
    result_ = std::async(std::launch::async, [this, &port]() -> int {
      tid_ = gettid();
      uint8_t buffer[8];
      return frame::ReadPort(port, buffer, sizeof buffer);
    });
  }
  // True once the reader sleeps in its wait.
  bool Waiting() {
    // An id of 0 means that the reader has not run yet, so there is no thread to ask about.
    return testing_support::WaitUntil(
        [this] { return tid_ != 0 && testing_support::ThreadSleeps(tid_); });
  }
  bool EndsWithin(std::chrono::seconds s) {
    return result_.wait_for(s) == std::future_status::ready;
  }
  // Good for one call, as get() uses up the future. The tests check EndsWithin first, since get()
  // blocks for as long as the read does.
  int Result() { return result_.get(); }

 private:
  std::atomic<pid_t> tid_{0};
  // Declared last and so destroyed first: a future from std::async waits for its thread, which
  // still uses tid_.
  std::future<int> result_;
};

TEST(PortClose, EndsAReadWaitingOnAnotherThread) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  sim::Rfc2217Server server;
  ASSERT_TRUE(server.Start());
  MapDirectory map;
  map.Write("COM1 = " + pty.SlaveName() + "\nCOM2 = " + server.Url() + "\n");
  // Runs once over a pseudo-terminal and once over RFC 2217; on both, the close must end the read
  // with code 7.
  for (const char* name : {"COM1", "COM2"}) {
    auto opened = frame::OpenPort(name, {}, map.Path());
    ASSERT_EQ(opened.code, 0) << name;
    ReadForever reader(*opened.port);
    ASSERT_TRUE(reader.Waiting()) << name;
    EXPECT_EQ(frame::ClosePort(*opened.port), 0) << name;
    ASSERT_TRUE(reader.EndsWithin(10s)) << name;
    EXPECT_EQ(reader.Result(), 7) << name;
  }
}

// The same on a device that vanished and was opened again.
TEST(PortClose, EndsAReadWaitingOnAPortThatCameBack) {
  testing_support::ScratchDirectory dir;
  // The port is opened through this link, so its path stays the same while the pseudo-terminal
  // behind it is replaced.
  const std::string link = dir.File("tty");
  auto first = std::make_unique<PtyPair>();
  ASSERT_TRUE(first->Ok());
  ASSERT_EQ(::symlink(first->SlaveName().c_str(), link.c_str()), 0);
  platform::PortTarget target{platform::PortTarget::Kind::kDevice, link, {}, 0};
  auto opened = platform::OpenSerialPort(target, {19200}, {20, 50});
  ASSERT_TRUE(opened.port);
  auto& port = *opened.port;
  ASSERT_TRUE(port.SetReadTimeout(50));
  first.reset();
  ::unlink(link.c_str());
  uint8_t byte;
  EXPECT_EQ(port.Read(&byte, 1), -1);
  PtyPair second;
  ASSERT_TRUE(second.Ok());
  ASSERT_EQ(::symlink(second.SlaveName().c_str(), link.c_str()), 0);
  // While the device is away a read gives -1; 0 is a plain time-out, which means the second
  // terminal is open.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return port.Read(&byte, 1) == 0; }));

  ReadForever reader(port);
  ASSERT_TRUE(reader.Waiting());
  EXPECT_TRUE(port.Close());
  ASSERT_TRUE(reader.EndsWithin(10s));
  EXPECT_EQ(reader.Result(), 7);
  // The link still leads to a live terminal, so -1 shows that Close ended the reopening too.
  EXPECT_EQ(port.Read(&byte, 1), -1) << "closed for good";
  EXPECT_EQ(port.Write(&byte, 1), -1);
}

TEST(PortClose, APseudoTerminalWhosePeerClosesMidReadFailsTheRead) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  MapDirectory map;
  map.Write("COM1 = " + pty.SlaveName() + "\n");
  auto opened = frame::OpenPort("COM1", {}, map.Path());
  ASSERT_EQ(opened.code, 0);
  ReadForever reader(*opened.port);
  ASSERT_TRUE(reader.Waiting());
  // Nobody closes the port here: the hang-up alone has to end a read without a time limit.
  pty.CloseMaster();
  ASSERT_TRUE(reader.EndsWithin(10s));
  EXPECT_EQ(reader.Result(), 7);
}

}  // namespace
