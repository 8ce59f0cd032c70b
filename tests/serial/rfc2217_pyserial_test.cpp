// The simulators' RFC 2217 server seen by a client we did not write: pyserial, run as a child
// process, reads the modem lines with and without polling and passes data both ways.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <string>

#include "sim/rfc2217_server.h"

namespace {

using namespace std::chrono_literals;

// pyserial_client.py as a child process with pipes on stdin and stdout.
class PyserialClient {
 public:
  // All pipe ends are close-on-exec, and only the dup2 copies on 0 and 1 survive into the script.
  // Otherwise the script would hold the write end of its own input and never see it end. If a pipe
  // cannot be made, in_ and pid_ stay -1, Ask returns "" and the destructor has no child to wait
  // for.
  PyserialClient() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const char* argv[] = {QIB_PYTHON3, QIB_PYSERIAL_CLIENT, nullptr};
      ::execv(argv[0], const_cast<char**>(argv));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  // The order matters: closing the input tells the script to finish, and draining its output keeps
  // it from blocking on a full pipe while it does. SIGKILL then bounds the waitpid if the script
  // hangs. It does no harm to a script that has ended, since a child not yet waited for keeps its
  // pid.
  ~PyserialClient() {
    if (in_ >= 0) ::close(in_);  // the script ends at the end of its input
    if (pid_ > 0) {
      while (!ReadLine(5s).empty()) {
      }
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  // Sends one command and returns its one-line answer, or "" when none came in time.
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (in_ < 0 || ::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return "";
    return ReadLine(15s);
  }

 private:
  std::string ReadLine(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      // The buffer is searched before polling, because one read may bring several lines. Text
      // after the newline stays in buffer_ for the next call.
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      // End of file and a read error give "" just like a time-out, and an incomplete line stays in
      // the buffer.
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

std::string Lines(const sim::Rfc2217ModemLines& l) {
  return std::string("lines ") + (l.cts ? "1" : "0") + " " + (l.dsr ? "1" : "0") + " " +
         (l.dcd ? "1" : "0") + " " + (l.ri ? "1" : "0");
}

TEST(Rfc2217Pyserial, ReadsTheModemLinesFromTheFirstReadOn) {
  if (!QIB_HAVE_PYSERIAL) GTEST_SKIP() << "python3-serial is not installed";
  // With poll_modem, pyserial asks the server for the modem state when a line is read; without it,
  // the client relies on the server's notifications. Both ways must give the same answers.
  const char* suffixes[] = {"", "?poll_modem"};
  const sim::Rfc2217ModemLines steps[] = {
      {true, true, false, false}, {true, true, true, false}, {true, true, true, true},
      {true, true, true, false},  {false, true, false, false}, {false, false, false, false},
  };
  for (const char* suffix : suffixes) {
    SCOPED_TRACE(suffix);
    sim::Rfc2217Server server;
    ASSERT_TRUE(server.Start());
    // Lines set before the session: the client must know them right after its open.
    server.SetModemLines({true, false, true, false});
    PyserialClient client;
    ASSERT_EQ(client.Ask("open " + server.Url() + suffix), "opened");
    EXPECT_EQ(client.Ask("lines"), "lines 1 0 1 0");
    for (const auto& lines : steps) {
      server.SetModemLines(lines);
      const std::string want = Lines(lines);
      EXPECT_EQ(client.Ask("wait" + want.substr(5)), want);
    }
    EXPECT_EQ(server.State().protocolErrors, 0);
    EXPECT_EQ(client.Ask("close"), "closed");
  }
}

TEST(Rfc2217Pyserial, PassesEveryByteValueBothWays) {
  if (!QIB_HAVE_PYSERIAL) GTEST_SKIP() << "python3-serial is not installed";
  sim::Rfc2217Server server;
  ASSERT_TRUE(server.Start());
  PyserialClient client;
  ASSERT_EQ(client.Ask("open " + server.Url()), "opened");
  std::string all, hex;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // These six bytes make 262 in all. Telnet gives 0xFF and a CR followed by NUL or LF a special
  // meaning, so they would reveal missing escaping or newline translation.
  all += std::string("\r\0\r\n\xff\xff", 6);
  static const char kDigits[] = "0123456789abcdef";
  // The unsigned loop variable keeps the shifted index within 0 to 15 for bytes from 0x80 up; 0x0d
  // becomes "0d".
  for (unsigned char c : all) hex += {kDigits[c >> 4], kDigits[c & 15]};
  ASSERT_EQ(client.Ask("write " + hex), "written");
  auto got = server.ReadExactly(all.size(), 5s);
  EXPECT_EQ(std::string(got.begin(), got.end()), all);
  ASSERT_TRUE(server.Write(all));
  EXPECT_EQ(client.Ask("read " + std::to_string(all.size())), "read " + hex);
  EXPECT_EQ(server.State().line.baud, 9600u);
  EXPECT_EQ(server.State().protocolErrors, 0);
}

}  // namespace
