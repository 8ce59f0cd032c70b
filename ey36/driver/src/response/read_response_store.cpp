/*
 * Turns the answers to read requests into tag values. The data type in the request of the answered
 * command page decides how the groups are read: some types take fixed groups of the page, while
 * the others run through ItemLoop from group 9 on. The same code recognises the semaphore telegram
 * of the alive check, finishes a read-modify-write by sending the corrected value, and spreads
 * string data over numbered string tags. Station, MFA and command page come from
 * env.state.current, which must already describe this answer.
 */
#include <cstdio>
#include <string>

#include "ey36/commands/command_builders.h"
#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "ey36/response/page_answer.h"
#include "ey36/response/station_data_store.h"
#include "ey36/station_tag_store.h"
#include "frame/reporter.h"

namespace ey36 {
namespace {

constexpr int kFirstItemGroup = 9;
constexpr uint8_t kSemaphoreCategory = 5;
constexpr uint8_t kSemaphoreAttention = 0x20;
constexpr int32_t kManualFlag = 1;
// Each item adds nine characters to the text, eight hex digits and a blank, so one string tag
// holds exactly eight items.
constexpr std::size_t kStringPieceLength = 72;

void Report(ResponseEnv& env, int id, auto... args) {
  env.Host().reporter.Report(id, frame::kClassInfo, env.DriverNumber(), args...);
}

// The key's dw keeps its default here; ItemLoop sets it for kMemDataWord.
StationTagKey KeyOf(ResponseEnv& env, int type, uint16_t mfa) {
  StationTagKey key;
  key.island = uint16_t(env.Island());
  key.typeCode = uint16_t(type);
  key.mfa = mfa;
  key.station = env.state.current.station;
  return key;
}

bool StoreValue(ResponseEnv& env, int type, uint16_t mfa, uint32_t raw) {
  return StoreTagValue(env.Model(), env.Host(), KeyOf(env, type, mfa), raw, 0);
}

// The request of the answered command page; nullptr for a page number no request can have.
const RequestRecord* AnsweredRequest(ResponseEnv& env) {
  const uint16_t page = env.state.current.commandPage;
  return page < env.Requests().size() ? &env.Requests()[page] : nullptr;
}

// True means the telegram is used up and must not be stored. While a semaphore is awaited, a
// category 5 telegram with the wrong attention byte or page is reported and dropped. One that
// differs only in DW, MFA or station returns false and is handled as an ordinary read answer.
bool IsSemaphoreTelegram(ResponseEnv& env, const PageAnswer& page) {
  AliveCheckState& check = env.registry.aliveCheck;
  if (page.Byte(2, 0) != kSemaphoreCategory || !check.waitingForSemaphore.load()) return false;
  if (page.Byte(4, 0) != kSemaphoreAttention || page.Byte(4, 1) != check.semaphorePage.load()) {
    Report(env, msg::kWrongTelegramCategory5ReceivedTelegramIgnored, int(page.Byte(4, 0)),
           int(page.Byte(4, 1)));
    return true;
  }
  if (page.Byte(6, 0) == check.semaphoreDw.load() && page.Byte(6, 1) == check.semaphoreMfa.load() &&
      page.High16(6) == check.semaphoreStation.load()) {
    Report(env, msg::kResponsesThreadSemaphoreTelegramReceivedEachConnectedStation);
    // Received is set before waiting is cleared, so a thread that sees the wait ended can already
    // see that the telegram came.
    check.semaphoreReceived.store(true);
    check.waitingForSemaphore.store(false);
    return true;
  }
  return false;
}

// One answer serves several tags: the status byte in group 9 gives the manual flag and the NDA
// code, group 10 the output value and group 12 the DA flag.
void StoreAnalogOutput(ResponseEnv& env, const PageAnswer& page, int type) {
  const uint16_t mfa = env.state.current.mfa;
  const uint8_t status = page.Byte(kFirstItemGroup, 3);
  const bool manual = (status & 0x40) != 0;
  // Bit 3 alone counts: a byte of 0x08 gives 1 and 0xF7 gives 0.
  const uint16_t flag = (page.Byte(12, 0) >> 3) & 1;
  uint32_t gateId = 0;
  // The gate flag is written in both directions, so returning to automatic clears it again. If the
  // tag has no id, only this step is skipped.
  if (FindStationTagId(env.Model(), env.Host(), KeyOf(env, type, mfa), &gateId))
    env.registry.calls.SetGateFlag(env.Host().clientId, gateId, kManualFlag, manual ? 1 : 0);
  // A value set by hand at the station is not the controller's output.
  if (!manual) StoreValue(env, type, mfa, StationFloatRaw(page.Group(10)));
  // The NDA and DA tags follow the output's own variant: a kMemAoN request feeds the N kinds, a
  // kMemAo request the plain ones.
  const bool polledOnly = type == kMemAoN;
  StoreValue(env, polledOnly ? kMemNdaN : kMemNda, mfa, CodeRaw(NdaCode(status)));
  StoreValue(env, polledOnly ? kMemDaN : kMemDa, mfa, CodeRaw(flag));
}

void StoreStationCode(ResponseEnv& env, std::span<const uint8_t> answer, const PageAnswer& page) {
  const int station = env.state.current.station;
  StationRecord* record = env.Model().Station(env.Island(), station);
  if (record) record->stationCode.store(page.Byte(7, 1));
  const std::string tag = StationStatusTagName(env.Island(), station);
  uint32_t gateId = 0;
  if (env.Model().tagTable.FindGateIdInTagTable(tag, &gateId) != 0) {
    Report(env, msg::kStoreUnsolicitedDataTagNotFound, tag.c_str());
  } else {
    double value = 0.0;
    // A gate value of 0 queues the station and sends the PC time. The gate has to be read before
    // SetStationStatus reports 1 below, so that the old state decides.
    if (env.registry.calls.GetGateVal(env.Host().clientId, kGateValueKind, gateId, &value) == 0 &&
        value == 0.0) {
      AddStationToQueue(env.registry, station);
      env.actions.WritePcDateTimeToStations();
    }
  }
  SetStationStatus(env.registry, answer, station, 1);
}

// The items of a read answer from group 9 on. perMfa: the answer to a read of one item per MFA.
int ItemLoop(ResponseEnv& env, std::span<const uint8_t> answer, const RequestRecord& request,
             bool perMfa) {
  const PageAnswer page(answer);
  const int type = request.dataType;
  // The telegram names the first MFA and most types count up from there: three items starting at
  // MFA 10 go to 10, 11 and 12.
  uint16_t mfa = env.state.current.mfa;
  std::string text;
  for (int k = 0; k < request.itemCount; ++k) {
    const int group = kFirstItemGroup + k;
    // A request never asks for more than one page holds; a shorter answer ends the items.
    if (!page.HasGroup(group)) break;
    const DataWordBytes item = page.Group(group);
    switch (type) {
      case kMemBi:
      case kMemBiN:
      case kMemBn:
      case kMemBnN:
      case kMemDo:
      case kMemDoN:
        StoreBinaryItem(env, env.state.current.station, mfa, item, type, 0);
        ++mfa;
        break;
      case kMemDataWord: {
        StationTagKey key = KeyOf(env, type, mfa);
        // The MFA alone does not identify a data word, so the DW of the answer becomes part of the
        // key.
        key.dw = env.state.current.dw;
        StoreTagValue(env.Model(), env.Host(), key, StationFloatRaw(item), 0);
        break;
      }
      case kMemStationType:
        StoreStationCode(env, answer, page);
        break;
      case kStringTagDataType: {
        // Eight hex digits, a blank and the terminator fill the ten bytes exactly. Byte 3 is
        // printed first: the bytes 11 22 33 44 become "44332211 ".
        char piece[10];
        std::snprintf(piece, sizeof piece, "%02X%02X%02X%02X ", item[3], item[2], item[1], item[0]);
        text += piece;
        break;
      }
      case kMemCfb:
      case kMemCfbN:
        // In a per-MFA answer only bytes 2 and 3 count and the lower two are zeroed; otherwise all
        // four bytes are used.
        if (perMfa) {
          StoreValue(env, type, mfa, StationFloatRaw({0, 0, item[2], item[3]}));
        } else {
          StoreValue(env, type, mfa, StationFloatRaw(item));
        }
        ++mfa;
        break;
      default:
        StoreValue(env, type, mfa, StationFloatRaw(item));
        ++mfa;
        break;
    }
  }
  // The text is complete only after the loop. Tag "!0" receives the station name after the pieces
  // are written, so a failed piece leaves it untouched and returns 0. A failure on "!0" itself is
  // only reported.
  if (type == kStringTagDataType) {
    if (!UpdateStringTags(env, text)) return 0;
    char stationText[16];
    std::snprintf(stationText, sizeof stationText, "ST%d", int(env.state.current.station));
    if (!StoreStrInStringTag(env.Host(), "!0", stationText)) Report(env, perMfa ? 55 : 57, "!0");
  }
  return 1;
}

bool StationKnown(ResponseEnv& env, int msg) {
  if (env.Model().Station(env.Island(), env.state.current.station)) return true;
  Report(env, msg, env.Island(), int(env.state.current.station));
  return false;
}

}  // namespace

// Returns 0 only when writing the string pieces fails; answers that are dropped also give 1. The
// semaphore test comes before the request lookup, because a matching telegram is a signal to the
// alive check and not a value to store.
int StoreReadResponseData(ResponseEnv& env, std::span<const uint8_t> answer) {
  if (!StationKnown(env, 56)) return 1;
  const PageAnswer page(answer);
  if (IsSemaphoreTelegram(env, page)) return 1;
  const RequestRecord* request = AnsweredRequest(env);
  if (!request) return 1;
  switch (request->dataType) {
    case kMemAo:
    case kMemAoN:
      StoreAnalogOutput(env, page, request->dataType);
      return 1;
    case kMemDa:
    // The flag sits in the same bit of group 12 that StoreAnalogOutput reads, so the request must
    // cover four data words, groups 9 to 12.
    case kMemDaN:
      StoreValue(env, request->dataType, env.state.current.mfa,
                 CodeRaw((page.Byte(12, 0) >> 3) & 1));
      return 1;
    case kMemNda:
    case kMemNdaN:
      StoreValue(env, request->dataType, env.state.current.mfa,
                 CodeRaw(NdaCode(page.Byte(kFirstItemGroup, 3))));
      return 1;
    case kMemDo:
    case kMemDoN:
      StoreBinaryItem(env, env.state.current.station, env.state.current.mfa,
                      page.Group(kFirstItemGroup), request->dataType, 0);
      return 1;
    // Digital outputs are handled above, so ItemLoop meets them only in per-MFA answers.
    default:
      return ItemLoop(env, answer, *request, false);
  }
}

// Unlike StoreReadResponseData, this path makes no semaphore test and sends every type through
// ItemLoop.
int StoreReadResponseDataPerMfa(ResponseEnv& env, std::span<const uint8_t> answer) {
  if (!StationKnown(env, 54)) return 1;
  const RequestRecord* request = AnsweredRequest(env);
  if (!request) return 1;
  return ItemLoop(env, answer, *request, true);
}

// Second half of a read-modify-write: works out the new value from the answer and sends it with
// the request of the answered page.
int StoreWriteVerifyData(ResponseEnv& env, std::span<const uint8_t> answer, float* newValue) {
  if (!env.Model().Station(env.Island(), env.state.current.station)) {
    Report(env, msg::kStoreReadResponseDataIslandAsNotDefinedStationData3, env.Island(),
           int(env.state.current.station));
    return 1;
  }
  const PageAnswer page(answer);
  const double first = DecodeStationFloat(page.Group(kFirstItemGroup));
  const double last = DecodeStationFloat(page.Group(kFirstItemGroup + 4));
  // The pending value is moved by the difference between groups 13 and 9. With a value of 20,
  // first 18 and last 19.5, the result is 21.5 before the dead band is applied.
  float value = float(env.state.readModifyWrite.value + last - first);
  value = float(ApplyWriteDeadBand(value, kTripleWriteDeadBand));
  const uint16_t commandPage = env.state.current.commandPage;
  if (commandPage < env.Requests().size()) {
    RequestRecord& request = env.Requests()[commandPage];
    // The request in the table is changed in place, so it keeps the new value after the send. The
    // result of the send does not affect the return value or newValue.
    request.value = EncodeStationFloat(value);
    env.actions.SendWriteDW10(request);
  }
  if (newValue) *newValue = value;
  return 1;
}

bool UpdateStringTags(ResponseEnv& env, std::string_view text) {
  // Pieces are numbered from 1 because "!0" holds the station name. A text of 145 characters fills
  // "!1" and "!2" with 72 each and "!3" with one; an empty text writes nothing and returns true.
  for (std::size_t at = 0, i = 1; at < text.size(); at += kStringPieceLength, ++i) {
    const std::string piece(text.substr(at, kStringPieceLength));
    // "!" and up to 20 digits of a size_t.
    char tag[24];
    std::snprintf(tag, sizeof tag, "!%zu", i);
    if (!StoreStrInStringTag(env.Host(), tag, piece.c_str())) {
      Report(env, msg::kUpdateStringTagsWritingToTagFailed, tag);
      // The pieces before the failed one stay written.
      return false;
    }
  }
  return true;
}

}  // namespace ey36
