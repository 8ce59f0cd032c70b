#include <cstdio>

#include "ey36/link/response_page_cursor.h"
#include "ey36/link/routel_link.h"
#include "ey36/message_ids.h"
#include "ey36/registry/station_registry.h"
#include "ey36/response/page_answer.h"
#include "ey36/runtime/modem_link.h"
#include "ey36/runtime/runtime.h"
#include "instance_report.h"
#include "instance_views.h"
#include "platform/clock.h"
#include "qibcore.h"
#include "stop_pause.h"

namespace ey36 {

namespace {

// Attempts count from 0, so 2 is the third one.
constexpr int kLastAttempt = 2;
constexpr int kPointerTries = 3;
constexpr int64_t kPointerRetryMs = 2000;
constexpr uint16_t kPowerFailP2 = 65;
// Keeps the low 11 bits, values 0 to 2047: 0x1805 becomes 0x005.
constexpr uint32_t kHostCounterMask = 0x7FF;

constexpr uint32_t kAttentionBit = 1u << 31;
constexpr uint32_t kReportToPrimaryBit = 1u << 19;
constexpr uint32_t kCyclicSearchBit = 1u << 15;
constexpr uint32_t kPowerReturnBit = 1u << 11;
constexpr uint32_t kTotalTlFailBit = 1u << 9;

constexpr uint32_t kAlarmNoComms = 0x1;
constexpr uint32_t kAlarmNovanet = 0x2;
constexpr uint32_t kAlarmPcRewritten = 0x4;
constexpr uint32_t kAlarmIdRewritten = 0x8;
constexpr uint32_t kAlarmUnknownCaller = 0x10;
constexpr uint32_t kAlarmSecondPc = 0x20;
constexpr uint32_t kAlarmPcNotWritten = 0x40;
constexpr uint32_t kAlarmAttention = 0x200;
constexpr uint32_t kAlarmPowerReturn = 0x400;
constexpr int32_t kCallCounterKind = 2;

// Answer groups run two ahead of the page words: DW 8 is found in group 10.
constexpr int GroupOfDw(int dw) { return dw + 2; }

// Lowest byte first, so bit 31 lands in byte 3: 0x80000000 gives {0, 0, 0, 0x80}.
DataWord DataWordOf(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Gives false in any case, so callers can return it directly. The alarm waits for the last
// attempt, so that a failure cured by a retry raises none.
bool Fail(DriverInstance& instance, int attempt, uint32_t bits) {
  if (attempt == kLastAttempt) instance.alarmWord.SetBits(bits);
  return false;
}

// Novanet is kept apart from failure because an incoming call may continue after it.
enum class Pointers { kOk, kFailed, kNovanet };

Pointers ReadPointers(DriverInstance& instance, int tries, int message, uint8_t& p1,
                      uint16_t& p2) {
  for (int i = 0; i < tries; ++i) {
    uint8_t status = 0;
    const int rc = GetPagePointers(instance.link, p1, p2, status);
    // The status is looked at before the return code: a Novanet failure is an answer from the
    // partner, and repeating the request is left out. Other failures are retried after 2 s, and a
    // shutdown during the pause ends the tries as kFailed.
    if (status == kStatusNovanetFail) return Pointers::kNovanet;
    if (rc == 0) return Pointers::kOk;
    Report(instance, message);
    if (!PauseUnlessStopping(instance, kPointerRetryMs)) break;
  }
  return Pointers::kFailed;
}

void QueueIslandStations(DriverInstance& instance, int island) {
  RegistryEnv env = RegistryEnvOf(instance);
  if (const IslandRecord* record = instance.model.Island(island))
    record->ForEachStation([&env](StationRecord& s) { AddStationToQueue(env, s.station); });
}

// The call counter of the gate "%03d:NUMCALLS", as a double.
void PublishCallCounter(DriverInstance& instance, int island, uint32_t calls) {
  char tag[32];
  // Island 7 gives "007:NUMCALLS".
  std::snprintf(tag, sizeof tag, "%03d:NUMCALLS", island);
  // An instance for incoming calls works with the master's gates, so the tag has to be looked up
  // under the master's driver number.
  const uint32_t driver =
      instance.incomingCall ? instance.masterDriverNumber : instance.driverNumber;
  uint32_t gate = 0;
  if (QibGetGateIdByAddressStr(instance.clientId, driver, tag, &gate) != QIB_OK) {
    Report(instance, msg::kInitRoutelFailedToFindTag, tag);
    return;
  }
  if (QibPutGateVal(instance.clientId, gate, kCallCounterKind, double(calls), 0, 0) != QIB_OK)
    Report(instance, msg::kInitRoutelFailedToUpdateTag, tag);
}

}  // namespace

bool InitRoutel(DriverInstance& instance, int attempt) {
  TelegramLink& link = instance.link;
  const bool dialOut = instance.routel.dialOutConnected.load();
  bool novanetFailed = false;
  instance.novanetFail = false;

  uint8_t answer[kReceiveBufferSize];
  std::size_t length = 0;
  uint8_t status = 0;
  Report(instance, msg::kInitRoutelReadingPage0);
  int rc = ReadPage0(link, answer, length, status);
  if (status == kStatusNovanetFail) {
    Report(instance, msg::kInitRoutelReadPage0TotalNovaNetFailure);
    novanetFailed = true;
    if (attempt == kLastAttempt) instance.alarmWord.SetBits(kAlarmNovanet);
    if (dialOut) return false;
  } else if (rc != 0) {
    if (status == kStatusInvalidGroupAddress)
      Report(instance, msg::kInitRoutelCuInvalidGroupAddrRoutelPc,
             int(PageAnswer({answer, length}).Low16(GroupOfDw(8))));
    Report(instance, msg::kInitRoutelFailedToReadPage0);
    return Fail(instance, attempt, kAlarmNoComms);
  }
  const uint16_t routelPc = PageAnswer({answer, length}).Low16(GroupOfDw(8));

  Report(instance, msg::kInitRoutelReadingPage1);
  rc = ReadPage1(link, answer, length, status);
  if (status == kStatusNovanetFail) {
    Report(instance, msg::kInitRoutelReadPage1TotalNovaNetFailure);
    novanetFailed = true;
    if (attempt == kLastAttempt) instance.alarmWord.SetBits(kAlarmNovanet);
    if (dialOut) return false;
  } else if (rc != 0) {
    Report(instance, msg::kInitRoutelFailedToReadPage1);
    return Fail(instance, attempt, kAlarmNoComms);
  }
  const PageAnswer page1({answer, length});
  const std::string identification = RoutelIdentificationOf(page1);
  const uint16_t stationCounter = page1.High16(GroupOfDw(57));
  DataWord dw7 = page1.Group(GroupOfDw(7));
  const uint32_t reports = DataWordValue(dw7);
  const bool cyclicSearch = (reports & kCyclicSearchBit) != 0;

  int routel = instance.model.currentIsland.load();
  ROUTEL_PARAMS* params = nullptr;
  if (dialOut) {
    params = routel >= 1 && routel < kRoutelSlots ? instance.config.routels[routel].get() : nullptr;
    if (!params) return false;
    if (!SameIdentification(identification, params->RoutelIdentification)) {
      Report(instance, msg::kInitRouteRoutelIdForRoutel, routel, identification.c_str());
      Report(instance, msg::kInitRoutelWrongRoutelIdDefinedForRoutel,
             params->RoutelIdentification.c_str(), routel);
      Report(instance, msg::kInitRoutelWritingRoutelIdToRoutel,
             params->RoutelIdentification.c_str(), routel);
      instance.alarmWord.Pulse(kAlarmIdRewritten);
      if (params->RoutelIdentification.size() > kRoutelIdLength) {
        Report(instance, msg::kInitRoutelErrorRoutelIdIsLonger,
               params->RoutelIdentification.c_str());
      } else {
        const auto words = RoutelIdentificationWords(params->RoutelIdentification);
        for (std::size_t i = 0; i < words.size(); ++i)
          WriteDataToDWInPage(link, 1, kRoutelIdDws[i], words[i]);
      }
      return false;
    }
  } else {
    routel = 0;
    for (int r = 1; r < kRoutelSlots && routel == 0; ++r) {
      ROUTEL_PARAMS* candidate = instance.config.routels[r].get();
      if (candidate && SameIdentification(identification, candidate->RoutelIdentification))
        routel = r;
    }
    if (routel == 0) {
      Report(instance, msg::kInitRoutelErrorRoutelCallerIdNotDefined, identification.c_str());
      return Fail(instance, attempt, kAlarmUnknownCaller);
    }
    params = instance.config.routels[routel].get();
    instance.model.currentIsland = routel;
    SetRoutelConnected(*params, 1);
    if (attempt == 0) PublishCallCounter(instance, routel, ++params->callCounter);
  }
  instance.commands.island = routel;
  instance.commands.pcNumber = params->pcNumber;
  {
    RegistryEnv env = RegistryEnvOf(instance);
    WriteToStatusTag(env, RoutelStatus{uint16_t(routel), identification});
  }

  const uint16_t h = page1.Low16(GroupOfDw(5)) & kHostCounterMask;
  if (IslandRecord* island = instance.model.Island(routel)) island->hostReadingCounter = h;
  Report(instance, msg::kInitRoutelRoutelStoringAsHostReadingCounter, routel, int(h), unsigned(h));
  if (!dialOut) {
    Report(instance, msg::kInitRoutelIncomingCallRoutelId, routel, identification.c_str());
    Report(instance, msg::kInitRoutelIncomingCallPage1Dw7H, int(dw7[3]), int(dw7[2]), int(dw7[1]),
           int(dw7[0]));
  }

  uint32_t cleared = reports;
  params->attentionSeen = (reports & kAttentionBit) != 0;
  params->reportToPrimaryPcSeen = (reports & kReportToPrimaryBit) != 0;
  params->cyclicSearchSeen = cyclicSearch;
  params->powerReturnSeen = (reports & kPowerReturnBit) != 0;
  params->totalTlFailSeen = (reports & kTotalTlFailBit) != 0;
  if (reports & kAttentionBit) {
    Report(instance, msg::kInitRoutelRoutelPage1Dw7Bit31AttentionByte, routel);
    instance.alarmWord.Pulse(kAlarmAttention);
    cleared &= ~kAttentionBit;
  }
  if (reports & kReportToPrimaryBit) {
    Report(instance, msg::kInitRoutelRoutelPage1Dw7Bit19Report, routel);
    Report(instance, msg::kInitRoutelRoutelPage1Dw7SecondPc, routel);
    instance.alarmWord.Pulse(kAlarmSecondPc);
    cleared &= ~kReportToPrimaryBit;
    if (!novanetFailed) {
      Report(instance, msg::kInitRoutelEnablingSpontaneousResponsesForAllStations, routel);
      instance.routel.aliveCheckRequested = true;
      QueueIslandStations(instance, routel);
    }
  }
  if (cyclicSearch) {
    Report(instance, msg::kInitRoutelUsRoutelPage1Dw7Bit15SearchCyclicReport, routel);
    cleared &= ~kCyclicSearchBit;
    if (!novanetFailed) {
      Report(instance, msg::kInitRoutelRoutelSearchCyclicReportBitSetCheckingStations, routel);
      instance.routel.aliveCheckRequested = true;
    }
  }
  if (reports & kPowerReturnBit) {
    Report(instance, msg::kInitRoutelRoutelPage1Dw7Bit11PowerReturn, routel);
    Report(instance, msg::kInitRoutelRoutelHasBeenOutOfOrder, routel);
    instance.alarmWord.Pulse(kAlarmPowerReturn);
    cleared &= ~kPowerReturnBit;
    if (!novanetFailed) {
      Report(instance, msg::kInitRoutelRoutelChckingStationsAndEnablingSpontaneous, routel);
      instance.routel.aliveCheckRequested = true;
      QueueIslandStations(instance, routel);
    }
  }
  if (reports & kTotalTlFailBit) {
    Report(instance, msg::kInitRoutelRoutelPage1Dw7Bit9TotalTl, routel);
    cleared &= ~kTotalTlFailBit;
  }
  if (cleared != reports && WriteDataToDWInPage(link, 1, 7, DataWordOf(cleared)) != 0)
    Report(instance, msg::kInitRoutelFailedToModifyPage1Dw);
  if (reports & kTotalTlFailBit) {
    Report(instance, msg::kInitRoutelRoutelTotalTlFailBitSetTotalNovanet, routel);
    novanetFailed = true;
    if (attempt == kLastAttempt) instance.alarmWord.SetBits(kAlarmNovanet);
    if (dialOut) return false;
  }
  if (dialOut) instance.routel.aliveCheckRequested = true;

  if (!novanetFailed && routelPc != params->pcNumber) {
    Report(instance, msg::kInitRoutelPcNumberInRoutelPcNumber, int(routelPc),
           int(params->pcNumber));
    Report(instance, msg::kInitRoutelWritingPcNumberToRoutel, int(params->pcNumber));
    instance.alarmWord.Pulse(kAlarmPcRewritten);
    if (!WritePcNumberTo291(link, params->pcNumber)) {
      Report(instance, msg::kInitRoutelFailedToWritePcNumber, routel);
      return Fail(instance, attempt, kAlarmPcNotWritten);
    }
  }

  uint8_t p1 = 0;
  uint16_t p2 = 0;
  Pointers got = ReadPointers(instance, kPointerTries, 391, p1, p2);
  if (got == Pointers::kFailed) {
    instance.alarmWord.SetBits(kAlarmNoComms);
    return false;
  }
  if (got == Pointers::kNovanet) {
    novanetFailed = true;
    instance.alarmWord.SetBits(kAlarmNovanet);
    if (dialOut) return false;
  }
  TakeOverCommandPagePointer(link.state, p1);

  uint16_t next = 0;
  if (p2 == 0) {
    if (novanetFailed) {
      Report(instance, msg::kInitRoutelFailedIncomingCallWithTotalNovanet);
      return false;
    }
    next = kPowerFailP2;
    // Wake the Routel station by station until it gives a pointer; the wait is bounded by the
    // stations and ends with a shutdown.
    bool woken = false;
    if (const IslandRecord* island = instance.model.Island(routel)) {
      bool failed = false;
      island->ForEachStation([&](StationRecord& s) {
        if (woken || failed || Stopping(instance)) return;
        ReadMfa60(instance.commands, s.station);
        ReadAcknowledgement(instance.link);
        uint8_t status = 0;
        if (GetPagePointers(link, p1, p2, status) != 0) {
          failed = true;
        } else if (status == kStatusNovanetFail) {
          novanetFailed = true;
          instance.alarmWord.SetBits(kAlarmNovanet);
          if (dialOut) failed = true;
        }
        woken = woken || p2 != 0;
      });
      if (failed && !novanetFailed) {
        instance.alarmWord.SetBits(kAlarmNoComms);
        return false;
      }
      if (failed) return false;
    }
  } else {
    next = RoutelNextPagePtr(p2, h);
    // The Routel kept its pages but not what the last call processed (its carrier went before
    // the counter was written): go on after those pages rather than read them again.
    if (const IslandRecord* island = instance.model.Island(routel)) {
      const uint16_t first = island->firstUnprocessedPage->load();
      // A counter of 0 has read nothing: the ring starts after its last page.
      const uint16_t read = h >= kFirstResponsePage && h <= kLastResponsePage ? h : kLastResponsePage;
      if (first >= kFirstResponsePage && first <= kLastResponsePage && p2 >= kFirstResponsePage &&
          p2 <= kLastResponsePage && RingDistance(read, first) >= 2 &&
          RingDistance(read, first) <= RingDistance(read, p2))
        next = PageAfter(first);
    }
  }
  link.state.NextPagePtr = next;
  instance.response.current.NextPagePtr = next;

  if (stationCounter != instance.routel.lastStationCounter.load() || cyclicSearch) {
    instance.routel.lastStationCounter = stationCounter;
    if (const IslandRecord* island = instance.model.Island(routel))
      island->ForEachStation([](StationRecord& s) { s.answered = 0; });
  }

  if (instance.config.writeDateTime && !novanetFailed) {
    WritePcDateTimeToStations(instance.commands);
    got = ReadPointers(instance, kPointerTries, 393, p1, p2);
    if (got == Pointers::kFailed) {
      instance.alarmWord.SetBits(kAlarmNoComms);
      return false;
    }
    if (got == Pointers::kNovanet) {
      instance.alarmWord.SetBits(kAlarmNovanet);
      if (dialOut) return false;
    }
  }
  return true;
}

}  // namespace ey36
