// The state and effects the response side works with: the current response that evaluation
// copies out of each page, the request records of the command pages, the read-modify-write and
// history state, and the commands and threads the storing starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ey36/commands/history_period.h"
#include "ey36/commands/request_record.h"
#include "ey36/registry/station_registry.h"
#include "ey36/response/page_answer.h"

namespace ey36 {

// Target PC address that every PC accepts.
inline constexpr uint16_t kAnyPcAddress = 0x7E00;

// AlarmWord bit pulsed when a history that a host write asked for has ended.
inline constexpr uint32_t kAlarmHistoryDone = 0x100;

struct CurrentResponse {
  uint16_t NextPagePtr = 0;
  uint16_t LastPageFound = 0;
  uint16_t commandPage = 0;
  uint16_t station = 0;
  uint8_t mfa = 0;
  uint8_t dw = 0;
  uint8_t type = 0;
};

// A CIV write that BlockWrite prepared by reading the MFA's DWs 6 to 10.
struct ReadModifyWrite {
  bool pending = false;
  uint16_t commandPage = 0;
  float value = 0.0f;
};

struct HistoryState {
  bool firstTelegram = true;      // kept by the response loop
  bool requestedByWrite = false;  // a host write asked for this reading
};

struct ResponseState {
  CurrentResponse current;
  RequestRecords requests{};
  ReadModifyWrite readModifyWrite;
  HistoryState history;
};

// Handed to ServiceAddrThread, which frees it.
struct ServiceAddrThread_INFO {
  uint16_t island = 0;
  uint16_t station = 0;
  void* instance = nullptr;
};

// Commands and threads the response side starts. The caller holds ThreadsSwitch, so the senders
// may use the link; each send reads its own acknowledgement.
class ResponseActions {
 public:
  virtual ~ResponseActions() = default;
  // True on success.
  virtual bool WritePcDateTimeToStations() = 0;
  virtual bool SendWriteDW10(const RequestRecord& record) = 0;
  virtual bool SendReadRequest(const RequestRecord& record) = 0;
  // A read with the semaphore route; page is the command page it used.
  virtual bool SendSemaphoreRequest(const RequestRecord& record, uint16_t* page) = 0;
  virtual void DisableSpontanResponse(uint16_t station, uint8_t mfa, uint8_t selector) = 0;
  // Takes the record on success; on failure the caller frees it.
  virtual bool StartServiceAddrThread(ServiceAddrThread_INFO* info) = 0;
  virtual bool StartWaitForSemaphoreTelegramThread() = 0;
  // A line straight to the host's err channel.
  virtual void Err(int32_t msgClass, const char* text) = 0;
};

struct ResponseEnv {
  RegistryEnv& registry;
  ResponseState& state;
  ResponseActions& actions;
  // The instance's PC number with a router 291, the connected Routel's in Routel mode.
  uint16_t ownPcNumber = 0;
  bool routelMode = false;
  bool modemConnection = false;
  void* instance = nullptr;  // handed to ServiceAddrThread
  std::atomic<int>* serviceThreads = nullptr;
  // An incoming-call instance: whether its master instance is loaded. Empty for a master.
  std::function<bool()> masterLoaded;
  int masterDriverNumber = 0;
  // The command senders' records, when they keep their own; nullptr: those of the state.
  RequestRecords* requestRecords = nullptr;
  // The instance's history period, which the reads sent; nullptr: the default period.
  const HistoryPeriod* historyPeriod = nullptr;

  RequestRecords& Requests() const { return requestRecords ? *requestRecords : state.requests; }
  const HistoryPeriod& History() const {
    static const HistoryPeriod kDefault{};
    return historyPeriod ? *historyPeriod : kDefault;
  }

  Ey36Model& Model() const { return registry.model; }
  const HostEnv& Host() const { return registry.host; }
  int Island() const { return registry.model.currentIsland.load(); }
  int DriverNumber() const { return registry.host.driverNumber; }
};

}  // namespace ey36
