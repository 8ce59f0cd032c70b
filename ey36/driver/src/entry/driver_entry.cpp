/*
 * Forms the table through which host requests reach the driver's handlers. HandleRequest passes a
 * request and the instance blocks to the shared dispatcher, together with a constant table of the
 * start, end, parse, read and write handlers. Both kinds of address go through one parsing
 * template, so they share the same request checks and the same environment.
 */
#include "ey36/driver_entry.h"

#include "ey36/driver_library.h"
#include "ey36/gate_parse.h"
#include "ey36/qib_host_gates.h"
#include "ey36/runtime/runtime.h"
#include "frame/driver_entry.h"
#include "frame/vpi_dispatch.h"

namespace ey36 {

namespace {

using Entry = frame::DriverEntry<DriverInstance, kDriverProfile>;
constexpr auto InstanceOf = &Entry::InstanceOf;

template <int (*Parser)(Ey36Model&, GateParseRecord&, const ParseEnv&, platform::Event*)>
frame::EntryResult Parse(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* record = static_cast<GateParseRecord*>(request->data);
  // These checks come before the record is used: a missing instance or record gives kEntryNotDone,
  // a record without text gives kEntryFailed.
  if (instance == nullptr || record == nullptr) return frame::kEntryNotDone;
  if (record->text == nullptr) return frame::kEntryFailed;
  // A gate parsed while running enables its MFA at once; the handler holds ThreadsSwitch then.
  ParseEnv env{{Catalogue(), QibHostGates(), instance->driverNumber, instance->clientId},
               instance->initialised.load(),
               [instance](const SpontanEnableRequest& r) {
                 // The flag is read when the parser calls back, not when the environment is built;
                 // before enabling has started, the call does nothing.
                 if (instance->spontanEnablingStarted.load())
                   EnableSpontanResponse(*instance, uint16_t(r.station), uint8_t(r.mfa), r.typeA,
                                         r.typeB);
               }};
  // The instance keeps ownership of the event. The pointer is null for an instance started without
  // a port, since ColdStart returns before opening it.
  return frame::AsEntryResult(Parser(instance->model, *record, env, instance->threadsSwitch.get()));
}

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

constexpr VpiInfo kVpiInfo{
    82, "Sauter AS 3600-S36", kBanner, sizeof(DriverInstance), 4, 19200, 8, 0, 0, 3};

constexpr frame::DispatchTable kDispatchTable =
    Entry::Table<kVpiInfo>({.coldStart = &ColdStart,
                            .endVpi = &EndVpi,
                            .parse = {&Parse<SingleAddressParser>, &Parse<BlockAddressParser>},
                            .read = {&SingleRead, &BlockRead},
                            .write = {&SingleWrite, &BlockWrite}});

}  // namespace

int32_t HandleRequest(VpiRequest* request) noexcept {
  return frame::DispatchHoldingInstance(kDispatchTable, Blocks(), request);
}

}  // namespace ey36
