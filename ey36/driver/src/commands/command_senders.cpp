/*
 * Turns requests and values into command telegrams and sends them over the link in ctx. Apart from
 * AskAllStationsResponse, which is given its page, the senders obtain a command page first,
 * because the page pointers go into the telegram. Reads and plain writes return once the telegram
 * is sent, while the collect, enable, date-time and ask-all commands also read and check the
 * acknowledgement. Commands whose data comes back later leave their request record in
 * ctx.requestRecords under the page number, where the response side finds it. Nothing here takes a
 * lock, so the caller must hold ThreadsSwitch for the whole call.
 */
#include "ey36/commands/command_senders.h"

#include <array>
#include <cstdio>
#include <vector>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/station_date_time.h"
#include "ey36/station_local_time.h"

namespace ey36 {
namespace {

constexpr uint16_t kStationTypeDataType = 140;
constexpr int kAnswerAttempts = 3;

// Message numbers for the three ways an exchange can fail. noAnswer is reported with the read
// result and badStatus with the status byte; badAck takes no argument, and 0 there suppresses it.
struct AckMessages {
  int noAnswer, badAck, badStatus;
};

LinkReporter Report(const CommandContext& ctx) { return ctx.link->Report(); }

// Fills both pointers of the slot. On failure the caller's own message number is reported, so the
// log shows which command lacked a page, and the caller must send nothing.
bool TakePage(CommandContext& ctx, CommandPageSlot& slot, int noPageMessage) {
  if (GetCommandPagePointers(*ctx.link, slot.page, slot.nextPage)) return true;
  Report(ctx)(noPageMessage);
  return false;
}

// Checks an answer already read: usable, or failed with the command's message.
CommandResult CheckAnswer(CommandContext& ctx, std::span<const uint8_t> request,
                          std::span<const uint8_t> answer, const AckMessages& messages) {
  const LinkReporter report = Report(ctx);
  uint8_t status = 0;
  uint8_t p1 = 0;
  // The status byte is judged only after the acknowledgement was accepted, since it is taken from
  // that answer. p1 is filled by the check but not needed here.
  if (!CheckAckMessage(report, request, answer, status, p1)) {
    if (messages.badAck != 0) report(messages.badAck);
    return kCommandFailed;
  }
  if (!CheckSystemStatusByte(*ctx.link, status)) {
    report(messages.badStatus, unsigned(status));
    return kCommandFailed;
  }
  return kCommandOk;
}

// Sends once and reads the answer once; a missing answer gives the read result.
CommandResult SendAndAcknowledge(CommandContext& ctx, std::span<const uint8_t> request,
                                 const AckMessages& messages) {
  SendTelegram(*ctx.link, request);
  std::array<uint8_t, kReceiveBufferSize> answer;
  std::size_t length = 0;
  const LinkResult rc = ReadResponseTelegram(*ctx.link, answer, length);
  if (rc != kLinkOk) {
    Report(ctx)(messages.noAnswer, rc);
    // The read result is passed on in converted form, so a caller can tell a missing answer from
    // one that was rejected, which gives kCommandFailed.
    return CommandResultOf(rc);
  }
  return CheckAnswer(ctx, request, std::span(answer).first(length), messages);
}

// Sends and reads up to three times until an answer arrives; no answer at all fails.
CommandResult SendAndAcknowledgeRetrying(CommandContext& ctx, std::span<const uint8_t> request,
                                         const AckMessages& messages) {
  std::array<uint8_t, kReceiveBufferSize> answer;
  std::size_t length = 0;
  for (int attempt = 0; attempt < kAnswerAttempts; ++attempt) {
    SendTelegram(*ctx.link, request);
    const LinkResult rc = ReadResponseTelegram(*ctx.link, answer, length);
    // Only a missing answer leads to another send. The first answer that arrives decides the
    // result, even a rejected one. For example, two time-outs followed by a bad status give two
    // noAnswer messages, then badStatus and kCommandFailed. Repeats send the same telegram, so
    // they stay on the same command page.
    if (rc == kLinkOk) return CheckAnswer(ctx, request, std::span(answer).first(length), messages);
    Report(ctx)(messages.noAnswer, rc);
  }
  return kCommandFailed;
}

bool IsDigitalOutput(int memoryType) { return memoryType == kMemDo || memoryType == kMemDoN; }
bool IsAnalogOutput(int memoryType) { return memoryType == kMemAo || memoryType == kMemAoN; }
bool IsCfb(int memoryType) { return memoryType == kMemCfb || memoryType == kMemCfbN; }

}  // namespace

// True means only that the request was sent; the data arrives later as a page answer.
bool SendReadRequest(CommandContext& ctx, const RequestRecord& record) {
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed8)) return false;
  uint8_t routeCode = kRouteCode;
  if (ctx.semaphoreRead) {
    routeCode = kRouteCodeSemaphore;
    // Hands the page to the caller, who needs it to recognise the answer to a semaphore read. It
    // stays unchanged when no page could be obtained.
    ctx.semaphorePage = slot.page;
  }
  SendTelegram(*ctx.link, BuildReadRequest(slot, ctx.pcNumber, record, routeCode));
  // Indexed by page, so the record replaces the one of the previous command that used this page.
  ctx.requestRecords[slot.page] = record;
  return true;
}

