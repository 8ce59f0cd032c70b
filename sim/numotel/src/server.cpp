#include "sim/numotel/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace sim::numotel {
namespace {

constexpr std::size_t kReadChunk = 512;
constexpr std::size_t kSendBurst = 8;
constexpr int kIdleSliceMs = 200;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

int64_t CharacterTimeUs(const LineOptions& line) {
  if (line.baud <= 0) return 0;
  return int64_t(line.bitsPerCharacter) * 1'000'000 / line.baud;
}

PtyEnd::~PtyEnd() {
  CloseFd(stopFd_);
  CloseFd(slave_);
  CloseFd(master_);
}

bool PtyEnd::Open() {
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
  return true;
}

bool PtyEnd::Read(std::vector<uint8_t>& out, int timeoutMs) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeoutMs);
  if (ready < 0) return errno == EINTR;
  if (fds[1].revents & POLLIN) return false;
  if (ready == 0) return true;
  if (fds[0].revents & (POLLERR | POLLNVAL)) return false;
  if ((fds[0].revents & POLLHUP) && !(fds[0].revents & POLLIN)) {
    // No PC on the slave side: wait for one without spinning.
    pollfd stop{stopFd_, POLLIN, 0};
    return ::poll(&stop, 1, std::min(timeoutMs < 0 ? 50 : timeoutMs, 50)) <= 0;
  }
  uint8_t buffer[kReadChunk];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) out.insert(out.end(), buffer, buffer + n);
  return true;
}

bool PtyEnd::Write(const uint8_t* bytes, std::size_t count) {
  std::size_t sent = 0;
  while (sent < count) {
    const ssize_t n = ::write(master_, bytes + sent, count - sent);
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

void PtyEnd::Stop() {
  const uint64_t one = 1;
  if (stopFd_ >= 0) [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
}

Rfc2217End::~Rfc2217End() { server_.Stop(); }

bool Rfc2217End::Open(uint16_t port, bool cts) {
  if (!server_.Start(port)) return false;
  SetCts(cts);
  return true;
}

bool Rfc2217End::Read(std::vector<uint8_t>& out, int timeoutMs) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return false;
  }
  // A slice at most, so that a stop is seen soon.
  const int slice = timeoutMs < 0 ? 50 : std::min(timeoutMs, 50);
  const auto bytes = server_.Read(kReadChunk, std::chrono::milliseconds(slice));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

bool Rfc2217End::Write(const uint8_t* bytes, std::size_t count) {
  return server_.Write(bytes, count);
}

bool Rfc2217End::SetCts(bool on) {
  sim::Rfc2217ModemLines lines;
  lines.cts = on;
  lines.dsr = true;
  server_.SetModemLines(lines);
  return true;
}

void Rfc2217End::Stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
}

NumotelServer::NumotelServer(Numotel1& numotel, SerialEnd& end, LineOptions line)
    : numotel_(numotel), end_(end), line_(line), charTime_(CharacterTimeUs(line)) {}

NumotelServer::~NumotelServer() { Stop(); }

void NumotelServer::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void NumotelServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  end_.Stop();
  if (thread_.joinable()) thread_.join();
}

bool NumotelServer::WaitUntil(Clock::time_point when) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_until(lock, when, [this] { return stop_; });
}

bool NumotelServer::Send(const std::string& bytes, Clock::time_point start) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (charTime_.count() == 0) return end_.Write(data, bytes.size());
  for (std::size_t sent = 0; sent < bytes.size();) {
    const std::size_t burst = std::min(kSendBurst, bytes.size() - sent);
    // A burst leaves when its last character would have arrived: a line's end is exact.
    if (!WaitUntil(start + charTime_ * int64_t(sent + burst))) return false;
    if (!end_.Write(data + sent, burst)) return false;
    sent += burst;
  }
  return true;
}

void NumotelServer::Run() {
  std::vector<uint8_t> bytes;
  Clock::time_point wire = Clock::now();  // when the last character from the PC is in
  Clock::time_point lastByte = Clock::now();
  for (;;) {
    bytes.clear();
    const bool partial = numotel_.InRequest();
    if (!end_.Read(bytes, partial ? 50 : kIdleSliceMs)) return;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    const auto now = Clock::now();
    if (bytes.empty()) {
      if (partial && now - lastByte > std::chrono::milliseconds(line_.interCharacterTimeoutMs))
        numotel_.AbandonPartialRequest();
      continue;
    }
    lastByte = now;
    wire = std::max(wire, now);
    for (uint8_t b : bytes) {
      wire += charTime_;
      // A request takes effect once its last character is in.
      if ((b == '/' && numotel_.InRequest()) || b == uint8_t(kDisconnect)) {
        if (!WaitUntil(wire)) return;
      }
      const auto outputs = numotel_.Feed(b);
      if (outputs.empty()) continue;
      for (const Output& o : outputs) {
        if (o.delayMs > 0 && !WaitUntil(Clock::now() + std::chrono::milliseconds(o.delayMs)))
          return;
        const auto start = Clock::now();
        if (!Send(o.bytes, start)) return;
        wire = std::max(wire, start + charTime_ * int64_t(o.bytes.size()));
      }
    }
  }
}

}  // namespace sim::numotel
