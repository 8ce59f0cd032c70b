#include <cstring>
#include <string>
#include <vector>

#include "ey24/driver_library.h"
#include "ey24/host_store.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "ey24/protocol/address.h"
#include "ey24/protocol/answer_decoding.h"
#include "ey24/protocol/requests.h"
#include "platform/clock.h"

namespace ey24 {

namespace {

constexpr int kInfo = frame::kClassInfo;
constexpr int kDebug = frame::kClassDebug;
constexpr int64_t kNotInitialisedWaitMs = 2500;

DriverInstance* InstanceOf(VpiRequest* request) {
  return Blocks().Find<DriverInstance>(request->instance);
}

std::string TextOf(const GateIoRecord& record) {
  return record.text != nullptr ? std::string(record.text, strnlen(record.text, 255))
                                : std::string();
}

void Put16(void* value, int32_t v) {
  const auto word = static_cast<uint16_t>(v);
  std::memcpy(static_cast<uint8_t*>(value) + 2, &word, sizeof word);
}

void Put32(void* value, std::size_t index, int32_t v) {
  std::memcpy(static_cast<uint8_t*>(value) + 4 * index, &v, sizeof v);
}

int32_t Get32(const void* value, std::size_t index) {
  int32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(value) + 4 * index, sizeof v);
  return v;
}

// A text gate's value: the characters up to the first NUL, terminated.
void CopyText(void* value, const std::string& text) {
  const std::size_t n = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  std::memcpy(value, text.data(), n);
  static_cast<char*>(value)[n] = '\0';
}

bool ReadableLetter(int m) {
  return (m >= 'A' && m <= 'I') || m == 'K' || m == 'L' || m == 'V' || m == 'Y' || m == 'Z' ||
         m == 'e' || (m >= 'j' && m <= 'w');
}

// The companion bit gates of an "H" byte read without a bit.
void StoreCompanionBits(DriverInstance& instance, int station, int address, int byte) {
  for (int bit = 0; bit < 8; ++bit) {
    const int on = (byte >> bit) & 1;
    if (auto gate = FindPointGate(instance, station, 'H', address, bit))
      StoreDirect(instance, *gate, on, PointName(station, 'H', address, bit),
                  msg::kStoreDataQib5PutGateValRc, kDebug);
    if (auto gate = FindPointGate(instance, station, 'Y', address, bit))
      StoreDirect(instance, *gate, on ^ 1, PointName(station, 'Y', address, bit),
                  msg::kStoreDataQib5PutGateValRc2, kDebug);
  }
}

int StoreData(DriverInstance& instance, GateIoRecord& record, const std::string& answer) {
  const int nn = static_cast<int>(instance.driverNumber);
  const std::string text = TextOf(record);
  const ReadTarget target{record.station, record.memoryType, record.address, record.count,
                          record.selector};
  if (record.count <= 1) {
    SingleValue v;
    if (DecodeSingle(target, record.bit, answer, text, Catalogue(), nn, v) != 0) return 1;
    if (record.value != nullptr) {
      if (v.wide)
        Put32(record.value, 0, v.value);
      else
        Put16(record.value, v.value);
    }
    if (v.companionByte >= 0)
      StoreCompanionBits(instance, record.station, record.address, v.companionByte);
    return 0;
  }
  const int bits = BlockElementBits(record.memoryType);
  std::vector<int32_t> elements(record.count, 0);
  auto* bytes = static_cast<uint8_t*>(record.value);
  if (bits == 32 && bytes != nullptr)
    for (std::size_t i = 0; i < record.count; ++i) elements[i] = Get32(bytes, i);
  std::size_t stored = 0;
  const int rc = DecodeBlock(target, answer, text, Catalogue(), nn, elements, stored);
  if (bytes != nullptr) {
    for (std::size_t i = 0; i < stored; ++i) {
      if (bits == 32) {
        Put32(bytes, i, elements[i]);
      } else if (bits == 16) {
        const auto word = static_cast<uint16_t>(elements[i]);
        std::memcpy(bytes + 2 * i, &word, sizeof word);
      } else {
        bytes[i] = static_cast<uint8_t>(elements[i]);
      }
    }
  }
  return rc;
}

}  // namespace