bool ReadMfa60(CommandContext& ctx, uint16_t station) {
  RequestRecord record;
  record.station = station;
  record.mfa = 60;
  record.dw = 6;
  record.requestType = kRequestReadDws;
  record.itemCount = 1;
  record.dataType = kStationTypeDataType;
  return SendReadRequest(ctx, record);
}

// Five DWs starting at DW 6 cover DWs 6 to 10, the content a CIV read-modify-write needs before
// SendWriteDW10 can send the new value.
bool ReadCivDWs(CommandContext& ctx, uint16_t station, uint8_t mfa) {
  RequestRecord record;
  record.station = station;
  record.mfa = mfa;
  record.dw = 6;
  record.requestType = kRequestReadDws;
  record.itemCount = 5;
  record.dataType = kMemCiv;
  return SendReadRequest(ctx, record);
}

// The value is converted before a page is taken, so a refused value uses up no page. A memory type
// that is neither digital output, analog output nor CFB is sent with a zero data word.
bool SendWriteValueToHardware(CommandContext& ctx, const ValueWrite& write) {
  DataWord value{};
  if (IsDigitalOutput(write.memoryType)) {
    // The range is tested on the floating-point value before the cast, which then cuts off the
    // fraction: 3.7 becomes code 3, while 7.5 and -0.5 are refused. NaN fails both comparisons and
    // is refused too.
    const auto code = write.value >= 0.0 && write.value <= 7.0 ? DigitalOutputCode(int(write.value))
                                                               : std::nullopt;
    if (!code) {
      Report(ctx)(msg::kSendWriteValueToHardwareFailedValueNotBetween07, write.tagName.c_str());
      return false;
    }
    value = *code;
  } else if (IsAnalogOutput(write.memoryType) || IsCfb(write.memoryType)) {
    value = AnalogWriteValueDw(write.value, write.scale, IsCfb(write.memoryType));
  }
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed)) return false;
  // CFB values go to DW 5, output values to DW 8.
  const uint8_t addressDw = IsCfb(write.memoryType) ? 5 : 8;
  SendTelegram(*ctx.link, BuildWriteValueToHardware(slot, ctx.pcNumber, addressDw, write.mfa,
                                                    write.station, value));
  return true;
}

// Only the MFA and station are taken from the record; the values to write come from the two data
// words.
bool SendTripleWrite(CommandContext& ctx, const RequestRecord& record, const DataWord& dw6Value,
                     const DataWord& dw7Value, bool timerOutput) {
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed3)) return false;
  SendTelegram(*ctx.link, BuildTripleWrite(slot, ctx.pcNumber, record.mfa, record.station, dw6Value,
                                           dw7Value, timerOutput));
  return true;
}

bool SendWriteDW10(CommandContext& ctx, const RequestRecord& record) {
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed4)) return false;
  SendTelegram(*ctx.link, BuildWriteDW10(slot, ctx.pcNumber, record));
  return true;
}

