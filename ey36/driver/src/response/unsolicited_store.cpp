/*
 * Stores the telegrams that stations send on their own, several of which may share one page. Each
 * telegram is checked for its target PC and then sorted by DW into binary, analog or counter data,
 * with MFA 60 and 61 serving station status and the alive check. The types configured for the MFA
 * decide what is stored, and where they do not call for spontaneous data the station is told to
 * stop sending it. After the last telegram, analog outputs seen on the page lead to read requests
 * for their flags. The header must have been evaluated before, since the station comes from
 * env.state.current.
 */
#include <array>
#include <cstdio>
#include <new>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/mfa_types.h"
#include "ey36/response/page_answer.h"
#include "ey36/response/station_data_store.h"
#include "ey36/station_tag_store.h"
#include "frame/reporter.h"

namespace ey36 {
namespace {

constexpr int kFirstTelegramGroup = 8;
constexpr uint8_t kMfaStationStatus = 60;
constexpr uint8_t kMfaAliveCheck = 61;
constexpr uint8_t kDwBinary = 2;
constexpr uint8_t kDwAnalog = 3;
constexpr uint8_t kDwCounter = 6;
constexpr uint8_t kDisableAll = 0x67;
constexpr uint8_t kDisableKeepHr = 0x75;
constexpr uint8_t kDisableKeepTo = 0x73;
constexpr uint8_t kDisableKeepBinary = 0x7D;
constexpr uint8_t kDisableKeepAnalog = 0x7F;
constexpr int kNone = kMemNone;

// Notes by MFA that live for one page. The telegram loop fills them and ReadFlagsOfAnalogOutputs
// uses them afterwards.
struct PageScratch {
  std::array<bool, kMfaCount> aoSeen{};
  std::array<bool, kMfaCount> ndaSeen{};
  std::array<bool, kMfaCount> daTag{};
  std::array<bool, kMfaCount> ndaTag{};
};

void Report(ResponseEnv& env, int id, auto... args) {
  env.Host().reporter.Report(id, frame::kClassInfo, env.DriverNumber(), args...);
}

bool InRange(uint16_t v, uint16_t low, uint16_t high) { return v >= low && v <= high; }

// Expects the target without its top bit. In routel mode 0x7E41 is accepted and 0x7E00 is not;
// otherwise it is the other way round. An address from 0x7C00 to 0x7CFF must equal ownPcNumber
// exactly.
bool TargetAccepted(ResponseEnv& env, uint16_t target) {
  if (env.routelMode) {
    if (InRange(target, 0x7E01, 0x7E0F) || InRange(target, 0x7E41, 0x7E4F)) return true;
    Report(env, msg::kStoreUnsolicitedDataInvalidTargetPcAddressFromRoutel, int(target));
    return false;
  }
  if (InRange(target, 0x7C00, 0x7CFF)) {
    if (target == env.ownPcNumber) return true;
    Report(env, msg::kStoreUnsolicitedDataResponseForPcQibronPcId, int(target),
           int(env.ownPcNumber));
    return false;
  }
  if (InRange(target, 0x7E00, 0x7E0F)) return true;
  Report(env, msg::kStoreUnsolicitedDataThisTelegramIsForTargetPc, int(target));
  return false;
}

// The value of the station's "$ST" gate is 0: the station has to be initialised again.
bool StatusTagShowsFailed(ResponseEnv& env, int station) {
  const std::string tag = StationStatusTagName(env.Island(), station);
  uint32_t gateId = 0;
  if (env.Model().tagTable.FindGateIdInTagTable(tag, &gateId) != 0) {
    Report(env, msg::kStoreUnsolicitedDataTagNotFound, tag.c_str());
    return false;
  }
  double value = 0.0;
  // A gate that cannot be read does not count as failed, just like a missing tag.
  return env.registry.calls.GetGateVal(env.Host().clientId, kGateValueKind, gateId, &value) == 0 &&
         value == 0.0;
}

bool TagExists(ResponseEnv& env, int station, int mfa, const char* type) {
  char name[kTagAddressSize];
  // Island 1, station 12, MFA 5 and type DA give "001:12_5_DA".
  std::snprintf(name, sizeof name, "%03d:%d_%d_%s", env.Island(), station, mfa, type);
  uint32_t gateId = 0;
  return env.Model().tagTable.FindGateIdInTagTable(name, &gateId) == 0;
}

bool Store(ResponseEnv& env, int station, int mfa, int type, uint32_t raw) {
  StationTagKey key;
  key.island = uint16_t(env.Island());
  key.typeCode = uint16_t(type);
  key.mfa = uint16_t(mfa);
  key.station = uint16_t(station);
  return StoreTagValue(env.Model(), env.Host(), key, raw, 0);
}

// Hands a newly allocated info block to the service thread. Until the start succeeds the block
// belongs to this function, which therefore deletes it on failure; after a successful start it
// must not be touched here.
void StartServiceThread(ResponseEnv& env, int station) {
  Report(env, msg::kStoreUnsolicitedDataCallingBeginthreadServiceAddrThread, station);
  auto* info = new (std::nothrow) ServiceAddrThread_INFO;
  if (!info) {
    Report(env, msg::kStoreUnsolicitedDataFailedToAllocateMemoryForServiceAddrThread);
    return;
  }
  info->island = uint16_t(env.Island());
  info->station = uint16_t(station);
  info->instance = env.instance;
  char text[128];
  // The address as a number, as operators know it from the log.
  const int address = int(reinterpret_cast<uintptr_t>(info));
  std::snprintf(text, sizeof text,
                "VpiS36%02d: Memory allocated for ServiceAddrThread_INFO, adresse : %d",
                env.DriverNumber(), address);
  env.actions.Err(frame::kClassInfo, text);
  if (!env.actions.StartServiceAddrThread(info)) {
    Report(env, msg::kStoreUnsolicitedDataFailedToStartServiceAddrThread);
    std::snprintf(text, sizeof text,
                  "VpiS36%02d: Memory allocated at adress : %d for ServiceAddrThread_INFO is freed",
                  env.DriverNumber(), address);
    env.actions.Err(frame::kClassInfo, text);
    delete info;
    return;
  }
  // Only threads that really started are counted.
  if (env.serviceThreads) env.serviceThreads->fetch_add(1);
}

// 2 when the semaphore wait thread did not start, else 1.
int AliveCheckReply(ResponseEnv& env, int station) {
  AliveCheckState& check = env.registry.aliveCheck;
  // Of all stations replying after the general query, only the first gets in here, because
  // semaphorePending then blocks the others. Its reply leads to the semaphore request below.
  if (!check.semaphorePending.load() && check.active.load() && check.askAllSent.load()) {
    check.semaphorePending.store(true);
    check.semaphoreToBeSent.store(true);
    Report(env, msg::kStoreUnsolicitedDataStationWasFirstToReply, station);
  }
  // The gate is read before the status is set to 1, so that a station shown as failed is still
  // queued.
  if (StatusTagShowsFailed(env, station)) AddStationToQueue(env.registry, station);
  if (!SetStationStatus(env.registry, {}, station, 1))
    Report(env, msg::kStoreUnsolicitedDataFailedToUpdateTag,
           StationStatusTagName(env.Island(), station).c_str());
  if (!check.semaphoreToBeSent.load()) return 1;
  RequestRecord request;
  request.station = uint16_t(station);
  request.mfa = kMfaAliveCheck;
  request.dw = kDwBinary;
  request.requestType = kRequestReadDws;
  request.itemCount = 1;
  request.dataType = kMemBi;
  // IsSemaphoreTelegram compares the incoming telegram with these three values, so they are stored
  // before the request goes out.
  check.semaphoreDw.store(request.dw);
  check.semaphoreMfa.store(request.mfa);
  check.semaphoreStation.store(request.station);
  uint16_t page = 0;
  // The page is taken over only from a complete send; after a failure semaphorePage keeps its old
  // value.
  if (env.actions.SendSemaphoreRequest(request, &page)) check.semaphorePage.store(page);
  // Cleared whether or not the send worked, so the request is tried once per alive check round and
  // later replies return early.
  check.semaphoreToBeSent.store(false);
  check.semaphoreTimedOut.store(false);
  check.waitingForSemaphore.store(true);
  return env.actions.StartWaitForSemaphoreTelegramThread() ? 1 : 2;
}

// The data types of the MFA; false after the invalid-types messages and disabling.
bool DataTypesOf(ResponseEnv& env, int station, int mfa, int msgInvalid, DataTypeClasses* classes) {
  const StationRecord* record = env.Model().Station(env.Island(), station);
  // The record is used without a test: StoreUnsolicitedData leaves before sorting telegrams if the
  // station is not in the model.
  const MfaEntry& entry = record->mfas[mfa];
  if (GetDataTypes(env.Host().reporter, env.DriverNumber(), entry.typeA, entry.typeB, classes))
    return true;
  Report(env, msgInvalid, station, mfa);
  // Two consecutive message numbers belong together: a caller passing 41 gets 41 and 42.
  Report(env, msgInvalid + 1, station, mfa);
  env.actions.DisableSpontanResponse(uint16_t(station), uint8_t(mfa), kDisableAll);
  return false;
}

void BinaryTelegram(ResponseEnv& env, int station, int mfa, const DataWordBytes& value,
                    PageScratch& scratch) {
  DataTypeClasses classes{};
  if (!DataTypesOf(env, station, mfa, 41, &classes)) return;
  const int binary = classes.binary;
  // Other kinds make the station stop sending, but an hour counter on the same MFA selects the
  // variant that keeps it. Disabling does not end the function: a kind other than kMemNone is
  // still stored below.
  if (binary != kMemBi && binary != kMemBn && binary != kMemDo && binary != kMemNda)
    env.actions.DisableSpontanResponse(uint16_t(station), uint8_t(mfa),
                                       classes.counter == kMemHr ? kDisableKeepHr : kDisableAll);
  if (binary == kNone) {
    Report(env, msg::kStoreUnsolDataNoBinaryDataTypesDefined, station, mfa);
    return;
  }
  StoreBinaryItem(env, uint16_t(station), uint16_t(mfa), value, binary, 0);
  StationRecord* record = env.Model().Station(env.Island(), station);
  // Copied after the value is stored, so the copy holds the mask as it stands once this telegram
  // is handled.
  record->mfas[mfa].nBitMaskCopy = record->mfas[mfa].nBitMask;
  // Spares the extra NDA read after the loop, because the page itself already delivered the value.
  if (binary == kMemNda) scratch.ndaSeen[mfa] = true;
}

void AnalogTelegram(ResponseEnv& env, int station, int mfa, const DataWordBytes& value,
                    PageScratch& scratch) {
  DataTypeClasses classes{};
  if (!DataTypesOf(env, station, mfa, 46, &classes)) return;
  const int analog = classes.analog;
  // The N kinds of output and Cfb stop all sending. Any other kind that is not a plain one leaves
  // a kMemTo counter on the same MFA running.
  if (analog == kMemAoN || analog == kMemCfbN) {
    env.actions.DisableSpontanResponse(uint16_t(station), uint8_t(mfa), kDisableAll);
  } else if (analog != kMemAi && analog != kMemAo && analog != kMemCfb) {
    env.actions.DisableSpontanResponse(uint16_t(station), uint8_t(mfa),
                                       classes.counter == kMemTo ? kDisableKeepTo : kDisableAll);
  }
  if (analog == kNone) {
    Report(env, msg::kStoreUnsolDataNoAnalogDataTypesDefined, station, mfa);
    return;
  }
  if (analog == kMemAo) {
    Store(env, station, mfa, kMemAo, StationFloatRaw(value));
    // The output value comes without its flags. Whether DA or NDA tags exist is noted now, so that
    // only flags with a tag are requested later.
    scratch.aoSeen[mfa] = true;
    scratch.daTag[mfa] = TagExists(env, station, mfa, "DA") || TagExists(env, station, mfa, "DA:N");
    scratch.ndaTag[mfa] =
        TagExists(env, station, mfa, "NDA") || TagExists(env, station, mfa, "NDA:N");
  } else if (analog == kMemCfb) {
    // Only bytes 2 and 3 carry the value here, as in the per-MFA read answers.
    Store(env, station, mfa, kMemCfb, StationFloatRaw({0, 0, value[2], value[3]}));
  } else {
    Store(env, station, mfa, analog, StationFloatRaw(value));
  }
}

bool IsPlainBinary(int type) { return type == kMemBi || type == kMemBn || type == kMemDo; }

void CounterTelegram(ResponseEnv& env, int station, int mfa, const DataWordBytes& value) {
  DataTypeClasses classes{};
  if (!DataTypesOf(env, station, mfa, 49, &classes)) return;
  const int counter = classes.counter;
  const auto disable = [&](uint8_t selector) {
    env.actions.DisableSpontanResponse(uint16_t(station), uint8_t(mfa), selector);
  };
  // Plain counter kinds keep sending. The N kinds of Hr and To share their MFA with binary or
  // analog data, so the selector spares that data if its type is a plain one.
  switch (counter) {
    case kMemCi:
    case kMemHr:
    case kMemTo:
    case kMemCiv:
      break;
    case kMemCiN:
    case kMemCivN:
      disable(kDisableAll);
      break;
    case kMemHrN:
      disable(IsPlainBinary(classes.binary) ? kDisableKeepBinary : kDisableAll);
      break;
    case kMemToN:
      disable(classes.analog == kMemAi ? kDisableKeepAnalog : kDisableAll);
      break;
    default: {
      uint8_t selector = kDisableAll;
      if (classes.analog == kMemAi) selector = kDisableKeepAnalog;
      // Tested second, so it wins: an MFA with both kMemAi and kMemBi gets kDisableKeepBinary.
      if (IsPlainBinary(classes.binary)) selector = kDisableKeepBinary;
      disable(selector);
      break;
    }
  }
  if (counter == kNone) {
    Report(env, msg::kStoreUnsolDataNoCounterDataTypesDefined, station, mfa);
    return;
  }
  Store(env, station, mfa, counter, StationFloatRaw(value));
}

// Runs after all telegrams, because an NDA value may follow its analog output on the same page and
// make the read unnecessary.
void ReadFlagsOfAnalogOutputs(ResponseEnv& env, int station, const PageScratch& scratch) {
  for (int mfa = 0; mfa < kMfaCount; ++mfa) {
    if (!scratch.aoSeen[mfa]) continue;
    RequestRecord request;
    request.station = uint16_t(station);
    request.mfa = uint8_t(mfa);
    request.dw = kDwBinary;
    request.requestType = kRequestReadDws;
    // Four words from DW 2 on fill groups 9 to 12 of the answer; the NDA code is then read from
    // group 9 and the DA flag from group 12.
    request.itemCount = 4;
    if (!scratch.ndaSeen[mfa] && scratch.ndaTag[mfa]) {
      request.dataType = kMemNda;
      env.actions.SendReadRequest(request);
    }
    if (scratch.daTag[mfa]) {
      request.dataType = kMemDa;
      env.actions.SendReadRequest(request);
    }
  }
}

}  // namespace

// Returns 2 when the thread that waits for the semaphore did not start, and 1 in every other case.
int StoreUnsolicitedData(ResponseEnv& env, std::span<const uint8_t> answer) {
  const PageAnswer page(answer);
  const int station = env.state.current.station;
  StationRecord* record = env.Model().Station(env.Island(), station);
  // An unknown station does not end the function yet, since the loop below still has to tell it to
  // stop sending.
  if (!record) {
    Report(env, msg::kStoreUnsolicitedDataIslandAsNotDefinedResponseData, env.Island(), station);
  } else {
    record->answered.store(1);
    // Tested before SetStationStatus reports 1, so that the earlier state decides about queueing
    // and the time write.
    if (StatusTagShowsFailed(env, station)) {
      AddStationToQueue(env.registry, station);
      env.actions.WritePcDateTimeToStations();
    }
    SetStationStatus(env.registry, answer, station, 1);
  }

  PageScratch scratch;
  const int groups = page.GroupCount();
  // A telegram has its target in the upper half of group g, its value in g + 1, and its DW and MFA
  // in the lower half of g + 2. The upper half of g + 2 is already the target of the next one,
  // hence the step of 2: the first uses groups 8 to 10, the second 10 to 12.
  for (int g = kFirstTelegramGroup; g < groups; g += 2) {
    if ((page.Byte(g, 3) & 0x80) == 0) continue;
    // A telegram cut off by the end of the answer carries no DW and MFA.
    if (!page.HasGroup(g + 2)) break;
    // A telegram for another PC is passed over, and the rest of the page is still read.
    if (!TargetAccepted(env, page.High16(g) & 0x7FFF)) continue;
    const int dw = page.Byte(g + 2, 0);
    const int mfa = page.Byte(g + 2, 1);
    if (env.modemConnection)
      Report(env, msg::kStoreUnsolicitedDataIncomingCallFromAsMfaDw, station, mfa, dw);
    if (!record) {
      // The first accepted telegram of an unknown station ends the page. MFA 60 and 61 are left
      // enabled, so status and alive check telegrams can still arrive.
      if (mfa != kMfaStationStatus && mfa != kMfaAliveCheck)
        env.actions.DisableSpontanResponse(uint16_t(station), uint8_t(mfa), kDisableAll);
      return 1;
    }
    const DataWordBytes value = page.Group(g + 1);
    switch (dw) {
      case kDwBinary:
        if (mfa == kMfaStationStatus) {
          record->statusWord.store(DataWordValue(value));
          record->stationCode.store(page.Byte(7, 1));
          Report(env, msg::kStoreUnsolicitedDataAsMfa60Dw2TelegramReceived, station,
                 int(page.Byte(7, 1)), int(value[2]), int(value[3]));
          // Bits 1 to 6 are compared. Bytes 0x04 and 0x00 differ in bit 2 and start the thread;
          // 0x81 and 0x00 differ only in bits 0 and 7 and do not.
          if (((value[2] ^ value[3]) & 0x7E) != 0) StartServiceThread(env, station);
        } else if (mfa == kMfaAliveCheck) {
          // A result of 2 leaves at once, without the remaining telegrams and flag reads.
          // Otherwise the break below leaves the switch, so an alive check is not stored as binary
          // data, while a status telegram goes on to BinaryTelegram.
          if (AliveCheckReply(env, station) == 2) return 2;
          break;
        }
        BinaryTelegram(env, station, mfa, value, scratch);
        break;
      case kDwAnalog:
        AnalogTelegram(env, station, mfa, value, scratch);
        break;
      case kDwCounter:
        CounterTelegram(env, station, mfa, value);
        break;
      default:
        env.Host().reporter.Report(msg::kStoreUnsolicitedData2BytesTelegramStation,
                                   frame::kClassError, env.DriverNumber(), station, mfa, dw);
        break;
    }
  }
  if (record) ReadFlagsOfAnalogOutputs(env, station, scratch);
  return 1;
}

}  // namespace ey36
