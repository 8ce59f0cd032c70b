// The Numotel simulator's program as a child process: its port from the first line it prints,
// operator commands on its standard input, one answer line each.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace ey24_e2e {

class NumotelProcess {
 public:
  NumotelProcess() = default;
  NumotelProcess(const NumotelProcess&) = delete;
  NumotelProcess& operator=(const NumotelProcess&) = delete;
  ~NumotelProcess() { Stop(); }

  // Starts the program; true once it printed its "PTY" or "RFC2217" line.
  bool Start(const std::string& program, const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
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
    ::fcntl(toChild_, F_SETFD, FD_CLOEXEC);
    ::fcntl(fromChild_, F_SETFD, FD_CLOEXEC);
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    const std::optional<std::string> first = ReadLine(std::chrono::seconds(10));
    if (!first) return false;
    if (first->rfind("PTY ", 0) == 0)
      port_ = first->substr(4);
    else if (first->rfind("RFC2217 ", 0) == 0)
      port_ = first->substr(8);
    else
      return false;
    return true;
  }

  // The pseudo-terminal's path or the RFC 2217 url.
  const std::string& Port() const { return port_; }

  // Sends one operator command and returns its answer line.
  std::optional<std::string> Command(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return std::nullopt;
    return ReadLine(std::chrono::seconds(10));
  }

  // Ends the program with the signal (SIGKILL: no clean-up of its own) and waits for it.
  void Stop(int signal = SIGTERM) {
    if (toChild_ >= 0) ::close(toChild_);
    if (pid_ > 0) {
      ::kill(pid_, signal);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (fromChild_ >= 0) ::close(fromChild_);
    pid_ = -1;
    toChild_ = fromChild_ = -1;
    buffer_.clear();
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
};

}  // namespace ey24_e2e
