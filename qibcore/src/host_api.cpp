#include "platform/clock.h"
#include "qibcore_host.hpp"
#include "runtime.hpp"

using qibcore::Runtime;

namespace qibhost {

uint32_t DefineGate(const GateSpec& spec) { return Runtime::Instance().gates.Define(spec); }

size_t RemoveGates(uint32_t driverNumber) {
  return Runtime::Instance().gates.RemoveDriver(driverNumber);
}

bool RecordAddressWords(uint32_t gateId, const AddressWords& words) {
  return Runtime::Instance().gates.RecordWords(gateId, words);
}

// Takes the address fields a parser filled in. The gate is chosen by the gateId argument; the id
// inside the record is not looked at.
bool RecordAddressWords(uint32_t gateId, const GateParseRecord& parsed) {
  return RecordAddressWords(gateId, AddressWords{parsed.station, parsed.memoryType, parsed.address,
                                                 parsed.bit, parsed.blockLimit});
}

std::optional<uint32_t> FindGate(uint32_t driverNumber, std::string_view address) {
  uint32_t id = 0;
  if (Runtime::Instance().gates.FindByText(driverNumber, address, &id) != QIB_OK)
    return std::nullopt;
  return id;
}

std::optional<GateInfo> Gate(uint32_t gateId) { return Runtime::Instance().gates.Info(gateId); }

std::vector<GateInfo> Gates(uint32_t driverNumber) {
  return Runtime::Instance().gates.List(driverNumber);
}

// Empty when no value was stored, where QibGetGateVal would read 0. The same call on an unknown id
// is empty too.
std::optional<double> Value(uint32_t gateId) {
  auto info = Gate(gateId);
  if (!info || !info->hasValue) return std::nullopt;
  return info->value;
}

std::optional<std::string> Text(uint32_t gateId) {
  auto info = Gate(gateId);
  if (!info || !info->hasText) return std::nullopt;
  return info->text;
}

bool Flag(uint32_t gateId, int flag) {
  auto info = Gate(gateId);
  // The range is tested before the shift, since shifting a 32-bit value by 32 or more, or by a
  // negative count, is undefined.
  return info && flag >= 0 && flag < 32 && (info->flags & (1u << flag)) != 0;
}

int32_t CommStatus(uint32_t driverNumber, int32_t station) {
  return Runtime::Instance().gates.CommStatus(driverNumber, station);
}

void SetChangeListener(ChangeListener listener) {
  Runtime::Instance().SetChangeListener(std::move(listener));
}

void SetErrSink(ErrSink sink) { Runtime::Instance().err.SetSink(std::move(sink)); }

std::optional<QibClientId> FindClient(std::string_view name) {
  return Runtime::Instance().clients.Find(name);
}

std::vector<ClientInfo> Clients() { return Runtime::Instance().clients.List(); }

bool PostEnd(QibClientId id) { return Runtime::Instance().clients.PostEnd(id); }

namespace {
// Posts to each client that pick selects and returns how many posts succeeded. Clients() returns a
// copy and has released the registry lock by then, which matters because post takes that same
// lock. A client removed in between makes post return false and is not counted.
template <typename Pick, typename Post>
int PostTo(Pick pick, Post post) {
  int count = 0;
  for (const auto& client : Clients())
    if (pick(client) && post(client.id)) ++count;
  return count;
}
}  // namespace

// Names need not be unique, so one call may reach several clients.
int PostEnd(std::string_view clientName) {
  return PostTo([&](const ClientInfo& c) { return c.name == clientName; },
                [](QibClientId id) { return PostEnd(id); });
}

// Driver number 0 reaches the clients made outside a DriverCall.
int PostEndToDriver(uint32_t driverNumber) {
  return PostTo([&](const ClientInfo& c) { return c.driverNumber == driverNumber; },
                [](QibClientId id) { return PostEnd(id); });
}

int PostEndToAll() {
  return PostTo([](const ClientInfo&) { return true; }, [](QibClientId id) { return PostEnd(id); });
}

bool PostParseCompleted(QibClientId id, uint32_t driverNumber) {
  return Runtime::Instance().clients.PostParseCompleted(id, driverNumber);
}

int PostParseCompleted(std::string_view clientName, uint32_t driverNumber) {
  return PostTo([&](const ClientInfo& c) { return c.name == clientName; },
                [&](QibClientId id) { return PostParseCompleted(id, driverNumber); });
}

int PostParseCompletedToDriver(uint32_t driverNumber) {
  return PostTo([&](const ClientInfo& c) { return c.driverNumber == driverNumber; },
                [&](QibClientId id) { return PostParseCompleted(id, driverNumber); });
}

// Remembers the earlier number so that calls can nest: driver 5 called from within driver 3 gives
// 3 back at the end. The number is per thread, so the object must be destroyed on the thread that
// made it.
DriverCall::DriverCall(uint32_t driverNumber) : previous_(Runtime::CurrentDriver()) {
  Runtime::CurrentDriver() = driverNumber;
}

DriverCall::~DriverCall() { Runtime::CurrentDriver() = previous_; }

void SetTimeCompression(double factor) { platform::SetTimeCompression(factor); }

std::vector<std::string> TakeConfigFiles(uint32_t driverNumber) {
  return Runtime::Instance().TakeConfigFiles(driverNumber);
}

std::vector<ConfigLineProblem> TakeConfigLineProblems(uint32_t driverNumber) {
  return Runtime::Instance().TakeConfigLineProblems(driverNumber);
}

void Reset() {
  auto& runtime = Runtime::Instance();
  runtime.TakeConfigLineProblems(0);
  runtime.TakeConfigFiles(0);
  runtime.clients.Clear();
  runtime.gates.Clear();
  runtime.definitions.Clear();
  runtime.err.SetSink({});
  runtime.SetChangeListener({});
}

}  // namespace qibhost
