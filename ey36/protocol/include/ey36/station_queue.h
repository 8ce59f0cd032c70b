// The station initialisation queue: stations whose spontaneous responses must be switched on
// (again). A ring of 3000 slots, of which one always stays free.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace frame {
class Reporter;
}

namespace ey36 {

struct Ey36Model;

struct StationQueue {
  static constexpr int kSlots = 3000;
  static constexpr uint16_t kEmptySlot = 0xFFFF;

  StationQueue() { slots.fill(kEmptySlot); }

  std::array<uint16_t, kSlots> slots;
  std::atomic<uint16_t> head{0};  // where the next station goes
  std::atomic<uint16_t> tail{0};  // the oldest waiting station
  std::mutex lock;
};

// True when the station waits in the queue afterwards (newly added or already there); false when
// it has no record in the current island (message 3) or the queue is full (messages 5 and 6).
bool AddStationToQueue(Ey36Model& model, frame::Reporter& reporter, int driverNumber, int station);

// Takes the oldest waiting station (message 7); the caller tests IsStationQueueEmpty first.
bool TakeStationFromQueue(Ey36Model& model, frame::Reporter& reporter, int driverNumber,
                          int* station);

// Compares head and tail without the lock. The caller keeps alarm bit 0x1000 in step with it.
bool IsStationQueueEmpty(const Ey36Model& model);

}  // namespace ey36
