// One direction of a serial line as pure arithmetic over times on the platform clock: bytes put
// on it at a moment cross one character after the other, starting when the wire is free, and each
// arrives when its stop bit is over. No waiting here; Line waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "sim/line/line_settings.h"

namespace sim::line {

inline constexpr int64_t kNever = INT64_MAX;

class WireDirection {
 public:
  // Bytes that entered the wire's near end at nowNs, at the settings then in force.
  void Put(std::span<const uint8_t> bytes, int64_t nowNs, const LineSettings& settings);
  // Appends the bytes that have arrived at the far end by nowNs; returns how many.
  std::size_t TakeArrived(int64_t nowNs, std::vector<uint8_t>& out);
  // When the pending byte `ahead` places from the front (0 the next one) arrives; kNever when
  // fewer are pending.
  int64_t ArrivalNs(std::size_t ahead) const;
  // When the last byte of the oldest batch put on the wire arrives; kNever when none is pending.
  int64_t BatchEndNs() const;
  // When the last byte put on the wire arrives (the wire is idle from then on).
  int64_t IdleAtNs() const { return idleAtNs_; }
  // Arrival time of the last byte TakeArrived handed out; kNever before any.
  int64_t LastTakenNs() const { return lastTakenNs_; }
  std::size_t Pending() const { return pending_; }
  bool Empty() const { return pending_ == 0; }
  // Drops what has not arrived yet and frees the wire (a purge, a line that went away).
  void Clear();

 private:
  struct Batch {
    std::vector<uint8_t> bytes;
    std::size_t taken = 0;
    int64_t startNs = 0;
    LineSettings settings;
    int64_t ArrivalNs(std::size_t index) const {
      return startNs + TransmitNs(settings, int64_t(index) + 1);
    }
  };
  std::deque<Batch> batches_;
  std::size_t pending_ = 0;
  int64_t idleAtNs_ = INT64_MIN;
  int64_t lastTakenNs_ = kNever;
};

}  // namespace sim::line
