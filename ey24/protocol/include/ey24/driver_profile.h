// What the frame needs to know of the EY2400 driver.
#pragma once

#include "frame/driver_profile.h"

namespace ey24 {

extern const frame::DriverProfile kDriverProfile;

}  // namespace ey24
