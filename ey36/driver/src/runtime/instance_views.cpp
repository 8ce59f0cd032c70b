/*
 * Builds the small environment objects through which registry, host and response code reach an
 * instance without knowing the whole of it. They are made anew on each call and borrow from the
 * instance, so none may outlive it.
 */
#include "instance_views.h"

#include "ey36/driver_library.h"
#include "ey36/qib_host_gates.h"
#include "ey36/registry/station_host_calls.h"
#include "ey36/runtime/runtime.h"
#include "qibcore.h"

namespace ey36 {

HostEnv HostEnvOf(DriverInstance& instance) {
  return HostEnv{Catalogue(), QibHostGates(), instance.driverNumber, instance.clientId};
}

RegistryEnv RegistryEnvOf(DriverInstance& instance) {
  return RegistryEnv{instance.model,     HostEnvOf(instance),       QibStationHostCalls(),
                     instance.alarmWord, instance.statusFile.get(), instance.aliveCheck};
}

CommandResponseActions ResponseActionsOf(DriverInstance& instance) {
  CommandResponseActions::Hooks hooks;
  // The hooks capture the instance by reference and bind it as first argument, so the response
  // side can start threads without holding a DriverInstance itself.
  hooks.disableSpontan = [&instance](uint16_t station, uint8_t mfa, uint8_t selector) {
    DisableSpontanResponse(instance, station, mfa, selector);
  };
  hooks.startServiceAddrThread = [&instance](ServiceAddrThread_INFO* info) {
    return StartServiceAddrThread(instance, info);
  };
  hooks.startWaitForSemaphoreTelegramThread = [&instance] {
    return StartWaitForSemaphoreTelegramThread(instance);
  };
  hooks.err = [](int32_t msgClass, const char* text) { QibErr(msgClass, text); };
  return CommandResponseActions(instance.commands, std::move(hooks));
}

}  // namespace ey36
