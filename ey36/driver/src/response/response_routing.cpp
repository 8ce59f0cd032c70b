/*
 * Processes one response page from header to storage: the header is evaluated first, then the
 * resulting type selects the function that stores the data. Between pages it keeps the state of a
 * running history and of a pending read-modify-write in env.state. Spontaneous and history data
 * are stored only while the master driver is loaded.
 */
#include "ey36/response/response_routing.h"

#include "ey36/message_ids.h"
#include "ey36/response/page_answer.h"
#include "ey36/response/response_evaluation.h"
#include "ey36/response/station_data_store.h"
#include "frame/reporter.h"

namespace ey36 {
namespace {

void Report(ResponseEnv& env, int id, auto... args) {
  env.Host().reporter.Report(id, frame::kClassInfo, env.DriverNumber(), args...);
}

// Without a masterLoaded callback the master does not count as missing.
bool MasterMissing(ResponseEnv& env) { return env.masterLoaded && !env.masterLoaded(); }

// Arms firstTelegram so that the next history records its date again. The alarm pulses only for a
// history requested by a write, and clearing that mark limits it to one pulse per request.
void EndOfHistory(ResponseEnv& env) {
  HistoryState& history = env.state.history;
  history.firstTelegram = true;
  if (history.requestedByWrite) {
    env.registry.alarmWord.Pulse(kAlarmHistoryDone);
    history.requestedByWrite = false;
  }
}

}  // namespace

void RouteResponse(ResponseEnv& env, std::span<const uint8_t> answer, uint16_t result) {
  switch (result) {
    case kResponseRead: {
      ReadModifyWrite& rmw = env.state.readModifyWrite;
      // While a read-modify-write is pending, only the answer on its own command page is used;
      // read answers on other pages are not stored.
      if (!rmw.pending) {
        StoreReadResponseData(env, answer);
      } else if (PageAnswer(answer).Byte(4, 1) == rmw.commandPage) {
        float value = 0.0f;
        StoreWriteVerifyData(env, answer, &value);
        rmw.pending = false;
      }
      break;
    }
    case kResponseReadPerMfa:
      StoreReadResponseDataPerMfa(env, answer);
      break;
    case kResponseSpontaneous:
      if (MasterMissing(env)) {
        Report(env, msg::kResponsesThreadFailedToStoreUnsolicitedDataMaster,
               env.masterDriverNumber);
        break;
      }
      StoreUnsolicitedData(env, answer);
      break;
    case kResponseMultiRandom:
      StoreMultiRandomData(env, answer);
      break;
    case kResponseHistoryBinary:
    case kResponseHistoryAnalog:
    case kResponseHistoryCounter: {
      if (MasterMissing(env)) {
        Report(env, msg::kResponsesThreadFailedToStoreHistoryDataMaster, env.masterDriverNumber);
        // The history is closed here too, otherwise firstTelegram and the write request would stay
        // as they were with no telegram stored.
        EndOfHistory(env);
        break;
      }
      bool last = false;
      StoreHistoryData(env, answer, &last, env.state.history.firstTelegram);
      // Must come before EndOfHistory, which sets the flag to true again for the next history.
      env.state.history.firstTelegram = false;
      if (last) EndOfHistory(env);
      break;
    }
    case ResponseIgnored:
    case ResponsePageEmpty:
      break;
    default:
      Report(env, msg::kResponseThreadInvalidResponseTypeHRecieved, int(result));
      break;
  }
}

uint16_t ProcessResponsePage(ResponseEnv& env, std::span<const uint8_t> answer) {
  // The storing functions take station, MFA and command page from env.state.current, so evaluation
  // has to come first.
  const uint16_t result = EvaluateResponseParameters(env, answer);
  RouteResponse(env, answer, result);
  return result;
}

}  // namespace ey36
