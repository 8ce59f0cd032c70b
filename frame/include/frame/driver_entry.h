// A driver's entry: the dispatch table over the driver's own handlers and the requests the frame
// serves the same for every driver (GetVpiInfo, the warm start and the port requests, each of
// which looks up the instance its block holds and hands its port state to the serial library).
#pragma once

#include <cstdint>

#include "frame/driver_library.h"
#include "frame/driver_profile.h"
#include "frame/instance_block.h"
#include "frame/serial_com_state.h"
#include "frame/serial_port_handlers.h"
#include "frame/vpi_dispatch.h"
#include "vpi.h"

namespace frame {

// A request's single and block forms.
struct SingleAndBlock {
  VpiHandler single = nullptr;
  VpiHandler block = nullptr;
};

// The requests each driver serves in its own way.
struct EntryHandlers {
  VpiHandler coldStart = nullptr;
  VpiHandler endVpi = nullptr;
  SingleAndBlock parse;
  SingleAndBlock read;
  SingleAndBlock write;
};

// Instance is the driver's DriverInstance (with a ComState com), Profile its driver's profile,
// whose library holds the live blocks and the catalogue.
template <class Instance, const DriverProfile& Profile>
struct DriverEntry {
  static Instance* InstanceOf(VpiRequest* request) {
    return LibraryOf<Profile>().blocks.template Find<Instance>(request->instance);
  }

  // A block without an instance holds no port: there is nothing left to
  // close, as after EndVpi, which leaves the close to the host.
  static EntryResult CloseComHandler(VpiRequest* request) {
    Instance* instance = InstanceOf(request);
    return instance ? CloseCom(instance->com) : kEntryOk;
  }

  static EntryResult ReOpenComHandler(VpiRequest* request) {
    Instance* instance = InstanceOf(request);
    return instance ? ReOpenCom(instance->com) : kEntryNotDone;
  }

  static EntryResult WarmStartHandler(VpiRequest* request) {
    Instance* instance = InstanceOf(request);
    auto* params = static_cast<const WarmStartParams*>(request->data);
    if (instance == nullptr || params == nullptr) return kEntryNotDone;
    return WarmStartCom(instance->com, *params);
  }

  static EntryResult ChangeVpiParamsHandler(VpiRequest* request) {
    Instance* instance = InstanceOf(request);
    auto* params = static_cast<const ComParams*>(request->data);
    if (instance == nullptr || params == nullptr) return kEntryNotDone;
    return ChangeVpiParams(instance->com, *params);
  }

  // Answers Info, then reports the profile's infoAnswered.
  template <const VpiInfo& Info>
  static EntryResult GetVpiInfoHandler(VpiRequest* request) {
    auto* info = static_cast<VpiInfo*>(request->data);
    if (info == nullptr) return kEntryNotDone;
    *info = Info;
    if (Profile.infoAnswered.id != kNoMessage)
      LibraryOf<Profile>().catalogue.Report(Profile.infoAnswered.id, Profile.infoAnswered.msgClass);
    return kEntryOk;
  }

  // The driver's dispatch table: its own handlers, GetVpiInfo answering Info, the warm start and
  // the port requests.
  template <const VpiInfo& Info>
  static constexpr DispatchTable Table(const EntryHandlers& handlers) {
    DispatchTable table{};
    table[VPI_COLD_START] = handlers.coldStart;
    table[VPI_WARM_START] = &WarmStartHandler;
    table[VPI_SINGLE_ADDRESS_PARSER] = handlers.parse.single;
    table[VPI_BLOCK_ADDRESS_PARSER] = handlers.parse.block;
    table[VPI_SINGLE_READ] = handlers.read.single;
    table[VPI_BLOCK_READ] = handlers.read.block;
    table[VPI_SINGLE_WRITE] = handlers.write.single;
    table[VPI_BLOCK_WRITE] = handlers.write.block;
    table[VPI_END_VPI] = handlers.endVpi;
    table[VPI_GET_VPI_INFO] = &GetVpiInfoHandler<Info>;
    table[VPI_CLOSE_COM] = &CloseComHandler;
    table[VPI_REOPEN_COM] = &ReOpenComHandler;
    table[VPI_CHANGE_VPI_PARAMS] = &ChangeVpiParamsHandler;
    return table;
  }
};

}  // namespace frame
