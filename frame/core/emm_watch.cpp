/*
 * Alternates a wait with one CheckEmmFile call; the wait is cut into one-second sleeps so that a
 * stop request need not sit out the whole round.
 */
#include "frame/emm_watch.h"

#include <cstdint>

#include "frame/emm_file.h"
#include "platform/clock.h"

namespace frame {

namespace {

constexpr int kWatchSteps = 10;
constexpr int64_t kWatchStepMs = 1000;

}  // namespace

void WatchEmmFile(const std::string& path, MessageCatalogue& catalogue,
                  const std::function<bool()>& stopRequested,
                  const std::function<bool()>& endOrdered) {
  while (!stopRequested() && !(endOrdered && endOrdered())) {
    for (int step = 0; step < kWatchSteps && !stopRequested(); ++step)
      platform::SleepMs(kWatchStepMs);
    // A stop seen during the wait skips the file check.
    if (stopRequested()) break;
    if (CheckEmmFile(path, catalogue) == EmmCheck::kTimeFailed) break;
  }
}

}  // namespace frame
