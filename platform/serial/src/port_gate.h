// Lets one thread close a port while others are inside a call on it: closing wakes them through an
// eventfd that every wait polls, then waits until the last has left, so the descriptor is never
// closed under a running call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/serial_port.h"

namespace platform {

class PortGate {
 public:
  PortGate();
  ~PortGate();
  PortGate(const PortGate&) = delete;
  PortGate& operator=(const PortGate&) = delete;

  bool Enter();
  void Leave();
  // Readable once the port is closing; poll it next to the port's descriptor.
  int WakeFd() const { return wakeFd_; }
  // Marks the port closing and wakes the waiting calls; every later Enter fails. False when it was
  // closed already.
  bool MarkClosed();
  bool IsClosed();
  // Returns when no call is inside.
  void Drain();
  // MarkClosed, then Drain.
  bool CloseAndDrain();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int inside_ = 0;
  bool closed_ = false;
  int wakeFd_ = -1;
};

// Holds the gate for the duration of one call.
class GateScope {
 public:
  explicit GateScope(PortGate& gate) : gate_(gate), entered_(gate.Enter()) {}
  ~GateScope() {
    if (entered_) gate_.Leave();
  }
  GateScope(const GateScope&) = delete;
  GateScope& operator=(const GateScope&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  PortGate& gate_;
  bool entered_;
};

// A port's read time-out: set by one caller while another reads with it, refused like every other
// call once the port is closing.
class GatedReadTimeout {
 public:
  bool Get(PortGate& gate, uint32_t& ms) const {
    GateScope scope(gate);
    if (!scope) return false;
    ms = ms_.load();
    return true;
  }
  bool Set(PortGate& gate, uint32_t ms) {
    GateScope scope(gate);
    if (!scope) return false;
    ms_.store(ms);
    return true;
  }
  uint32_t Load() const { return ms_.load(); }
  void Store(uint32_t ms) { ms_.store(ms); }

 private:
  std::atomic<uint32_t> ms_{kDefaultReadTimeoutMs};
};

}  // namespace platform
