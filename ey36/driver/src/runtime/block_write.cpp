#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/read/read_request.h"
#include "ey36/runtime/runtime.h"
#include "ey36/split_fields.h"
#include "ey36/station_float.h"
#include "ey36/station_queue.h"
#include "ey36/station_tag_store.h"
#include "ey36/write/write_request.h"
#include "instance_report.h"
#include "instance_views.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "qibcore.h"
#include "threads_switch.h"

namespace ey36 {

namespace {

constexpr int32_t kEngineeringValue = QIB_VAL_ENG;
// The host's string buffers are no longer than an address.
constexpr std::size_t kMaxValueText = 256;
// WriteValue compares this for equality; a small whole number is exact in a double, so no
// tolerance is needed.
constexpr double kManualNdaCode = 10.0;

DriverInstance* InstanceOf(VpiRequest* request) {
  return Blocks().Find<DriverInstance>(request->instance);
}

// Needs three digits and a colon: "002:5_1" gives 2. For "5_1" there is no prefix, and Run takes
// the connected island instead.
std::optional<int> IslandPrefix(const char* text) {
  if (!text || std::strlen(text) < 4 || text[3] != ':') return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  return std::atoi(std::string(text, 3).c_str());
}

// The buffer must be readable up to its terminator or for kMaxValueText bytes, whichever comes
// first; longer text is cut there.
std::string ValueText(const GateIoRecord& record) {
  if (record.value == nullptr) return {};
  const char* text = static_cast<const char*>(record.value);
  return std::string(text, strnlen(text, kMaxValueText));
}

// Copied bytewise because the buffer is untyped and need not be aligned for a float. A missing
// buffer counts as 0.
float ValueFloat(const GateIoRecord& record) {
  float value = 0.0f;
  if (record.value) std::memcpy(&value, record.value, sizeof value);
  return value;
}

// 16-bit gates carry their value in the second 16-bit word of the buffer.
uint16_t Value16(const GateIoRecord& record) {
  // The offset of 2 skips the first word; WriteDaNda puts its value back at the same place.
  uint16_t value = 0;
  if (record.value) std::memcpy(&value, static_cast<const uint8_t*>(record.value) + 2, 2);
  return value;
}

// Gives nullopt both for an unknown gate and for one whose value cannot be read.
std::optional<double> GateValue(DriverInstance& instance, const std::string& address) {
  uint32_t id = 0;
  double value = 0;
  if (QibGetGateIdByAddressStr(instance.clientId, instance.driverNumber, address.c_str(), &id) !=
          QIB_OK ||
      QibGetGateVal(instance.clientId, kEngineeringValue, id, &value, 0, 0) != QIB_OK)
    return std::nullopt;
  return value;
}

// The host's engineering value goes to the station in the gate's raw units.
LinearScale ScaleOf(DriverInstance& instance, uint32_t gateId) {
  QibGateDef def{};
  if (QibGetGateDef(instance.clientId, gateId, &def) != QIB_OK) return {};
  // The order is two points of a line, engineering before raw: with (0, 0) and (100, 4000) an
  // engineering value of 50 belongs to raw 2000.
  return LinearScale{def.engLow, def.rawLow, def.engHigh, def.rawHigh};
}

// Keeps an undefined gate, a failed lookup and a failed read apart, so the check before a
// parameter write can tell which of them happened.
GateText ReadStringGate(DriverInstance& instance, const std::string& name) {
  uint32_t id = 0;
  const QibStatus found =
      QibGetGateIdByAddressStr(instance.clientId, instance.driverNumber, name.c_str(), &id);
  if (found == QIB_ERR_NOT_FOUND) return {GateText::Status::kNotDefined, {}};
  if (found != QIB_OK) return {GateText::Status::kLookupFailed, {}};
  char text[kMaxValueText] = {};
  if (QibGetGateStr(instance.clientId, 0, id, text, sizeof text) != QIB_OK)
    return {GateText::Status::kReadFailed, {}};
  // The bound lets a text that fills the whole buffer end correctly even without a terminator.
  return {GateText::Status::kOk, std::string(text, strnlen(text, sizeof text))};
}

DataWord StationFloatDw(double value) { return EncodeStationFloat(value); }

class Writer {
 public:
  Writer(DriverInstance& instance, GateIoRecord& record)
      : instance_(instance),
        record_(record),
        text_(record.text ? record.text : ""),
        env_{Catalogue(), instance.driverNumber} {}