// For the string data type the values come from the host's string gates "!1", "!2" and so on, with
// itemCount giving the total number of words. Any other data type sends the single value of the
// record.
bool SendWriteItems(CommandContext& ctx, const RequestRecord& record, uint16_t dataType) {
  std::vector<DataWord> values;
  if (dataType == kStringTagDataType) {
    // Starts with zeros, so words that no gate supplies are still sent, as zero.
    values.assign(record.itemCount, DataWord{});
    for (std::size_t first = 0, gate = 1; first < values.size();
         first += kWordsPerStringGate, ++gate) {
      char name[16];
      std::snprintf(name, sizeof name, "!%zu", gate);
      const auto text = ctx.readGateText ? ctx.readGateText(name) : std::nullopt;
      // The gate's words stay zero, and the loop still advances, so the following gates keep their
      // positions.
      if (!text) continue;
      const auto words = ParseStringGateWords(*text, kWordsPerStringGate);
      // The second bound cuts the last gate off at itemCount: with kWordsPerStringGate + 1 items,
      // "!1" fills all but the last word and "!2" supplies only its first.
      for (std::size_t i = 0; i < words.size() && first + i < values.size(); ++i) {
        values[first + i] = words[i];
      }
    }
  } else {
    values.push_back(record.value);
  }
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed5)) return false;
  const auto telegram = BuildWriteItems(slot, ctx.pcNumber, record, values);
  if (telegram.empty()) return false;
  SendTelegram(*ctx.link, telegram);
  return true;
}

// The start must lie strictly before the end, so equal times are refused as well. This is checked
// before a page is taken.
bool SendReadHistoryRequest(CommandContext& ctx, const RequestRecord& record, const std::tm& start,
                            const std::tm& end) {
  if (!StartBeforeEnd(start, end)) {
    Report(ctx)(msg::kSendReadHistoryRequestEndDateTimeSmallerThatStart);
    return false;
  }
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed2)) return false;
  SendTelegram(*ctx.link,
               BuildReadHistoryRequest(slot, ctx.pcNumber, record, EncodeStationDateTime(start),
                                       EncodeStationDateTime(end)));
  ctx.requestRecords[slot.page] = record;
  return true;
}

CommandResult SendMultiRandomCollect(CommandContext& ctx, const RequestRecord& record) {
  // A record without items, or with more than its lists hold, must not use up a page.
  if (record.itemCount == 0 ||
      std::size_t(record.itemCount + (record.itemCount + 1) % 2) > kMaxCollectEntries) {
    // The sum rounds an even count up to the next odd one, because the padding entry must fit too:
    // 4 gives 4 + 1 = 5, and 5 gives 5 + 0 = 5.
    return kCommandFailed;
  }
  // The builder works on a copy, so the caller's record stays as it was.
  RequestRecord padded = record;
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed7)) return kCommandFailed;
  const auto telegram = BuildMultiRandomCollect(slot, ctx.pcNumber, padded);
  if (telegram.empty()) return kCommandFailed;
  const CommandResult rc =
      SendAndAcknowledgeRetrying(ctx, telegram,
                                 {msg::kSendMultiRandomCollectFailedToReadResponseRc,
                                  msg::kSendMultiRandomCollectInvalidAckMessageFrom291,
                                  msg::kSendMultiRandomCollectInvalidSystemStatus});
  if (rc != kCommandOk) return kCommandFailed;
  // Stored only after the acknowledgement, so a failed collect leaves the page's earlier record in
  // place. It is the copy the builder worked on, so it matches the telegram sent.
  ctx.requestRecords[slot.page] = padded;
  return kCommandOk;
}

// Sends once only, and returns a missing answer as the converted read result. The target choice
// can consult the host's gates through ctx.gateExists, which the variant for several MFAs does not
// do.
CommandResult EnableUnsolResponseFromMFA(CommandContext& ctx, uint8_t mfa, uint16_t station,
                                         uint16_t dataTypeA, uint16_t dataTypeB) {
  Report(ctx)(msg::kEnablingSpontaneousResponsesFromIslandAsMfa, ctx.island, int(station),
              int(mfa));
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed6)) return kCommandFailed;
  const SpontanTarget target =
      ChooseSpontanTargetForMfa(dataTypeA, dataTypeB, ctx.island, station, mfa, ctx.gateExists);
  const bool routel = ctx.link->routelMode;
  const auto telegram = BuildEnableUnsolResponseFromMfa(
      slot, ctx.pcNumber, routel, mfa, station, SpontanTargetDw(target, routel, ctx.pcNumber));
  return SendAndAcknowledge(ctx, telegram,
                            {msg::kEnableUnsolResponseFromMFAFailedToReadResponseRc,
                             msg::kEnableUnsolResponseFromMFAInvalidAckMessageFrom291,
                             msg::kEnableUnsolResponseFromMFAInvalidSystemStatus});
}

