// Start-up, the threads and the read handlers of an EY3600 instance, around the pure protocol
// code. Every thread takes its instance and counts itself in the running-thread count.
#pragma once

#include <cstdint>
#include <functional>

#include "frame/entry_result.h"
#include "vpi.h"

namespace ey36 {

struct DriverInstance;
struct ServiceAddrThread_INFO;

// How long a thread or a parse waits for ThreadsSwitch, on the driver clock.
inline constexpr int64_t kThreadsSwitchWaitMs = 30000;
// EndVpi's bound on waiting for the threads: each looks at the shutdown flag at least once a
// second and a link exchange ends within its read time-outs.
inline constexpr int64_t kEndVpiThreadsWaitMs = 20000;
// InitRouter's wait for P2 after a power failure.
inline constexpr int kPowerFailPointerTries = 30;

void InitInstanceDefaults(DriverInstance& instance);
// Takes the configuration into the model and wires the link, commands and response state.
void ApplyConfiguration(DriverInstance& instance);

// Whether a router still holds the PC number written when it was set up: page 0 lives in the
// same memory as the response pages, so a router that restarted has lost both. kUnknown when
// page 0 could not be read.
enum class RouterMemory { kKept, kLost, kUnknown };
RouterMemory CheckRouterMemory(DriverInstance& instance);

bool InitRouter(DriverInstance& instance, int attempt);
void InitRouterLoop(DriverInstance& instance);
void ResponsesThread(DriverInstance& instance);
void ShutDownThread(DriverInstance& instance);
void ReadVarListThread(DriverInstance& instance);
void EnableMultiSpontanThread(DriverInstance& instance);
// The caller holds ThreadsSwitch.
bool EnableSpontanResponse(DriverInstance& instance, uint16_t station, uint8_t mfa, uint8_t typeA,
                           uint8_t typeB);
bool DisableSpontanResponse(DriverInstance& instance, uint16_t station, uint8_t mfa,
                            uint8_t selector);

// Station supervision. ServiceAddrThread frees its record; a start that fails leaves it to the
// caller.
void ServiceAddrThread(DriverInstance& instance, ServiceAddrThread_INFO* info);
bool StartServiceAddrThread(DriverInstance& instance, ServiceAddrThread_INFO* info);
void CheckStationsThread(DriverInstance& instance);
void WaitForSemaphoreTelegramThread(DriverInstance& instance);
bool StartWaitForSemaphoreTelegramThread(DriverInstance& instance);
// A thread of the supervision, joined when it has ended or at EndVpi.
bool StartSupervisionThread(DriverInstance& instance, std::function<void()> body);
void ReadHistoryDataBankThread(DriverInstance& instance);

void WriteNovanetStatusTag(DriverInstance& instance, int number, double value);
void SetRouterCommsFail(DriverInstance& instance);
void ClearRouterCommsFail(DriverInstance& instance);
// What setting the AlarmWord bit 0x2 alone does first.
void TotalNovanetFailure(DriverInstance& instance);

frame::EntryResult SingleRead(VpiRequest* request);
frame::EntryResult BlockRead(VpiRequest* request);
frame::EntryResult SingleWrite(VpiRequest* request);
frame::EntryResult BlockWrite(VpiRequest* request);

}  // namespace ey36