  frame::EntryResult Run();

 private:
  int ConnectedIsland() const {
    return instance_.config.routelMode ? instance_.model.currentIsland.load() : 1;
  }
  template <typename... Args>
  void Say(int id, Args... args) {
    Report(instance_, id, args...);
  }
  frame::EntryResult Act(WriteKind kind);
  frame::EntryResult WriteValue();
  frame::EntryResult WriteCounter();
  frame::EntryResult WriteCiv();
  frame::EntryResult WriteDataWord();
  frame::EntryResult WriteHistory();
  frame::EntryResult WriteStringCommand();
  frame::EntryResult WriteDaNda();
  // 0 when the command's acknowledgement came whole.
  frame::EntryResult Acknowledged() {
    return ReadAcknowledgement(instance_.link) ? frame::kEntryOk : frame::kEntryFailed;
  }

  DriverInstance& instance_;
  GateIoRecord& record_;
  std::string text_;
  WriteEnv env_;
};

frame::EntryResult Writer::Run() {
  const int type = record_.memoryType;
  const char* tag = text_.c_str();
  if (instance_.config.incomingCallsOnly) {
    Say(msg::kBlockWriteFailedTagDriverConfiguredForIncoming, tag);
    return frame::kEntryFailed;
  }
  if (type == kMemStartDate || type == kMemEndDate) {
    if (SetDate(env_, instance_.historyPeriod, ValueText(record_), type)) return frame::kEntryOk;
    Say(msg::kBlockWriteFailedToSetDateTag, tag);
    return frame::kEntryFailed;
  }
  if (type == kMemStartTime || type == kMemEndTime) {
    if (SetTime(env_, instance_.historyPeriod, ValueText(record_), type)) return frame::kEntryOk;
    Say(msg::kBlockWriteFailedToSetTimeTag, tag);
    return frame::kEntryFailed;
  }
  if (type == kMemModemConnect) {
    Say(msg::kWritingToTagMConnect);
    // The Routel connection is made by the modem handling when it is there.
    return instance_.modemConnectWrite ? instance_.modemConnectWrite(instance_, record_)
                                       : frame::kEntryFailed;
  }
  if (instance_.historyDataBankReading.load()) {
    Say(msg::kBlockWriteFailedTagBusyReadingHistoryDatabase, tag);
    return frame::kEntryFailed;
  }
  if (!instance_.initialised.load()) return frame::kEntryFailed;
  if (instance_.config.routelMode && instance_.routelIncomingCall.load())
    return frame::kEntryFailed;
  if (type == kMemEnableSpontan) {
    const bool ok = UpdEnMultiSpontanData(
        env_, text_, ValueText(record_), ConnectedIsland(), [this](int station) {
          AddStationToQueue(instance_.model, Catalogue(), instance_.driverNumber, station);
        });
    return ok ? frame::kEntryOk : frame::kEntryFailed;
  }
  if (instance_.config.routelMode && instance_.disconnectRequested.load())
    return frame::kEntryFailed;

  frame::EntryResult rc = frame::kEntryOk;
  {
    SwitchHold hold(instance_, kThreadsSwitchWaitMs);
    if (!hold.Held()) {
      Say(msg::kBlockWriteResponsesThreadIsBusy2);
      return frame::kEntryFailed;
    }
    const WriteKind kind = WriteKindOf(type);
    const int islandMessage = IslandMessageOf(kind);
    const int island = IslandPrefix(record_.text).value_or(ConnectedIsland());
    if (islandMessage != 0 && island != ConnectedIsland()) {
      Say(islandMessage, tag, island);
      rc = frame::kEntryFailed;
    } else {
      rc = Act(kind);
    }
  }
  if (rc != frame::kEntryOk) Say(msg::kBlockWriteFailedTag, tag);
  return rc;
}

frame::EntryResult Writer::Act(WriteKind kind) {
  switch (kind) {
    case WriteKind::kValue:
      return WriteValue();
    case WriteKind::kCounter:
      return WriteCounter();
    case WriteKind::kCiv:
      return WriteCiv();
    case WriteKind::kDataWord:
      return WriteDataWord();
    case WriteKind::kTimeSync:
      // The stations keep their own time when the broadcast fails; the write stands.
      WritePcDateTimeToStations(instance_.commands);
      return frame::kEntryOk;
    case WriteKind::kHistory:
      return WriteHistory();
    case WriteKind::kStringCommand:
      return WriteStringCommand();
    case WriteKind::kDaNda:
      return WriteDaNda();
    case WriteKind::kInvalid:
      break;
  }
  Say(msg::kBlockWriteTagInvalidDataType, text_.c_str());
  return frame::kEntryFailed;
}

frame::EntryResult Writer::WriteValue() {
  const int type = record_.memoryType;
  if (type == kMemAo || type == kMemAoN) {
    char nda[64];
    std::snprintf(nda, sizeof nda, "%03d:%d_%d_NDA", ConnectedIsland(), int(record_.station),
                  int(record_.address));
    // Set by hand at the station: the PC's value would not take.
    const std::optional<double> code = GateValue(instance_, nda);
    if (code && *code == kManualNdaCode) return frame::kEntryFailed;
  }
  ValueWrite write;
  write.station = uint16_t(record_.station);
  write.memoryType = type;
  write.mfa = uint8_t(record_.address);
  write.tagName = text_;
  if (type == kMemDo || type == kMemDoN) {
    write.value = Value16(record_);
  } else {
    write.value = ValueFloat(record_);
    // A host that names the gate in the record hands over its engineering value; one that does
    // not has converted the value to the gate's raw units itself.
    if (record_.writeWord != 0) write.scale = ScaleOf(instance_, record_.writeWord);
  }
  if (!SendWriteValueToHardware(instance_.commands, write)) return frame::kEntryFailed;
  return Acknowledged();
}

frame::EntryResult Writer::WriteCounter() {
  const DataWord value = StationFloatDw(ZeroNearZero(ValueFloat(record_)));
  RequestRecord r;
  r.station = uint16_t(record_.station);
  r.mfa = uint8_t(record_.address);
  r.dataType = uint16_t(record_.memoryType);
  const bool timer = record_.memoryType == kMemTo || record_.memoryType == kMemToN;
  if (!SendTripleWrite(instance_.commands, r, value, value, timer)) return frame::kEntryFailed;
  return Acknowledged();
}

frame::EntryResult Writer::WriteCiv() {
  const float value = float(ZeroNearZero(ValueFloat(record_)));
  const uint16_t page = instance_.link.state.commandPage;
  if (!ReadCivDWs(instance_.commands, uint16_t(record_.station), uint8_t(record_.address)))
    return frame::kEntryFailed;
  const frame::EntryResult rc = Acknowledged();
  // The answer to this read carries the read's own command page; the response side writes
  // DW 10 when it comes. A second write replaces a pending one.
  instance_.response.readModifyWrite = ReadModifyWrite{true, page, value};
  return rc;
}

frame::EntryResult Writer::WriteDataWord() {
  std::vector<std::string> fields;
  const std::size_t colon = text_.find(':');
  SplitFields(colon == std::string::npos ? text_ : text_.substr(colon + 1), &fields, '_');
  char* end = nullptr;
  const long dw = fields.size() >= 3 ? std::strtol(fields[2].c_str(), &end, 10) : -1;
  if (fields.size() < 3 || end == fields[2].c_str() || *end != '\0' || dw < 0 || dw > 255) {
    Say(msg::kBlockWriteTagInvalidDataType, text_.c_str());
    return frame::kEntryFailed;
  }
  RequestRecord r;
  r.station = uint16_t(record_.station);
  r.mfa = uint8_t(record_.address);
  r.dw = uint8_t(dw);
  r.itemCount = 1;
  r.dataType = uint16_t(kMemDataWord);
  r.value = StationFloatDw(ZeroNearZero(ValueFloat(record_)));
  if (!SendWriteItems(instance_.commands, r, r.dataType)) return frame::kEntryFailed;
  return Acknowledged();
}

frame::EntryResult Writer::WriteHistory() {
  const ReadEnv env{Catalogue(), instance_.driverNumber};
  std::tm start{}, end{};
  if (!GetDateTime(env, instance_.historyPeriod, start, kHistoryStart)) return frame::kEntryFailed;
  if (PagesWaiting(instance_.response.current.NextPagePtr,
                   instance_.response.current.LastPageFound) >= kMaxPagesWaitingForHistory) {
    Say(msg::kBlockWriteFailedTagCommandNotSentBecause, text_.c_str());
    return frame::kEntryFailed;
  }
  if (!GetDateTime(env, instance_.historyPeriod, end, kHistoryEnd)) {
    Say(msg::kBlockWriteReadHistoryEndDateTimeNotEntered);
    end = platform::LocalTime(platform::WallNow()).value_or(std::tm{});
  }
  Say(msg::kBlockWriteSendingReadHistoryRequestTag, text_.c_str());
  RequestRecord r;
  r.station = uint16_t(record_.station);
  r.mfa = uint8_t(record_.address);
  r.itemCount = 1;
  r.dataType = uint16_t(record_.memoryType);
  r.requestType = HistoryRequestType(record_.memoryType);
  Say(msg::kBlockWriteSendingReadHistoryRequestForTag, text_.c_str());
  if (!SendReadHistoryRequest(instance_.commands, r, start, end)) return frame::kEntryFailed;
  instance_.historyReadInProgress = true;
  instance_.response.history.requestedByWrite = true;
  return Acknowledged();
}

frame::EntryResult Writer::WriteStringCommand() {
  const std::string& gate = text_;
  if (gate == "!0" || gate == "!1" || gate == "!2" || gate == "!3" || gate == "!4")
    return CheckDataToStringTag(env_, gate, ValueText(record_)) ? frame::kEntryOk
                                                                : frame::kEntryFailed;
  if (gate == "!T") {
    const ReadEnv env{Catalogue(), instance_.driverNumber};
    RequestRecord r;
    if (!RequestParams(env, record_, false, r)) return frame::kEntryFailed;
    if (!SendReadRequest(instance_.commands, r)) return frame::kEntryFailed;
    return Acknowledged();
  }
  if (gate == "!W") {
    const std::optional<ParamWriteHeader> h = CheckDataBeforeParamWrite(
        env_, [this](const std::string& name) { return ReadStringGate(instance_, name); });
    if (!h) return frame::kEntryFailed;
    RequestRecord r;
    r.station = uint16_t(h->station);
    r.mfa = uint8_t(h->mfa);
    r.dw = uint8_t(h->firstDw);
    r.itemCount = uint16_t(h->count);
    r.dataType = kStringTagDataType;
    frame::EntryResult rc = frame::kEntryFailed;
    if (SendWriteItems(instance_.commands, r, kStringTagDataType)) rc = Acknowledged();
    StoreStrInStringTag(HostEnvOf(instance_), "!0",
                        ParamWriteResultText(rc == frame::kEntryOk, h->station).c_str());
    return rc;
  }
  Say(msg::kBlockWriteTagInvalidDataType, text_.c_str());
  return frame::kEntryFailed;
}

frame::EntryResult Writer::WriteDaNda() {
  uint32_t id = record_.writeWord;
  if (id == 0)
    QibGetGateIdByAddressStr(instance_.clientId, instance_.driverNumber, text_.c_str(), &id);
  double value = 0;
  if (record_.value && id != 0 &&
      QibGetGateVal(instance_.clientId, kEngineeringValue, id, &value, 0, 0) == QIB_OK) {
    const double t = std::isfinite(value) ? std::trunc(value) : 0.0;
    const uint16_t back = t <= 0 ? 0 : t >= 65535 ? 65535 : uint16_t(t);
    std::memcpy(static_cast<uint8_t*>(record_.value) + 2, &back, sizeof back);
  }
  Say(msg::kBlockWriteTagNotAllowedNoWriting, text_.c_str());
  return frame::kEntryOk;
}

}  // namespace

frame::EntryResult BlockWrite(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* record = static_cast<GateIoRecord*>(request->data);
  if (instance == nullptr || record == nullptr) return frame::kEntryNotDone;
  return Writer(*instance, *record).Run();
}

frame::EntryResult SingleWrite(VpiRequest* request) { return BlockWrite(request); }

}  // namespace ey36
