// The host gates over the qibcore C API.
#pragma once

#include "ey36/host_gates.h"

namespace ey36 {

const HostGates& QibHostGates();

}  // namespace ey36