int DoBlockRead(DriverInstance& instance, GateIoRecord& record) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  const std::string text = TextOf(record);
  if (n.linkState.load() == kLinkStarted) {
    Catalogue().Report(msg::kDoBlockReadFailedTagNumotelNotFound, kInfo, nn, text.c_str());
    return 1;
  }
  if (record.station == kBroadcastStation) {
    Catalogue().Report(msg::kDoReadErrorNoReadSupportedForBroadcast, kDebug, nn, text.c_str());
    return 1;
  }
  const int m = record.memoryType;
  if (m == kMemCommandText) {
    Catalogue().Report(msg::kDoReadErrorNoReadSupportedForCommand, kDebug, nn, text.c_str());
    return 1;
  }
  if (m == 'T') {
    Catalogue().Report(msg::kDoBlockReadErrorNoReadSupportedForTimer, kDebug, nn, text.c_str());
    return 1;
  }
  if (m == 'R') {
    Catalogue().Report(msg::kDoBlockReadErrorNoReadSupportedForReset, kDebug, nn, text.c_str());
    return 1;
  }
  if (m == 'S') {
    const int station = record.address;
    const int v =
        station >= 0 && station < kStationCount ? n.online[station].load() : n.linkState.load();
    if (record.value != nullptr) Put16(record.value, v);
    return 0;
  }
  if (!ReadableLetter(m)) {
    Catalogue().Report(msg::kDoBlockReadFailedTagMemTypeNotSupported, kInfo, nn, text.c_str(), m);
    return 1;
  }
  if (!n.commInitialised.load()) {
    Catalogue().Report(msg::kDoBlockReadWaitCommunicationNotInitialisedYetTag, kDebug, nn,
                       text.c_str());
    PauseUnlessStopping(instance, kNotInitialisedWaitMs);
    return 1;
  }
  NumotelExchange x;
  x.request = BuildRequest(
      ReadTarget{record.station, m, record.address, record.count, record.selector}, Catalogue());
  if (x.request.empty()) return 1;
  x.kind = kKindRead;
  const int rc = DoNumotelReadWrite(instance, x);
  if (rc != 0) {
    Catalogue().Report(msg::kDoBlockReadFailedRc, kInfo, nn, rc);
    return rc;
  }
  return StoreData(instance, record, x.response);
}

frame::EntryResult SingleRead(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* record = static_cast<GateIoRecord*>(request->data);
  if (instance == nullptr || record == nullptr) return frame::kEntryNotDone;
  NumotelState& n = instance->numotel;
  const int nn = static_cast<int>(instance->driverNumber);
  const std::string text = TextOf(*record);
  if (text == "NM_ST") {
    if (record->value != nullptr) Put16(record->value, n.linkState.load() == kLinkConnected);
    return frame::kEntryOk;
  }
  switch (record->memoryType) {
    case kMemInit:
    case kMemReset:
    case kMemWrite:
    case kMemStatus:
    case kMemHistoryString: {
      const int id = record->memoryType == kMemInit     ? msg::kSingleReadNotSupportedForTag
                     : record->memoryType == kMemReset  ? msg::kSingleReadNotSupportedForTag2
                     : record->memoryType == kMemWrite  ? msg::kSingleReadNotSupportedForTag3
                     : record->memoryType == kMemStatus ? msg::kSingleReadNotSupportedForTag4
                                                        : msg::kSingleReadNotSupportedForTag5;
      Catalogue().Report(id, kInfo, nn, text.c_str());
      return frame::kEntryFailed;
    }
    case kMemReportSetUp:
      if (record->value != nullptr) Put16(record->value, n.initSpRes.load() ? 1 : 0);
      return frame::kEntryOk;
    default:
      break;
  }
  if (record->memoryType >= kMemDataWord0 && record->memoryType <= kMemDataWord31) {
    const std::size_t word = static_cast<std::size_t>(record->memoryType - kMemDataWord0);
    std::lock_guard lock(n.textsLock);
    if (record->value != nullptr) CopyText(record->value, n.textArea.substr(5 * word, 4));
    return frame::kEntryOk;
  }
  if (record->memoryType >= kMemText1 && record->memoryType <= kMemText4) {
    const std::size_t slice = static_cast<std::size_t>(record->memoryType - kMemText1);
    std::lock_guard lock(n.textsLock);
    if (record->value != nullptr) CopyText(record->value, n.textArea.substr(80 * slice, 80));
    return frame::kEntryOk;
  }
  if (record->memoryType == kMemCommandPrefix) {
    std::lock_guard lock(n.textsLock);
    if (record->value != nullptr) CopyText(record->value, n.commandPrefix);
    return frame::kEntryOk;
  }
  const int rc = DoBlockRead(*instance, *record);
  if (rc != 0) Catalogue().Report(msg::kSingleReadFailedTagRc, kInfo, nn, text.c_str(), rc);
  return frame::AsEntryResult(rc);
}

frame::EntryResult BlockRead(VpiRequest* request) {
  DriverInstance* instance = InstanceOf(request);
  auto* record = static_cast<GateIoRecord*>(request->data);
  if (instance == nullptr || record == nullptr) return frame::kEntryNotDone;
  int rc = 0;
  if (record->memoryType == 'D' && record->count != 1) {
    const uint32_t selector = record->selector;
    record->selector = 0;
    rc = DoBlockRead(*instance, *record);
    if (rc == 0) {
      record->selector = 1;
      rc = DoBlockRead(*instance, *record);
    }
    record->selector = selector;
  } else {
    rc = DoBlockRead(*instance, *record);
  }
  if (rc != 0)
    Catalogue().Report(msg::kBlockReadRetVal, kDebug, static_cast<int>(instance->driverNumber), rc);
  return frame::AsEntryResult(rc);
}

}  // namespace ey24
