// The serial state of one driver instance: its settings, the open port, the response time-out and
// where port operations trace and report. The host's port handlers change it on the host's thread
// while the driver's threads use the port, so the port and the settings are guarded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "frame/driver_profile.h"
#include "frame/reporter.h"
#include "frame/serial_library.h"
#include "frame/serial_settings.h"

namespace frame {

// One trace line: the direction ("TX") and its text, joined as the driver's trace profile says.
using TraceSink = std::function<void(std::string_view direction, std::string_view text)>;

class PortSlot {
 public:
  PortPtr Get() const {
    std::lock_guard lock(mutex_);
    return port_;
  }
  void Set(PortPtr port) {
    PortPtr old;
    {
      std::lock_guard lock(mutex_);
      old = std::exchange(port_, std::move(port));
    }
  }
  bool IsOpen() const { return Get() != nullptr; }

 private:
  mutable std::mutex mutex_;
  PortPtr port_;
};

class ComState {
 public:
  ComState(const DriverProfile& profile, int driverNumber, Reporter* reporter)
      : profile(profile), driverNumber(driverNumber), reporter(reporter) {}

  ComSettings Settings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
  }
  void SetSettings(const ComSettings& settings) {
    std::lock_guard lock(settingsMutex_);
    settings_ = settings;
  }
  void SetName(const char* name) {
    std::lock_guard lock(settingsMutex_);
    SetPortName(settings_, name);
  }

  void Trace(std::string_view direction, std::string_view text) const {
    if (trace) trace(direction, text);
  }

  const DriverProfile& profile;
  const int driverNumber;
  Reporter* const reporter;
  // Response time-out in hundredths of a second.
  std::atomic<int32_t> timeout{100};
  std::atomic<bool> usePort{false};
  PortSlot port;
  // The host's data directory, where "ports.map" is looked for.
  std::string mapDirectory;
  TraceSink trace;

 private:
  mutable std::mutex settingsMutex_;
  ComSettings settings_;
};

// Exact read of count bytes with the port's current time-out; false when no port is open.
bool ReadExactly(ComState& state, uint8_t* buffer, std::size_t count);

}  // namespace frame
