// The period a history reading covers, kept by the instance: the read side sends it, the
// response side ends a reading at its start.
#pragma once

#include <string>

namespace ey36 {

struct HistoryPeriod {
  std::string startDate = "01/01/1996";  // "%d/%d/%d": day, month, year
  std::string startTime = "00:00:00";    // "%d:%d:%d"
  std::string endDate = "31/12/2037";
  std::string endTime = "23:59:00";
};

}  // namespace ey36
