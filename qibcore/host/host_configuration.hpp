// The host's whole configuration as read from the data directory: driver
// definitions with their libraries, gates and the port map, checked
// together so that nothing starts on a half-valid set.
#pragma once

#include <string>
#include <vector>

#include "driver_library.hpp"
#include "host_config.hpp"

namespace qibhost_program {

struct HostConfiguration {
  std::vector<qibcore::DriverSlot> slots;  // by slot number
  std::vector<std::string> libraryPaths;   // per slot
  std::vector<qibcore::GateLine> gates;
  std::string portMapText;
};

struct ConfigProblems {
  std::vector<std::string> errors;       // "file:line: text" or "file: text"
  std::vector<std::string> unavailable;  // libraries that are not there
  std::vector<std::string> warnings;
};

// Reads every file from the current directory; false when any has errors
// or a library is missing.
bool LoadConfiguration(const SearchPlaces& places, HostConfiguration& config,
                       ConfigProblems& problems);

// Everything a running driver number depends on; a driver whose key is the
// same in a new configuration goes on running.
std::string DriverConfigKey(const HostConfiguration& config, size_t slotIndex);

// "COM1 (/dev/ttyUSB0)" and the like, for messages.
std::string DescribePort(const qibcore::DriverSlot& slot, const std::string& portMapText);

// Why the slot's port cannot be opened now ("" when it opens), from a short
// open of the same target with the same settings.
std::string ProbePort(const qibcore::DriverSlot& slot, const std::string& portMapText);

}  // namespace qibhost_program
