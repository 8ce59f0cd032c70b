/*
 * Connects the host's requests to their handlers. HandleRequest gives each request to the frame's
 * dispatcher together with a constant handler table and the library's instance blocks. BlockWrite,
 * the one handler defined here, reports a block write and refuses it.
 */
#include "ey24/driver_entry.h"

#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "frame/driver_entry.h"
#include "frame/reporter.h"
#include "frame/vpi_dispatch.h"

namespace ey24 {

namespace {

using Entry = frame::DriverEntry<DriverInstance, kDriverProfile>;
constexpr auto InstanceOf = &Entry::InstanceOf;

constexpr char kBanner[] =
    "\x08"
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\x0A"
    "\xBA  VPIS2N:  SAUTER ULT 2400 through Numotel              (32 bit) \xBA\x0A"
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC";

// The instance is built in the host's block, so the size given here comes from sizeof and follows
// the struct when a field is added.
constexpr VpiInfo kVpiInfo{
    70, "Sauter SST 2400-S2N", kBanner, sizeof(DriverInstance), 4, 19200, 7, 1, 3, 1};

// In each pair the single-gate handler stands first and the block handler second; swapping them
// would hand block records to single-gate code.
constexpr frame::DispatchTable kDispatchTable =
    Entry::Table<kVpiInfo>({.coldStart = &ColdStart,
                            .endVpi = &EndVpi,
                            .parse = {&SingleAddressParser, &BlockAddressParser},
                            .read = {&SingleRead, &BlockRead},
                            .write = {&SingleWrite, &BlockWrite}});

}  // namespace

// Being noexcept, this ends the process if an exception gets this far, so handlers must turn their
// failures into results.
int32_t HandleRequest(VpiRequest* request) noexcept {
  return frame::DispatchHoldingInstance(kDispatchTable, Blocks(), request);
}

frame::EntryResult BlockWrite(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  if (instance == nullptr) return frame::kEntryNotDone;
  auto* record = static_cast<const GateIoRecord*>(request->data);
  // A missing record or text becomes an empty string, so the report still gets a valid pointer.
  const char* text = record != nullptr && record->text != nullptr ? record->text : "";
  Catalogue().Report(msg::kBlockWriteNotSupportedByThisDriverBlock, frame::kClassDebug,
                     static_cast<int>(instance->driverNumber), text);
  return frame::kEntryFailed;
}

}  // namespace ey24
