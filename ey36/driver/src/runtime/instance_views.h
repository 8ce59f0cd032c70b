// The views of an instance that the response side and the host-facing code work through.
#pragma once

#include "ey36/driver_instance.h"
#include "ey36/registry/station_registry.h"
#include "ey36/response/command_response_actions.h"

namespace ey36 {

HostEnv HostEnvOf(DriverInstance& instance);
RegistryEnv RegistryEnvOf(DriverInstance& instance);

// The commands and threads the response side starts, over the instance's link.
CommandResponseActions ResponseActionsOf(DriverInstance& instance);

}  // namespace ey36
