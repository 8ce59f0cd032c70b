#include "ey24/driver_entry.h"

#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "frame/entry_com_handlers.h"
#include "frame/reporter.h"
#include "frame/serial_library.h"
#include "frame/vpi_dispatch.h"

namespace ey24 {

namespace {

using Handlers = frame::EntryComHandlers<DriverInstance, &Blocks>;
constexpr auto InstanceOf = &Handlers::InstanceOf;

constexpr frame::DispatchTable MakeTable() {
  frame::DispatchTable table{};
  table[VPI_COLD_START] = &ColdStart;
  table[VPI_WARM_START] = &WarmStart;
  table[VPI_SINGLE_ADDRESS_PARSER] = &SingleAddressParser;
  table[VPI_BLOCK_ADDRESS_PARSER] = &BlockAddressParser;
  table[VPI_SINGLE_READ] = &SingleRead;
  table[VPI_BLOCK_READ] = &BlockRead;
  table[VPI_SINGLE_WRITE] = &SingleWrite;
  table[VPI_BLOCK_WRITE] = &BlockWrite;
  table[VPI_END_VPI] = &EndVpi;
  table[VPI_GET_VPI_INFO] = &GetVpiInfo;
  Handlers::Install(table);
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

int32_t HandleRequest(VpiRequest* request) noexcept {
  return frame::DispatchHoldingInstance(kDispatchTable, Blocks(), request);
}

int32_t GetVpiInfo(VpiRequest* request) {
  auto* info = static_cast<VpiInfo*>(request->data);
  if (info == nullptr) return VPI_NOT_DONE;
  *info = VpiInfo{70, "Sauter SST 2400-S2N", kBanner, sizeof(DriverInstance), 4, 19200, 7, 1, 3, 1};
  Catalogue().Report(msg::kGetVpiInfoExited, frame::kClassDebug);
  return VPI_OK;
}

int32_t WarmStart(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* params = static_cast<const WarmStartParams*>(request->data);
  if (instance == nullptr || params == nullptr) return VPI_NOT_DONE;
  const int nn = static_cast<int>(instance->driverNumber);
  Catalogue().Report(msg::kWarmStartCalledStation, frame::kClassInfo, nn,
                     static_cast<int>(params->station));
  frame::PortPtr port = instance->com.port.Get();
  if (port && frame::FlushInput(*port) != 0) {
    Catalogue().Report(msg::kWarmStartFailToFlushCommPort, frame::kClassInfo, nn);
    return VPI_NOT_DONE;
  }
  return VPI_OK;
}

int32_t BlockWrite(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  if (instance == nullptr) return VPI_NOT_DONE;
  auto* record = static_cast<const GateIoRecord*>(request->data);
  const char* text = record != nullptr && record->text != nullptr ? record->text : "";
  Catalogue().Report(msg::kBlockWriteNotSupportedByThisDriverBlock, frame::kClassDebug,
                     static_cast<int>(instance->driverNumber), text);
  return VPI_FAILED;
}

}  // namespace ey24
