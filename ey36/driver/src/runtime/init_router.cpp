#include <cstring>
#include <vector>

#include "ey36/message_ids.h"
#include "ey36/response/page_answer.h"
#include "ey36/runtime/runtime.h"
#include "instance_report.h"
#include "platform/clock.h"
#include "stop_pause.h"

namespace ey36 {

namespace {

constexpr int kLastAttempt = 2;
constexpr int kPointerTries = 3;
constexpr int64_t kPointerRetryMs = 2000;
constexpr uint16_t kPowerFailP2 = 65;
constexpr uint32_t kAttentionBit = 0x80000000u;

constexpr uint32_t kAlarmNoComms = 0x1;
constexpr uint32_t kAlarmNovanet = 0x2;
constexpr uint32_t kAlarmPcNotWritten = 0x40;
constexpr uint32_t kAlarmAttention = 0x200;
constexpr uint32_t kAlarmPcDiffers = 0x800;

// Page word k of a page answer sits in group k + 2.
constexpr int GroupOfDw(int dw) { return dw + 2; }

// Used for failures a further attempt may cure. The waking loop in InitRouter sets its alarms
// directly instead, whatever the attempt.
bool Fail(DriverInstance& instance, int attempt, uint32_t bits) {
  if (attempt == kLastAttempt) instance.alarmWord.SetBits(bits);
  return false;
}

// The coupler's pointers; status 0x01 reads as its own outcome.
enum class Pointers { kOk, kFailed, kNovanet };

// Makes a single try; the two loops in InitRouter decide on repeats and pauses. The status is
// tested first because a Novanet failure must not be retried like a lost answer.
Pointers ReadPointers(DriverInstance& instance, uint8_t& p1, uint16_t& p2) {
  uint8_t status = 0;
  const int rc = GetPagePointers(instance.link, p1, p2, status);
  if (status == kStatusNovanetFail) return Pointers::kNovanet;
  return rc == 0 ? Pointers::kOk : Pointers::kFailed;
}

}  // namespace

RouterMemory CheckRouterMemory(DriverInstance& instance) {
  std::vector<uint8_t> answer(kReceiveBufferSize);
  std::size_t length = 0;
  uint8_t status = 0;
  if (ReadPage0(instance.link, answer, length, status) != 0) return RouterMemory::kUnknown;
  const PageAnswer page0({answer.data(), length});
  // The number it was given last: the fallback one when it refused its group address.
  const uint16_t given = instance.link.pcNumberWritten.value_or(instance.config.pcNumber);
  return page0.Low16(GroupOfDw(8)) == given ? RouterMemory::kKept : RouterMemory::kLost;
}

bool InitRouter(DriverInstance& instance, int attempt) {
  const uint16_t pc = instance.config.pcNumber;
  TelegramLink& link = instance.link;
  // Back after failed reads: a router that restarted meanwhile shows it only until its PC
  // number is written again, so nothing is written before page 0 has been seen.
  if (instance.checkRouterMemory.load()) {
    const RouterMemory memory = CheckRouterMemory(instance);
    if (memory == RouterMemory::kUnknown) {
      Report(instance, msg::kInitRouterFailedToReadPage0);
      Report(instance, msg::kInitRouterFailedToInitializeCommsWith291);
      return Fail(instance, attempt, kAlarmNoComms);
    }
    instance.checkRouterMemory = false;
    if (memory == RouterMemory::kLost) instance.afterPowerFail = true;
  }
  Report(instance, msg::kInitRouterWritingPcNumberToRouter291, int(pc));
  if (!WritePcNumberTo291(link, pc)) {
    Report(instance, msg::kInitRouterFailedToWritePcNumber);
    return Fail(instance, attempt, kAlarmPcNotWritten | kAlarmNoComms);
  }

  uint8_t answer[kReceiveBufferSize];
  std::size_t length = 0;
  uint8_t status = 0;
  Report(instance, msg::kInitRouterReadingPage0);
  int rc = ReadPage0(link, answer, length, status);
  if (status == kStatusNovanetFail) return Fail(instance, attempt, kAlarmNovanet);
  if (rc != 0) {
    Report(instance, msg::kInitRouterFailedToReadPage0);
    Report(instance, msg::kInitRouterFailedToInitializeCommsWith291);
    return Fail(instance, attempt, kAlarmNoComms);
  }
  {
    const PageAnswer page0({answer, length});
    char id[17] = {};
    for (int dw = 0; dw < 4; ++dw)
      for (int i = 0; i < 4; ++i) id[dw * 4 + i] = char(page0.Byte(GroupOfDw(dw), i));
    instance.routerIdentification.assign(id, strnlen(id, 16));
    const uint16_t found = page0.Low16(GroupOfDw(8));
    if (found != pc) {
      Report(instance, msg::kInitRouterFailedPcNoInInitFile, int(pc), int(found));
      return Fail(instance, attempt, kAlarmPcDiffers);
    }
  }

  Report(instance, msg::kInitRouterReadingPage1);
  rc = ReadPage1(link, answer, length, status);
  if (status == kStatusNovanetFail) return Fail(instance, attempt, kAlarmNovanet);
  if (rc != 0) {
    Report(instance, msg::kInitRouterFailedToReadPage1);
    return Fail(instance, attempt, kAlarmNoComms);
  }
  const PageAnswer page1({answer, length});
  const uint32_t dw7 = page1.Word(GroupOfDw(7));
  if (dw7 & kAttentionBit) {
    Report(instance, msg::kInitRouterPage1Dw7Bit31AttentionByte);
    Report(instance, msg::kInitRouterWritingPage1Dw7Bit31AttentionByte);
    instance.alarmWord.Pulse(kAlarmAttention);
    DataWord cleared = page1.Group(GroupOfDw(7));
    cleared[3] = uint8_t(cleared[3] & 0x7F);
    if (WriteDataToDWInPage(link, 1, 7, cleared) != 0)
      Report(instance, msg::kInitRouterFailedToModifyPage1Dw);
  }

  uint8_t p1 = 0;
  uint16_t p2 = 0;
  Pointers got = Pointers::kFailed;
  for (int i = 0; i < kPointerTries; ++i) {
    got = ReadPointers(instance, p1, p2);
    if (got != Pointers::kFailed) break;
    Report(instance, msg::kInitRouterGetPagePointersFailed);
    if (!PauseUnlessStopping(instance, kPointerRetryMs)) return false;
  }
  if (got == Pointers::kNovanet) return Fail(instance, attempt, kAlarmNovanet);
  if (got == Pointers::kFailed) return Fail(instance, attempt, kAlarmNoComms);

  TakeOverCommandPagePointer(link.state, p1);
  // Only a coupler whose P2 really reads 0, or that was found without its set-up, has lost its
  // pages; one that kept them goes on from its pointer, so that no old page is read again as
  // new. A restarted coupler's pages start at 64 also when it has written some already. The
  // flag holds until an attempt succeeds.
  if (instance.afterPowerFail.load()) p2 = 0;
  instance.couplerMemoryLost = p2 == 0;

  if (p2 == 0) {
    Report(instance, msg::kInitRouterP20AfterPowerFailSending);
    ReadMfa60(instance.commands, 0);
    ReadAcknowledgement(instance.link);
    // The coupler may never give a pointer: the wait ends with the tries or a shutdown.
    for (int i = 0; p2 == 0; ++i) {
      if (i == kPowerFailPointerTries || Stopping(instance)) {
        Report(instance, msg::kInitRouterGetPagePointersFailed2);
        instance.alarmWord.SetBits(kAlarmNoComms);
        return false;
      }
      got = ReadPointers(instance, p1, p2);
      if (got == Pointers::kNovanet) {
        instance.alarmWord.SetBits(kAlarmNovanet);
        return false;
      }
      if (got == Pointers::kFailed) {
        Report(instance, msg::kInitRouterGetPagePointersFailed2);
        instance.alarmWord.SetBits(kAlarmNoComms);
        return false;
      }
      if (p2 == 0 && !PauseUnlessStopping(instance, kPointerRetryMs / 10)) return false;
    }
    Report(instance, msg::kInitRouterGetPagePointersP2Using65, int(p2));
    p2 = kPowerFailP2;
  }

  link.state.NextPagePtr = p2;
  instance.response.current.NextPagePtr = p2;

  if (instance.config.writeDateTime && WritePcDateTimeToStations(instance.commands) != kCommandOk)
    return Fail(instance, attempt, kAlarmNoComms);
  instance.afterPowerFail = false;
  return true;
}

}  // namespace ey36
