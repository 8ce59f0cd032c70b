// The host calls of the response side beyond those of HostGates: communication marks, gate values
// and gate flags. Production passes QibStationHostCalls(); tests may pass a fake.
#pragma once

#include <cstdint>

#include "qibcore.h"

namespace ey36 {

class StationHostCalls {
 public:
  virtual ~StationHostCalls() = default;
  virtual QibStatus SetPlcCommStatus(QibClientId client, uint32_t driverNumber, int32_t station,
                                     int32_t a, int32_t failed) const = 0;
  virtual QibStatus GetGateVal(QibClientId client, int32_t kind, uint32_t gateId,
                               double* value) const = 0;
  virtual QibStatus SetGateFlag(QibClientId client, uint32_t gateId, int32_t flag,
                                int32_t on) const = 0;
};

// The qibcore C API; links libqibcore.
const StationHostCalls& QibStationHostCalls();

}  // namespace ey36
