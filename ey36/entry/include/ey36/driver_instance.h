// The state of one EY3600 driver number, built in the host's block.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "frame/alarm_word.h"
#include "platform/thread.h"

namespace ey36 {

inline constexpr std::size_t kThreadStack = 64 * 1024;
inline constexpr int kShutdown = 1;

struct DriverInstance {
  uint8_t clientId = 0;
  std::atomic<bool> clientMade{false};
  uint16_t driverNumber = 0;
  int32_t timeout = 0;  // hundredths of a second
  bool usePort = false;
  std::string emmFileName;

  // An incoming-call instance publishes its alarms under its master's number.
  bool incomingCall = false;
  uint16_t masterDriverNumber = 0;
  frame::AlarmWord alarmWord;

  std::atomic<int> runningThreads{0};
  std::atomic<int> shutdown{0};

  // Declared last: destroyed (joined) first, while the fields above live.
  platform::Thread errorManagementThread;
};

}  // namespace ey36
