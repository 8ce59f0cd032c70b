// The alive check's shared flags: written by the check's threads and by the response side, one
// thread at a time in the order the check gives.
#pragma once

#include <atomic>
#include <cstdint>

namespace ey36 {

struct AliveCheckState {
  std::atomic<bool> active{false};      // a check is running
  std::atomic<bool> askAllSent{false};  // its ask-all telegram went out
  std::atomic<bool> semaphorePending{false};
  std::atomic<bool> semaphoreToBeSent{false};
  std::atomic<bool> waitingForSemaphore{false};  // the semaphore request is out, its answer due
  std::atomic<bool> semaphoreReceived{false};
  std::atomic<bool> semaphoreTimedOut{false};
  std::atomic<bool> forcedAskAll{false};  // a station's communication came back
  // The semaphore request: its command page and the item it read.
  std::atomic<uint16_t> semaphorePage{0};
  std::atomic<uint16_t> semaphoreStation{0};
  std::atomic<uint8_t> semaphoreMfa{0};
  std::atomic<uint8_t> semaphoreDw{0};
};

}  // namespace ey36
