// One driver number: its library, its instance block and the requests the
// host makes of it. Requests to one driver number are made one at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <atomic>
#include <utility>
#include <string>
#include <vector>

#include "driver_library.hpp"
#include "host_config.hpp"
#include "log.hpp"
#include "vpi.h"

namespace qibhost_program {

class DriverRunner {
 public:
  DriverRunner(qibcore::DriverSlot slot, std::string libraryPath, Logger& log);
  ~DriverRunner();
  DriverRunner(const DriverRunner&) = delete;
  DriverRunner& operator=(const DriverRunner&) = delete;

  uint32_t DriverNumber() const { return slot_.slot; }
  const qibcore::DriverSlot& Slot() const { return slot_; }
  const std::string& LibraryPath() const { return libraryPath_; }
  // dlopen, GetVpiInfo, the instance block
  bool Load(std::string& error);
  int32_t ColdStart();
  // The driver's configuration read and its threads started on the null
  // device, for a check that must not touch the real port.
  int32_t ColdStartWithoutPort();
  bool Started() const { return started_; }
  // Parses the gates; returns how many parsed. Refusals go to refused when
  // given, else to the log.
  size_t ParseGates(const std::vector<uint32_t>& gateIds,
                    std::vector<std::pair<uint32_t, int32_t>>* refused = nullptr);
  bool Parsed(uint32_t gateId) const;
  // answeredInBuffer (when given): the driver put a value of its own into the buffer, which was
  // stored. False when it left the buffer as the database held it before the read (an unchanged
  // answer looks like one that comes later through the gate) or copied what the database holds
  // after it (an answer stored meanwhile by its response side).
  int32_t Read(uint32_t gateId, bool* answeredInBuffer = nullptr);
  int32_t Write(uint32_t gateId, const std::string& value, std::string& error);
  int32_t EndVpi();
  int32_t CloseCom();
  void Unload();

 private:
  int32_t Call(uint32_t functionCode, void* data);

  qibcore::DriverSlot slot_;
  std::string libraryPath_;
  Logger& log_;
  std::atomic<bool> started_{false};
  DriverLibrary library_;
  VpiInfo info_{};
  void* instance_ = nullptr;
  std::mutex callMutex_;
  mutable std::mutex parsedMutex_;
  std::set<uint32_t> parsed_;
};

}  // namespace qibhost_program
