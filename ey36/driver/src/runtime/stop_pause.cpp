/*
 * Pauses in steps of at most 100 ms and looks at the stop flag before each, so a shutdown is
 * noticed after about one step.
 */
#include "stop_pause.h"

#include <algorithm>

#include "platform/clock.h"

namespace ey36 {

namespace {
constexpr int64_t kStopSliceMs = 100;
}  // namespace

bool PauseUnlessStopping(DriverInstance& instance, int64_t ms) {
  const int64_t deadline = platform::DeadlineAfterMs(ms);
  while (!Stopping(instance)) {
    const int64_t left = platform::RemainingMs(deadline);
    if (left <= 0) return true;
    platform::SleepMs(std::min(left, kStopSliceMs));
  }
  return false;
}

}  // namespace ey36
