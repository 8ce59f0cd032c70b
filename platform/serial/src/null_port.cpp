// The null device: takes every write, never has input, has no line state at all.
#include <errno.h>

#include <atomic>

#include "backends.h"

namespace platform {
namespace {

class NullPort final : public SerialPort {
 public:
  PortKind Kind() const override { return PortKind::kNull; }
  int Handle() const override { return 0; }
  bool GetReadTimeout(uint32_t&) override { return false; }
  bool SetReadTimeout(uint32_t) override { return false; }
  // Returns at once instead of waiting, as this port has no time-out to wait out; 0 means no input
  // and -1 a closed port.
  long Read(uint8_t*, std::size_t) override { return closed_ ? -1 : 0; }
  long Write(const uint8_t*, std::size_t count) override {
    return closed_ ? -1 : static_cast<long>(count);
  }
  bool InputQueued(std::size_t&) override { return false; }
  bool PurgeInput() override { return false; }
  bool SetDtr(bool) override { return false; }
  bool SetRts(bool) override { return false; }
  // ENOTTY is the usual errno for a line request on something that is not a terminal.
  bool GetModemStatus(ModemStatus&) override {
    errno = ENOTTY;
    return false;
  }
  // The exchange tests and sets in one step, so of several closing threads one gets true.
  bool Close() override { return !closed_.exchange(true); }

 private:
  std::atomic<bool> closed_{false};
};

}  // namespace

OpenResult OpenNullPort() { return {OpenError::kNone, 0, std::make_unique<NullPort>()}; }

}  // namespace platform
