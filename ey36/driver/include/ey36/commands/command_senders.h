// Senders of the command telegrams: take a command page, build, send, and where the command
// says so read and check its acknowledgement. The caller holds the instance's ThreadsSwitch.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "ey36/commands/command_builders.h"
#include "ey36/commands/request_record.h"
#include "ey36/commands/spontan_target.h"
#include "ey36/link/telegram_link.h"

namespace ey36 {

// Command part of a driver instance.
struct CommandContext {
  TelegramLink* link = nullptr;
  RequestRecords requestRecords{};
  // The instance's PC number with a router 291, the connected Routel's in Routel mode.
  uint16_t pcNumber = 0;
  int island = 1;
  bool semaphoreRead = false;
  uint16_t semaphorePage = 0;
  // Host look-ups: whether a gate of this name exists, and the text of a string gate.
  std::function<bool(const std::string& name)> gateExists;
  std::function<std::optional<std::string>(const std::string& name)> readGateText;
  // The PC's local time now.
  std::function<std::tm()> localNow;
};

// A value write as the write handler hands it over.
struct ValueWrite {
  uint16_t station = 0;
  int memoryType = 0;
  uint8_t mfa = 0;
  std::string tagName;
  double value = 0.0;
  LinearScale scale;
};

// An MFA of a multiple enable with the data types of the station registry.
struct MfaDataTypes {
  uint8_t mfa = 0;
  uint16_t dataTypeA = 0;
  uint16_t dataTypeB = 0;
  bool determined = true;
};

// "Sent" results: true after sending; the caller reads the acknowledgement.
bool SendReadRequest(CommandContext& ctx, const RequestRecord& record);
bool ReadMfa60(CommandContext& ctx, uint16_t station);
bool ReadCivDWs(CommandContext& ctx, uint16_t station, uint8_t mfa);
bool SendWriteValueToHardware(CommandContext& ctx, const ValueWrite& write);
bool SendTripleWrite(CommandContext& ctx, const RequestRecord& record, const DataWord& dw6Value,
                     const DataWord& dw7Value, bool timerOutput);
bool SendWriteDW10(CommandContext& ctx, const RequestRecord& record);
bool SendWriteItems(CommandContext& ctx, const RequestRecord& record, uint16_t dataType);
bool SendReadHistoryRequest(CommandContext& ctx, const RequestRecord& record, const std::tm& start,
                            const std::tm& end);

// What a sender that reads its acknowledgement gives, with the numbers its callers pass on in
// their messages: the command was acknowledged; it failed (no command page, nothing to send, an
// acknowledgement that is not sound, or one that did not come where the command gives up on it);
// the acknowledgement did not come. The numbers are those of the link's results.
enum CommandResult : int { kCommandOk = 0, kCommandFailed = 1, kCommandNoAnswer = 2 };

// A link result as a sender passes it on: a bad answer fails, no answer stays no answer.
constexpr CommandResult CommandResultOf(LinkResult result) {
  return result == kLinkOk         ? kCommandOk
         : result == kLinkNoAnswer ? kCommandNoAnswer
                                   : kCommandFailed;
}

// kCommandNoAnswer only where the command says so: EnableUnsolResponseFromMFA,
// WritePcDateTimeToStations and AskAllStationsResponse.
CommandResult SendMultiRandomCollect(CommandContext& ctx, const RequestRecord& record);
CommandResult EnableUnsolResponseFromMFA(CommandContext& ctx, uint8_t mfa, uint16_t station,
                                         uint16_t dataTypeA, uint16_t dataTypeB);
CommandResult EnableUnsolResponsesFromMFAs(CommandContext& ctx, uint16_t station,
                                           std::span<const MfaDataTypes> entries);
CommandResult WritePcDateTimeToStations(CommandContext& ctx);
CommandResult AskAllStationsResponse(CommandContext& ctx, uint16_t page);

}  // namespace ey36
