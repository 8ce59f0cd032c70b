// The port requests of a driver's entry, the same for every driver: each
// looks up the instance its block holds and hands its port state to the
// serial library.
#pragma once

#include <cstdint>

#include "frame/instance_block.h"
#include "frame/serial_com_state.h"
#include "frame/serial_port_handlers.h"
#include "frame/vpi_dispatch.h"
#include "vpi.h"

namespace frame {

// Instance is the driver's DriverInstance (with a ComState com); BlocksOf
// gives the driver's registry of live blocks. Install puts the port
// requests into a dispatch table.
template <class Instance, InstanceBlocks& (*BlocksOf)()>
struct EntryComHandlers {
  static Instance* InstanceOf(VpiRequest* request) {
    return BlocksOf().template Find<Instance>(request->instance);
  }

  // Gate requests of an instance without station traffic for them.
  static int32_t IdleGateRequest(VpiRequest* request) {
    return InstanceOf(request) ? VPI_FAILED : VPI_NOT_DONE;
  }

  // A block without an instance holds no port: there is nothing left to
  // close, as after EndVpi, which leaves the close to the host.
  static int32_t CloseComHandler(VpiRequest* request) {
    Instance* instance = InstanceOf(request);
    return instance ? CloseCom(instance->com) : VPI_OK;
  }

  static int32_t ReOpenComHandler(VpiRequest* request) {
    Instance* instance = InstanceOf(request);
    return instance ? ReOpenCom(instance->com) : VPI_NOT_DONE;
  }

  static int32_t ChangeVpiParamsHandler(VpiRequest* request) {
    Instance* instance = InstanceOf(request);
    auto* params = static_cast<const ComParams*>(request->data);
    if (instance == nullptr || params == nullptr) return VPI_NOT_DONE;
    return ChangeVpiParams(instance->com, *params);
  }

  static constexpr void Install(DispatchTable& table) {
    table[VPI_CLOSE_COM] = &CloseComHandler;
    table[VPI_REOPEN_COM] = &ReOpenComHandler;
    table[VPI_CHANGE_VPI_PARAMS] = &ChangeVpiParamsHandler;
  }
};

}  // namespace frame
