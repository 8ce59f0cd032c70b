/*
 * Keeps a station's state in step across its record, the host's communication status, the status
 * file and its status gate. SetStationStatus is the hub, and SetIslandStationsFailed runs it over
 * the stations of the current island. A status of 0 stands for failed, other values for a station
 * that answers. The queue functions hand over to versions that work on the model, and
 * WriteToStatusTag puts the Routel status into two fixed gates.
 */
#include "ey36/registry/station_registry.h"

#include <cstdio>

#include "ey36/message_ids.h"
#include "ey36/station_code_table.h"
#include "ey36/station_lines.h"
#include "ey36/station_tag_store.h"
#include "frame/reporter.h"
#include "platform/clock.h"

namespace ey36 {
namespace {

constexpr int32_t kPutValueKind = 2;
constexpr const char* kRoutelStatusGate = "M_STATUS";
constexpr const char* kRoutelStatusIdGate = "M_STATUS_ID";

void Report(RegistryEnv& env, int id, auto... args) {
  env.host.reporter.Report(id, frame::kClassInfo, env.host.driverNumber, args...);
}

// The host's flag runs the other way round from the station status: 1 means failed here, while the
// callers' status 0 does. A refusal by the host is reported and otherwise has no effect.
void MarkInHost(RegistryEnv& env, int station, bool failed) {
  const QibStatus rc = env.calls.SetPlcCommStatus(
      env.host.clientId, uint32_t(env.host.driverNumber), station, 1, failed ? 1 : 0);
  if (rc != 0) Report(env, msg::kQib5SetPlcCommStatusFailedRc, int(rc));
}

int LookupForFile(uint8_t code, std::string* typeName) {
  char name[kStationTypeNameSize];
  const int mfas = LookupStationCode(code, name, sizeof name);
  if (typeName) *typeName = name;
  return mfas;
}

}  // namespace

std::string StationStatusTagName(int island, int station) {
  char name[kTagAddressSize];
  // Island 2 and station 17 give 002:$ST17; the island is padded to three digits, the station is
  // not. The tag table is searched with this exact text.
  std::snprintf(name, sizeof name, "%03d:$ST%d", island, station);
  return name;
}

bool AddStationToQueue(RegistryEnv& env, int station) {
  return AddStationToQueue(env.model, env.host.reporter, env.host.driverNumber, station);
}

bool TakeStationFromQueue(RegistryEnv& env, int* station) {
  return TakeStationFromQueue(env.model, env.host.reporter, env.host.driverNumber, station);
}

// Asking has a side effect: each call sets or clears kAlarmStationsQueued to match what it found.
bool IsStationQueueEmpty(RegistryEnv& env) {
  if (IsStationQueueEmpty(env.model)) {
    env.alarmWord.ClearBits(kAlarmStationsQueued);
    return true;
  }
  env.alarmWord.SetBits(kAlarmStationsQueued);
  return false;
}

bool SetStationStatus(RegistryEnv& env, std::span<const uint8_t> answer, int station, int status) {
  StationRecord* record = env.model.Station(env.model.currentIsland.load(), station);
  // A station without a record counts as 0. Nothing can be stored for it, so a nonzero status is
  // treated as a change on each call.
  const uint16_t recorded = record ? record->stationStatus.load() : 0;
  if (status == recorded) {
    // A repeated failure is told to the host again only while the alive check's semaphore is
    // pending.
    if (env.aliveCheck.semaphorePending.load() && status == 0) MarkInHost(env, station, true);
  } else {
    if (record) record->stationStatus.store(uint16_t(status));
    // Any change to a nonzero value counts as restored, from 3 to 5 just as from 0 to 3, and
    // requests that everything be asked again.
    if (status != 0) {
      Report(env, msg::kSetStationStatusCommsRestoredWithStation, station);
      env.aliveCheck.forcedAskAll.store(true);
    }
    MarkInHost(env, station, status == 0);
  }
  // The file is called for unchanged statuses too. The description is passed as a lambda, so the
  // answer, which is empty when SetIslandStationsFailed calls, is decoded only on demand.
  if (frame::StationStatusFile* file = env.statusFile) {
    frame::Reporter& reporter = env.host.reporter;
    file->ManagingStationsStatusFile(
        [&] {
          return DescribeStationFromAnswer(answer, LookupForFile, file->DriverNumber(), reporter);
        },
        station, status, reporter);
  }
  // The result speaks for the gate alone; record, host and file have been dealt with even when it
  // is false.
  return WriteToStationStatusTag(env, station, status);
}

bool WriteToStationStatusTag(RegistryEnv& env, int station, int value) {
  const std::string address = StationStatusTagName(env.model.currentIsland.load(), station);
  uint32_t gateId = 0;
  if (env.model.tagTable.FindGateIdInTagTable(address, &gateId) != 0) {
    Report(env, msg::kWriteToStationStatusTagTagNotFound, address.c_str());
    return false;
  }
  if (env.host.host.PutGateVal(env.host.clientId, gateId, kPutValueKind, double(value),
                               int64_t(platform::WallNow())) != 0) {
    Report(env, msg::kWriteToStationStatusTagFailed, address.c_str());
    return false;
  }
  return true;
}

void SetIslandStationsFailed(RegistryEnv& env, bool notAnsweredOnly) {
  const IslandRecord* island = env.model.Island(env.model.currentIsland.load());
  if (!island) return;
  island->ForEachStation([&](StationRecord& record) {
    // With notAnsweredOnly set, stations that have answered keep their status; without it, all of
    // the island's stations are set to failed.
    if (!notAnsweredOnly || record.answered.load() == 0)
      SetStationStatus(env, {}, record.station, 0);
  });
}

bool WriteToStatusTag(RegistryEnv& env, const RoutelStatus& status) {
  uint32_t gateId = 0;
  const QibStatus rc = env.host.host.GetGateIdByAddressStr(
      env.host.clientId, uint32_t(env.host.driverNumber), kRoutelStatusGate, &gateId);
  // Only a failed lookup of the status gate gives false. A failed write to either gate is
  // reported, and the function still returns true.
  if (rc != 0) {
    Report(env, rc == QIB_ERR_NOT_FOUND ? 13 : 14, kRoutelStatusGate);
    return false;
  }
  if (const QibStatus put =
          env.host.host.PutGateVal(env.host.clientId, gateId, kPutValueKind, double(status.number),
                                   int64_t(platform::WallNow()));
      put != 0)
    Report(env, msg::kWriteToStatusTagWritingToTagFailedRc, kRoutelStatusGate, int(put));
  if (!StoreStrInStringTag(env.host, kRoutelStatusIdGate, status.identification.c_str()))
    Report(env, msg::kWriteToStatusTagWritingToTagFailed, kRoutelStatusIdGate);
  return true;
}

}  // namespace ey36
