// Waits of the instance's threads that a shutdown ends early: frame::PauseUnlessStopping, found
// through the instance's core.
#pragma once

#include "ey36/driver_instance.h"

namespace ey36 {

inline bool Stopping(const DriverInstance& instance) { return instance.stop.load(); }

}  // namespace ey36
