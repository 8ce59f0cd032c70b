// A pseudo-terminal pair: the test holds the master, the code under test opens the slave by name.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace serial_test {

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      char name[64];
      if (ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
    }
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_ >= 0 && !slave_.empty(); }
  int Master() const { return master_; }
  const std::string& SlaveName() const { return slave_; }

  bool Write(const std::string& bytes) {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Reads until count bytes came or the deadline passed.
  std::string Read(std::size_t count,
                   std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (out.size() < count) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[256];
      ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - out.size()));
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

// A directory holding a "ports.map", removed with the object.
class MapDirectory {
 public:
  MapDirectory() {
    char pattern[] = "/tmp/serial_test_XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~MapDirectory() {
    if (path_.empty()) return;
    ::unlink((path_ + "/ports.map").c_str());
    ::rmdir(path_.c_str());
  }
  void Write(const std::string& text) {
    int fd = ::open((path_ + "/ports.map").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace serial_test
