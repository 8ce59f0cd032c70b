#include "ey36/runtime/modem_link.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "ey36/link/routel_link.h"
#include "ey36/message_ids.h"
#include "ey36/registry/station_registry.h"
#include "ey36/runtime/runtime.h"
#include "frame/serial_modem_command.h"
#include "instance_report.h"
#include "instance_views.h"
#include "platform/clock.h"
#include "stop_pause.h"

namespace ey36 {

namespace {

constexpr int32_t kHangUpReplyTimeout = 150;  // hundredths
constexpr int64_t kCarrierPollMs = 100;
constexpr int kDisconnectTries = 10;
constexpr uint16_t kFirstReadablePage = 65;
constexpr uint16_t kWithdrawStation = 32000;
constexpr uint8_t kWithdrawMfa = 61;
constexpr uint8_t kWithdrawDw = 34;
constexpr uint16_t kWithdrawDataType = 0x94;
constexpr uint32_t kTotalTlFailBit = 0x200;

// Data word 7 of a page is group 9 of its answer.
constexpr int GroupOfDw(int dw) { return dw + 2; }

std::string PortName(const DriverInstance& instance) { return instance.com.Settings().portName; }

// Numbers start at 1, so slot 0 is refused like one past the end; a slot without a configured
// Routel gives null too.
ROUTEL_PARAMS* RoutelOf(DriverInstance& instance, int number) {
  if (number < 1 || number >= kRoutelSlots) return nullptr;
  return instance.config.routels[std::size_t(number)].get();
}

}  // namespace

bool ModemConnected(const DriverInstance& instance) {
  return instance.routelIncomingCall.load() || instance.routel.dialOutConnected.load();
}

// Returns 0 when as many bytes came as the command's reply should have, else 1. The length
// decides; the text goes to the trace and is not compared. Without a port nothing is read, which
// counts as a short reply unless none was expected.
int ReadModemReply(DriverInstance& instance, std::string_view command) {
  std::vector<uint8_t> reply(ExpectedModemReplyLength(command));
  const std::size_t got = instance.link.port ? instance.link.port->Read(reply) : 0;
  const std::string text(reply.begin(), reply.begin() + std::ptrdiff_t(got));
  if (got < reply.size()) {
    instance.com.Trace("RX", text);
    return 1;
  }
  instance.com.Trace("RX", ModemTextForTrace(text));
  return 0;
}

void ResetModem(DriverInstance& instance) {
  const std::string port = PortName(instance);
  if (frame::SendModemCommand(instance.com, "+++") != 0)
    Report(instance, msg::kResetModemErrorSettingModemToCommandMode, port.c_str());
  if (instance.routel.started.load()) {
    // A call in progress answers the DTR drop with NO CARRIER, then the escape's echo.
    if (frame::PortPtr p = instance.com.port.Get()) frame::SetReadTimeout(*p, kHangUpReplyTimeout);
    if (ReadModemReply(instance, "+++") != 0)
      Report(instance, msg::kResetModemErrorModemNotReplyingOnHangup, port.c_str());
    if (frame::PortPtr p = instance.com.port.Get()) frame::SetReadTimeout(*p, instance.com.timeout);
  }
  if (frame::SendModemCommand(instance.com, kModemHangUp) != 0)
    Report(instance, msg::kResetModemErrorSendingHangupToModem, port.c_str());
  else if (ReadModemReply(instance, kModemHangUp) != 0)
    Report(instance, msg::kResetModemErrorModemNotReplyingOnHangup, port.c_str());
  const std::string& reset = instance.config.modemReset;
  if (frame::SendModemCommand(instance.com, reset) != 0)
    Report(instance, msg::kResetModemErrorSendingResetToModem, port.c_str());
  else if (ReadModemReply(instance, reset) != 0)
    Report(instance, msg::kResetModemErrorModemNotReplyingOnReset, port.c_str());

  instance.routelIncomingCall = false;
  instance.routel.dialOutConnected = false;
  if (ROUTEL_PARAMS* r = RoutelOf(instance, instance.model.currentIsland.load())) SetRoutelConnected(*r, 0);
  instance.spontanEnablingStarted = false;
  instance.routel.readyToStop = true;
  instance.link.state.NextPagePtr = 0;
  instance.response.current.NextPagePtr = 0;
  RegistryEnv env = RegistryEnvOf(instance);
  WriteToStatusTag(env, RoutelStatus{});
}

void AutoAnswerOn(DriverInstance& instance) {
  const std::string port = PortName(instance);
  const std::string& command = instance.config.modemAutoAnswer;
  if (frame::SendModemCommand(instance.com, command) != 0)
    Report(instance, msg::kAutoAnswerOnErrorSendingAutoAnswerToModem, port.c_str());
  else if (ReadModemReply(instance, command) != 0)
    Report(instance, msg::kAutoAnswerOnErrorModemNotReplyingOnAuto, port.c_str());
}

int DialModem(DriverInstance& instance, const std::string& telephoneNumber) {
  const std::string port = PortName(instance);
  const std::string command = instance.config.modemDialPrefix + telephoneNumber;
  if (frame::SendModemCommand(instance.com, command) != 0) {
    Report(instance, msg::kDialModemErrorSendingDialCommandToModem, command.c_str(), port.c_str());
    return 1;
  }
  const int64_t deadline = platform::DeadlineAfterMs(int64_t(instance.config.pcCallTimeout) * 1000);
  bool connected = false;
  while (platform::RemainingMs(deadline) > 0 && !Stopping(instance)) {
    frame::PortPtr p = instance.com.port.Get();
    platform::ModemStatus status;
    if (!p || !p->GetModemStatus(status)) {
      Report(instance, msg::kDialModemErrorGettingModemControlSignalsStatus, unsigned(errno));
      break;
    }
    if (status.carrier) {
      connected = true;
      break;
    }
    PauseUnlessStopping(instance, kCarrierPollMs);
  }
  if (!connected) return 1;
  if (ReadModemReply(instance, command) != 0)
    Report(instance, msg::kResetModemErrorModemNotReplyingOnReset, port.c_str());
  if (instance.link.port) instance.link.port->DiscardInput();
  return 0;
}

int DoModemConnect(DriverInstance& instance, const char* tag, int routel) {
  ResetModem(instance);
  ROUTEL_PARAMS* params = RoutelOf(instance, routel);
  if (!params) return 1;
  instance.routel.dialOutConnected = true;
  instance.routel.readyToStop = false;
  if (DialModem(instance, params->telephoneNumber) != 0) {
    Report(instance, msg::kDoModemConnectTagFailedToConnectToRoutel, tag, routel);
    return 1;
  }
  SetRoutelConnected(*params, 1);
  Report(instance, msg::kDoModemConnectTagConnectedToRoutelNo, tag, routel);
  instance.model.currentIsland = routel;
  instance.commands.island = routel;
  instance.commands.pcNumber = params->pcNumber;
  return 0;
}

bool StartCallResponses(DriverInstance& instance) {
  std::lock_guard lock(instance.routel.startMutex);
  if (instance.responsesRunning.load()) {
    // A second start ends at once, as the thread itself would.
    Report(instance, msg::kResponsesThreadAlreadyRunning);
    ReportClass0(instance, msg::kReturningFromResponsesThread);
    return true;
  }
  instance.responsesThread.Join();
  return instance.responsesThread.Start([&instance] { ResponsesThread(instance); }, kThreadStack);
}

frame::EntryResult WriteConnectTag(DriverInstance& instance, const char* tag, uint16_t routel) {
  if (routel == 0) {
    const int connected = ModemConnected(instance) ? instance.model.currentIsland.load() : 0;
    Report(instance, msg::kDisconnectingRoutelPleaseWait, connected);
    instance.disconnectRequested = true;
    return frame::kEntryOk;
  }
  ROUTEL_PARAMS* params = RoutelOf(instance, routel);
  if (!params) {
    Report(instance, msg::kBlockWriteFailedTagRoutelNoNotDefined, tag, int(routel));
    return frame::kEntryFailed;
  }
  if (RoutelConnected(*params) != 0) {
    Report(instance, msg::kBlockWriteFailedTagRoutelNoAlreadyConnected, tag, int(routel));
    return frame::kEntryFailed;
  }
  // Dialling would hang up the call on the line under its responses thread.
  if (ModemConnected(instance) || instance.responsesRunning.load()) return frame::kEntryFailed;
  if (DoModemConnect(instance, tag, routel) != 0) {
    Report(instance, msg::kBlockWriteFailedTagDoModemConnectFailed, tag);
    ResetModem(instance);
    // The stored profile may not answer by itself: the instance goes on taking calls.
    if (!Stopping(instance)) AutoAnswerOn(instance);
    return frame::kEntryFailed;
  }
  if (RoutelConnected(*params) != 0 && !StartCallResponses(instance)) {
    Report(instance, msg::kBlockWriteTagFailedToStartResponsesThread, tag);
    return frame::kEntryNotDone;
  }
  return frame::kEntryOk;
}

// Clears the answered marks that SetStationsToReplied evaluates after the hang-up, then sends one
// write command. The acknowledgement is read so that it does not stay in the line ahead of the
// next answer; its result does not matter here.
void WithdrawSpontanReports(DriverInstance& instance) {
  if (const IslandRecord* island = instance.model.Island(instance.model.currentIsland.load()))
    island->ForEachStation([](StationRecord& s) { s.answered = 0; });
  RequestRecord record;
  record.station = kWithdrawStation;
  record.mfa = kWithdrawMfa;
  record.dw = kWithdrawDw;
  record.itemCount = 1;
  // The third byte depends on the PC's slot: slot 2 gives 5.
  record.value = {0x80, 0x00, uint8_t(3 + PcSlotOf(instance.commands.pcNumber)), 0x00};
  if (SendWriteItems(instance.commands, record, kWithdrawDataType))
    ReadAcknowledgement(instance.link);
}

// Hangs up if the coupler's next page pointer stays at nextPage, and returns true. False means
// that a new page was written: the call stays up and the caller should read on. With nextPage 0
// the first pointer obtained is accepted without comparison.
bool TryDisconnect(DriverInstance& instance, uint16_t nextPage) {
  // Callers repeat TryDisconnect until it succeeds; the flag makes the withdrawal go out once per
  // hang-up and is cleared below when the hang-up goes ahead.
  if (!instance.routel.withdrawSent.exchange(true)) WithdrawSpontanReports(instance);
  uint16_t v = nextPage;
  for (int i = 0; i < kDisconnectTries; ++i) {
    uint8_t p1 = 0, status = 0;
    uint16_t p2 = 0;
    // A failed query uses up one of the ten tries. If all fail, the link counts as gone and the
    // hang-up goes on with the caller's page.
    if (GetPagePointers(instance.link, p1, p2, status) != 0) {
      Report(instance, msg::kTryDisconnectF4Failed);
      continue;
    }
    v = p2;
    if (p2 < kFirstReadablePage) {
      Report(instance, msg::kTryDisconnectGetPagePointersP2Using65, int(p2));
      v = kFirstReadablePage;
      break;
    }
    if (nextPage == 0) break;
    // With nextPage 80, an answer of 81 returns false at once, while 80 is asked for again until
    // the tries are used up, to catch a page written late.
    if (p2 != nextPage) return false;
  }
  if (v != 0) SetRoutelPointer(instance, v);
  instance.routel.withdrawSent = false;
  const int island = instance.model.currentIsland.load();
  ResetModem(instance);
  // ATZ may restore a profile that does not answer: calls keep coming in.
  if (!Stopping(instance)) AutoAnswerOn(instance);
  Report(instance, msg::kTryDisconnectRoutelWasDisconected, island);
  return true;
}

// Stores how far the PC has read, then clears the total failure bit if a Novanet failure was
// noted. False when one of the writes failed; a page 1 that cannot be read is passed over.
bool SetRoutelPointer(DriverInstance& instance, uint16_t nextPage) {
  bool ok = true;
  if (nextPage == 0) {
    Report(instance, msg::kSetRoutelPointerNextPage0NotSettingHostReadCtr);
  } else {
    // The counter names the last page read, one before the next: 80 gives 79, and the first
    // response page wraps round to the last one. It is sent low byte first.
    const uint32_t read = nextPage == kFirstResponsePage ? kLastResponsePage : nextPage - 1u;
    const DataWord counter = {uint8_t(read), uint8_t(read >> 8), 0, 0};
    const int rc = WriteDataToDWInPage(instance.link, 1, 5, counter);
    if (rc != 0) {
      Report(instance, msg::kSetRoutelPointerFailedRoSetPointerRc, rc);
      ok = false;
    }
  }
  if (instance.novanetFail.load()) {
    uint8_t answer[kReceiveBufferSize];
    std::size_t length = 0;
    uint8_t status = 0;
    const int rc = ReadPage1(instance.link, answer, length, status);
    const PageAnswer page1({answer, length});
    // An answer with an invalid group status can still carry the groups that exist, so HasGroup
    // decides whether data word 7 may be used.
    if ((rc == 0 || status == kStatusInvalidGroupAddress) && page1.HasGroup(GroupOfDw(7)) &&
        (page1.Word(GroupOfDw(7)) & kTotalTlFailBit)) {
      Report(instance, msg::kSetRoutelPointerPage1Dw7Bit9TotalTlFail);
      DataWord dw7 = page1.Group(GroupOfDw(7));
      // Bit 9 of the word is bit 1 of its second byte; the other bits are written back as they
      // were read.
      dw7[1] = uint8_t(dw7[1] & ~0x02);
      const int wrc = WriteDataToDWInPage(instance.link, 1, 7, dw7);
      if (wrc != 0) {
        Report(instance, msg::kSetRoutelPointerFailedToClearTotalTlFail, wrc);
        ok = false;
      }
    }
  }
  return ok;
}

frame::EntryResult ModemConnectWrite(DriverInstance& instance, GateIoRecord& record) {
  if (record.value == nullptr) return frame::kEntryFailed;
  // 16-bit gates carry their value in the second 16-bit word.
  const auto* words = static_cast<const uint16_t*>(record.value);
  return WriteConnectTag(instance, record.text ? record.text : "", words[1]);
}

}  // namespace ey36
