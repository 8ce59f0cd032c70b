// Serial devices and pseudo-terminals through termios.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include "backends.h"
#include "platform/clock.h"
#include "platform/termios_settings.h"
#include "port_gate.h"

namespace platform {
namespace {

constexpr std::size_t kReadAheadSize = 4096;

class TermiosPort final : public SerialPort {
 public:
  TermiosPort(int fd, bool hasModemLines) : fd_(fd), hasModemLines_(hasModemLines) {}
  ~TermiosPort() override { Close(); }

  PortKind Kind() const override {
    return hasModemLines_ ? PortKind::kDevice : PortKind::kPseudoTerminal;
  }
  int Handle() const override { return fd_; }

  OpenError Configure(const LineSettings& s) {
    termios tio;
    if (tcgetattr(fd_, &tio) != 0) return OpenError::kStateRead;
    // Checked before use, because ApplyLineSettings turns an unknown byte size into 8 bits rather
    // than reporting it.
    if (!IsValidLineSettings(s)) return OpenError::kStateSet;
    const bool standardSpeed = ApplyLineSettings(tio, s);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return OpenError::kStateSet;
    // A rate missing from the standard table, such as 250000, is set after tcsetattr, since tio
    // still holds the old speed and would put it back.
    if (!standardSpeed && !SetCustomBaud(fd_, s.baud)) return OpenError::kStateSet;
    // Handshake and toggle modes have no termios form for DTR; the line stays on for them.
    if (!SetLine(TIOCM_DTR, s.dtr != DtrControl::kOff)) return OpenError::kStateSet;
    if (!SetLine(TIOCM_RTS, s.rts != RtsControl::kOff)) return OpenError::kStateSet;
    return OpenError::kNone;
  }

  bool GetReadTimeout(uint32_t& ms) override { return readTimeout_.Get(gate_, ms); }

  bool SetReadTimeout(uint32_t ms) override { return readTimeout_.Set(gate_, ms); }

  long Read(uint8_t* buffer, std::size_t count) override {
    GateScope scope(gate_);
    if (!scope) return -1;
    const uint32_t timeoutMs = readTimeout_.Load();
    const int64_t deadline = timeoutMs ? RealNowMs() + timeoutMs : kNoDeadline;
    std::size_t got = TakeAhead(buffer, count);
    bool hungUp = false;
    // Right after bytes came the queue is empty: wait before asking again.
    bool drained = false;
    while (got < count) {
      if (!drained) {
        int error = 0;
        const ssize_t n = FillAhead(error);
        if (n > 0) {
          got += TakeAhead(buffer + got, count - got);
          drained = true;
          continue;
        }
        if (n < 0 && error == EINTR) continue;
        // 0 (end of file) or an error other than an empty queue: the device or its peer is gone.
        if (n == 0 || error != EAGAIN || hungUp) return Failed(got);
      }
      drained = false;
      int waitMs = -1;
      if (deadline != kNoDeadline) {
        int64_t left = deadline - RealNowMs();
        if (left <= 0) break;
        waitMs = static_cast<int>(std::min<int64_t>(left, INT_MAX));
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {gate_.WakeFd(), POLLIN, 0}};
      int r = poll(fds, 2, waitMs);
      if (r < 0 && errno != EINTR) return Failed(got);
      if (fds[1].revents) return -1;
      if (fds[0].revents & (POLLERR | POLLNVAL)) return Failed(got);
      // After a hang-up the next read tells; if it still finds nothing, stop rather than spin.
      if (fds[0].revents & POLLHUP) hungUp = true;
    }
    return static_cast<long>(got);
  }

  // Has no timeout: it returns once all bytes are accepted, or -1 on an error or close, even if
  // part of them went out.
  long Write(const uint8_t* bytes, std::size_t count) override {
    GateScope scope(gate_);
    if (!scope) return -1;
    std::size_t done = 0;
    while (done < count) {
      ssize_t n = ::write(fd_, bytes + done, count - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return -1;
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {gate_.WakeFd(), POLLIN, 0}};
      int r = poll(fds, 2, -1);
      if (r < 0 && errno != EINTR) return -1;
      if (fds[1].revents) return -1;
      // While the descriptor still reports writable, the next write is left to return the error
      // itself.
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[0].revents & POLLOUT))
        return -1;
    }
    return static_cast<long>(done);
  }

