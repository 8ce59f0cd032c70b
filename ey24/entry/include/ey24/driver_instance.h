// The state of one EY2400 driver number, built in the host's block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ey24/numotel_state.h"
#include "frame/alarm_word.h"
#include "frame/serial_com_state.h"
#include "frame/trace_log.h"
#include "platform/thread.h"

namespace ey24 {

inline constexpr std::size_t kThreadStack = 16 * 1024;

struct DriverInstance {
  DriverInstance(uint32_t number, frame::Reporter* reporter)
      : driverNumber(number), com(frame::DriverKind::kEy24, static_cast<int>(number), reporter) {}

  uint8_t clientId = 0;
  std::atomic<bool> clientMade{false};
  const uint32_t driverNumber;
  // Port, line settings, response time-out and the usePort flag.
  frame::ComState com;
  std::string emmFileName;
  std::unique_ptr<frame::TraceLog> traceLog;
  frame::AlarmWord alarmWord;

  std::atomic<int> runningThreads{0};
  // Every loop ends at its next look; set by ThreadShutDown and by EndVpi.
  std::atomic<bool> stop{false};
  std::atomic<bool> shutdownComplete{false};
  bool criticalSectionsInitialised = false;

  NumotelState numotel{static_cast<int>(driverNumber)};

  // Declared last: destroyed (joined) first, while the fields above live.
  platform::Thread errorManagementThread;
  platform::Thread shutDownThread;
};

}  // namespace ey24
