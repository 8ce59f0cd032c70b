/*
 * Keeps islands and their stations in arrays of atomic pointers, so that look-ups need no lock,
 * and deletes them in the owners' destructors, after which pointers handed out are invalid.
 */
#include "ey36/ey36_model.h"

namespace ey36 {

IslandRecord::~IslandRecord() {
  for (auto& slot : stations) delete slot.exchange(nullptr);
}

StationRecord* IslandRecord::Station(int station) const {
  if (station < 0 || station > kMaxStationNumber) return nullptr;
  return stations[station].load(std::memory_order_acquire);
}

Ey36Model::~Ey36Model() {
  for (auto& slot : islands) delete slot.exchange(nullptr);
}

IslandRecord* Ey36Model::CreateIsland(int island) {
  if (island < 0 || island >= kIslandCount) return nullptr;
  if (IslandRecord* existing = islands[island].load(std::memory_order_acquire)) return existing;
  auto* created = new IslandRecord;
  IslandRecord* expected = nullptr;
  // If two threads create the same island, one exchange wins; the loser deletes its own record and
  // returns the winner's, which the failed exchange has put into expected.
  if (islands[island].compare_exchange_strong(expected, created, std::memory_order_acq_rel))
    return created;
  delete created;
  return expected;
}

IslandRecord* Ey36Model::Island(int island) const {
  if (island < 0 || island >= kIslandCount) return nullptr;
  return islands[island].load(std::memory_order_acquire);
}

StationRecord* Ey36Model::Station(int island, int station) const {
  const IslandRecord* record = Island(island);
  return record ? record->Station(station) : nullptr;
}

}  // namespace ey36
