/*
 * Exchanges telegrams with the coupler over the link's port, one request and then its answer.
 * SendTelegram writes and works out when the answer can be complete; ReadResponseTelegram sleeps
 * until then, reads the pieces through AnswerFraming and notes the page pointers in the link's
 * state. The reads and writes built on this pair check in a fixed order: an answer came, it
 * acknowledges the request, its status is usable and, for whole pages, its structure holds.
 * CheckSystemStatusByte may send telegrams of its own to recover, so the answer under test must
 * have been read in full before it is called.
 */
#include "ey36/link/telegram_link.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include "ey36/link/answer_framing.h"
#include "ey36/message_ids.h"
#include "platform/clock.h"

namespace ey36 {
namespace {

constexpr int kPowerUpDelayMs = 5000;
constexpr int kGroupAddressDelayMs = 3000;
constexpr int kAnswerPauseMs = 15;

// One set of message numbers per try, so a report shows whether the first or the second read
// failed.
struct PointerReadMessages {
  int noAnswer, badAck, badStatus;
};

using Buffer = std::array<uint8_t, kReceiveBufferSize>;

// The fixed delays of this link go through link.pause when it is set, which lets its owner decide
// how they are spent. AwaitAnswer does not use it and sleeps on the clock.
void Pause(TelegramLink& link, int ms) {
  if (link.pause) {
    link.pause(ms);
  } else {
    platform::SleepMs(ms);
  }
}

// The answer's bytes come in pieces as the line carries them; a reader woken for each piece
// costs far more than the bytes. It sleeps until the answer can be whole, then takes it at once.
void AwaitAnswer(TelegramLink& link) {
  // Taking the due time also resets it to 0, so it counts for one answer: a second read without a
  // new send does not sleep.
  const int64_t due = std::exchange(link.answerDueNs, 0);
  if (due > platform::NowNs()) std::this_thread::sleep_until(platform::RealTimePointNs(due));
}

void Trace(TelegramLink& link, const char* direction, std::span<const uint8_t> bytes) {
  if (link.trace) link.trace(direction, bytes);
}

// A read of system page data words whose status gets one more try when usable but not normal.
LinkResult ReadPointerWords(TelegramLink& link, std::span<const uint8_t> request,
                            const PointerReadMessages (&messages)[2], Buffer& answer,
                            std::size_t& length, uint8_t& status) {
  const LinkReporter report = link.Report();
  // A second try that again brings a usable but not normal status still ends in kLinkOk, and the
  // caller sees that status. Failures are not retried; they discard the pending input so that
  // remains of a bad answer are not read as the start of the next one.
  for (const PointerReadMessages& m : messages) {
    SendTelegram(link, request);
    const LinkResult rc = ReadResponseTelegram(link, answer, length);
    if (rc != 0) {
      report(m.noAnswer);
      link.port->DiscardInput();
      return rc;
    }
    uint8_t p1 = 0;
    if (!CheckAckMessage(report, request, std::span(answer).first(length), status, p1)) {
      report(m.badAck);
      link.port->DiscardInput();
      return kLinkBadAnswer;
    }
    if (!CheckSystemStatusByte(link, status)) {
      report(m.badStatus, unsigned(status));
      link.port->DiscardInput();
      return kLinkBadAnswer;
    }
    if (status == kStatusNormal) break;
  }
  return kLinkOk;
}

LinkResult ReadSystemPage(TelegramLink& link, uint16_t page, std::span<uint8_t> answer,
                          std::size_t& length, uint8_t& status, const int (&messages)[4]) {
  const LinkReporter report = link.Report();
  const auto request = BuildReadDataWordsRequest(page, 0, kWholeSystemPage);
  SendTelegram(link, request);
  Buffer received;
  std::size_t receivedLength = 0;
  const LinkResult rc = ReadResponseTelegram(link, received, receivedLength);
  if (rc != 0) {
    report(messages[0], int(rc));
    return rc;
  }
  // The checks below see the whole answer even when the caller's span is shorter: 300 bytes
  // received for a span of 200 set length to 200, while acknowledgement and structure are tested
  // over all 300. Length and bytes are handed out before those checks, so they count only together
  // with kLinkOk.
  length = std::min(receivedLength, answer.size());
  std::copy_n(received.begin(), length, answer.begin());
  const auto whole = std::span<const uint8_t>(received).first(receivedLength);
  uint8_t p1 = 0;
  if (!CheckAckMessage(report, request, whole, status, p1)) {
    report(messages[1]);
    return kLinkBadAnswer;
  }
  if (!CheckSystemStatusByte(link, status)) {
    report(messages[2], unsigned(status));
    return kLinkBadAnswer;
  }
  if (!TestResponseTelegramStructure(report, whole)) {
    report(messages[3]);
    return kLinkBadAnswer;
  }
  return kLinkOk;
}

}  // namespace

bool SendTelegram(TelegramLink& link, std::span<const uint8_t> bytes) {
  Trace(link, "TX", bytes);
  // A Routel line may carry modem chatter that must not be taken for the answer.
  if (link.routelMode) link.port->DiscardInput();
  const bool written = link.port->Write(bytes) == bytes.size();
  const int64_t character = link.characterNs ? link.characterNs() : 0;
  // The request's own bytes count as still to be sent when Write returns. At 1,000,000 ns a
  // character, a 10-byte request with a 50-byte answer expected is due 61 ms from now. A short
  // write or an unknown character time gives 0, and the reader then goes to the port without
  // sleeping.
  link.answerDueNs =
      written && character > 0
          ? platform::NowNs() +
                character * int64_t(bytes.size() + 1 +
                                    ExpectedAnswerLength(bytes, link.lastPageAnswerLength))
          : 0;
  return written;
}

bool ReceiveBytes(TelegramLink& link, std::span<uint8_t> buffer) {
  return link.port->Read(buffer) == buffer.size();
}

LinkResult ReadResponseTelegram(TelegramLink& link, std::span<uint8_t> buffer,
                                std::size_t& length) {
  using State = AnswerFraming::State;
  const LinkReporter report = link.Report();
  AnswerFraming framing(buffer);
  // The framing can refuse the buffer before any byte has arrived; nothing is taken from the line
  // then, and length becomes 0.
  if (framing.state() == State::kTooLong) {
    report(msg::kReadResponseTelegramResponseIsLongerThan2500Bytes);
    length = 0;
    Pause(link, kAnswerPauseMs);
    return kLinkBadAnswer;
  }
  AwaitAnswer(link);
  // One read per header or group, each with the port's read time-out.
  std::array<uint8_t, kAnswerHeaderLength> part{};
  while (framing.state() == State::kNeedMore) {
    // Wanted() must not exceed kAnswerHeaderLength, the size of part, because first() requires a
    // count within the span.
    const auto wanted = std::span(part).first(framing.Wanted());
    const std::size_t got = link.port->Read(wanted);
    framing.Feed(wanted.first(got));
    // A short read means the line fell silent within the port's time-out. The bytes that did come
    // have been fed already, and LineSilent leaves it to the framing to judge what it holds.
    if (got == wanted.size()) continue;
    if (framing.InHeader()) report(msg::kReadResponseTelegramFailedToReadResponseStarter);
    framing.LineSilent();
  }
  LinkResult result = kLinkOk;
  if (framing.state() == State::kTooLong) {
    report(msg::kReadResponseTelegramResponseIsLongerThan2500Bytes);
    result = kLinkBadAnswer;
  } else if (framing.state() == State::kCutShort) {
    report(msg::kReadResponseTelegramFailedToReadCharacterFrom291);
    result = kLinkNoAnswer;
  }
  length = framing.Length();
  // A failed read with no byte or a single one is traced as an empty answer.
  if (result != 0 && framing.Received() <= 1) {
    Trace(link, "RX", {});
  } else {
    Trace(link, "RX", buffer.first(length));
  }
  // Only a good answer may change the state; after a failed one the earlier pointers stand. The
  // next-page pointer has its low byte first: 0x34 in byte 6 and 0x12 in byte 7 give 0x1234.
  if (result == 0) link.state.couplerP1 = buffer[8];
  // Every answer tells where the coupler writes next; the response loop reads a page written
  // meanwhile without polling for it first.
  if (result == 0 && length >= kAnswerHeaderLength + kGroupLength)
    link.state.latestNextPagePtr = uint16_t(buffer[6] | buffer[7] << 8);
  // The pause follows failed answers too, so the next request keeps its distance from this one in
  // either case.
  Pause(link, kAnswerPauseMs);
  return result;
}

bool ReadAcknowledgement(TelegramLink& link) {
  Buffer answer;
  std::size_t length = 0;
  return ReadResponseTelegram(link, answer, length) == kLinkOk;
}

// The result says whether the caller may go on, not whether the status was normal: power-up and
// total NOVANET failure are reported and still give true.
bool CheckSystemStatusByte(TelegramLink& link, uint8_t status) {
  const LinkReporter report = link.Report();
  switch (status) {
    case kStatusNormal:
      return true;
    case kStatusPowerUp:
      report(msg::kCheckSystemStatusByteCuAfterPowerupNotReadyReceived);
      report(msg::kCheckSystemStatusByteCuAfterPowerup0x00Delaying5);
      Pause(link, kPowerUpDelayMs);
      return true;
    case kStatusNovanetFail:
      report(msg::kCheckSystemStatusByteCuTotalNovanetFailReceived0x01);
      return true;
    case kStatusInvalidGroupAddress: {
      report(msg::kCheckSystemStatusByteCuInvalidGroupAddrReceived0x02);
      // Seen again while answering the PC number write: that write fails, no new write starts.
      if (link.groupAddressRecoveryDepth > 0) return false;
      report(msg::kCheckSystemStatusByteDelaying3Sec);
      Pause(link, kGroupAddressDelayMs);
      report(msg::kCheckSystemStatusByteWritingPcNumber31744ToRouter);
      // WritePcNumberTo291 checks its own answer through this function, so the same status could
      // otherwise start one write after another without end. The raised depth limits this to a
      // single nested write.
      ++link.groupAddressRecoveryDepth;
      WritePcNumberTo291(link, kFallbackPcNumber);
      --link.groupAddressRecoveryDepth;
      // False even when the write succeeded: it helps later requests, while the answer in hand
      // stays unusable.
      return false;
    }
    case kStatusInvalidWriteCounter: {
      report(msg::kCheckSystemStatusByteInvalidWriteCounterStatusRecived0x13);
      report(msg::kCheckSystemStatusByteSettingWritePagePointerTo2);
      // Only an acknowledged answer with a status other than normal leads to another attempt. A
      // lost or unacknowledged answer ends the recovery at once.
      for (int attempt = 0; attempt < kMaxInvalidWriteCounterRetries; ++attempt) {
        report(msg::kCheckSystemStatusByteWritingPagePointerP1To2);
        uint8_t answered = 0;
        if (SetCommandPagePointer(link, kFirstCommandPage, answered) != 0) return false;
        // The caller's own status still holds the invalid write counter after this, which is why
        // ReadPointerWords asks once more.
        if (answered == kStatusNormal) return true;
      }
      return false;
    }
    default:
      report(msg::kCheckSystemStatusByteUndefinedSystemStatusReceived, unsigned(status));
      return false;
  }
}

LinkResult GetPagePointers(TelegramLink& link, uint8_t& p1, uint16_t& nextPagePtr,
                           uint8_t& status) {
  static constexpr PointerReadMessages kMessages[2] = {
      {msg::kGetPagePointersFailedToReadResponseFrom291,
       msg::kGetPagePointersInvalidAckMessageFrom291, msg::kGetPagePointersInvalidSystemStatus},
      {msg::kGetPagePointersFailedToReadResponseFrom2912,
       msg::kGetPagePointersInvalidAckMessageFrom2912, msg::kGetPagePointersInvalidSystemStatus2}};
  // Asks for zero data words: ReadStatusDataWord needs only the status word that comes with the
  // answer, so no page data has to travel.
  const auto request = BuildReadDataWordsRequest(kFirstResponsePage, 0, 0);
  Buffer answer;
  std::size_t length = 0;
  uint8_t answered = 0;
  const LinkResult rc = ReadPointerWords(link, request, kMessages, answer, length, answered);
  // The three outputs are set only past this point, so a failed read leaves the caller's earlier
  // values as they were.
  if (rc != 0) return rc;
  const StatusDataWord word = ReadStatusDataWord(std::span(answer).first(length));
  status = answered;
  p1 = word.P1;
  nextPagePtr = word.NextPagePtr;
  return kLinkOk;
}

LinkResult ReadPage1DW57(TelegramLink& link, uint16_t& value, uint8_t& status) {
  static constexpr PointerReadMessages kMessages[2] = {
      {msg::kGetPagePointersFailedToReadResponseFrom2915,
       msg::kGetPagePointersInvalidAckMessageFrom2915, msg::kGetPagePointersInvalidSystemStatus5},
      {msg::kGetPagePointersFailedToReadResponseFrom2916,
       msg::kGetPagePointersInvalidAckMessageFrom2916, msg::kGetPagePointersInvalidSystemStatus6}};
  const auto request = BuildReadDataWordsRequest(1, 57, 1);
  Buffer answer;
  std::size_t length = 0;
  uint8_t answered = 0;
  const LinkResult rc = ReadPointerWords(link, request, kMessages, answer, length, answered);
  if (rc != 0) return rc;
  // An answer without the data word would hand out bytes of an older answer.
  if (length < kStatusOnlyAnswerLength + kGroupLength) {
    link.Report()(kMessages[0].badAck);
    link.port->DiscardInput();
    return kLinkBadAnswer;
  }
  status = answered;
  // Low byte first: 0x2C followed by 0x01 gives 300. The length check above is what guarantees
  // that these two bytes belong to the present answer.
  value = uint16_t(answer[13] | answer[14] << 8);
  return kLinkOk;
}

bool WritePcNumberTo291(TelegramLink& link, uint16_t pcNumber) {
  const LinkReporter report = link.Report();
  report(msg::kWritingPcNumberTo291Router, int(pcNumber));
  // The number goes out low byte first with the rest of the word zero: 31744, or 0x7C00, is sent
  // as 00 7C 00 00.
  const auto request =
      BuildWriteDataWordRequest(0, 8, {uint8_t(pcNumber), uint8_t(pcNumber >> 8), 0, 0});
  SendTelegram(link, request);
  Buffer answer;
  std::size_t length = 0;
  if (ReadResponseTelegram(link, answer, length) != 0) {
    report(msg::kWritePcNumberTo291FailedToReadResponseFrom291);
    return false;
  }
  uint8_t status = 0;
  uint8_t p1 = 0;
  if (!CheckAckMessage(report, request, std::span(answer).first(length), status, p1)) return false;
  // Taken, whatever the status goes on to say (it may make the fallback number follow).
  link.pcNumberWritten = pcNumber;
  // The number must be stored before this check. The check may write the fallback number and
  // record it in pcNumberWritten, and a later store would replace it with the refused one.
  if (!CheckSystemStatusByte(link, status)) {
    report(msg::kWritePcNumberTo291InvalidSystemStatus, unsigned(status));
    return false;
  }
  return true;
}

// The status is handed back unchecked, because CheckSystemStatusByte calls this function during
// its own recovery and a check here would lead back into it. Only the low byte of page is sent, so
// the page has to lie between 0 and 255.
LinkResult SetCommandPagePointer(TelegramLink& link, uint16_t page, uint8_t& status) {
  const LinkReporter report = link.Report();
  const auto request = BuildWriteDataWordRequest(0, 6, {uint8_t(page), 0, 0, 0});
  SendTelegram(link, request);
  Buffer answer;
  std::size_t length = 0;
  if (ReadResponseTelegram(link, answer, length) != 0) {
    report(msg::kSetCommandPagePointerFailedToReadResponseFrom291);
    return kLinkNoAnswer;
  }
  uint8_t p1 = 0;
  return CheckAckMessage(report, request, std::span(answer).first(length), status, p1)
             ? kLinkOk
             : kLinkBadAnswer;
}

LinkResult ReadPage0(TelegramLink& link, std::span<uint8_t> answer, std::size_t& length,
                     uint8_t& status) {
  // The order is fixed by the indices ReadSystemPage uses: no answer, bad acknowledgement, bad
  // status, bad structure.
  static constexpr int kMessages[4] = {
      msg::kReadPage0FailedToReadResponseTelegram, msg::kReadPage0InvalidAckMessageFrom291,
      msg::kReadPage0FailedSystemStatus, msg::kReadPage0InvalidResponseTelegramFrom291};
  return ReadSystemPage(link, 0, answer, length, status, kMessages);
}

LinkResult ReadPage1(TelegramLink& link, std::span<uint8_t> answer, std::size_t& length,
                     uint8_t& status) {
  static constexpr int kMessages[4] = {
      msg::kReadPage1FailedToReadResponseTelegram, msg::kReadPage1InvalidAckMessageFrom291,
      msg::kReadPage1FailedInvalidSystemStatus, msg::kReadPage1InvalidResponseTelegramFrom291};
  return ReadSystemPage(link, 1, answer, length, status, kMessages);
}

// Unlike the system page reads, this one receives straight into the caller's span, which must
// therefore hold the whole answer. On failure the span may already be overwritten, while length
// keeps its old value.
LinkResult ReadPageByPageNumber(TelegramLink& link, uint16_t page, std::span<uint8_t> answer,
                                std::size_t& length, uint8_t& status, uint8_t& p1) {
  const LinkReporter report = link.Report();
  const auto request = BuildReadPageRequest(page);
  SendTelegram(link, request);
  std::size_t received = 0;
  const LinkResult rc = ReadResponseTelegram(link, answer, received);
  if (rc != 0) {
    report(msg::kReadPageByPageNumberFailedToReadResponseRc, int(rc));
    return rc;
  }
  const auto whole = std::span<const uint8_t>(answer).first(received);
  if (!CheckAckMessage(report, request, whole, status, p1)) {
    report(msg::kReadPageByPageNumberInvalidAckMessageFrom291);
    return kLinkBadAnswer;
  }
  if (!CheckSystemStatusByte(link, status)) {
    report(msg::kReadPageByPageNumberInvalidSystemStatus, unsigned(status));
    return kLinkBadAnswer;
  }
  if (!TestResponseTelegramStructure(report, whole)) {
    report(msg::kReadPageByPageNumberInvalidResponseTelegramFrom291);
    return kLinkBadAnswer;
  }
  length = received;
  // SendTelegram passes this length to ExpectedAnswerLength to estimate the next answer, so only a
  // page that passed all checks may set it.
  link.lastPageAnswerLength = received;
  return kLinkOk;
}

LinkResult WriteDataToDWInPage(TelegramLink& link, uint16_t page, uint8_t dw,
                               const DataWord& data) {
  const LinkReporter report = link.Report();
  const auto request = BuildWriteDataWordRequest(page, dw, data);
  SendTelegram(link, request);
  Buffer answer;
  std::size_t length = 0;
  // Any read failure, an overlong answer included, comes back as kLinkNoAnswer; the page reads
  // pass on the reader's own result instead.
  if (ReadResponseTelegram(link, answer, length) != 0) {
    report(msg::kWriteDataToDWInPageFailedToReadResponseFrom291, int(page));
    return kLinkNoAnswer;
  }
  uint8_t status = 0;
  uint8_t p1 = 0;
  if (!CheckAckMessage(report, request, std::span(answer).first(length), status, p1))
    return kLinkBadAnswer;
  if (!CheckSystemStatusByte(link, status)) {
    report(msg::kWriteDataToDWInPageInvalidSystemStatus, int(page), unsigned(status));
    return kLinkBadAnswer;
  }
  return kLinkOk;
}

}  // namespace ey36
