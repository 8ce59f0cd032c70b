/*
 * Connects a driver instance to the parts that know nothing of it. It builds the host and registry
 * environments, forwards the response actions to the free functions with the instance's command
 * state, and provides the thread switch and a pause that a shutdown can cut short. Requests sent
 * for the response side read their acknowledgement before they return.
 */
#include "instance_env.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ey36/registry/station_host_calls.h"
#include "ey36/runtime/runtime.h"
#include "ey36/qib_host_gates.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey36 {

namespace {
// Longest single sleep of a pause, and so about the longest delay until a shutdown is noticed.
constexpr int64_t kStopSliceMs = 100;
}  // namespace

HostEnv HostEnvOf(DriverInstance& instance) {
  return HostEnv{Catalogue(), QibHostGates(), instance.driverNumber, instance.clientId};
}

RegistryEnv RegistryEnvOf(DriverInstance& instance) {
  // The status file is passed as a bare pointer; ownership stays with the instance.
  return RegistryEnv{instance.model,     HostEnvOf(instance),       QibStationHostCalls(),
                     instance.alarmWord, instance.statusFile.get(), instance.aliveCheck};
}

// Only the success of the read counts; the telegram itself is dropped.
bool ReadAcknowledgement(DriverInstance& instance) {
  uint8_t buffer[kReceiveBufferSize];
  std::size_t length = 0;
  return ReadResponseTelegram(instance.link, buffer, length) == 0;
}

bool InstanceResponseActions::WritePcDateTimeToStations() {
  // The ey36:: prefix is needed here and below: without it the name would find the member itself.
  return ey36::WritePcDateTimeToStations(instance_.commands) == 0;
}

bool InstanceResponseActions::SendWriteDW10(const RequestRecord& record) {
  // Without a sent request no acknowledgement comes, so the read is skipped.
  if (!ey36::SendWriteDW10(instance_.commands, record)) return false;
  return ReadAcknowledgement(instance_);
}

bool InstanceResponseActions::SendReadRequest(const RequestRecord& record) {
  if (!ey36::SendReadRequest(instance_.commands, record)) return false;
  return ReadAcknowledgement(instance_);
}

bool InstanceResponseActions::SendSemaphoreRequest(const RequestRecord& record, uint16_t* page) {
  // The flag holds for this one request and is taken back before the acknowledgement is read, so
  // later reads are ordinary ones. The page is handed out even if sending failed; page may be
  // null.
  instance_.commands.semaphoreRead = true;
  const bool sent = ey36::SendReadRequest(instance_.commands, record);
  instance_.commands.semaphoreRead = false;
  if (page) *page = instance_.commands.semaphorePage;
  return sent && ReadAcknowledgement(instance_);
}

void InstanceResponseActions::DisableSpontanResponse(uint16_t station, uint8_t mfa,
                                                     uint8_t selector) {
  ey36::DisableSpontanResponse(instance_, station, mfa, selector);
}

bool InstanceResponseActions::StartServiceAddrThread(ServiceAddrThread_INFO* info) {
  return ey36::StartServiceAddrThread(instance_, info);
}

bool InstanceResponseActions::StartWaitForSemaphoreTelegramThread() {
  return ey36::StartWaitForSemaphoreTelegramThread(instance_);
}

void InstanceResponseActions::Err(int32_t msgClass, const char* text) { QibErr(msgClass, text); }

namespace {

bool CountedWait(DriverInstance& instance, platform::Event* event, int64_t timeoutMs) {
  if (event == nullptr) return false;
  // Raised before the wait, so that LetWaitersTakeSwitch sees the thread while it is still
  // blocked. A missing event counts as not taken.
  ++instance.switchWaiters;
  const bool taken = event->Wait(timeoutMs);
  --instance.switchWaiters;
  return taken;
}

// A waiter wakes within a scheduling slice; past this the loop goes on and the waiter keeps its
// turn at the next page.
constexpr int kHandOverChecks = 200;
// 200 checks of 100 µs make a hand-over of at least 20 ms if a waiter remains.
constexpr auto kHandOverCheck = std::chrono::microseconds(100);

}  // namespace

// held_ is computed from event_, so the class has to declare event_ first. The hold may fail on a
// timeout.
SwitchHold::SwitchHold(DriverInstance& instance, int64_t timeoutMs)
    : event_(instance.threadsSwitch.get()), held_(CountedWait(instance, event_, timeoutMs)) {}

// Makes sense only after the caller has released the switch; while it is held, the waiters cannot
// leave and the full time passes.
void LetWaitersTakeSwitch(DriverInstance& instance) {
  for (int i = 0; i < kHandOverChecks && instance.switchWaiters.load() > 0; ++i)
    std::this_thread::sleep_for(kHandOverCheck);
}

SwitchHold::~SwitchHold() {
  // Setting an event that was not taken would let a second thread in beside the real holder.
  if (held_) event_->Set();
}

// True means the full time has passed, false that a shutdown came. 250 ms are slept as 100, 100
// and 50, measured against a deadline so that late wake-ups do not add up.
bool PauseUnlessStopping(DriverInstance& instance, int64_t ms) {
  const int64_t deadline = platform::DeadlineAfterMs(ms);
  while (!Stopping(instance)) {
    const int64_t left = platform::RemainingMs(deadline);
    if (left <= 0) return true;
    platform::SleepMs(std::min(left, kStopSliceMs));
  }
  return false;
}

}  // namespace ey36
