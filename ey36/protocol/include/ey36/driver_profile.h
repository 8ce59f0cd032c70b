// What the frame needs to know of the EY3600 driver.
#pragma once

#include "frame/driver_profile.h"
#include "frame/trace_format.h"

namespace ey36 {

// In force until the configuration file says otherwise.
inline constexpr frame::TraceSettings kTraceDefaults{false, 60, 12};

extern const frame::DriverProfile kDriverProfile;

}  // namespace ey36
