// The state of one EY3600 driver number, built in the host's block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ey36/ey36_model.h"
#include "frame/alarm_word.h"
#include "frame/serial_com_state.h"
#include "frame/trace_log.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace ey36 {

inline constexpr std::size_t kThreadStack = 64 * 1024;
inline constexpr int kShutdown = 1;

struct DriverInstance {
  DriverInstance(uint16_t number, frame::Reporter* reporter)
      : driverNumber(number), com(frame::DriverKind::kEy36, number, reporter) {}

  uint8_t clientId = 0;
  std::atomic<bool> clientMade{false};
  const uint16_t driverNumber;
  // Port, line settings, response time-out and the usePort flag.
  frame::ComState com;
  std::string emmFileName;
  std::unique_ptr<frame::TraceLog> traceLog;

  // An incoming-call instance publishes its alarms under its master's number.
  bool incomingCall = false;
  uint16_t masterDriverNumber = 0;
  frame::AlarmWord alarmWord;

  Ey36Model model;
  std::shared_ptr<platform::Event> threadsSwitch;
  std::atomic<bool> initialised{false};

  std::atomic<int> runningThreads{0};
  std::atomic<int> shutdown{0};

  // Declared last: destroyed (joined) first, while the fields above live.
  platform::Thread errorManagementThread;
};

}  // namespace ey36
