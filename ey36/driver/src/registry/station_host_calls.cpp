/*
 * Passes station and gate calls on to the QIB host library behind an interface, so the registry
 * code reaches the host only through the object in its environment.
 */
#include "ey36/registry/station_host_calls.h"

namespace ey36 {
namespace {

class QibCalls final : public StationHostCalls {
 public:
  QibStatus SetPlcCommStatus(QibClientId client, uint32_t driverNumber, int32_t station, int32_t a,
                             int32_t failed) const override {
    return QibSetPlcCommStatus(client, driverNumber, station, a, failed);
  }
  // The interface leaves out the last two arguments of the host call, which are fixed at 0 here.
  QibStatus GetGateVal(QibClientId client, int32_t kind, uint32_t gateId,
                       double* value) const override {
    return QibGetGateVal(client, kind, gateId, value, 0, 0);
  }
  QibStatus SetGateFlag(QibClientId client, uint32_t gateId, int32_t flag,
                        int32_t on) const override {
    return QibSetGateFlag(client, gateId, flag, on);
  }
};

}  // namespace

// The object has no state, so one constant instance can serve all callers and threads.
const StationHostCalls& QibStationHostCalls() {
  static const QibCalls calls;
  return calls;
}

}  // namespace ey36
