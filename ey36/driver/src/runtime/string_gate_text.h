// A text stored into a string gate, for the handlers that hold the instance.
#pragma once

#include "ey36/host_gates.h"

namespace ey36 {

// True when stored (else message 588, 589 or 590).
bool StoreStringGateText(const HostEnv& env, const char* address, const char* text);

}  // namespace ey36
