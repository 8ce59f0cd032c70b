// The pure part of the EY3600 read requests: what a gate kind asks of the station, the request
// record of a plain read, the history period and the host's value buffer.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "ey36/commands/history_period.h"
#include "ey36/commands/request_record.h"
#include "frame/reporter.h"
#include "vpi.h"

namespace ey36 {

inline constexpr int kHistoryStart = 134;
inline constexpr int kHistoryEnd = 136;
// History reads wait while half of the coupler's 1984 answer pages are unread.
inline constexpr int kMaxPagesWaitingForHistory = 992;
inline constexpr std::size_t kPeriodTextSize = 80;

struct ReadEnv {
  frame::Reporter& reporter;
  int driverNumber;
  template <typename... Args>
  void Report(int id, Args... args) const {
    reporter.Report(id, frame::kClassInfo, driverNumber, args...);
  }
};

enum class ReadKind { kNovanet, kHistory, kPlain, kStationStatus, kPeriodText, kVarList, kOther };
ReadKind ReadKindOf(int memoryType);

// 0x62 analog, 0x63 counter, 0x60 binary; 0 for a kind that is no history.
uint8_t HistoryRequestType(int memoryType);

// The station's part of a plain read; message 293 or 294 and false when there is none.
// semaphoreRead: the alive check sends its semaphore telegram instead.
bool RequestParams(const ReadEnv& env, const GateIoRecord& record, bool semaphoreRead,
                   RequestRecord& out);

// Answer pages the coupler holds that the loop has not read yet.
int PagesWaiting(uint16_t nextPagePtr, uint16_t lastPageFound);

// which: kHistoryStart or kHistoryEnd; messages 303, 306, 307 or 308 and false when unusable.
bool GetDateTime(const ReadEnv& env, const HistoryPeriod& period, std::tm& out, int which);

// The text of a period gate (134 to 137); nullopt for any other kind.
std::optional<std::string> PeriodText(const HistoryPeriod& period, int memoryType);

// How a gate's value travels in the host's buffer.
enum class SlotKind { kRaw32, kInteger32, kInteger16, kNone };
SlotKind SlotKindOf(int memoryType, bool bitGate);

// Stores gate i of a block of count gates; buffer is the host's value buffer.
void StoreSlot(void* buffer, uint32_t count, uint32_t i, SlotKind kind, uint32_t raw,
               double engineering);
// Marks a history or variable-list read as started: the second 16-bit word becomes 1.
void MarkStarted(void* buffer);
// Copies a period text, at most 79 characters and the end mark.
void CopyPeriodText(void* buffer, std::string_view text);

// Address of gate i of the block starting at text ("NNN:station_mfa_type[_bit]"): the MFA
// advances, or the bit for a bit gate; nullopt when the text has no such fields.
std::optional<std::string> BlockGateAddress(std::string_view text, int32_t bit, uint32_t i);

}  // namespace ey36