CommandResult EnableUnsolResponsesFromMFAs(CommandContext& ctx, uint16_t station,
                                           std::span<const MfaDataTypes> entries) {
  const LinkReporter report = Report(ctx);
  std::string list;
  // MFAs 5 and 12 are listed as "005,012,".
  for (const MfaDataTypes& entry : entries) {
    char item[8];
    std::snprintf(item, sizeof item, "%03d,", int(entry.mfa));
    list += item;
  }
  report(msg::kEnResponsesAsMFAs, int(station), list.c_str());
  // All entries are checked before a page is taken; a single undetermined one fails the command
  // for the whole station.
  for (const MfaDataTypes& entry : entries) {
    if (!entry.determined) {
      report(msg::kEnableUnsolResponsesFromMFAsFailedInvalidDataTypesAsMfa, int(station),
             int(entry.mfa));
      return kCommandFailed;
    }
  }
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kEnableUnsolResponsesFromMFAsGetCommandPagePointersFailed))
    return kCommandFailed;
  const bool routel = ctx.link->routelMode;
  std::vector<MfaTargetDw> targets;
  targets.reserve(entries.size());
  for (const MfaDataTypes& entry : entries) {
    const SpontanTarget target = ChooseSpontanTargetForMfas(entry.dataTypeA, entry.dataTypeB);
    // Unlike an undetermined entry, this one is only reported. It stays in the telegram with the
    // DW that SpontanTargetDw gives for kNone.
    if (target == SpontanTarget::kNone) {
      report(msg::kEnableUnsolResponsesFromMFAsFailedNoValidDataType, int(station), int(entry.mfa));
    }
    targets.push_back({entry.mfa, SpontanTargetDw(target, routel, ctx.pcNumber)});
  }
  const auto telegram =
      BuildEnableUnsolResponsesFromMfas(slot, ctx.pcNumber, routel, station, targets);
  if (telegram.empty()) return kCommandFailed;
  return SendAndAcknowledgeRetrying(ctx, telegram,
                                    {msg::kEnableUnsolResponseFromMFAFailedToReadResponseRc2,
                                     msg::kEnableUnsolResponseFromMFAInvalidAckMessageFrom2912,
                                     msg::kEnableUnsolResponseFromMFAInvalidSystemStatus2}) ==
                 kCommandOk
             ? kCommandOk
             : kCommandFailed;
}

CommandResult WritePcDateTimeToStations(CommandContext& ctx) {
  Report(ctx)(msg::kWritingPcDateTimeToAllStations);
  CommandPageSlot slot;
  if (!TakePage(ctx, slot, msg::kWriteFailedGetCommandPagePointersFailed9)) return kCommandFailed;
  // Read after the page was obtained, so the time spent on that does not make the transmitted time
  // older.
  const std::tm now = ctx.localNow ? ctx.localNow() : std::tm{};
  const auto telegram = BuildWritePcDateTime(slot, ctx.pcNumber, EncodeStationDateTime(now));
  return SendAndAcknowledge(ctx, telegram,
                            {msg::kEnableUnsolResponseFromMFAFailedToReadResponseRc3,
                             msg::kEnableUnsolResponseFromMFAInvalidAckMessageFrom2913,
                             msg::kEnableUnsolResponseFromMFAInvalidSystemStatus3});
}

// Sends once on the caller's page. The exchange is written out here because its messages carry the
// page number, which the shared helpers do not pass.
CommandResult AskAllStationsResponse(CommandContext& ctx, uint16_t page) {
  const auto telegram = BuildAskAllStationsResponse(page, ctx.pcNumber);
  SendTelegram(*ctx.link, telegram);
  std::array<uint8_t, kReceiveBufferSize> answer;
  std::size_t length = 0;
  if (ReadResponseTelegram(*ctx.link, answer, length) != 0) {
    Report(ctx)(msg::kWriteDataToDWInPageFailedToReadResponseFrom2912, int(page));
    // Every read failure becomes kCommandNoAnswer, whatever its code, while a rejected answer
    // gives kCommandFailed.
    return kCommandNoAnswer;
  }
  const LinkReporter report = Report(ctx);
  uint8_t status = 0;
  uint8_t p1 = 0;
  if (!CheckAckMessage(report, telegram, std::span(answer).first(length), status, p1))
    return kCommandFailed;
  if (!CheckSystemStatusByte(*ctx.link, status)) {
    report(msg::kWriteDataToDWInPageInvalidSystemStatus2, int(page), unsigned(status));
    return kCommandFailed;
  }
  return kCommandOk;
}

}  // namespace ey36
