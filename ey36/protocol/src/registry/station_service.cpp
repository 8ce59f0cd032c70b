/*
 * Decides when stations are to be asked: which history range to read after a status change, and
 * when to check all stations again. The schedule has three triggers: a changed station count that
 * has settled, a refresh period that has run out, and a forced request. MinuteGone and CountRead
 * only prepare the first two; TakeAskAll decides, and clears what it has used.
 */
#include "ey36/station_service.h"

#include "ey36/message_ids.h"

namespace ey36 {

namespace {

constexpr int kFullStation = 128;
constexpr uint8_t kHistoryBinary = 0x60;
constexpr uint8_t kHistoryAnalog = 0x62;

}  // namespace

std::optional<HistoryOrder> HistoryOrderFor(uint8_t oldStatus, uint8_t newStatus, int mfaCount,
                                            uint16_t station) {
  // A bit counts as changed whether it was set or cleared. For a change of 0x12, bits 0x02 and
  // 0x10 both match and the later one wins: 0x80 to 0xFF analog, or 0x00 to 0x7F analog for a full
  // station. With none of the four bits changed there is no order.
  const uint8_t changed = uint8_t(oldStatus ^ newStatus);
  const bool full = mfaCount == kFullStation;
  std::optional<HistoryOrder> order;
  // Later bits overrule the order of earlier ones.
  if (changed & 0x02) order = HistoryOrder{0x00, 0x7F, kHistoryBinary, station};
  if (changed & 0x04)
    order = full ? HistoryOrder{0x00, 0x7F, kHistoryBinary, station}
                 : HistoryOrder{0x00, 0x7F, kHistoryAnalog, station};
  if (changed & 0x08)
    order = full ? HistoryOrder{0x00, 0x7F, kHistoryAnalog, station}
                 : HistoryOrder{0x80, 0xFF, kHistoryBinary, station};
  if (changed & 0x10)
    order = full ? HistoryOrder{0x00, 0x7F, kHistoryAnalog, station}
                 : HistoryOrder{0x80, 0xFF, kHistoryAnalog, station};
  return order;
}

// A refresh of 0 turns the cyclic check off. Loading the countdown takes a call of its own:
// starting from 0 with a refresh of 3, the check falls due on the fourth call. It then stays due,
// with the countdown at rest, until TakeAskAll takes it.
void AliveCheckSchedule::MinuteGone() {
  if (cyclicDue_ || refresh_ == 0) return;
  if (countdown_ == 0) {
    countdown_ = refresh_;
  } else if (--countdown_ == 0) {
    cyclicDue_ = true;
  }
}

// A new count must hold before it leads to an ask-all. With a filter of 2, the read that finds it
// starts the countdown at 2 and two more reads of the same count bring it to 0. A different count
// in between starts again.
void AliveCheckSchedule::CountRead(uint32_t count, frame::Reporter& reporter, int driverNumber) {
  if (count != count_ && count != countAtAskAll_) {
    reporter.Report(msg::kCheckStationsThreadAliveStationCounterHasChangedOld, frame::kClassInfo,
                    driverNumber, int(count_), int(count));
    count_ = count;
    changePending_ = true;
    filterCountdown_ = filter_;
    reporter.Report(msg::kCheckStationsThreadDriverWillCheckIfAfterMinutes, frame::kClassInfo,
                    driverNumber, int(filterCountdown_), int(count));
    return;
  }
  if (!changePending_) return;
  if (count == countAtAskAll_) {
    // Back where it was at the last ask-all: the change is dropped.
    changePending_ = false;
    count_ = count;
  } else if (filterCountdown_ != 0) {
    --filterCountdown_;
    reporter.Report(msg::kCheckStationsThreadDriverWillCheckIfAfterMinutes2, frame::kClassInfo,
                    driverNumber, int(filterCountdown_), int(count));
  }
}

bool AliveCheckSchedule::TakeAskAll(bool forced, bool askAllSent, frame::Reporter& reporter,
                                    int driverNumber) {
  const bool changed = changePending_ && filterCountdown_ == 0;
  // While an ask-all is already sent, nothing is cleared, so a due check waits for a later call.
  if (!(changed || forced || cyclicDue_) || askAllSent) return false;
  changePending_ = false;
  // This count is what CountRead compares with to see whether a change has gone back.
  countAtAskAll_ = count_;
  if (cyclicDue_) {
    reporter.Report(msg::kCheckStationsThreadCyclicStationsAliveCheckingInProcess,
                    frame::kClassInfo, driverNumber);
    cyclicDue_ = false;
  }
  if (forced)
    reporter.Report(msg::kCheckStationsThreadAskAllStationsForced, frame::kClassInfo, driverNumber);
  return true;
}

}  // namespace ey36
