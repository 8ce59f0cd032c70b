/*
 * Checks the address texts of the host's gates and writes the decoded words back into the host's
 * parse record. Both parsers open the request the same way and share Parse; the single-gate one
 * also marks the station as having gates and registers report points for the start-up threads.
 * When a gate arrives long after the start and its station is already online, it launches one-shot
 * threads that set up and read that point, so the parse request itself does not wait for the
 * Numotel.
 */
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "ey24/protocol/address.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int kInfo = frame::kClassInfo;
constexpr int kOneShotStack = 16 * 1024;
constexpr std::time_t kLateParseSeconds = 60;

DriverInstance* InstanceOf(VpiRequest* request) {
  return Blocks().Find<DriverInstance>(request->instance);
}

// Both parsers call this before they look at the parse result, so the host's record is overwritten
// even when the text is rejected.
void CopyWords(const AddressWords& w, GateParseRecord& record) {
  record.station = w.station;
  record.memoryType = w.memoryType;
  record.address = w.address;
  record.bit = w.bit;
  record.blockLimit = w.blockLimit;
}

// True when more than 60 seconds have passed since the start and the station is online: with a
// start at 1000, a parse at 1060 is not late and one at 1061 is. The range test has to stay ahead
// of the online lookup, which it keeps inside the array.
bool ParsedLate(const DriverInstance& instance, int station) {
  const NumotelState& n = instance.numotel;
  return platform::WallNow() - n.startTime.load() > kLateParseSeconds && station >= 0 &&
         station < kStationCount && n.online[station].load() != 0;
}

// A one-shot parse thread: counted in before it starts so that a shutdown waits for it, and
// counted out again when it cannot start.
template <typename Body>
void StartOneShot(DriverInstance& instance, int started, int exiting, int failedToStart,
                  Body body) {
  // The thread keeps this pointer after the caller has returned. That holds because EndVpi joins
  // the instance's thread set before it destroys the instance.
  DriverInstance* self = &instance;
  CountIn(instance, true);
  const int err = instance.numotel.threads.Start(
      [self, started, exiting, body] {
        const int nn = static_cast<int>(self->driverNumber);
        Catalogue().Report(started, frame::kClass8, nn);
        body(*self, nn);
        // From here a shutdown no longer counts this thread, so the last report uses only the
        // catalogue and the copied number.
        CountOut(*self, true);
        Catalogue().Report(exiting, frame::kClass8, nn);
      },
      kOneShotStack);
  if (err != 0) {
    CountOut(instance, true);
    Catalogue().Report(failedToStart, kInfo, static_cast<int>(instance.driverNumber),
                       static_cast<unsigned>(err));
  }
}

// The words and the text are captured by value, because the caller's copies are gone once the
// parse request returns.
void StartReadOneAddressPoint(DriverInstance& instance, const AddressWords& w,
                              const std::string& text) {
  StartOneShot(instance, msg::kSingleParseReadOneAddressPointThreadStarted,
               msg::kSingleParseReadOneAddressPointThreadExiting,
               msg::kSingleParseErrorCallingSingleParseReadOneAddressPointThreadErr,
               [w, text](DriverInstance& self, int) {
                 ReadOneAddressPoint(self, w.station, w.memoryType, w.address, w.blockLimit,
                                     text);
               });
}

void StartInitOneSpRes(DriverInstance& instance, int station, int pointClass, int address) {
  StartOneShot(instance, msg::kSingleParseInitOneSpResThreadStarted,
               msg::kSingleParseInitOneSpResThreadExiting,
               msg::kSingleParseFailedToStartCallingSingleParseInitOneSpResThread,
               [station, pointClass, address](DriverInstance& self, int nn) {
                 if (InitOneSpRes(self, station, pointClass, address) != 0)
                   Catalogue().Report(msg::kSingleParseInitOneSpResFailed, kInfo, nn);
               });
}

// What both parse requests start from: the instance, the host's record and the gate's text.
struct ParseCall {
  DriverInstance* instance;
  GateParseRecord* record;
  int nn;
  std::string text;
};

