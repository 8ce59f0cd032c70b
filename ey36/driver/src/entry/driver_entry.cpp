/*
 * Routes each host request to its handler through a table indexed by VPI function code.
 * HandleRequest hands that table and the shared instance blocks to the frame's dispatcher.
 * WarmStart and the two address parsers then look up their DriverInstance from the request and
 * give up with VPI_NOT_DONE when there is none. The parsers share one template, which gathers the
 * catalogue, the host gate calls and the instance's state into a ParseEnv for the parser proper.
 */
#include "ey36/driver_entry.h"

#include "ey36/driver_library.h"
#include "ey36/gate_parse.h"
#include "ey36/message_ids.h"
#include "ey36/qib_host_gates.h"
#include "ey36/runtime/runtime.h"
#include "frame/entry_com_handlers.h"
#include "frame/reporter.h"
#include "frame/serial_library.h"
#include "frame/vpi_dispatch.h"

namespace ey36 {

namespace {

using Handlers = frame::EntryComHandlers<DriverInstance, &Blocks>;
constexpr auto InstanceOf = &Handlers::InstanceOf;

// The parser is a template argument, not a run-time one, so each instantiation is a plain function
// that fits a table slot and still shares the checks below.
template <int (*Parser)(Ey36Model&, GateParseRecord&, const ParseEnv&, platform::Event*)>
int32_t Parse(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* record = static_cast<GateParseRecord*>(request->data);
  if (instance == nullptr || record == nullptr) return VPI_NOT_DONE;
  if (record->text == nullptr) return VPI_FAILED;
  // A gate parsed while running enables its MFA at once; the handler holds ThreadsSwitch then.
  ParseEnv env{{Catalogue(), QibHostGates(), instance->driverNumber, instance->clientId},
               instance->initialised.load(),
               [instance](const SpontanEnableRequest& r) {
                 // Until this flag is set the request is dropped here, and nothing keeps it for
                 // later.
                 if (instance->spontanEnablingStarted.load())
                   EnableSpontanResponse(*instance, uint16_t(r.station), uint8_t(r.mfa), r.typeA,
                                         r.typeB);
               }};
  // Passes a bare pointer to the event; the instance keeps ownership, so the parser must not hold
  // on to it after returning.
  return Parser(instance->model, *record, env, instance->threadsSwitch.get());
}

constexpr frame::DispatchTable MakeTable() {
  frame::DispatchTable table{};
  table[VPI_COLD_START] = &ColdStart;
  table[VPI_WARM_START] = &WarmStart;
  table[VPI_SINGLE_ADDRESS_PARSER] = &Parse<SingleAddressParser>;
  table[VPI_BLOCK_ADDRESS_PARSER] = &Parse<BlockAddressParser>;
  table[VPI_SINGLE_READ] = &SingleRead;
  table[VPI_BLOCK_READ] = &BlockRead;
  table[VPI_SINGLE_WRITE] = &SingleWrite;
  table[VPI_BLOCK_WRITE] = &BlockWrite;
  table[VPI_END_VPI] = &EndVpi;
  table[VPI_GET_VPI_INFO] = &GetVpiInfo;
  Handlers::Install(table);
  return table;
}

// Being constexpr, the table is complete before any code runs, so a request cannot meet a
// half-filled one.
constexpr frame::DispatchTable kDispatchTable = MakeTable();

// A hex escape takes in every hex digit that follows it, so text right after one must not begin
// with 0-9 or A-F. Here a space, a backslash or the end of the literal follows.
constexpr char kBanner[] =
    "\x0A"
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF\x0A"
    "\xB3\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1 V P I S 3 6 "
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB3\x0A"
    "\xB3 Sauter EY 3600 driver installed.       \xB3\x0A"
    "\xB3 Sauter EY 3600 Protocol.               \xB3\x0A"
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9\x0A";

}  // namespace

int32_t HandleRequest(VpiRequest* request) noexcept {
  return frame::DispatchHoldingInstance(kDispatchTable, Blocks(), request);
}

int32_t GetVpiInfo(VpiRequest* request) {
  // Needs no instance, only the caller's record. The banner and name are static strings, so the
  // pointers stay valid after the call.
  auto* info = static_cast<VpiInfo*>(request->data);
  if (info == nullptr) return VPI_NOT_DONE;
  *info = VpiInfo{82, "Sauter AS 3600-S36", kBanner, sizeof(DriverInstance), 4, 19200, 8, 0, 0, 3};
  return VPI_OK;
}

int32_t WarmStart(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* params = static_cast<const WarmStartParams*>(request->data);
  if (instance == nullptr || params == nullptr) return VPI_NOT_DONE;
  // Only the low 16 bits of the station are logged: 0x10005 shows as 5.
  Catalogue().Report(msg::kWarmStartStation, frame::kClassInfo, instance->driverNumber,
                     static_cast<int>(params->station & 0xFFFF));
  // Whatever the flush gives, the warm start counts as done.
  if (frame::PortPtr port = instance->com.port.Get()) frame::FlushInput(*port);
  return VPI_OK;
}

}  // namespace ey36
