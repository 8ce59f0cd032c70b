/*
 * Checks the emm file about every ten seconds until shutdown is set or a check returns
 * kTimeFailed.
 */
#include "ey36/driver_entry.h"
#include "ey36/driver_library.h"
#include "frame/emm_file.h"
#include "platform/clock.h"

namespace ey36 {

namespace {

constexpr int kWatchSteps = 10;
constexpr int64_t kWatchStepMs = 1000;

}  // namespace

void ErrorManagementThread(DriverInstance& instance) {
  instance.running.Enter("ErrorManagementThread");
  for (;;) {
    // One-second steps let a shutdown end the wait after about a second instead of ten.
    for (int step = 0; step < kWatchSteps && instance.shutdown.load() != kShutdown; ++step)
      platform::SleepMs(kWatchStepMs);
    if (instance.shutdown.load() == kShutdown) break;
    if (frame::CheckEmmFile(instance.emmFileName, Catalogue()) == frame::EmmCheck::kTimeFailed)
      break;
  }
  instance.running.Leave();
}

}  // namespace ey36
