// One driver number: its library, its instance block and the requests the
// host makes of it. Requests to one driver number are made one at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "console.hpp"
#include "driver_library.hpp"
#include "host_config.hpp"
#include "vpi.h"

namespace qibhost_program {

class DriverRunner {
 public:
  DriverRunner(qibcore::DriverSlot slot, std::string libraryPath, Console& console);
  ~DriverRunner();
  DriverRunner(const DriverRunner&) = delete;
  DriverRunner& operator=(const DriverRunner&) = delete;

  uint32_t DriverNumber() const { return slot_.slot; }
  // dlopen, GetVpiInfo, the instance block
  bool Load(std::string& error);
  int32_t ColdStart();
  // Parses the gates; returns how many parsed.
  size_t ParseGates(const std::vector<uint32_t>& gateIds);
  bool Parsed(uint32_t gateId) const;
  int32_t Read(uint32_t gateId);
  int32_t Write(uint32_t gateId, const std::string& value, std::string& error);
  int32_t EndVpi();
  int32_t CloseCom();
  void Unload();

 private:
  int32_t Call(uint32_t functionCode, void* data);

  qibcore::DriverSlot slot_;
  std::string libraryPath_;
  Console& console_;
  DriverLibrary library_;
  VpiInfo info_{};
  void* instance_ = nullptr;
  std::mutex callMutex_;
  mutable std::mutex parsedMutex_;
  std::set<uint32_t> parsed_;
};

}  // namespace qibhost_program
