/*
 * Paces the repeated checks of one .emm file on the calling thread.
 */
#include "frame/emm_watch.h"

#include <cstdint>

#include "frame/emm_file.h"

namespace frame {

namespace {

constexpr int64_t kWatchPauseMs = 10'000;

}  // namespace

void WatchEmmFile(const std::string& path, MessageCatalogue& catalogue,
                  platform::StopSignal& stop, const std::function<bool()>& endOrdered) {
  while (!stop.load() && !(endOrdered && endOrdered())) {
    // Pausing first puts the first check ten seconds after the start; an endOrdered that turns
    // true meanwhile still lets that round's check run.
    if (!stop.Pause(kWatchPauseMs)) break;
    if (CheckEmmFile(path, catalogue) == EmmCheck::kTimeFailed) break;
  }
}

}  // namespace frame
