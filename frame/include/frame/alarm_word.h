// The alarm bits of a driver instance, mirrored into the gate "$ALARM".
// Every change and every test of the bits happens under the word's lock.
#pragma once

#include <cstdint>
#include <functional>

#include "frame/reporter.h"
#include "platform/sync.h"

namespace frame {

class AlarmWord {
 public:
  // write publishes the word (WriteToErrCodeTag); it runs under the lock.
  using Writer = std::function<bool(uint32_t word)>;
  // Runs before a call that sets exactly one given bit value, set or not.
  using Reaction = std::function<void()>;

  explicit AlarmWord(Writer write = {}) : write_(std::move(write)) {}

  void SetWriter(Writer write);
  void SetReaction(uint32_t bits, Reaction reaction);

  void Set(uint32_t word);
  void SetBits(uint32_t bits);
  void ClearBits(uint32_t bits);
  // Sets and writes the bits, then clears and writes them again.
  void Pulse(uint32_t bits);
  uint32_t Value() const;

 private:
  void Publish();

  mutable platform::CriticalSection lock_;
  uint32_t word_ = 0;
  Writer write_;
  uint32_t reactionBits_ = 0;
  Reaction reaction_;
};

// Where WriteToErrCodeTag writes and what it reports on failure.
struct ErrCodeTag {
  uint8_t clientId = 0;
  uint32_t driverNumber = 0;
  int msgNotFound = 0;
  int msgNotUpdated = 0;
};

inline constexpr const char* kAlarmGate = "$ALARM";

// Stores the word into the driver number's "$ALARM" gate; false, after a
// class-32 message, when the gate is missing or does not take the value.
bool WriteToErrCodeTag(const ErrCodeTag& tag, uint32_t word, Reporter& reporter);

}  // namespace frame
