#include "ey36/link/telegram_link.h"

#include <algorithm>
#include <array>

#include "ey36/link/answer_framing.h"
#include "platform/clock.h"

namespace ey36 {
namespace {

constexpr int kMsgSetPointerNoAnswer = 521;
constexpr int kMsgPowerUp = 522;
constexpr int kMsgPowerUpDelay = 523;
constexpr int kMsgNovanetFail = 524;
constexpr int kMsgInvalidGroupAddress = 525;
constexpr int kMsgGroupAddressDelay = 526;
constexpr int kMsgWritingFallbackPcNumber = 527;
constexpr int kMsgInvalidWriteCounter = 528;
constexpr int kMsgSettingWritePointer = 529;
constexpr int kMsgWritingWritePointer = 530;
constexpr int kMsgUndefinedStatus = 531;
constexpr int kMsgNoStarter = 532;
constexpr int kMsgMissingGroup = 533;
constexpr int kMsgTooLong = 534;
constexpr int kMsgWritingPcNumber = 546;
constexpr int kMsgPcNumberNoAnswer = 547;
constexpr int kMsgPcNumberStatus = 548;
constexpr int kMsgWriteDwNoAnswer = 607;
constexpr int kMsgWriteDwStatus = 608;

constexpr int kPowerUpDelayMs = 5000;
constexpr int kGroupAddressDelayMs = 3000;
constexpr int kAnswerPauseMs = 15;

struct PointerReadMessages {
  int noAnswer, badAck, badStatus;
};

using Buffer = std::array<uint8_t, kReceiveBufferSize>;

void Pause(TelegramLink& link, int ms) {
  if (link.pause) {
    link.pause(ms);
  } else {
    platform::SleepMs(ms);
  }
}

void Trace(TelegramLink& link, const char* direction, std::span<const uint8_t> bytes) {
  if (link.trace) link.trace(direction, FormatTraceBytes(bytes));
}

// A read of system page data words whose status gets one more try when usable but not normal.
int ReadPointerWords(TelegramLink& link, std::span<const uint8_t> request,
                     const PointerReadMessages (&messages)[2], Buffer& answer, std::size_t& length,
                     uint8_t& status) {
  const LinkReporter report = link.Report();
  for (const PointerReadMessages& m : messages) {
    SendTelegram(link, request);
    const int rc = ReadResponseTelegram(link, answer, length);
    if (rc != 0) {
      report(m.noAnswer);
      link.port->DiscardInput();
      return rc;
    }
    uint8_t p1 = 0;
    if (!CheckAckMessage(report, request, std::span(answer).first(length), status, p1)) {
      report(m.badAck);
      link.port->DiscardInput();
      return 1;
    }
    if (!CheckSystemStatusByte(link, status)) {
      report(m.badStatus, unsigned(status));
      link.port->DiscardInput();
      return 1;
    }
    if (status == kStatusNormal) break;
  }
  return 0;
}

int ReadSystemPage(TelegramLink& link, uint16_t page, std::span<uint8_t> answer,
                   std::size_t& length, uint8_t& status, const int (&messages)[4]) {
  const LinkReporter report = link.Report();
  const auto request = BuildReadDataWordsRequest(page, 0, kWholeSystemPage);
  SendTelegram(link, request);
  Buffer received;
  std::size_t receivedLength = 0;
  const int rc = ReadResponseTelegram(link, received, receivedLength);
  if (rc != 0) {
    report(messages[0], rc);
    return rc;
  }
  length = std::min(receivedLength, answer.size());
  std::copy_n(received.begin(), length, answer.begin());
  const auto whole = std::span<const uint8_t>(received).first(receivedLength);
  uint8_t p1 = 0;
  if (!CheckAckMessage(report, request, whole, status, p1)) {
    report(messages[1]);
    return 1;
  }
  if (!CheckSystemStatusByte(link, status)) {
    report(messages[2], unsigned(status));
    return 1;
  }
  if (!TestResponseTelegramStructure(report, whole)) {
    report(messages[3]);
    return 1;
  }
  return 0;
}

}  // namespace

bool SendTelegram(TelegramLink& link, std::span<const uint8_t> bytes) {
  Trace(link, "TX", bytes);
  // A Routel line may carry modem chatter that must not be taken for the answer.
  if (link.routelMode) link.port->DiscardInput();
  return link.port->Write(bytes) == bytes.size();
}

bool ReceiveBytes(TelegramLink& link, std::span<uint8_t> buffer) {
  return link.port->Read(buffer) == buffer.size();
}

int ReadResponseTelegram(TelegramLink& link, std::span<uint8_t> buffer, std::size_t& length) {
  using State = AnswerFraming::State;
  const LinkReporter report = link.Report();
  AnswerFraming framing(buffer);
  if (framing.state() == State::kTooLong) {
    report(kMsgTooLong);
    length = 0;
    Pause(link, kAnswerPauseMs);
    return 1;
  }
  // One read per header or group, each with the port's read time-out.
  std::array<uint8_t, kAnswerHeaderLength> part{};
  while (framing.state() == State::kNeedMore) {
    const auto wanted = std::span(part).first(framing.Wanted());
    const std::size_t got = link.port->Read(wanted);
    framing.Feed(wanted.first(got));
    if (got == wanted.size()) continue;
    if (framing.InHeader()) report(kMsgNoStarter);
    framing.LineSilent();
  }
  int result = 0;
  if (framing.state() == State::kTooLong) {
    report(kMsgTooLong);
    result = 1;
  } else if (framing.state() == State::kCutShort) {
    report(kMsgMissingGroup);
    result = 2;
  }
  length = framing.Length();
  if (result != 0 && framing.Received() <= 1) {
    if (link.trace) link.trace("RX", std::string());
  } else {
    Trace(link, "RX", buffer.first(length));
  }
  if (result == 0) link.state.couplerP1 = buffer[8];
  // Every answer tells where the coupler writes next; the response loop reads a page written
  // meanwhile without polling for it first.
  if (result == 0 && length >= kAnswerHeaderLength + kGroupLength)
    link.state.latestNextPagePtr = uint16_t(buffer[6] | buffer[7] << 8);
  Pause(link, kAnswerPauseMs);
  return result;
}

bool CheckSystemStatusByte(TelegramLink& link, uint8_t status) {
  const LinkReporter report = link.Report();
  switch (status) {
    case kStatusNormal:
      return true;
    case kStatusPowerUp:
      report(kMsgPowerUp);
      report(kMsgPowerUpDelay);
      Pause(link, kPowerUpDelayMs);
      return true;
    case kStatusNovanetFail:
      report(kMsgNovanetFail);
      return true;
    case kStatusInvalidGroupAddress: {
      report(kMsgInvalidGroupAddress);
      // Seen again while answering the PC number write: that write fails, no new write starts.
      if (link.groupAddressRecoveryDepth > 0) return false;
      report(kMsgGroupAddressDelay);
      Pause(link, kGroupAddressDelayMs);
      report(kMsgWritingFallbackPcNumber);
      ++link.groupAddressRecoveryDepth;
      WritePcNumberTo291(link, kFallbackPcNumber);
      --link.groupAddressRecoveryDepth;
      return false;
    }
    case kStatusInvalidWriteCounter: {
      report(kMsgInvalidWriteCounter);
      report(kMsgSettingWritePointer);
      for (int attempt = 0; attempt < kMaxInvalidWriteCounterRetries; ++attempt) {
        report(kMsgWritingWritePointer);
        uint8_t answered = 0;
        if (SetCommandPagePointer(link, kFirstCommandPage, answered) != 0) return false;
        if (answered == kStatusNormal) return true;
      }
      return false;
    }
    default:
      report(kMsgUndefinedStatus, unsigned(status));
      return false;
  }
}

int GetPagePointers(TelegramLink& link, uint8_t& p1, uint16_t& nextPagePtr, uint8_t& status) {
  static constexpr PointerReadMessages kMessages[2] = {{540, 541, 542}, {543, 544, 545}};
  const auto request = BuildReadDataWordsRequest(kFirstResponsePage, 0, 0);
  Buffer answer;
  std::size_t length = 0;
  uint8_t answered = 0;
  const int rc = ReadPointerWords(link, request, kMessages, answer, length, answered);
  if (rc != 0) return rc;
  const StatusDataWord word = ReadStatusDataWord(std::span(answer).first(length));
  status = answered;
  p1 = word.P1;
  nextPagePtr = word.NextPagePtr;
  return 0;
}

int ReadPage1DW57(TelegramLink& link, uint16_t& value, uint8_t& status) {
  static constexpr PointerReadMessages kMessages[2] = {{615, 616, 617}, {618, 619, 620}};
  const auto request = BuildReadDataWordsRequest(1, 57, 1);
  Buffer answer;
  std::size_t length = 0;
  uint8_t answered = 0;
  const int rc = ReadPointerWords(link, request, kMessages, answer, length, answered);
  if (rc != 0) return rc;
  // An answer without the data word would hand out bytes of an older answer.
  if (length < kStatusOnlyAnswerLength + kGroupLength) {
    link.Report()(kMessages[0].badAck);
    link.port->DiscardInput();
    return 1;
  }
  status = answered;
  value = uint16_t(answer[13] | answer[14] << 8);
  return 0;
}

bool WritePcNumberTo291(TelegramLink& link, uint16_t pcNumber) {
  const LinkReporter report = link.Report();
  report(kMsgWritingPcNumber, int(pcNumber));
  const auto request =
      BuildWriteDataWordRequest(0, 8, {uint8_t(pcNumber), uint8_t(pcNumber >> 8), 0, 0});
  SendTelegram(link, request);
  Buffer answer;
  std::size_t length = 0;
  if (ReadResponseTelegram(link, answer, length) != 0) {
    report(kMsgPcNumberNoAnswer);
    return false;
  }
  uint8_t status = 0;
  uint8_t p1 = 0;
  if (!CheckAckMessage(report, request, std::span(answer).first(length), status, p1)) return false;
  if (!CheckSystemStatusByte(link, status)) {
    report(kMsgPcNumberStatus, unsigned(status));
    return false;
  }
  return true;
}

int SetCommandPagePointer(TelegramLink& link, uint16_t page, uint8_t& status) {
  const LinkReporter report = link.Report();
  const auto request = BuildWriteDataWordRequest(0, 6, {uint8_t(page), 0, 0, 0});
  SendTelegram(link, request);
  Buffer answer;
  std::size_t length = 0;
  if (ReadResponseTelegram(link, answer, length) != 0) {
    report(kMsgSetPointerNoAnswer);
    return 2;
  }
  uint8_t p1 = 0;
  return CheckAckMessage(report, request, std::span(answer).first(length), status, p1) ? 0 : 1;
}

int ReadPage0(TelegramLink& link, std::span<uint8_t> answer, std::size_t& length, uint8_t& status) {
  static constexpr int kMessages[4] = {549, 550, 551, 552};
  return ReadSystemPage(link, 0, answer, length, status, kMessages);
}

int ReadPage1(TelegramLink& link, std::span<uint8_t> answer, std::size_t& length, uint8_t& status) {
  static constexpr int kMessages[4] = {553, 554, 555, 556};
  return ReadSystemPage(link, 1, answer, length, status, kMessages);
}

int ReadPageByPageNumber(TelegramLink& link, uint16_t page, std::span<uint8_t> answer,
                         std::size_t& length, uint8_t& status, uint8_t& p1) {
  const LinkReporter report = link.Report();
  const auto request = BuildReadPageRequest(page);
  SendTelegram(link, request);
  std::size_t received = 0;
  const int rc = ReadResponseTelegram(link, answer, received);
  if (rc != 0) {
    report(564, rc);
    return rc;
  }
  const auto whole = std::span<const uint8_t>(answer).first(received);
  if (!CheckAckMessage(report, request, whole, status, p1)) {
    report(565);
    return 1;
  }
  if (!CheckSystemStatusByte(link, status)) {
    report(566, unsigned(status));
    return 1;
  }
  if (!TestResponseTelegramStructure(report, whole)) {
    report(567);
    return 1;
  }
  length = received;
  return 0;
}

int WriteDataToDWInPage(TelegramLink& link, uint16_t page, uint8_t dw, const DataWord& data) {
  const LinkReporter report = link.Report();
  const auto request = BuildWriteDataWordRequest(page, dw, data);
  SendTelegram(link, request);
  Buffer answer;
  std::size_t length = 0;
  if (ReadResponseTelegram(link, answer, length) != 0) {
    report(kMsgWriteDwNoAnswer, int(page));
    return 2;
  }
  uint8_t status = 0;
  uint8_t p1 = 0;
  if (!CheckAckMessage(report, request, std::span(answer).first(length), status, p1)) return 1;
  if (!CheckSystemStatusByte(link, status)) {
    report(kMsgWriteDwStatus, int(page), unsigned(status));
    return 1;
  }
  return 0;
}

}  // namespace ey36
