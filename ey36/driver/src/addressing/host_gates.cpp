/*
 * Hands the driver's gate calls to the qibcore library. QibHostGates gives out one shared object
 * whose methods pass their arguments on and return the library's status unchanged.
 */
#include <type_traits>

#include "ey36/qib_host_gates.h"
#include "qibcore.h"

namespace ey36 {
namespace {

// The overrides below are written with the library's types, so the driver's own names must mean
// the very same types; a mismatch stops the build here.
static_assert(std::is_same_v<HostStatus, QibStatus> && std::is_same_v<HostClientId, QibClientId>);

class QibcoreGates final : public HostGates {
 public:
  QibStatus GetGateIdByAddressStr(QibClientId client, uint32_t driverNumber, const char* address,
                                  uint32_t* gateId) const override {
    return QibGetGateIdByAddressStr(client, driverNumber, address, gateId);
  }
  QibStatus Cook(QibClientId client, uint32_t gateId, uint32_t raw, double* value) const override {
    return QibCook(client, gateId, raw, value);
  }
  QibStatus PutGateVal(QibClientId client, uint32_t gateId, int32_t kind, double value,
                       int64_t timeStamp) const override {
    return QibPutGateVal(client, gateId, kind, value, timeStamp, 0);
  }
  QibStatus PutGateStr(QibClientId client, uint32_t gateId, int32_t kind,
                       const char* text) const override {
    return QibPutGateStr(client, gateId, kind, text);
  }
};

}  // namespace

const HostGates& QibHostGates() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const QibcoreGates gates;
  return gates;
}

}  // namespace ey36
