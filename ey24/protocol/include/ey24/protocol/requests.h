// Request lines to the local Numotel: reads of points and blocks, reporting set-up of one point and
// the fixed requests of the link and the polling.
#pragma once

#include <cstdint>
#include <string>

#include "ey24/protocol/address.h"
#include "frame/reporter.h"

namespace ey24 {

// Polls the local Numotel for pending spontaneous lines.
inline constexpr char kPollRequest[] = "P???005/";
inline constexpr char kIdentifyRequest[] = "P???40H/";

struct ReadTarget {
  int32_t station = 0;
  int32_t memoryType = 0;
  int32_t address = 0;
  uint32_t count = 1;
  uint32_t selector = 0;  // counter blocks: 0 high four digits, 1 low four digits
};

// The read request, empty for a letter that cannot be read (messages 432 and 433).
std::string BuildRequest(const ReadTarget& target, frame::Reporter& reporter);

// The station check "P%03d40H/".
std::string StationCheckRequest(int station);

// The reporting set-up request of a registered point; empty when its letter and form have none.
std::string BuildRequestForInitSpRes(const ReportPoint& point);

// Acknowledgement and disable requests for a spontaneous line.
std::string AcknowledgeRequest(int station, int address);
std::string DisableReportRequest(int station, int address);

// The station clock: date then time.
std::string ClockDateRequest(int station, int day, int month, int year);
std::string ClockTimeRequest(int station, int hour, int minute);

}  // namespace ey24
