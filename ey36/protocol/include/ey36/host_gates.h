// The host calls that the addressing and storing code makes, as an interface: the driver passes
// one over the qibcore C API (ey36/qib_host_gates.h), pure tests pass a fake.
#pragma once

#include <cstdint>

namespace frame {
class Reporter;
}

namespace ey36 {

// The host's status code (0 success) and client id, as the C API has them.
using HostStatus = uint16_t;
using HostClientId = uint8_t;

class HostGates {
 public:
  virtual ~HostGates() = default;
  virtual HostStatus GetGateIdByAddressStr(HostClientId client, uint32_t driverNumber,
                                           const char* address, uint32_t* gateId) const = 0;
  virtual HostStatus Cook(HostClientId client, uint32_t gateId, uint32_t raw,
                          double* value) const = 0;
  virtual HostStatus PutGateVal(HostClientId client, uint32_t gateId, int32_t kind, double value,
                                int64_t timeStamp) const = 0;
  virtual HostStatus PutGateStr(HostClientId client, uint32_t gateId, int32_t kind,
                                const char* text) const = 0;
};

// What every host-facing operation of the driver needs of its instance.
struct HostEnv {
  frame::Reporter& reporter;
  const HostGates& host;
  int driverNumber;
  HostClientId clientId;
};

}  // namespace ey36
