// The state of one EY2400 driver number, built in the host's block.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "frame/alarm_word.h"
#include "platform/thread.h"

namespace ey24 {

inline constexpr std::size_t kThreadStack = 16 * 1024;

struct DriverInstance {
  uint8_t clientId = 0;
  std::atomic<bool> clientMade{false};
  uint32_t driverNumber = 0;
  int32_t timeout = 0;  // hundredths of a second
  bool usePort = false;
  std::string emmFileName;
  frame::AlarmWord alarmWord;

  std::atomic<int> runningThreads{0};
  // Every loop ends at its next look; set by ThreadShutDown and by EndVpi.
  std::atomic<bool> stop{false};
  std::atomic<bool> shutdownComplete{false};
  bool criticalSectionsInitialised = false;

  // Declared last: destroyed (joined) first, while the fields above live.
  platform::Thread errorManagementThread;
  platform::Thread shutDownThread;
};

}  // namespace ey24
