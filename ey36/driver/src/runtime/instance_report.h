// Messages of an instance: the driver number in front, class info or error.
#pragma once

#include "ey36/driver_instance.h"
#include "ey36/driver_library.h"
#include "frame/reporter.h"

namespace ey36 {

template <typename... Args>
void Report(const DriverInstance& instance, int id, Args... args) {
  Catalogue().Report(id, frame::kClassInfo, int(instance.driverNumber), args...);
}
template <typename... Args>
void ReportClass0(const DriverInstance& instance, int id, Args... args) {
  Catalogue().Report(id, frame::kClassError, int(instance.driverNumber), args...);
}

}  // namespace ey36
