// A port whose reads follow a script and whose every call is logged, for the library logic that
// must not depend on timing.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace serial_test {

class ScriptedPort : public platform::SerialPort {
 public:
  // One entry per Read call: the bytes it returns, or failure.
  struct ReadStep {
    std::string bytes;
    bool fail = false;
  };

  std::deque<ReadStep> reads;
  std::vector<std::size_t> readSizes;  // the count asked of every Read
  std::string written;
  long writeLimit = -1;  // Write returns at most this many; -1 all
  bool writeFails = false;
  int writesBeforeFailure = -1;  // this many writes succeed, then all fail; -1 never
  bool queueKnown = true;
  std::size_t queued = 0;
  bool timeoutsWork = true;
  uint32_t timeoutMs = platform::kDefaultReadTimeoutMs;
  int timeoutSets = 0;
  bool closeFails = false;
  std::vector<std::string> log;  // "timeout 1500", "dtr 0", "write ATZ", "read 512", "queue"

  platform::PortKind Kind() const override { return platform::PortKind::kDevice; }
  int Handle() const override { return 42; }

  bool GetReadTimeout(uint32_t& ms) override {
    ms = timeoutMs;
    return timeoutsWork;
  }
  bool SetReadTimeout(uint32_t ms) override {
    if (!timeoutsWork) return false;
    timeoutMs = ms;
    ++timeoutSets;
    log.push_back("timeout " + std::to_string(ms));
    return true;
  }
  long Read(uint8_t* buffer, std::size_t count) override {
    readSizes.push_back(count);
    log.push_back("read " + std::to_string(count));
    if (reads.empty()) return 0;
    ReadStep step = reads.front();
    reads.pop_front();
    if (step.fail) return -1;
    std::size_t n = std::min(count, step.bytes.size());
    std::memcpy(buffer, step.bytes.data(), n);
    return static_cast<long>(n);
  }
  long Write(const uint8_t* bytes, std::size_t count) override {
    if (writeFails || writesBeforeFailure == 0) return -1;
    if (writesBeforeFailure > 0) --writesBeforeFailure;
    std::size_t n = writeLimit >= 0 ? std::min<std::size_t>(count, writeLimit) : count;
    written.append(reinterpret_cast<const char*>(bytes), n);
    log.push_back("write " + std::string(reinterpret_cast<const char*>(bytes), n));
    return static_cast<long>(n);
  }
  bool InputQueued(std::size_t& count) override {
    log.push_back("queue");
    count = queued;
    return queueKnown;
  }
  bool PurgeInput() override { return true; }
  bool SetDtr(bool on) override {
    log.push_back(on ? "dtr 1" : "dtr 0");
    return true;
  }
  bool SetRts(bool on) override {
    log.push_back(on ? "rts 1" : "rts 0");
    return true;
  }
  bool GetModemStatus(platform::ModemStatus& status) override {
    status = {};
    return true;
  }
  bool Close() override { return !closeFails; }
};

}  // namespace serial_test
