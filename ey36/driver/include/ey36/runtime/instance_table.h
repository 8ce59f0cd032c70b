// The library's table of instances by driver number, through which an incoming-calls instance
// finds its master.
#pragma once

#include <atomic>
#include <cstddef>

namespace ey36 {

struct DriverInstance;

inline constexpr int kInstanceTableSlots = 40;

class InstanceTable {
 public:
  void Clear();
  // Numbers outside the table are ignored.
  void Set(int driverNumber, DriverInstance* instance);
  // Clears the slot only while it still names this instance.
  void Forget(int driverNumber, DriverInstance* instance);
  DriverInstance* Get(int driverNumber) const;

 private:
  std::atomic<DriverInstance*> slots_[kInstanceTableSlots] = {};
};

InstanceTable& Instances();

}  // namespace ey36
