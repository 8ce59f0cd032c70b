// The instance configuration file "vpiS36%.2d.int": every key with its range, default and
// messages, over the file's text (ReadInitFile in ey36/config/init_file_reader.h reads it).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ey36/driver_profile.h"
#include "frame/reporter.h"
#include "frame/trace_log.h"

namespace ey36 {

inline constexpr uint16_t kDefaultPcNumber = 31744;
inline constexpr std::size_t kMaxConfigText = 100;
inline constexpr int kRoutelSlots = 256;
inline constexpr char kModemHangUp[] = "ATH0";

struct ROUTEL_PARAMS {
  std::string telephoneNumber;
  std::string RoutelIdentification;
  uint32_t connected = 0;
  uint32_t attentionSeen = 0;
  uint32_t reportToPrimaryPcSeen = 0;
  uint32_t cyclicSearchSeen = 0;
  uint32_t powerReturnSeen = 0;
  uint32_t totalTlFailSeen = 0;
  uint16_t pcNumber = 0;
  uint32_t callCounter = 0;
};

// The connected mark is set and cleared by a call's threads while the host's writes look at it.
inline uint32_t RoutelConnected(const ROUTEL_PARAMS& routel) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(routel.connected)).load();
}
inline void SetRoutelConnected(ROUTEL_PARAMS& routel, uint32_t connected) {
  std::atomic_ref<uint32_t>(routel.connected).store(connected);
}

// The instance settings the file may change, with the start-up defaults.
struct InitConfig {
  uint16_t pcNumber = kDefaultPcNumber;
  uint16_t maxInitTime = 0;  // minutes, 0: estimated from the gate count
  bool writeDateTime = false;
  uint16_t pcCallTimeout = 60;  // seconds
  std::string modemReset = "ATZ";
  std::string modemDialPrefix = "ATDT";
  std::string modemAutoAnswer = "ATS0=1";
  uint16_t maxWaitTimerSemaphoreTelegram = 15;  // minutes
  uint16_t stationsInitDelayMs = 3000;
  uint8_t masterVpi = 0;
  bool incomingCallsOnly = false;
  bool routelMode = false;
  frame::TraceSettings trace = kTraceDefaults;
  uint16_t asCheckTimeFilter = 10;
  uint16_t asCheckTimeRefresh = 60;  // minutes, 0: off
  // Slot = Routel number 1..255.
  std::array<std::unique_ptr<ROUTEL_PARAMS>, kRoutelSlots> routels;
  // Lines, counted from 1, that were refused or hold a value out of range: the host names them.
  std::vector<int> problemLines;
};

struct InitFileEnv {
  frame::Reporter& reporter;
  int driverNumber;
  // Creates the empty station table of a Routel's island; false when memory ran out.
  std::function<bool(int island)> createIsland;
};

// "vpiS36%.2d.int" for the driver number.
std::string InitFileName(int driverNumber);

// Applies the file's text; fileName only appears in messages. Rejected lines change nothing.
void ApplyInitFileText(std::string_view content, const std::string& fileName,
                       const InitFileEnv& env, InitConfig& config);

}  // namespace ey36
