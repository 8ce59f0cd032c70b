#include "sim/router291/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace sim::router291 {
namespace {

constexpr std::size_t kReadChunk = 512;
constexpr std::size_t kPaceChunk = 8;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

PtyServer::PtyServer(Router291& router, PtyServerOptions options)
    : router_(router), options_(options) {}

PtyServer::~PtyServer() { Stop(); }

bool PtyServer::Start() {
  if (thread_.joinable()) return true;
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) return false;
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    CloseFd(master_);
    return false;
  }
  slavePath_ = name;
  // Holding the slave open keeps the master readable while no PC is attached, and lets the
  // line start raw for whoever opens it.
  slave_ = ::open(name, O_RDWR | O_NOCTTY);
  if (slave_ >= 0) {
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(slave_, TCSANOW, &tio);
    }
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    CloseFd(master_);
    CloseFd(slave_);
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PtyServer::Stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  CloseFd(stopFd_);
  CloseFd(slave_);
  CloseFd(master_);
}

bool PtyServer::WaitStop(int ms) {
  pollfd fd{stopFd_, POLLIN, 0};
  return ::poll(&fd, 1, ms) > 0;
}

bool PtyServer::WritePaced(const std::vector<uint8_t>& bytes) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    std::size_t chunk = bytes.size() - sent;
    if (options_.baud > 0) {
      chunk = std::min(chunk, kPaceChunk);
      const auto due =
          start + std::chrono::microseconds(int64_t(sent) * 10'000'000 / options_.baud);
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
      if (wait.count() > 0 && WaitStop(int(wait.count()))) return false;
    }
    const ssize_t n = ::write(master_, bytes.data() + sent, chunk);
    if (n > 0) {
      sent += std::size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd fds[2] = {{master_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) return false;
  }
  return true;
}

void PtyServer::Run() {
  uint8_t buffer[kReadChunk];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int timeout = router_.InRequest() ? options_.interByteTimeoutMs : -1;
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) return;
    if (ready == 0) {
      router_.AbandonPartialRequest();
      continue;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    if (fds[0].revents & POLLHUP) {
      // No slave open any more: wait for a PC without spinning.
      if (WaitStop(50)) return;
      continue;
    }
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (WaitStop(50)) return;
      continue;
    }
    const auto answer = router_.Receive(std::span<const uint8_t>(buffer, std::size_t(n)));
    if (!answer.empty() && !WritePaced(answer)) return;
  }
}

}  // namespace sim::router291