// Gives nullopt when the instance, the record or its text is missing, which both parsers turn into
// kEntryNotDone. At most 255 characters are taken, so a longer or unterminated text is cut there.
std::optional<ParseCall> OpenParseCall(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* record = static_cast<GateParseRecord*>(request->data);
  if (instance == nullptr || record == nullptr || record->text == nullptr) return std::nullopt;
  return ParseCall{instance, record, static_cast<int>(instance->driverNumber),
                   std::string(record->text, strnlen(record->text, 255))};
}

}  // namespace

// Works in stages, each of which may end the request: the fixed names, the address parse, the
// special memory types, the gate type check, and last the station bookkeeping. Only the last stage
// changes the instance or starts threads.
frame::EntryResult SingleAddressParser(VpiRequest* request) {
  const std::optional<ParseCall> call = OpenParseCall(request);
  if (!call) return frame::kEntryNotDone;
  DriverInstance* instance = call->instance;
  GateParseRecord* record = call->record;
  const int nn = call->nn;
  const std::string& text = call->text;

  struct Fixed {
    const char* name;
    uint32_t type;
    int message;
  };
  static constexpr Fixed kFixed[] = {
      {"$ALARM", kGateUnsigned32, msg::kTagParseFailedTagTypeMustBeUnsigned},
      {"NM_CONNECT", kGateString, msg::kTagParseFailedTagTypeMustBeString},
      {"NM_ST", kGateDigital, msg::kTagParseFailedTagTypeMustBeDigital}};
  // These names must match exactly and never reach Parse; only their gate type is checked. "NM_ST"
  // as a digital gate succeeds, while as a string gate it is reported and fails.
  for (const Fixed& f : kFixed) {
    if (text != f.name) continue;
    if (record->gateType == f.type) return frame::kEntryOk;
    Catalogue().Report(f.message, kInfo, nn, text.c_str());
    return frame::kEntryFailed;
  }

  uint32_t gateId = record->gateId;
  if (gateId == 0) {
    // A gate the host does not know by this text is its own business.
    if (QibGetGateIdByAddressStr(instance->clientId, instance->driverNumber, text.c_str(),
                                 &gateId) != QIB_OK ||
        gateId != 0)
      return frame::kEntryOk;
  }

  AddressWords w;
  const int parsed = Parse(text, static_cast<int>(record->gateType), w, Catalogue(), nn);
  CopyWords(w, *record);
  if (parsed != kParseOk) return frame::AsEntryResult(parsed);
  // Special memory types skip the gate type check and the station bookkeeping below.
  if (IsSpecialMemoryType(w.memoryType)) return frame::kEntryOk;
  if (const int rc =
          CheckSingleGateType(text, static_cast<int>(record->gateType), w, Catalogue(), nn);
      rc != kParseOk)
    return frame::AsEntryResult(rc);

  NumotelState& n = instance->numotel;
  if (MarksStation(w)) {
    n.hasGates[w.station] = 1;
    // Only a text of eight characters or more can be registered; a shorter one still marks its
    // station and may still be read late.
    if (text.size() > 7) {
      bool registered = false;
      {
        // The lock covers the table alone and is released before a thread is started. The table is
        // null when the driver was started without the port.
        std::lock_guard lock(n.pointsLock);
        if (n.points) registered = RegisterPoint(*n.points, text, w, gateId);
      }
      if (registered && ParsedLate(*instance, w.station))
        StartInitOneSpRes(*instance, w.station, ReportClassOf(w.memoryType), w.address);
    }
    // Does not depend on the registration: a late gate is read even when it was not entered in the
    // table.
    if (ParsedLate(*instance, w.station)) StartReadOneAddressPoint(*instance, w, text);
  }
  return frame::kEntryOk;
}

// Only checks: it knows no fixed names, marks no station and starts no thread. After the parse,
// CheckBlock judges the words against the block length the host asked for.
frame::EntryResult BlockAddressParser(VpiRequest* request) {
  const std::optional<ParseCall> call = OpenParseCall(request);
  if (!call) return frame::kEntryNotDone;
  GateParseRecord* record = call->record;
  const int nn = call->nn;
  const std::string& text = call->text;
  AddressWords w;
  const int parsed = Parse(text, static_cast<int>(record->gateType), w, Catalogue(), nn);
  CopyWords(w, *record);
  if (parsed != kParseOk) return frame::AsEntryResult(parsed);
  return frame::AsEntryResult(CheckBlock(text, record->blockLength, w, Catalogue(), nn));
}

}  // namespace ey24
