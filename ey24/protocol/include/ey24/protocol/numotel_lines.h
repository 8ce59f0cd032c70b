// The lines between the driver and the local Numotel: framing of received bytes, the answer
// classes, the error and status lines with their alarm bits and action codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/reporter.h"

namespace ey24 {

inline constexpr uint8_t kFs = 28;  // tells the local Numotel to disconnect
inline constexpr std::size_t kReceiveBufferSize = 512;

// Answer types of CheckResponse.
inline constexpr int kTypeData = 1;
inline constexpr int kTypeOther = 2;
inline constexpr int kTypeEmpty = 3;
inline constexpr int kTypeSpontaneous = 5;

// Action codes.
inline constexpr int kActionLinkDown = 10;
inline constexpr int kActionStation = 20;
inline constexpr int kActionInfo = 30;
inline constexpr int kActionIncomingCall = 40;
inline constexpr int kActionStationBack = 50;

// Frames one line out of bytes as they come: a line ends with LF followed by CR.
class LineFramer {
 public:
  enum class State { kIncomplete, kLine, kBadEnd, kOverlong };

  // Feeds one byte; once the state is not kIncomplete the line is in Line() until Reset().
  State Feed(uint8_t byte);
  State Current() const { return state_; }
  const std::string& Line() const { return line_; }
  void Reset();

 private:
  std::string line_;
  bool afterLf_ = false;
  State state_ = State::kIncomplete;
};

struct CheckedResponse {
  bool ok = false;
  int type = 0;
  uint16_t station = 0;
  uint16_t address = 0;
};

// Messages 131 to 134 (class 32, the line as argument).
CheckedResponse CheckResponse(std::string_view line, frame::Reporter& reporter);

struct ErrorLine {
  int code = -1;  // -1: not a valid error or status line
  uint16_t station = 0;
  uint32_t alarmBit = 0;
};

// Reports the line's message (class 32); the caller sets alarmBit in the alarm word.
ErrorLine AnalyseErrorMsg(std::string_view line, frame::Reporter& reporter, int driverNumber);

// 0 with message 14 for an unknown code.
int GetActionTypeFromErrCode(int code, frame::Reporter& reporter);

// The received line without its final LF CR, as the trace shows it.
std::string_view WithoutLineEnd(std::string_view line);

// True for "U", three digits, "40H": the station's own status line.
bool IsStationStatusLine(std::string_view line);

}  // namespace ey24
