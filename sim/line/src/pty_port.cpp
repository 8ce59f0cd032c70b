/*
 * Runs a pseudo-terminal whose master side is read and written here while the slave side is
 * offered to the PC. Open must succeed before bytes can flow; it also creates an event descriptor
 * that the waits in Read, Write and WaitStop poll next to or instead of the master, so that a stop
 * request from another thread wakes them. The master is non-blocking, and the waiting is done in
 * poll calls. The slave is held open as well, to set up the terminal and to look up what the PC
 * changed.
 */
#include "sim/line/pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace sim::line {
namespace {

constexpr std::size_t kReadChunk = 4096;
// While no PC holds the slave open the master reports a hang-up at once: look again this often.
constexpr auto kHangUpPause = std::chrono::milliseconds(20);

// Resetting to -1 makes a second call harmless, as when Close is followed by the destructor.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

speed_t SpeedCode(uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

void SetTerminal(termios& tio, const LineSettings& s) {
  ::cfmakeraw(&tio);
  // B0 asks a terminal to hang up, so a rate without a code leaves the speed as it was.
  if (const speed_t code = SpeedCode(s.baud); code != B0) {
    ::cfsetispeed(&tio, code);
    ::cfsetospeed(&tio, code);
  }
  // Cleared first, because the terminal's old flags would otherwise mix with the new ones set
  // below.
  tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  tio.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
  if (s.parity != Parity::kNone) tio.c_cflag |= PARENB;
  if (s.parity == Parity::kOdd || s.parity == Parity::kMark) tio.c_cflag |= PARODD;
  if (s.parity == Parity::kMark || s.parity == Parity::kSpace) tio.c_cflag |= CMSPAR;
  // One and a half stop bits also set CSTOPB, so Settings reports them as two.
  if (s.stopBits != StopBits::kOne) tio.c_cflag |= CSTOPB;
}

// Returns -1 for a deadline of max(), meaning no limit, else 0 with the time left in ts: 1.25 s
// becomes 1 and 250000000. A deadline already past gives zero, since ppoll rejects a negative
// time.
int PollTimeout(std::chrono::steady_clock::time_point deadline, timespec& ts) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
  const auto ns = std::max<int64_t>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
  ts.tv_sec = time_t(ns / 1'000'000'000);
  ts.tv_nsec = long(ns % 1'000'000'000);
  return 0;
}

}  // namespace

PtyPort::PtyPort(PtyPortOptions options) : options_(options) {}

PtyPort::~PtyPort() { Close(); }

bool PtyPort::Open() {
  if (master_ >= 0) return true;
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return false;
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    CloseFd(master_);
    return false;
  }
  slavePath_ = name;
  // Holding the slave open keeps the master readable while no PC is attached, and lets the
  // terminal start raw at the simulator's settings for whoever opens it.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Open goes on without the slave; Settings then returns nullopt.
  if (slave_ >= 0) {
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
      SetTerminal(tio, options_.settings);
      ::tcsetattr(slave_, TCSANOW, &tio);
    }
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // RequestStop adds to this counter and nothing reads it back, so it stays readable and a stop
  // holds for every later wait until Close.
  if (stopFd_ < 0) stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    CloseFd(master_);
    CloseFd(slave_);
    return false;
  }
  return true;
}

void PtyPort::Close() {
  CloseFd(slave_);
  CloseFd(master_);
  CloseFd(stopFd_);
}

void PtyPort::RequestStop() {
  // Without the descriptor there is nothing to signal, so a request made before Open is not
  // remembered.
  if (stopFd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
}

bool PtyPort::StopRequested() const {
  // A port that is not open counts as stopped.
  if (stopFd_ < 0) return true;
  pollfd fd{stopFd_, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

bool PtyPort::WaitStop(std::chrono::steady_clock::time_point deadline) const {
  if (stopFd_ < 0) return true;
  pollfd fd{stopFd_, POLLIN, 0};
  timespec ts{};
  const bool forever = PollTimeout(deadline, ts) < 0;
  // An interrupted wait also gives false, possibly before the deadline.
  return ::ppoll(&fd, 1, forever ? nullptr : &ts, nullptr) > 0;
}

bool PtyPort::Read(std::vector<uint8_t>& out, std::chrono::steady_clock::time_point deadline) {
  if (master_ < 0) return false;
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    timespec ts{};
    const bool forever = PollTimeout(deadline, ts) < 0;
    const int ready = ::ppoll(fds, 2, forever ? nullptr : &ts, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Looked at before the data, so a stop wins over bytes that are waiting, which stay unread.
    if (fds[1].revents & POLLIN) return false;
    if (ready == 0) return true;
    if (fds[0].revents & POLLNVAL) return false;
    uint8_t buffer[kReadChunk];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      out.insert(out.end(), buffer, buffer + n);
      return true;
    }
    // The deadline is a point in time, so going round again does not lengthen the wait.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // No PC on the slave side: wait without spinning.
    const auto pause = std::min(deadline, std::chrono::steady_clock::now() + kHangUpPause);
    // Without a stop this returns true with nothing appended, perhaps before the deadline; Line
    // takes that as a quiet spell and reads again.
    return !WaitStop(pause);
  }
}

bool PtyPort::Write(std::span<const uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += std::size_t(n);
      continue;
    }
    // A full buffer is no failure: the loop waits for room and goes on after the bytes already
    // sent. The poll has no time limit, so when the PC does not read, a stop request is what ends
    // the wait.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd fds[2] = {{master_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) return false;
  }
  return true;
}

std::optional<LineSettings> PtyPort::Settings() {
  // On nullopt, Line keeps the settings it already has.
  if (!options_.followTerminal || slave_ < 0) return std::nullopt;
  termios tio{};
  // The descriptor held here belongs to the same terminal the PC opens, so this sees the PC's
  // changes.
  if (::tcgetattr(slave_, &tio) != 0) return std::nullopt;
  LineSettings s = FromTermios(tio, options_.settings);
  s.dataBits = options_.settings.dataBits;
  s.parity = options_.settings.parity;
  return s;
}

}  // namespace sim::line
