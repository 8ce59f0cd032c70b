// The pure part of the EY3600 write requests: what a gate kind does when written, the history
// period texts, the enable-spontaneous text, and the checks of the operator's command texts
// "!0" … "!4" and of a parameter write.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ey36/commands/history_period.h"
#include "frame/reporter.h"

namespace ey36 {

struct WriteEnv {
  frame::Reporter& reporter;
  int driverNumber;
  template <typename... Args>
  void Report(int id, Args... args) const {
    reporter.Report(id, frame::kClassInfo, driverNumber, args...);
  }
};

// How a write reaches the station, by the gate's memory type.
enum class WriteKind {
  kValue,       // DO, AO, CFB and their :N forms: one value DW
  kCounter,     // CI, HR, TO: the triple write
  kCiv,         // read first, the response side writes DW 10
  kDataWord,    // a data word given by number
  kTimeSync,    // "!TM"
  kHistory,     // starts a history read
  kStringCommand,
  kDaNda,       // cannot be written: the host gets its value back
  kInvalid,
};
WriteKind WriteKindOf(int memoryType);
// The "Island not connected" message of a kind that sends to a station; 0 for the others.
int IslandMessageOf(WriteKind kind);

// Counter and data word values strictly between -0.001 and 0.001 are written as 0.
double ZeroNearZero(double value);

// which: the gate's memory type (start or end). The period keeps the text only when it passes.
bool SetDate(const WriteEnv& env, HistoryPeriod& period, std::string_view text, int which);
bool SetTime(const WriteEnv& env, HistoryPeriod& period, std::string_view text, int which);

// The text written to the enable-spontaneous gate: stations to queue for the enabling of their
// spontaneous responses. connectedRoutel is 1 with a router 291. addStation queues one station
// and reports its own refusals. True when the text was accepted; stations queued before a
// refused one stay queued.
bool UpdEnMultiSpontanData(const WriteEnv& env, std::string_view tag, std::string_view text,
                           int connectedRoutel, const std::function<void(int station)>& addStation);

// The five numbers of "!0": request type (hexadecimal, 0), station, MFA, first DW, DW count.
struct ParamWriteHeader {
  int station = 0;
  int mfa = 0;
  int firstDw = 0;
  int count = 0;
};
std::optional<ParamWriteHeader> ScanParamWriteHeader(std::string_view text);

// Checks a text written to "!0" … "!4"; messages 465 to 469 and false when it does not pass.
bool CheckDataToStringTag(const WriteEnv& env, std::string_view tag, std::string_view text);

// The data words one of "!1" … "!4" gives, read as the parameter write reads them.
int CountParamWords(std::string_view text);

// A string gate's text as the host gives it.
struct GateText {
  enum class Status { kOk, kNotDefined, kLookupFailed, kReadFailed };
  Status status = Status::kOk;
  std::string text;
};
using ReadGateText = std::function<GateText(const std::string& name)>;

// The header of "!0" when it and the data gates it needs can make a parameter write; messages
// 470 to 477 and nullopt when not.
std::optional<ParamWriteHeader> CheckDataBeforeParamWrite(const WriteEnv& env,
                                                          const ReadGateText& readGate);

// What "!0" holds after a parameter write.
std::string ParamWriteResultText(bool done, int station);

}  // namespace ey36
