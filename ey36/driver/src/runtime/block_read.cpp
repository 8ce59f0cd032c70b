#include <cstdlib>
#include <cstring>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/read/read_request.h"
#include "ey36/read/var_lists.h"
#include "ey36/runtime/runtime.h"
#include "instance_report.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "qibcore.h"
#include "threads_switch.h"

namespace ey36 {

namespace {

constexpr int32_t kEngineeringValue = QIB_VAL_ENG;

// The request is dereferenced here, so it must not be null; an instance that is not found comes
// back as null and BlockRead answers VPI_NOT_DONE.
DriverInstance* InstanceOf(VpiRequest* request) {
  return Blocks().Find<DriverInstance>(request->instance);
}

// The island of a "NNN:" prefix; nullopt for a text without one.
std::optional<int> IslandPrefix(const char* text) {
  // The length test must come first, as it keeps text[3] inside the string. Three digits are
  // needed: "002:5_1" gives 2, while "12:5_1" has no colon at index 3 and counts as having no
  // prefix.
  if (!text || std::strlen(text) < 4 || text[3] != ':') return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  return std::atoi(std::string(text, 3).c_str());
}

// An unknown address and a failed lookup both give nullopt, so callers cannot tell them apart.
std::optional<uint32_t> GateIdOf(DriverInstance& instance, const std::string& address) {
  uint32_t id = 0;
  if (QibGetGateIdByAddressStr(instance.clientId, instance.driverNumber, address.c_str(), &id) !=
      QIB_OK)
    return std::nullopt;
  return id;
}

// Fills the host's buffer slot by slot from the database. A variable list succeeds without
// copying, and a station status just proves that its value can be read. For the other types an
// unknown gate is passed over, while a failed value read ends the block with false.
bool GetGateValFromDatabase(DriverInstance& instance, GateIoRecord& record) {
  const int type = record.memoryType;
  if (type == kMemVarList) return true;
  const char* text = record.text ? record.text : "";
  if (type == kMemStationStatus) {
    const std::optional<uint32_t> id = GateIdOf(instance, text);
    double value = 0;
    return id && QibGetGateVal(instance.clientId, kEngineeringValue, *id, &value, 0, 0) == QIB_OK;
  }
  // Tested after the two types above because they never touch the buffer.
  if (record.value == nullptr) return false;
  const std::optional<std::string> first = BlockGateAddress(text, record.bit, 0);
  // Three underscores mean at least four fields, as in "5_1_10_3"; "5_1_10" has two and is no bit
  // gate. The first element decides the slot kind for the whole block.
  const bool bitGate = first && std::count(first->begin(), first->end(), '_') >= 3;
  const SlotKind kind = SlotKindOf(type, bitGate);
  bool ok = true;
  for (uint32_t i = 0; i < record.count; ++i) {
    const std::optional<std::string> address = BlockGateAddress(text, record.bit, i);
    // Running out of addresses ends the block without making it fail; the remaining slots keep
    // what they held.
    if (!address) break;
    std::optional<uint32_t> id = GateIdOf(instance, *address);
    // A gate may be known under its address with ":N" added, so that form is tried before the slot
    // is given up.
    if (!id) id = GateIdOf(instance, *address + ":N");
    // The slot index still moves on, so later values land in their own slots and this one stays as
    // the host left it.
    if (!id) continue;
    double value = 0;
    if (QibGetGateVal(instance.clientId, kEngineeringValue, *id, &value, 0, 0) != QIB_OK) {
      Report(instance, msg::kQibGetGateValFailedTagId, int(*id));
      return false;
    }
    uint32_t raw = 0;
    // StoreSlot gets the raw value beside the engineering one. Unlike a failed value read, a
    // failed conversion costs just this slot and leaves the result unchanged.
    if (QibUnCook(instance.clientId, *id, value, &raw) != QIB_OK) {
      Report(instance, msg::kFailedToGetGateValGas, address->c_str());
      continue;
    }
    // A type without a slot kind makes the result false, but the loop goes on through the
    // remaining gates.
    if (kind == SlotKind::kNone) ok = false;
    StoreSlot(record.value, record.count, i, kind, raw, value);
  }
  return ok;
}

// The start time is required and the end time is not. The result says whether the request was
// sent; the acknowledgement does not change it.
bool HistoryRead(DriverInstance& instance, GateIoRecord& record, const ReadEnv& env) {
  std::tm start{}, end{};
  if (!GetDateTime(env, instance.historyPeriod, start, kHistoryStart)) return false;
  // Checked before anything is sent, so no further history is asked for while the waiting pages
  // are at the limit.
  if (PagesWaiting(instance.response.current.NextPagePtr,
                   instance.response.current.LastPageFound) >= kMaxPagesWaitingForHistory) {
    Report(instance, msg::kBlockReadFailedTagCommandNotSentBecause, record.text);
    return false;
  }
  if (!GetDateTime(env, instance.historyPeriod, end, kHistoryEnd)) {
    Report(instance, msg::kBlockReadEndTimeMissingUsingCurrentPc);
    // Should the local time not be available, the end is a zeroed tm.
    end = platform::LocalTime(platform::WallNow()).value_or(std::tm{});
  }
  Report(instance, msg::kBlockReadSendingReadHistoryRequestTag, record.text);
  RequestRecord r;
  r.station = static_cast<uint16_t>(record.station);
  r.mfa = static_cast<uint8_t>(record.address);
  r.dw = 0;
  r.itemCount = 1;
  r.dataType = static_cast<uint16_t>(record.memoryType);
  r.requestType = HistoryRequestType(record.memoryType);
  Report(instance, msg::kBlockReadSendingReadHistoryRequestForTag, record.text);
  if (!SendReadHistoryRequest(instance.commands, r, start, end)) return false;
  // Set once the request is out and before the acknowledgement is read, so it stays set whatever
  // the acknowledgement brings.
  instance.historyReadInProgress = true;
  ReadAcknowledgement(instance.link);
  return true;
}

// The part of a read that talks to the station, sent while ThreadsSwitch is held.
bool SendForKind(DriverInstance& instance, GateIoRecord& record, const ReadEnv& env) {
  switch (ReadKindOf(record.memoryType)) {
    case ReadKind::kHistory:
      return HistoryRead(instance, record, env);
    case ReadKind::kPlain: {
      RequestRecord r;
      if (!RequestParams(env, record, instance.commands.semaphoreRead, r)) return false;
      if (SendReadRequest(instance.commands, r))
        ReadAcknowledgement(instance.link);
      else
        Report(instance, msg::kSendReadRequestFailed, record.text);
      return true;
    }
    case ReadKind::kPeriodText:
      if (record.value)
        CopyPeriodText(record.value, *PeriodText(instance.historyPeriod, record.memoryType));
      return true;
    case ReadKind::kVarList: {
      if (!instance.varListsReady.load()) {
        Report(instance, msg::kBlockReadReadingVarListTagFailedInit, record.text);
        return true;
      }
      Report(instance, msg::kBlockReadReadingVarListTag, record.text);
      RequestRecord r;
      const bool prepared = PrepareMultiRandomCollect(
          env, instance.varLists, record.station,
          [&instance](uint32_t id) -> std::optional<std::string> {
            QibGateDef def{};
            if (QibGetGateDef(instance.clientId, id, &def) != QIB_OK) return std::nullopt;
            return std::string(def.address, strnlen(def.address, sizeof def.address));
          },
          r);
      return prepared && SendMultiRandomCollect(instance.commands, r) == kCommandOk;
    }
    case ReadKind::kStationStatus:
      return true;
    default:
      Report(instance, msg::kBlockReadTagInvalidDataType, record.text);
      return true;
  }
}

}  // namespace

frame::EntryResult BlockRead(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* record = static_cast<GateIoRecord*>(request->data);
  if (instance == nullptr || record == nullptr) return frame::kEntryNotDone;
  if (record->memoryType == kMemNovanet) return frame::kEntryOk;
  if (!instance->initialised.load()) return frame::kEntryFailed;
  const char* text = record->text ? record->text : "";
  if (instance->config.incomingCallsOnly) {
    Report(*instance, msg::kBlockReadFailedTagDriverConfiguredForIncoming, text);
    return frame::kEntryFailed;
  }
  if (instance->config.routelMode) {
    // Without a dialled call the link is down: the host gets what it holds.
    if (instance->disconnectRequested.load() || !instance->routel.dialOutConnected.load())
      return GetGateValFromDatabase(*instance, *record) ? frame::kEntryOk : frame::kEntryFailed;
    if (instance->routelIncomingCall.load()) return frame::kEntryFailed;
  }
  if (instance->historyDataBankReading.load() || instance->spontanEnabling.load()) {
    GetGateValFromDatabase(*instance, *record);
    return frame::kEntryOk;
  }
  const std::optional<int> island = IslandPrefix(record->text);
  if (island && *island != instance->model.currentIsland.load()) {
    Catalogue().Report(msg::kBlockReadFailedTagIslandNotConnected, frame::kClassInfo,
                       int(instance->driverNumber), text, *island);
    return frame::kEntryFailed;
  }

  const ReadEnv env{Catalogue(), instance->driverNumber};
  bool sent = false;
  {
    SwitchHold hold(*instance, kThreadsSwitchWaitMs);
    if (!hold.Held()) {
      Report(*instance, msg::kBlockReadResponsesThreadIsBusy);
      return frame::kEntryFailed;
    }
    sent = SendForKind(*instance, *record, env);
  }

  frame::EntryResult rc = frame::kEntryOk;
  if (!sent) {
    rc = frame::kEntryFailed;
  } else {
    switch (ReadKindOf(record->memoryType)) {
      case ReadKind::kHistory:
      case ReadKind::kVarList:
        if (record->value) MarkStarted(record->value);
        break;
      case ReadKind::kPlain: {
        const StationRecord* station =
            instance->model.Station(instance->model.currentIsland.load(), record->station);
        // A data word gate alone makes no station record: nothing says it failed.
        if (station && station->commFailed.load() != 0) {
          rc = frame::kEntryFailed;
        } else if (!GetGateValFromDatabase(*instance, *record)) {
          Report(*instance, msg::kTagGetGateValFromDatabaseFailed, text);
          rc = frame::kEntryFailed;
        }
        break;
      }
      case ReadKind::kStationStatus:
        if (!GetGateValFromDatabase(*instance, *record)) {
          Report(*instance, msg::kTagGetGateValFromDatabaseFailed2, text);
          rc = frame::kEntryFailed;
        }
        break;
      default:
        break;
    }
  }
  if (rc != frame::kEntryOk) Report(*instance, msg::kReadingTagFailedRc, text, int(rc));
  return rc;
}

frame::EntryResult SingleRead(VpiRequest* request) { return BlockRead(request); }

}  // namespace ey36
