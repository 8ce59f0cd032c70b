// The pure part of the station supervision: which history data bank reading a station's status
// change asks for, and when the alive check asks every station to reply.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/reporter.h"

namespace ey36 {

// The part of the history data bank to read: first and last MFA, request type, station.
struct HistoryOrder {
  uint8_t first = 0;
  uint8_t last = 0;
  uint8_t requestType = 0;
  uint16_t station = 0;
  bool operator==(const HistoryOrder&) const = default;
};

// From the old and new status bytes of a station's status word; nullopt when none of bits 1 to 4
// changed. mfaCount: the number of MFAs of the station's code.
std::optional<HistoryOrder> HistoryOrderFor(uint8_t oldStatus, uint8_t newStatus, int mfaCount,
                                            uint16_t station);

// Bits of the status byte that change how a station is served.
inline constexpr uint8_t kStatusGarbageCollection = 0x20;
inline constexpr uint8_t kStatusRestart = 0x40;
inline constexpr uint8_t kStatusPowerOn = 0x80;

// The minute-by-minute schedule of the alive check: the router's count of stations alive
// filtered over AS_CHECK_TIME_FILTER minutes, and the cyclic check every AS_CHECK_TIME_REFRESH
// minutes (0: none).
class AliveCheckSchedule {
 public:
  AliveCheckSchedule(uint16_t filterMinutes, uint16_t refreshMinutes, uint32_t count = 0)
      : filter_(filterMinutes), refresh_(refreshMinutes), countdown_(refreshMinutes),
        count_(count), countAtAskAll_(count) {}

  // Once a minute, before the count is read.
  void MinuteGone();
  // The count the router gave this minute; reports 644, 645 or 646.
  void CountRead(uint32_t count, frame::Reporter& reporter, int driverNumber);
  // Whether an ask-all is to go out now. When it is, the schedule takes it as sent: reports 666
  // or 637 for what made it due.
  bool TakeAskAll(bool forced, bool askAllSent, frame::Reporter& reporter, int driverNumber);

  uint32_t Count() const { return count_; }
  bool ChangePending() const { return changePending_; }

 private:
  uint16_t filter_;
  uint16_t refresh_;
  uint16_t countdown_;
  bool cyclicDue_ = false;
  uint32_t count_;
  uint32_t countAtAskAll_;
  bool changePending_ = false;
  uint16_t filterCountdown_ = 0;
};

}  // namespace ey36
