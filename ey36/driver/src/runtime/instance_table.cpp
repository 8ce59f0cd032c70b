/*
 * Keeps one atomic instance pointer for each driver number, so lookups need no lock; a number
 * outside the slots is ignored on writing and gives null on reading.
 */
#include "ey36/runtime/instance_table.h"

namespace ey36 {

namespace {
bool Inside(int n) { return n >= 0 && n < kInstanceTableSlots; }
}  // namespace

void InstanceTable::Clear() {
  for (auto& slot : slots_) slot.store(nullptr);
}

void InstanceTable::Set(int driverNumber, DriverInstance* instance) {
  if (Inside(driverNumber)) slots_[driverNumber].store(instance);
}

// Clears the slot if it still holds this instance; one set later under the same number stays.
void InstanceTable::Forget(int driverNumber, DriverInstance* instance) {
  if (Inside(driverNumber)) slots_[driverNumber].compare_exchange_strong(instance, nullptr);
}

DriverInstance* InstanceTable::Get(int driverNumber) const {
  return Inside(driverNumber) ? slots_[driverNumber].load() : nullptr;
}

InstanceTable& Instances() {
  static InstanceTable table;
  return table;
}

}  // namespace ey36
