// A simulator's program as a child process: its port from the first line it prints ("PTY path"
// or "RFC2217 url"), operator commands on its standard input with one answer line each, and how
// it ended once stopped.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

class SimProgram {
 public:
  SimProgram() = default;
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;
  ~SimProgram() { Stop(); }

  // Starts the program with the test's environment; true once it printed its "PTY" or "RFC2217"
  // line.
  bool Start(const std::string& program, const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    const std::optional<std::string> first = ReadLine(std::chrono::seconds(10));
    if (!first) return false;
    if (first->rfind("PTY ", 0) == 0) {
      port_ = first->substr(4);
      pty_ = true;
    } else if (first->rfind("RFC2217 ", 0) == 0) {
      port_ = first->substr(8);
    } else {
      return false;
    }
    return true;
  }

  // The pseudo-terminal's path or the RFC 2217 url.
  const std::string& Port() const { return port_; }
  bool Pty() const { return pty_; }

  // Sends one operator command and returns its answer line.
  std::optional<std::string> Command(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return std::nullopt;
    return ReadLine(std::chrono::seconds(10));
  }

  // Ends the program with the signal (SIGKILL: no clean-up of its own) and waits for it; its wait
  // status, none when it was not running. It may be started again afterwards.
  std::optional<int> Stop(int signal = SIGTERM) {
    std::optional<int> ended;
    if (pid_ > 0) {
      ::kill(pid_, signal);
      int status = 0;
      if (::waitpid(pid_, &status, 0) == pid_) ended = status;
    }
    for (int fd : {toChild_, fromChild_})
      if (fd >= 0) ::close(fd);
    pid_ = -1;
    toChild_ = fromChild_ = -1;
    buffer_.clear();
    port_.clear();
    pty_ = false;
    return ended;
  }

 private:
  std::optional<std::string> ReadLine(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fromChild_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffer_;
  std::string port_;
  bool pty_ = false;
};

// Runs program to its end with its output discarded; its exit code, -1 when it did not exit.
inline int ExitCodeOf(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The pseudo-terminal at path opened raw, as the PC's side of the line; -1 when it cannot be.
inline int OpenRawTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    return -1;
  }
  ::cfmakeraw(&tio);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace testing_support
