// Turns at the instance's ThreadsSwitch between the response loop and the host's requests.
#pragma once

#include <cstdint>

#include "ey36/driver_instance.h"

namespace ey36 {

// Who waits for ThreadsSwitch: a thread with a request for the line, or the response loop.
enum class SwitchUser { kRequest, kResponses };

// Called by the response loop's thread: its own requests skip the turn it is due.
void MarkResponsesThread();

// Written pages the response loop has not processed, as far as the newest answer tells.
int ResponsePagesWaiting(const DriverInstance& instance);
// Above this many waiting pages the response loop keeps the line until it is below again.
inline constexpr int kMaxResponseBacklog = 16;

// Waits for ThreadsSwitch on the driver clock; the holder sets it again on every exit.
// A waiting request counts itself, so that the response loop hands the switch over instead of
// taking it straight back. A request that leaves pages waiting gives the loop the next turn:
// the next request waits until the loop has read one.
class SwitchHold {
 public:
  SwitchHold(DriverInstance& instance, int64_t timeoutMs, SwitchUser user = SwitchUser::kRequest);
  ~SwitchHold();
  SwitchHold(const SwitchHold&) = delete;
  SwitchHold& operator=(const SwitchHold&) = delete;
  bool Held() const { return held_; }

 private:
  DriverInstance& instance_;
  platform::Event* event_;
  SwitchUser user_;
  bool held_;
};

// The response loop's turn: first lets the counted waiters take the switch, within a bound.
void LetWaitersTakeSwitch(DriverInstance& instance);

}  // namespace ey36
