// Waits of the instance's threads that a shutdown ends early.
#pragma once

#include <cstdint>

#include "ey36/driver_instance.h"

namespace ey36 {

inline bool Stopping(const DriverInstance& instance) { return instance.stop.load(); }

// Sleeps in slices so that a shutdown ends the wait early; false once shutting down.
bool PauseUnlessStopping(DriverInstance& instance, int64_t ms);

}  // namespace ey36
