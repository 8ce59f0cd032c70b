// The RFC 2217 backend against a real access server: Debian's ser2net serving a pseudo-terminal.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>

#include "frame/serial_library.h"
#include "pty_pair.h"
#include "wait_until.h"

// POSIX leaves this declaration to the program; the child gets the test's own environment through
// it.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using serial_test::MapDirectory;
using serial_test::PtyPair;
using testing_support::WaitUntil;

constexpr const char* kSer2net = "/usr/sbin/ser2net";

// Port 0 in the zeroed address makes the kernel pick a free port, which getsockname then reads
// back. The socket is closed so that ser2net can bind the number itself. Returns 0 on failure.
uint16_t FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// Owns one child process: the destructor stops and reaps it, also when an assertion leaves the
// test early.
class Ser2netProcess {
 public:
  bool Start(const std::string& config, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open of descriptor 1, so that stderr lands in the log as well.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string c = config;
    // -d keeps ser2net from detaching, so pid_ remains the process to stop; -u turns off UUCP
    // locking.
    char* argv[] = {const_cast<char*>(kSer2net),
                    const_cast<char*>("-d"),
                    const_cast<char*>("-u"),
                    const_cast<char*>("-c"),
                    c.data(),
                    nullptr};
    int rc = posix_spawn(&pid_, kSer2net, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  ~Ser2netProcess() {
    // pid_ is -1 before a start, and kill with -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
};

TEST(Ser2net, ServesAPseudoTerminalThroughTheRfc2217Backend) {
  if (access(kSer2net, X_OK) != 0) GTEST_SKIP() << kSer2net << " is not installed";
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  MapDirectory dir;
  const uint16_t tcpPort = FreeLoopbackPort();
  ASSERT_NE(tcpPort, 0);
  const std::string config = dir.Path() + "/ser2net.yaml";
  {
    std::ofstream out(config);
    // The connector starts at 9600, so 19200 on the terminal later proves that the client's
    // setting came through.
    out << "connection: &serialtest\n"
        << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << tcpPort << "\n"
        << "  connector: serialdev," << pty.SlaveName() << ",9600n81,local\n";
  }
  dir.Write("COM3 = rfc2217://127.0.0.1:" + std::to_string(tcpPort) + "\n");
  Ser2netProcess ser2net;
  ASSERT_TRUE(ser2net.Start(config, dir.Path() + "/ser2net.log"));

  // ser2net refuses connections until it listens; the open is retried until then.
  frame::OpenPortResult opened;
  // Code 1 means the port could not be opened yet. Any other code ends the wait, and the assertion
  // below then demands 0.
  ASSERT_TRUE(WaitUntil(
      [&] {
        opened = frame::OpenPort("COM3", {19200, 8, 0, 0}, dir.Path());
        return opened.code != 1;
      },
      10s));
  ASSERT_EQ(opened.code, 0);

  termios tio;
  // The speed travels through ser2net before it reaches the terminal, so it is polled for.
  EXPECT_TRUE(
      WaitUntil([&] { return tcgetattr(pty.Master(), &tio) == 0 && cfgetospeed(&tio) == B19200; }));

  // Bytes that telnet treats specially: 0xFF must be doubled on the wire, and CR followed by LF or
  // NUL must not be altered. The explicit length, 13, keeps the final NUL.
  const std::string out = std::string(
      "P01205/\x06"
      "F\xff\r\n\0",
      13);
  ASSERT_EQ(
      frame::WritePort(*opened.port, reinterpret_cast<const uint8_t*>(out.data()), out.size()), 0);
  EXPECT_EQ(pty.Read(out.size()), out);

  // The same in the other direction: without correct escaping two 0xFF would arrive as one, and
  // the NUL after CR could vanish.
  const std::string in = std::string("U01205\n\r\xff\xff\r\0", 12);
  ASSERT_TRUE(pty.Write(in));
  std::vector<uint8_t> buffer(in.size());
  std::size_t received = 0;
  EXPECT_EQ(frame::ReadPort(*opened.port, buffer.data(), buffer.size(), &received), 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received)),
            in);
  EXPECT_EQ(frame::ClosePort(*opened.port), 0);
  ::unlink(config.c_str());
  ::unlink((dir.Path() + "/ser2net.log").c_str());
}

}  // namespace
