// The Hayes modem of a Routel-mode instance: its commands and replies, dialling a Routel, the
// thread that answers Routels calling the PC, and hanging up once a Routel holds no unread page.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "frame/entry_result.h"
#include "vpi.h"

namespace ey36 {

struct DriverInstance;

// The state of the modem connection; the flags are written by the threads the comments name.
struct RoutelCallState {
  // The instance's routelIncomingCall and disconnectRequested complete the connection state.
  std::atomic<bool> dialOutConnected{false};  // DoModemConnect, ResetModem
  std::atomic<bool> withdrawSent{false};      // TryDisconnect: once per series of attempts
  std::atomic<bool> readyToStop{false};       // set by ResetModem
  std::atomic<bool> incomingRunning{false};   // CheckIncomingCallsThread runs
  std::atomic<bool> started{false};           // ColdStart finished: the threads run
  std::atomic<uint32_t> lastStationCounter{0xFFFFFFFF};
  // A Routel asked for its stations to be checked (report bits at its start, every dial-out).
  std::atomic<bool> aliveCheckRequested{false};
  // One start of a call's responses thread at a time.
  std::mutex startMutex;
};

// A modem connection is up.
bool ModemConnected(const DriverInstance& instance);

// 0 when the reply of the expected length came, 1 otherwise; its content is not judged.
int ReadModemReply(DriverInstance& instance, std::string_view command);
void ResetModem(DriverInstance& instance);
void AutoAnswerOn(DriverInstance& instance);
// 0 connected (carrier detect on within PC_CALL_TIMEOUT), 1 not.
int DialModem(DriverInstance& instance, const std::string& telephoneNumber);
// 0 when Routel `routel` is connected by a dial-out call, 1 not.
int DoModemConnect(DriverInstance& instance, const char* tag, int routel);
// The write of "M_CONNECT" after its message 483: 0 done, 1 refused or failed, 2 the call's
// responses thread did not start.
frame::EntryResult WriteConnectTag(DriverInstance& instance, const char* tag, uint16_t routel);
// The same for the write handler's record: the value in the second 16-bit word.
frame::EntryResult ModemConnectWrite(DriverInstance& instance, GateIoRecord& record);
// Starts the responses thread for a call; false when it cannot be started.
bool StartCallResponses(DriverInstance& instance);

void WithdrawSpontanReports(DriverInstance& instance);
// True when the line was hung up, false when new pages are waiting.
bool TryDisconnect(DriverInstance& instance, uint16_t nextPage);
// Tells the Routel which pages the host has read; true on success.
bool SetRoutelPointer(DriverInstance& instance, uint16_t nextPage);

bool InitRoutel(DriverInstance& instance, int attempt);
void CheckIncomingCallsThread(DriverInstance& instance);

}  // namespace ey36
