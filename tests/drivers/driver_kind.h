// What the tests know of each driver library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "ey24/driver_instance.h"
#include "ey24/message_catalogue_data.h"
#include "ey36/driver_instance.h"
#include "ey36/message_catalogue_data.h"
#include "loaded_driver.h"

namespace drivers_test {

struct DriverKind {
  const char* name;
  const char* path;
  std::size_t instanceSize;
  // Driver number 5 turns the ey36link pattern into vpiS3605.emm.
  const char* emmPattern;  // with the driver number filled: printf pattern
  int messageCount;
  // Entries whose enabledAtLoad is false: 218 of 667 for ey36link, none for ey24link.
  int disabledAtLoad;
  std::span<const frame::CatalogueEntry> entries;
};

inline const DriverKind kEy36{
    "ey36link", EY36LINK_PATH, sizeof(ey36::DriverInstance), "vpiS36%02d.emm",
    667,        218,           ey36::kMessageCatalogue};
inline const DriverKind kEy24{
    "ey24link", EY24LINK_PATH,          sizeof(ey24::DriverInstance), "vpiS2N%02d.emm", 567,
    0,          ey24::kMessageCatalogue};

// The first call loads both libraries, whichever kind is asked for, and later calls share them.
// The choice goes by address, so pass kEy36 or kEy24 itself: a copy of kEy36 would get the ey24
// library.
inline const LoadedDriver& Library(const DriverKind& kind) {
  static const LoadedDriver ey36(kEy36.path);
  static const LoadedDriver ey24(kEy24.path);
  return &kind == &kEy36 ? ey36 : ey24;
}

// The host's zero-filled block of instanceSize bytes.
struct BlockFree {
  void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<void, BlockFree>;
// The memory comes from calloc, so BlockFree has to give it back with free, not delete.
inline Block NewBlock(std::size_t size) { return Block(std::calloc(1, size)); }

inline std::string EmmName(const DriverKind& kind, int driverNumber) {
  char name[64];
  std::snprintf(name, sizeof name, kind.emmPattern, driverNumber);
  return name;
}

// With usePort at 0 the instance starts idle. Tests that need the port set usePort to 1 and keep
// the other values.
inline StartParams IdleStart() {
  StartParams params{};
  std::snprintf(params.portName, sizeof params.portName, "NUL");
  params.usePort = 0;
  params.timeout = 1000;
  params.baud = 19200;
  params.byteSize = 8;
  return params;
}

}  // namespace drivers_test
