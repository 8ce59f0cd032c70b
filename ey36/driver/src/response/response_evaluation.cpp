/*
 * Reads the header of a response page, copies its fields into env.state.current and returns the
 * response type that decides how the page is stored. On the way it tracks whether each station
 * communicates: an answer or a no-answer mark for a request page changes the station's commFailed
 * flag, its status and the messages, but only when the state actually changes. Pages that carry
 * nothing, are not meant for this PC or have an unexpected attention byte come back as
 * ResponsePageEmpty or ResponseIgnored.
 */
#include "ey36/response/response_evaluation.h"

#include "ey36/commands/command_builders.h"
#include "ey36/link/telegram_format.h"
#include "ey36/message_ids.h"
#include "ey36/response/page_answer.h"
#include "ey36/station_tag_store.h"
#include "frame/reporter.h"

namespace ey36 {
namespace {

constexpr uint8_t kAttentionNotForPc = 0x00;
constexpr uint8_t kAttentionAnswer = 0x10;
constexpr uint8_t kAttentionAnswerToo = 0x20;
constexpr uint8_t kAttentionNoAnswer = 0x80;
constexpr uint16_t kFirstRequestPage = 2;
constexpr uint16_t kLastRequestPage = 63;

void Report(ResponseEnv& env, int id, auto... args) {
  env.Host().reporter.Report(id, frame::kClassInfo, env.DriverNumber(), args...);
}

// Both callers index env.Requests() right after this test, so the table must have entries up to
// page 63.
bool IsRequestPage(uint16_t page) { return page >= kFirstRequestPage && page <= kLastRequestPage; }

void StationAnswered(ResponseEnv& env, std::span<const uint8_t> answer, uint16_t page) {
  if (!IsRequestPage(page)) return;
  const int station = env.Requests()[page].station;
  const int island = env.Island();
  StationRecord* record = env.Model().Station(island, station);
  // Only a station marked as failed goes on, so the time write, the queueing and the messages
  // happen once per recovery and not on every answer.
  if (!record || record->commFailed.load() == 0) return;
  Report(env, msg::kCommsWithStationIslandWasRestored, station, island);
  // A failed time write is reported but does not stop the recovery.
  if (!env.actions.WritePcDateTimeToStations())
    Report(env, msg::kEvaluateResponseParamsFailedToWritePcDateTime);
  AddStationToQueue(env.registry, station);
  SetStationStatus(env.registry, answer, station, 1);
  Report(env, msg::kCommsRestoredWithStation, station);
  record->commFailed.store(0);
}

void StationSilent(ResponseEnv& env, std::span<const uint8_t> answer, uint16_t page) {
  if (!IsRequestPage(page)) return;
  const RequestRecord& request = env.Requests()[page];
  // This comes before the commFailed test, so every unanswered string read puts the mark in "!0",
  // even if the station was already known to be silent.
  if (request.dataType == kStringTagDataType) StoreStrInStringTag(env.Host(), "!0", "ST99999");
  const int station = request.station;
  const int island = env.Island();
  StationRecord* record = env.Model().Station(island, station);
  if (!record || record->commFailed.load() != 0) return;
  Report(env, msg::kCommsFailStationIsland, station, island);
  SetStationStatus(env.registry, answer, station, 0);
  Report(env, msg::kCommsFailWithStation, station);
  record->commFailed.store(1);
}

}  // namespace

uint16_t EvaluateResponseParameters(ResponseEnv& env, std::span<const uint8_t> answer) {
  const PageAnswer page(answer);
  CurrentResponse& current = env.state.current;
  // Set before the length test, so an answer with only the status word still updates the pointer.
  current.NextPagePtr = page.Low16(1);
  // Nothing but the status word: also a shorter answer holds no page data.
  if (answer.size() <= kStatusOnlyAnswerLength) return ResponsePageEmpty;
  current.LastPageFound = page.High16(2);

  const uint8_t attention = page.Byte(4, 0);
  const uint8_t commandPage = page.Byte(4, 1);
  switch (attention) {
    case kAttentionNotForPc:
      Report(env, msg::kEvaluateResponseParametersAttByte0hResponseNot);
      return ResponseIgnored;
    case kAttentionAnswer:
    case kAttentionAnswerToo:
      // The station is noted as alive before the target is checked below; an answer for another PC
      // therefore also ends a communication failure.
      StationAnswered(env, answer, commandPage);
      break;
    case kAttentionNoAnswer:
      StationSilent(env, answer, commandPage);
      return ResponseIgnored;
    default:
      Report(env, msg::kEvaluateResponseParametersWarningAttByteReceived, int(attention));
      return ResponseIgnored;
  }

  const uint16_t type = page.Byte(7, 3);
  const uint16_t station = page.High16(6);
  // Each type fills only the fields it carries. A spontaneous page sets just the station, so mfa,
  // dw and commandPage still hold the values of an earlier answer.
  switch (type) {
    case kResponseRead:
    case kResponseReadPerMfa:
      current.station = station;
      current.mfa = page.Byte(6, 1);
      current.dw = page.Byte(6, 0);
      current.commandPage = commandPage;
      break;
    case kResponseSpontaneous:
      current.station = station;
      break;
    case kResponseMultiRandom:
      // The top bit is not part of the station number: 0x8005 means station 5.
      current.station = station & 0x7FFF;
      current.mfa = page.Byte(6, 1);
      current.dw = page.Byte(6, 0) & 0x7F;
      current.commandPage = commandPage;
      break;
    case kResponseHistoryBinary:
    case kResponseHistoryAnalog:
    case kResponseHistoryCounter:
      current.station = station & 0x7FFF;
      current.mfa = page.Byte(6, 1);
      current.dw = page.Byte(6, 0);
      current.commandPage = commandPage;
      break;
    // An unknown type is not rejected here; if the target matches it is returned, and
    // RouteResponse reports it.
    default:
      break;
  }
  current.type = uint8_t(type);

  const uint16_t target = page.High16(8) & 0x7FFF;
  // Spontaneous pages skip this test because StoreUnsolicitedData checks the target of each
  // telegram on its own. For other types, current has already been changed by the time the page is
  // ignored.
  if (target != env.ownPcNumber && target != kAnyPcAddress && type != kResponseSpontaneous)
    return ResponseIgnored;
  return type;
}

}  // namespace ey36