  bool InputQueued(std::size_t& count) override {
    GateScope scope(gate_);
    if (!scope) return false;
    std::lock_guard lock(aheadMutex_);
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) return false;
    count = static_cast<std::size_t>(n) + (aheadEnd_ - aheadBegin_);
    return true;
  }

  bool PurgeInput() override {
    GateScope scope(gate_);
    if (!scope) return false;
    std::lock_guard lock(aheadMutex_);
    aheadBegin_ = aheadEnd_ = 0;
    return tcflush(fd_, TCIFLUSH) == 0;
  }

  bool SetDtr(bool on) override {
    GateScope scope(gate_);
    return scope && SetLine(TIOCM_DTR, on);
  }

  bool SetRts(bool on) override {
    GateScope scope(gate_);
    return scope && SetLine(TIOCM_RTS, on);
  }

  bool GetModemStatus(ModemStatus& status) override {
    GateScope scope(gate_);
    if (!scope) {
      errno = EBADF;
      return false;
    }
    if (!hasModemLines_) {
      // A pseudo-terminal reads like a three-wire cable with the handshake lines looped back in
      // its connector: CTS follows our RTS, DSR and carrier follow our DTR, no ring.
      std::lock_guard lock(linesMutex_);
      status = ModemStatus{rts_, dtr_, false, dtr_};
      return true;
    }
    // Real lines are read from the driver on each call, so nothing is cached for a device.
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return false;
    status.cts = bits & TIOCM_CTS;
    status.dsr = bits & TIOCM_DSR;
    status.ring = bits & TIOCM_RNG;
    status.carrier = bits & TIOCM_CAR;
    return true;
  }

  bool Close() override {
    // False on a second call, so the destructor after an explicit Close does not close the
    // descriptor number again.
    if (!gate_.CloseAndDrain()) return false;
    // Undoes the TIOCEXCL set at open while the descriptor is still valid.
    ioctl(fd_, TIOCNXCL);
    return ::close(fd_) == 0;
  }

 private:
  // Bytes read before a failure are not lost: after 3 bytes the call returns 3, and a lasting
  // error shows as -1 on the next call.
  static long Failed(std::size_t got) { return got ? static_cast<long>(got) : -1; }

  // Hands out bytes read ahead, oldest first.
  std::size_t TakeAhead(uint8_t* buffer, std::size_t count) {
    std::lock_guard lock(aheadMutex_);
    const std::size_t n = std::min(count, aheadEnd_ - aheadBegin_);
    std::memcpy(buffer, ahead_.data() + aheadBegin_, n);
    aheadBegin_ += n;
    if (aheadBegin_ == aheadEnd_) aheadBegin_ = aheadEnd_ = 0;
    return n;
  }

  // Reads whatever the queue holds behind the bytes read ahead; read(2)'s result and errno.
  ssize_t FillAhead(int& error) {
    std::lock_guard lock(aheadMutex_);
    if (aheadBegin_ > 0) {
      std::memmove(ahead_.data(), ahead_.data() + aheadBegin_, aheadEnd_ - aheadBegin_);
      aheadEnd_ -= aheadBegin_;
      aheadBegin_ = 0;
    }
    // Full only when another reader came between: what it holds is there to take.
    if (aheadEnd_ == ahead_.size()) return static_cast<ssize_t>(aheadEnd_);
    const ssize_t n = ::read(fd_, ahead_.data() + aheadEnd_, ahead_.size() - aheadEnd_);
    error = errno;
    if (n > 0) aheadEnd_ += static_cast<std::size_t>(n);
    return n;
  }

  // For a pseudo-terminal the wanted state is only stored, for GetModemStatus to loop back. For a
  // device the ioctl changes the one line in bit and leaves the others alone.
  bool SetLine(int bit, bool on) {
    if (!hasModemLines_) {
      std::lock_guard lock(linesMutex_);
      (bit == TIOCM_DTR ? dtr_ : rts_) = on;
      return true;
    }
    return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
  }

  PortGate gate_;
  const int fd_;
  const bool hasModemLines_;
  GatedReadTimeout readTimeout_;
  std::mutex linesMutex_;
  // Input read from the descriptor that no Read has taken yet: a read takes all the queue holds in
  // one call, and what it does not hand out is still the port's input, purged and counted with it.
  std::mutex aheadMutex_;
  std::array<uint8_t, kReadAheadSize> ahead_{};
  std::size_t aheadBegin_ = 0;
  std::size_t aheadEnd_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
};

}  // namespace

OpenResult OpenTermiosPort(const std::string& path, const LineSettings& settings) {
  OpenResult result;
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps open
  // from waiting for carrier.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.sysError = errno;
    return result;
  }
  // TIOCEXCL does not stop a privileged second opener; the lock does, also within one process.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The lock is held elsewhere, which callers see as a busy port.
    result.sysError = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return result;
  }
  ioctl(fd, TIOCEXCL);
  int bits = 0;
  // Whether the driver answers this query decides between device and pseudo-terminal for the life
  // of the port.
  const bool hasModemLines = ioctl(fd, TIOCMGET, &bits) == 0;
  auto port = std::make_unique<TermiosPort>(fd, hasModemLines);
  result.error = port->Configure(settings);
  // Read before port is destroyed, as closing the descriptor may change errno.
  if (result.error != OpenError::kNone) result.sysError = errno;
  if (result.error == OpenError::kNone) result.port = std::move(port);
  return result;
}

}  // namespace platform
