// A device or network port that comes back: when the device vanishes (I/O error, hang-up, a USB
// adapter pulled, the access server gone) the port is opened again on the same target with the same
// settings, with a growing pause between tries. Meanwhile reads wait out their time-out and fail,
// writes fail, and the caller never sees a different object.
#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>

#include "backends.h"
#include "platform/clock.h"
#include "port_gate.h"

namespace platform {
namespace {

class ReopeningPort final : public SerialPort {
 public:
  ReopeningPort(PortTarget target, LineSettings settings, std::unique_ptr<SerialPort> first,
                ReopenPolicy policy)
      : target_(std::move(target)),
        settings_(settings),
        policy_(policy),
        kind_(first->Kind()),
        handle_(first->Handle()),
        port_(std::move(first)) {
    uint32_t ms = kDefaultReadTimeoutMs;
    if (port_->GetReadTimeout(ms)) readTimeout_.Store(ms);
  }
  ~ReopeningPort() override { Close(); }

  PortKind Kind() const override { return kind_; }
  int Handle() const override { return handle_; }

  bool GetReadTimeout(uint32_t& ms) override { return readTimeout_.Get(gate_, ms); }

  bool SetReadTimeout(uint32_t ms) override {
    GateScope scope(gate_);
    if (!scope) return false;
    readTimeout_.Store(ms);
    auto port = Current();
    return !port || port->SetReadTimeout(ms);
  }

  long Read(uint8_t* buffer, std::size_t count) override {
    GateScope scope(gate_);
    if (!scope) return -1;
    auto port = Current();
    if (port) {
      const long n = port->Read(buffer, count);
      if (n >= 0) return n;
      Lost(port);
      return -1;
    }
    // Gone: try again when due, otherwise fail after the read time-out, as a dead line would.
    const uint32_t timeoutMs = readTimeout_.Load();
    const int64_t deadline = RealNowMs() + (timeoutMs ? timeoutMs : policy_.longestPauseMs);
    for (;;) {
      if (auto back = TryReopen()) return back->Read(buffer, count);
      const int64_t now = RealNowMs();
      if (now >= deadline) return -1;
      const int64_t wake = std::min(deadline, nextTryMs_.load());
      pollfd wakeFd{gate_.WakeFd(), POLLIN, 0};
      const int waitMs = static_cast<int>(std::clamp<int64_t>(wake - now, 1, INT_MAX));
      if (poll(&wakeFd, 1, waitMs) > 0) return -1;  // closing
    }
  }

  long Write(const uint8_t* bytes, std::size_t count) override {
    GateScope scope(gate_);
    if (!scope) return -1;
    auto port = Current();
    if (!port) port = TryReopen();
    if (!port) return -1;
    const long n = port->Write(bytes, count);
    if (n < 0) Lost(port);
    return n;
  }

  bool InputQueued(std::size_t& count) override {
    GateScope scope(gate_);
    auto port = scope ? Current() : nullptr;
    return port && port->InputQueued(count);
  }

  bool PurgeInput() override {
    GateScope scope(gate_);
    auto port = scope ? Current() : nullptr;
    return port && port->PurgeInput();
  }

  bool SetDtr(bool on) override {
    GateScope scope(gate_);
    if (!scope) return false;
    dtr_ = on;
    auto port = Current();
    return port && port->SetDtr(on);
  }

  bool SetRts(bool on) override {
    GateScope scope(gate_);
    if (!scope) return false;
    rts_ = on;
    auto port = Current();
    return port && port->SetRts(on);
  }

  bool GetModemStatus(ModemStatus& status) override {
    GateScope scope(gate_);
    if (!scope) {
      errno = EBADF;
      return false;
    }
    auto port = Current();
    if (!port) {
      errno = kind_ == PortKind::kRfc2217 ? ENOTCONN : EIO;
      return false;
    }
    return port->GetModemStatus(status);
  }

  // The device is closed before the calls inside are waited for: a read without a time-out sits in
  // the device's own wait, which only the device's close ends. The device drains its own calls
  // before it gives up its descriptor, so no call here can reach a reused descriptor number.
  bool Close() override {
    if (!gate_.MarkClosed()) return false;
    const bool closed = CloseCurrent();
    gate_.Drain();
    return closed;
  }

 private:
  bool CloseCurrent() {
    std::shared_ptr<SerialPort> port;
    {
      std::lock_guard lock(mutex_);
      port = std::move(port_);
    }
    return !port || port->Close();
  }

  std::shared_ptr<SerialPort> Current() {
    std::lock_guard lock(mutex_);
    return port_;
  }

  // Called by whichever call saw the port fail first; the others find it gone.
  void Lost(const std::shared_ptr<SerialPort>& port) {
    {
      std::lock_guard lock(mutex_);
      if (port_ != port) return;
      port_.reset();
      pauseMs_ = policy_.firstPauseMs;
      nextTryMs_ = RealNowMs() + pauseMs_;
    }
    port->Close();
  }

  std::shared_ptr<SerialPort> TryReopen() {
    std::lock_guard lock(reopenMutex_);
    if (gate_.IsClosed()) return nullptr;
    if (auto port = Current()) return port;
    if (RealNowMs() < nextTryMs_.load()) return nullptr;
    OpenResult opened = OpenBackend(target_, settings_);
    if (!opened.port) {
      std::lock_guard lock2(mutex_);
      pauseMs_ = std::min<int64_t>(pauseMs_ * 2, policy_.longestPauseMs);
      nextTryMs_ = RealNowMs() + pauseMs_;
      return nullptr;
    }
    std::shared_ptr<SerialPort> port(std::move(opened.port));
    port->SetReadTimeout(readTimeout_.Load());
    // the line state the caller set, as the new device would not know it
    port->SetDtr(dtr_.load());
    port->SetRts(rts_.load());
    {
      // Checked under the same lock Close takes the device with: a port closed meanwhile never
      // gets a device it would not close.
      std::lock_guard lock2(mutex_);
      if (!gate_.IsClosed()) {
        port_ = port;
        return port;
      }
    }
    port->Close();
    return nullptr;
  }

  const PortTarget target_;
  const LineSettings settings_;
  const ReopenPolicy policy_;
  const PortKind kind_;
  const int handle_;
  PortGate gate_;
  std::mutex mutex_;
  std::mutex reopenMutex_;  // one try at a time
  std::shared_ptr<SerialPort> port_;
  GatedReadTimeout readTimeout_;
  std::atomic<int64_t> nextTryMs_{0};
  int64_t pauseMs_ = 0;
  std::atomic<bool> dtr_{true};
  std::atomic<bool> rts_{true};
};

}  // namespace

std::unique_ptr<SerialPort> MakeReopeningPort(const PortTarget& target, const LineSettings& settings,
                                              std::unique_ptr<SerialPort> first,
                                              const ReopenPolicy& policy) {
  return std::make_unique<ReopeningPort>(target, settings, std::move(first), policy);
}

}  // namespace platform
