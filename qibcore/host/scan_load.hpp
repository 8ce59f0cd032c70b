// How much of a driver's serial line the configured scan periods ask for, beside what the line
// carries: the host warns at start and its configuration check reports when the scans need more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_config.hpp"

namespace qibcore {

struct ScanLoad {
  uint32_t driverNumber = 0;
  std::string library;
  std::size_t scannedGates = 0;
  double readsPerSecond = 0;      // what the scan periods ask for
  double msPerRead = 0;           // line time of one read, pauses included
  double lineReadsPerSecond = 0;  // what the line carries
  std::string line;               // "19200 8N1"
  bool Overloaded() const { return readsPerSecond > lineReadsPerSecond; }
  // One line with the figures, for the log and the configuration check.
  std::string Describe() const;
};

// One entry per driver number with scanned gates whose line cost is known (the EY3600 driver:
// per read a command telegram and its acknowledgement, a page read and its answer, and the
// 15 ms pause after each answer).
std::vector<ScanLoad> EstimateScanLoad(const std::vector<DriverSlot>& slots,
                                       const std::vector<GateLine>& gates);

}  // namespace qibcore
