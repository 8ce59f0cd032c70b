/*
 * Keeps stations waiting in a ring of slots, where tail is the oldest entry and head the next free
 * slot. Adding and taking run under the queue's lock, while the empty test only loads the two
 * indexes.
 */
#include "ey36/station_queue.h"

#include "ey36/ey36_model.h"
#include "ey36/message_ids.h"
#include "frame/reporter.h"

namespace ey36 {
namespace {

uint16_t Next(uint16_t slot) { return slot + 1 == StationQueue::kSlots ? 0 : uint16_t(slot + 1); }

}  // namespace

// The station must exist on the current island. One already waiting is reported but counts as
// success, so it is never queued twice.
bool AddStationToQueue(Ey36Model& model, frame::Reporter& reporter, int driverNumber, int station) {
  const int island = model.currentIsland.load();
  if (!model.Station(island, station)) {
    reporter.Report(msg::kAddStationToQueueStationNotDefinedInIsland, frame::kClassInfo,
                    driverNumber, station, island);
    return false;
  }
  StationQueue& q = model.stationQueue;
  std::lock_guard lock(q.lock);
  const uint16_t head = q.head.load();
  for (uint16_t slot = q.tail.load(); slot != head; slot = Next(slot)) {
    if (q.slots[slot] == station) {
      reporter.Report(msg::kAddStationToQueueStationAlreadyAddedToQueue, frame::kClassInfo,
                      driverNumber, station);
      return true;
    }
  }
  reporter.Report(msg::kAddingStationToQueue, frame::kClassInfo, driverNumber, station);
  const uint16_t next = Next(head);
  // One slot always stays unused, so at most kSlots - 1 stations wait; filling it would make head
  // equal tail, which means empty.
  if (next == q.tail.load()) {
    // The free slot stays free, so the waiting stations and the slots are unchanged.
    reporter.Report(msg::kAddStationToQueueFailedToAddStationQueue, frame::kClassInfo, driverNumber,
                    station);
    return false;
  }
  // The slot is filled before head moves, since IsStationQueueEmpty looks at head without the
  // lock.
  q.slots[head] = uint16_t(station);
  q.head.store(next);
  return true;
}

// Requires a non-empty queue, which the caller checks with IsStationQueueEmpty: tail is read and
// advanced here without comparing it to head.
bool TakeStationFromQueue(Ey36Model& model, frame::Reporter& reporter, int driverNumber,
                          int* station) {
  StationQueue& q = model.stationQueue;
  std::lock_guard lock(q.lock);
  const uint16_t tail = q.tail.load();
  *station = q.slots[tail];
  reporter.Report(msg::kStationRemovedFromQueue, frame::kClassInfo, driverNumber, *station);
  q.tail.store(Next(tail));
  return true;
}

bool IsStationQueueEmpty(const Ey36Model& model) {
  return model.stationQueue.head.load() == model.stationQueue.tail.load();
}

}  // namespace ey36
