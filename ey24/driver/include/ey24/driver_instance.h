// The state of one EY2400 driver number, built in the host's block.
#pragma once

#include <atomic>
#include <cstdint>

#include "ey24/driver_profile.h"
#include "ey24/numotel_state.h"
#include "frame/instance_core.h"

namespace ey24 {

inline constexpr std::size_t kThreadStack = 16 * 1024;

struct DriverInstance : frame::InstanceCore {
  DriverInstance(int number, frame::Reporter* reporter)
      : frame::InstanceCore(kDriverProfile, number, reporter) {}
  // The threads end first, while the fields they use live.
  ~DriverInstance() {
    numotel.threads.JoinAll();
    JoinThreads();
  }

  std::atomic<bool> shutdownComplete{false};
  bool criticalSectionsInitialised = false;

  NumotelState numotel{driverNumber};
};

}  // namespace ey24
