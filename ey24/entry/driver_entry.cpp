/*
 * Routes host requests to their handlers through a table built at compile time. HandleRequest is
 * the way in, and the handlers return VPI status codes. Those that need a running instance look it
 * up from the request's block and answer VPI_NOT_DONE when none is found.
 */
#include "ey24/driver_entry.h"

#include "ey24/driver_library.h"
#include "frame/reporter.h"
#include "frame/vpi_dispatch.h"

namespace ey24 {

namespace {

// Gate requests of an instance without station traffic yet.
int32_t IdleGateRequest(VpiRequest* request) {
  // The two codes let the caller tell a known instance that refuses the request from a block
  // without one.
  return Blocks().Find<DriverInstance>(request->instance) ? VPI_FAILED : VPI_NOT_DONE;
}

// Request codes not assigned here keep the value-initialised, empty entry.
constexpr frame::DispatchTable MakeTable() {
  frame::DispatchTable table{};
  table[VPI_COLD_START] = &ColdStart;
  table[VPI_WARM_START] = &WarmStart;
  table[VPI_SINGLE_ADDRESS_PARSER] = &IdleGateRequest;
  table[VPI_BLOCK_ADDRESS_PARSER] = &IdleGateRequest;
  table[VPI_SINGLE_READ] = &IdleGateRequest;
  table[VPI_BLOCK_READ] = &IdleGateRequest;
  table[VPI_SINGLE_WRITE] = &IdleGateRequest;
  table[VPI_BLOCK_WRITE] = &BlockWrite;
  table[VPI_END_VPI] = &EndVpi;
  table[VPI_GET_VPI_INFO] = &GetVpiInfo;
  return table;
}

constexpr frame::DispatchTable kDispatchTable = MakeTable();

constexpr char kBanner[] =
    "\x08"
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\x0A"
    "\xBA  VPIS2N:  SAUTER ULT 2400 through Numotel              (32 bit) \xBA\x0A"
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC";

}  // namespace

// Being noexcept, an exception that got out of here would end the process.
int32_t HandleRequest(VpiRequest* request) noexcept {
  return frame::Dispatch(kDispatchTable, request);
}

// Needs no instance, only the data record, so it can be answered before any cold start.
int32_t GetVpiInfo(VpiRequest* request) {
  auto* info = static_cast<VpiInfo*>(request->data);
  if (info == nullptr) return VPI_NOT_DONE;
  info->hostCode = 70;
  info->shortName = "Sauter SST 2400-S2N";
  info->banner = kBanner;
  // ColdStart builds a DriverInstance in the host's block, so this size has to follow the type;
  // sizeof keeps the two in step.
  info->instanceSize = sizeof(DriverInstance);
  info->portKind = 4;
  info->defaultBaud = 19200;
  info->defaultByteSize = 7;
  info->defaultStopBits = 1;
  info->defaultParity = 3;
  info->infoFlags = 1;
  Catalogue().Report(259, frame::kClassDebug);
  return VPI_OK;
}

// Checks the instance and parameters and reports the station; no instance state changes.
int32_t WarmStart(VpiRequest* request) {
  DriverInstance* instance = Blocks().Find<DriverInstance>(request->instance);
  auto* params = static_cast<const WarmStartParams*>(request->data);
  if (instance == nullptr || params == nullptr) return VPI_NOT_DONE;
  Catalogue().Report(500, frame::kClassInfo, static_cast<int>(instance->driverNumber),
                     static_cast<int>(params->station));
  return VPI_OK;
}

int32_t BlockWrite(VpiRequest* request) {
  DriverInstance* instance = Blocks().Find<DriverInstance>(request->instance);
  if (instance == nullptr) return VPI_NOT_DONE;
  auto* record = static_cast<const GateIoRecord*>(request->data);
  // A missing record and a record without text both become an empty string, so the report never
  // receives a null pointer.
  const char* text = record != nullptr && record->text != nullptr ? record->text : "";
  Catalogue().Report(509, frame::kClassDebug, static_cast<int>(instance->driverNumber), text);
  return VPI_FAILED;
}

}  // namespace ey24
