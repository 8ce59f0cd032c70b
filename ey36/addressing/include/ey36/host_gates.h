// The host calls that the addressing and storing code makes. Production passes QibHostGates(),
// which calls the qibcore C API; pure tests pass a fake.
#pragma once

#include <cstdint>

#include "qibcore.h"

namespace frame {
class Reporter;
}

namespace ey36 {

class HostGates {
 public:
  virtual ~HostGates() = default;
  virtual QibStatus GetGateIdByAddressStr(QibClientId client, uint32_t driverNumber,
                                          const char* address, uint32_t* gateId) const = 0;
  virtual QibStatus Cook(QibClientId client, uint32_t gateId, uint32_t raw,
                         double* value) const = 0;
  virtual QibStatus PutGateVal(QibClientId client, uint32_t gateId, int32_t kind, double value,
                               int64_t timeStamp) const = 0;
  virtual QibStatus PutGateStr(QibClientId client, uint32_t gateId, int32_t kind,
                               const char* text) const = 0;
};

// The qibcore C API; links libqibcore.
const HostGates& QibHostGates();

// What every host-facing operation of the driver needs of its instance.
struct HostEnv {
  frame::Reporter& reporter;
  const HostGates& host;
  int driverNumber;
  QibClientId clientId;
};

}  // namespace ey36
