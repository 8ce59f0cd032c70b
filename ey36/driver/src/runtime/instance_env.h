// The views of an instance that the pure code and the response side work through.
#pragma once

#include <span>

#include "ey36/driver_instance.h"
#include "ey36/driver_library.h"
#include "ey36/registry/station_registry.h"
#include "ey36/response/response_env.h"
#include "frame/reporter.h"

namespace ey36 {

template <typename... Args>
void Report(const DriverInstance& instance, int id, Args... args) {
  Catalogue().Report(id, frame::kClassInfo, int(instance.driverNumber), args...);
}
template <typename... Args>
void ReportClass0(const DriverInstance& instance, int id, Args... args) {
  Catalogue().Report(id, frame::kClassError, int(instance.driverNumber), args...);
}

HostEnv HostEnvOf(DriverInstance& instance);
RegistryEnv RegistryEnvOf(DriverInstance& instance);

// The commands and threads the response side starts, over the instance's link.
class InstanceResponseActions final : public ResponseActions {
 public:
  explicit InstanceResponseActions(DriverInstance& instance) : instance_(instance) {}
  bool WritePcDateTimeToStations() override;
  bool SendWriteDW10(const RequestRecord& record) override;
  bool SendReadRequest(const RequestRecord& record) override;
  bool SendSemaphoreRequest(const RequestRecord& record, uint16_t* page) override;
  void DisableSpontanResponse(uint16_t station, uint8_t mfa, uint8_t selector) override;
  bool StartServiceAddrThread(ServiceAddrThread_INFO* info) override;
  bool StartWaitForSemaphoreTelegramThread() override;
  void Err(int32_t msgClass, const char* text) override;

 private:
  DriverInstance& instance_;
};

// Reads the acknowledgement that follows every command; true when it came whole.
bool ReadAcknowledgement(DriverInstance& instance);

// Who waits for ThreadsSwitch: a thread with a request for the line, or the response loop.
enum class SwitchUser { kRequest, kResponses };

// Called by the response loop's thread: its own requests skip the turn it is due.
void MarkResponsesThread();

// Written pages the response loop has not processed, as far as the newest answer tells.
int ResponsePagesWaiting(const DriverInstance& instance);
// Above this many waiting pages the response loop keeps the line until it is below again.
inline constexpr int kMaxResponseBacklog = 16;

// Waits for ThreadsSwitch on the driver clock; the holder sets it again on every exit.
// A waiting request counts itself, so that the response loop hands the switch over instead of
// taking it straight back. A request that leaves pages waiting gives the loop the next turn:
// the next request waits until the loop has read one.
class SwitchHold {
 public:
  SwitchHold(DriverInstance& instance, int64_t timeoutMs, SwitchUser user = SwitchUser::kRequest);
  ~SwitchHold();
  SwitchHold(const SwitchHold&) = delete;
  SwitchHold& operator=(const SwitchHold&) = delete;
  bool Held() const { return held_; }

 private:
  DriverInstance& instance_;
  platform::Event* event_;
  SwitchUser user_;
  bool held_;
};

// The response loop's turn: first lets the counted waiters take the switch, within a bound.
void LetWaitersTakeSwitch(DriverInstance& instance);

// Sleeps in slices so that a shutdown ends the wait early; false once shutting down.
bool PauseUnlessStopping(DriverInstance& instance, int64_t ms);
inline bool Stopping(const DriverInstance& instance) { return instance.stop.load(); }

}  // namespace ey36
