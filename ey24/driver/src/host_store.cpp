#include "ey24/host_store.h"

#include <cstdio>

#include "ey24/driver_library.h"
#include "qibcore.h"

namespace ey24 {

std::optional<uint32_t> FindPointGate(DriverInstance& instance, int station, char letter,
                                      int address, int bit) {
  uint32_t gateId = 0;
  if (QibGetGateIdByAddress(instance.clientId, instance.driverNumber - 1, station, letter, address,
                            bit, &gateId) != QIB_OK)
    return std::nullopt;
  return gateId;
}

std::string PointName(int station, char letter, int address, int bit) {
  char name[32];
  if (bit >= 0)
    std::snprintf(name, sizeof name, "%03u%c%02u%1u", static_cast<unsigned>(station), letter,
                  static_cast<unsigned>(address), static_cast<unsigned>(bit));
  else
    std::snprintf(name, sizeof name, "%03u%c%02u", static_cast<unsigned>(station), letter,
                  static_cast<unsigned>(address));
  return name;
}

bool CookAndStore(DriverInstance& instance, uint32_t gateId, int32_t value, bool wide,
                  const std::string& name, int cookMsg, int putMsg, int msgClass) {
  const uint32_t raw = wide ? static_cast<uint32_t>(value)
                            : static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16;
  double eng = 0;
  const QibStatus cooked = QibCook(instance.clientId, gateId, raw, &eng);
  if (cooked != QIB_OK) {
    Catalogue().Report(cookMsg, msgClass, static_cast<int>(instance.driverNumber), name.c_str(),
                       static_cast<unsigned>(cooked));
    return false;
  }
  return StoreDirect(instance, gateId, eng, name, putMsg, msgClass);
}

bool StoreDirect(DriverInstance& instance, uint32_t gateId, double value, const std::string& name,
                 int putMsg, int msgClass) {
  const QibStatus put = QibPutGateVal(instance.clientId, gateId, 2, value, 0, 0);
  if (put != QIB_OK) {
    Catalogue().Report(putMsg, msgClass, static_cast<int>(instance.driverNumber), name.c_str(),
                       static_cast<unsigned>(put));
    return false;
  }
  return true;
}

}  // namespace ey24
