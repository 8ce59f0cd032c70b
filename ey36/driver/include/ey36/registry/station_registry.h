// The station registry of an instance: the initialisation queue with its alarm bit, each
// station's communication state mirrored to the host (communication mark, status file and the
// "%03d:$ST%d" gate) and the Routel status gates.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ey36/ey36_model.h"
#include "ey36/host_gates.h"
#include "ey36/registry/alive_check_state.h"
#include "ey36/registry/station_host_calls.h"
#include "frame/alarm_word.h"
#include "frame/station_status_file.h"

namespace ey36 {

// AlarmWord bit shown while stations wait in the initialisation queue.
inline constexpr uint32_t kAlarmStationsQueued = 0x1000;

// Value kind of the "$ST" gate reads: the engineering value.
inline constexpr int32_t kGateValueKind = 16;

// What the registry operations need of their instance.
struct RegistryEnv {
  Ey36Model& model;
  HostEnv host;
  const StationHostCalls& calls;
  frame::AlarmWord& alarmWord;
  frame::StationStatusFile* statusFile;  // nullptr: the instance keeps none
  AliveCheckState& aliveCheck;
};

// The Routel the instance is connected to; number 0 and "0" when none.
struct RoutelStatus {
  uint16_t number = 0;
  std::string identification = "0";
};

// AddStationToQueue of the model, for the current island.
bool AddStationToQueue(RegistryEnv& env, int station);
bool TakeStationFromQueue(RegistryEnv& env, int* station);
// True when empty; keeps AlarmWord bit 0x1000 in step with the answer.
bool IsStationQueueEmpty(RegistryEnv& env);

// The answer is the whole page answer in which the station's state showed (empty: none); it only
// describes the station in the status file. Returns the result of WriteToStationStatusTag.
bool SetStationStatus(RegistryEnv& env, std::span<const uint8_t> answer, int station, int status);
bool WriteToStationStatusTag(RegistryEnv& env, int station, int value);
void SetIslandStationsFailed(RegistryEnv& env, bool notAnsweredOnly);
// False when "M_STATUS" cannot be found; then "M_STATUS_ID" is not written either.
bool WriteToStatusTag(RegistryEnv& env, const RoutelStatus& status);

// "%03d:$ST%d" of the island and station.
std::string StationStatusTagName(int island, int station);

}  // namespace ey36
