/*
 * Keeps islands and their stations in atomic pointer slots that are filled on first use, without a
 * lock. A creator builds a record, publishes it by compare-exchange, and deletes its own if
 * another thread was faster, so all callers share one record. Filled slots are emptied only by the
 * destructors, so returned pointers stay valid as long as the model, which no thread may still use
 * when it is destroyed.
 */
#include "ey36/ey36_model.h"

#include <new>

namespace ey36 {

IslandRecord::~IslandRecord() {
  for (auto& slot : blocks_) {
    Block* block = slot.exchange(nullptr);
    if (!block) continue;
    for (auto& station : *block) delete station.exchange(nullptr);
    delete block;
  }
}

StationRecord* IslandRecord::Station(int station) const {
  if (station < 0 || station > kMaxStationNumber) return nullptr;
  const Block* block = blocks_[station / kBlockSize].load(std::memory_order_acquire);
  return block ? (*block)[station % kBlockSize].load(std::memory_order_acquire) : nullptr;
}

StationRecord* IslandRecord::CreateStation(int station) {
  if (station < 0 || station > kMaxStationNumber) return nullptr;
  std::atomic<Block*>& blockSlot = blocks_[station / kBlockSize];
  Block* block = blockSlot.load(std::memory_order_acquire);
  if (!block) {
    Block* created = new (std::nothrow) Block{};
    if (!created) return nullptr;
    // On failure the exchange loads the other thread's block into the variable, so both branches
    // go on with a valid block.
    if (blockSlot.compare_exchange_strong(block, created, std::memory_order_acq_rel)) {
      block = created;
    } else {
      delete created;
    }
  }
  std::atomic<StationRecord*>& slot = (*block)[station % kBlockSize];
  if (StationRecord* existing = slot.load(std::memory_order_acquire)) return existing;
  auto* record = new (std::nothrow) StationRecord;
  if (!record) return nullptr;
  // Set before the record is published, so no reader sees it without its number.
  record->station = uint16_t(station);
  StationRecord* expected = nullptr;
  if (slot.compare_exchange_strong(expected, record, std::memory_order_acq_rel)) return record;
  delete record;
  return expected;
}

Ey36Model::~Ey36Model() {
  for (auto& slot : islands) delete slot.exchange(nullptr);
}

IslandRecord* Ey36Model::CreateIsland(int island) {
  if (island < 0 || island >= kIslandCount) return nullptr;
  if (IslandRecord* existing = islands[island].load(std::memory_order_acquire)) return existing;
  auto* created = new IslandRecord;
  IslandRecord* expected = nullptr;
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
